// Renders the app's SVG icon sources to the PNG pictures of the four density folders.
//   quarvel-render-icons OUT_DIR --icons a.svg b.svg ... [--splash splash.svg]
// Icons go to OUT_DIR/assets/{100,200,300,400}/<name>.png at 32, 48, 72 and 96 pixels;
// the splash picture to OUT_DIR/assets/splash/Splash.png and Splash_2x.png.
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>

namespace {

bool Render(const QString& svg, const QString& out, int side) {
  QSvgRenderer renderer(svg);
  if (!renderer.isValid()) {
    std::fprintf(stderr, "cannot read %s\n", qPrintable(svg));
    return false;
  }
  QSize size = renderer.defaultSize().scaled(side, side, Qt::KeepAspectRatio);
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  renderer.render(&painter);
  painter.end();
  QDir().mkpath(QFileInfo(out).path());
  if (!image.save(out, "PNG")) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(out));
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Painting needs a GUI application but no screen.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QStringList args = app.arguments().mid(1);
  if (args.size() < 2) {
    std::fprintf(stderr, "usage: quarvel-render-icons OUT_DIR --icons SVG... [--splash SVG]\n");
    return 2;
  }
  const QString out = args[0];
  struct Folder {
    const char* name;
    int side;
  };
  static constexpr Folder kFolders[] = {{"100", 32}, {"200", 48}, {"300", 72}, {"400", 96}};
  bool ok = true;
  enum { None, Icons, Splash } mode = None;
  for (const QString& a : args.mid(1)) {
    if (a == "--icons") {
      mode = Icons;
      continue;
    }
    if (a == "--splash") {
      mode = Splash;
      continue;
    }
    const QString base = QFileInfo(a).completeBaseName();
    if (mode == Icons) {
      for (const auto& f : kFolders) ok &= Render(a, out + "/assets/" + f.name + "/" + base + ".png", f.side);
    } else if (mode == Splash) {
      ok &= Render(a, out + "/assets/splash/Splash.png", 240);
      ok &= Render(a, out + "/assets/splash/Splash_2x.png", 480);
    } else {
      std::fprintf(stderr, "expected --icons or --splash before %s\n", qPrintable(a));
      return 2;
    }
  }
  return ok ? 0 : 1;
}
