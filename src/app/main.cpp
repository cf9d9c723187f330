// quarvel: all of the app is the quarvel_app library; this only starts it.
#include <QtQml/qqmlextensionplugin.h>

#include "runtime.hpp"

Q_IMPORT_QML_PLUGIN(QuarvelAppPlugin)

int main(int argc, char** argv) { return quarvel::app::RunMain(argc, argv); }
