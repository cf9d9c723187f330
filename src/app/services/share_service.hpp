#pragma once
// Sharing a text and opening a web address. On a desktop the share sheet is the mail
// program: a mailto: address with the subject and the text.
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
};

class DesktopShareService : public ShareService {
  Q_OBJECT
 public:
  using ShareService::ShareService;
  // mailto:?subject=...&body=... with both parts percent-encoded.
  static QUrl MailtoUrl(const QString& subject, const QString& text);
  bool shareText(const QString& subject, const QString& text, const QString& sheet_title) override;
  bool openWebAddress(const QUrl& url) override;
};

// An address the app may open: absolute http or https with a host.
bool IsWebAddress(const QUrl& url);

}  // namespace quarvel::app
