/*
 * Hands texts, files and web addresses to the desktop's own programs. A true result means that the
 * request was passed on, not that a mail was sent or a page loaded.
 */
#include "services/share_service.hpp"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrlQuery>

namespace quarvel::app {

QUrl DesktopShareService::MailtoUrl(const QString& subject, const QString& text) {
  QUrl url(QStringLiteral("mailto:"));
  QUrlQuery query;
  // Full encoding, so "&", "=", "+" and "#" in the texts stay part of them.
  auto enc = [](const QString& s) { return QString::fromLatin1(QUrl::toPercentEncoding(s)); };
  // The values go in already encoded, so "a&b" travels as "a%26b" and cannot start another field.
  query.setQueryItems({{QStringLiteral("subject"), enc(subject)}, {QStringLiteral("body"), enc(text)}});
  url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
  return url;
}

bool DesktopShareService::shareText(const QString& subject, const QString& text, const QString&) {
  // A mail program has no sheet title to show.
  return QDesktopServices::openUrl(MailtoUrl(subject, text));
}

bool DesktopShareService::openWebAddress(const QUrl& url) {
  if (!IsWebAddress(url)) return false;
  return QDesktopServices::openUrl(url);
}

bool DesktopShareService::shareFile(const QString& path, const QString& subject) {
  const QFileInfo file(path);
  // Refuses a missing path and a folder alike.
  if (!file.isFile()) return false;
  const QString mailer = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
  // The arguments go as a list without a shell, so spaces in the subject or path need no quoting.
  if (!mailer.isEmpty())
    return QProcess::startDetached(
        mailer, {QStringLiteral("--subject"), subject, QStringLiteral("--attach"), file.absoluteFilePath()});
  return QDesktopServices::openUrl(QUrl::fromLocalFile(file.absolutePath()));
}

bool IsWebAddress(const QUrl& url) {
  return url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) &&
         !url.host().isEmpty();
}

}  // namespace quarvel::app
