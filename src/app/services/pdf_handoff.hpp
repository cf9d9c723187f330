#pragma once
// The PDF hand-off: whether the device has an application for PDF files, and handing a
// PDF to it. Answers of an open: "SUCCESS", "ERROR", "ERROR_NO_DEFAULT_APP" and
// "FILE_NOT_FOUND". On a desktop the default application is asked of the desktop
// (on Linux `xdg-mime query default application/pdf`) and the file goes to
// QDesktopServices.
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

namespace quarvel::app {

inline const QString kPdfSuccess = QStringLiteral("SUCCESS");
inline const QString kPdfError = QStringLiteral("ERROR");
inline const QString kPdfNoDefaultApp = QStringLiteral("ERROR_NO_DEFAULT_APP");
inline const QString kPdfFileNotFound = QStringLiteral("FILE_NOT_FOUND");

class PdfHandoff : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  // Yes or no from the device; nullopt (an error instead of an answer) when the path is
  // empty or the file does not exist.
  virtual std::optional<bool> hasPdfApplication(const QString& path) = 0;
  // "FILE_NOT_FOUND" for a missing file, without asking the device; otherwise the
  // device's answer.
  virtual QString openPdf(const QString& path) = 0;
  // Opens a file's own address with whatever the device offers for it.
  virtual bool openFileAddress(const QUrl& url) = 0;

  // The process's hand-off, a DesktopPdfHandoff unless one was set.
  static PdfHandoff* instance();
  // Replaces the process's hand-off (nullptr: back to the desktop one); the caller keeps
  // ownership.
  static void setInstance(PdfHandoff* handoff);
};

class DesktopPdfHandoff : public PdfHandoff {
  Q_OBJECT
 public:
  // What the desktop is asked: the default application for application/pdf (empty or
  // nullopt: none), and opening an address.
  struct Desktop {
    std::function<std::optional<QString>()> defaultPdfApplication;
    std::function<bool(const QUrl&)> openUrl;
  };
  static Desktop SystemDesktop();
  // Runs `program query default application/pdf` (an argument list, no shell) and answers
  // its first output line; nullopt when the program is missing, fails or takes longer than
  // timeout_ms.
  static std::optional<QString> QueryDefaultApplication(const QString& program = QStringLiteral("xdg-mime"),
                                                        int timeout_ms = 3000);

  explicit DesktopPdfHandoff(Desktop desktop = SystemDesktop(), QObject* parent = nullptr);
  std::optional<bool> hasPdfApplication(const QString& path) override;
  QString openPdf(const QString& path) override;
  bool openFileAddress(const QUrl& url) override;

 private:
  bool hasDefaultApplication() const;
  Desktop desktop_;
};

}  // namespace quarvel::app
