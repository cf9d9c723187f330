#pragma once
// QuarvelHomeView, the home screen: the six ways on, and the space figures of the
// documents area, computed when the screen is built and again whenever it shows again.
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include "screens/screen_controller.hpp"

namespace quarvel::app {

class QuarvelHomeView : public ScreenController {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString screenName READ screenName CONSTANT)
  Q_PROPERTY(QString lb_Spaceavailable READ lbSpaceAvailable NOTIFY figuresChanged)
  Q_PROPERTY(QString lb_SpaceDocuments READ lbSpaceDocuments NOTIFY figuresChanged)
  Q_PROPERTY(double Used_ProgressBar READ usedProgress NOTIFY figuresChanged)
  Q_PROPERTY(QString Used_lb_Progress READ usedProgressLabel NOTIFY figuresChanged)
  Q_PROPERTY(double UsedSpace READ usedSpace NOTIFY figuresChanged)
  Q_PROPERTY(int paddingSize READ paddingSize NOTIFY figuresChanged)
  Q_PROPERTY(int AppHeight READ appHeight NOTIFY figuresChanged)
  Q_PROPERTY(int AppWidth READ appWidth NOTIFY figuresChanged)
  Q_PROPERTY(int SpinnerMaxSize READ spinnerMaxSize NOTIFY figuresChanged)

 public:
  explicit QuarvelHomeView(QObject* parent = nullptr);

  QString screenName() const { return QStringLiteral("ScannerHome"); }
  QString lbSpaceAvailable() const { return lb_available_; }
  QString lbSpaceDocuments() const { return lb_documents_; }
  double usedProgress() const { return progress_; }
  QString usedProgressLabel() const { return progress_label_; }
  double usedSpace() const { return used_space_; }
  int paddingSize() const { return padding_; }
  int appHeight() const { return app_height_; }
  int appWidth() const { return app_width_; }
  int spinnerMaxSize() const { return spinner_max_; }

  // Computes the figures when the screen has been built, and again when it shows again
  // (a document saved or deleted above changed them).
  void creationComplete() override;
  void reactivated() override { creationComplete(); }

  // The buttons. Each answers whether its screen was opened (false while that screen does
  // not exist yet).
  Q_INVOKABLE bool openSettings();
  Q_INVOKABLE bool openPaperOnePageScan();
  Q_INVOKABLE bool openPaperMultiPageScan();
  Q_INVOKABLE bool openPhotoOnePageScan();
  Q_INVOKABLE bool openDocuments();
  Q_INVOKABLE bool openManage();

 Q_SIGNALS:
  void figuresChanged();

 private:
  bool open(const QString& type, const QVariantMap& data = {});

  QString lb_available_, lb_documents_, progress_label_;
  double progress_ = 0, used_space_ = 0;
  int padding_ = 0, app_height_ = 0, app_width_ = 0, spinner_max_ = 0;
};

}  // namespace quarvel::app
