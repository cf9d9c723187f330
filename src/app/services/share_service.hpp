#pragma once
// Sharing a text or a file and opening a web address. On a desktop the share sheet is the
// mail program: a mailto: address with the subject and the text; a file goes to it as an
// attachment through xdg-email where that is installed, else the file's folder is opened so
// the user can take the file from there.
#include <QObject>
#include <QString>
#include <QUrl>

namespace quarvel::app {

class ShareService : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  // Hands a plain text to the share sheet; false when nothing could take it.
  virtual bool shareText(const QString& subject, const QString& text, const QString& sheet_title) = 0;
  // Opens an http(s) address in the browser; any other scheme is refused.
  virtual bool openWebAddress(const QUrl& url) = 0;
  // Hands a local file (a PDF) to the share sheet; false when it is not there or nothing
  // could take it.
  virtual bool shareFile(const QString& path, const QString& subject) = 0;
};

class DesktopShareService : public ShareService {
  Q_OBJECT
 public:
  using ShareService::ShareService;
  // mailto:?subject=...&body=... with both parts percent-encoded.
  static QUrl MailtoUrl(const QString& subject, const QString& text);
  bool shareText(const QString& subject, const QString& text, const QString& sheet_title) override;
  bool openWebAddress(const QUrl& url) override;
  // xdg-email --subject SUBJECT --attach PATH, started on its own, when xdg-email is on the
  // PATH; else the folder holding the file, opened with the desktop's file manager.
  bool shareFile(const QString& path, const QString& subject) override;
};

// An address the app may open: absolute http or https with a host.
bool IsWebAddress(const QUrl& url);

}  // namespace quarvel::app
