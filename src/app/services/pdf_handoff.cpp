/*
 * Finds out whether the desktop can open PDF files and passes files to it. Calls that take a path
 * check first that it names an existing file, then ask for a default application, and only then
 * open the file. Both questions to the desktop go through the two functions in Desktop, so they
 * can be replaced.
 */
#include "services/pdf_handoff.hpp"

#include <QDesktopServices>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>

namespace quarvel::app {
namespace {

// Not owned: whoever sets it must reset it before destroying the object, because instance() hands
// out the bare pointer.
PdfHandoff* g_override = nullptr;

bool IsExistingFile(const QString& path) { return !path.isEmpty() && QFileInfo(path).isFile(); }

}  // namespace

PdfHandoff* PdfHandoff::instance() {
  if (g_override) return g_override;
  static DesktopPdfHandoff desktop;
  return &desktop;
}

void PdfHandoff::setInstance(PdfHandoff* handoff) { g_override = handoff; }

// Blocks the calling thread. Each wait has its own limit, so the default of 3000 ms can add up to
// 3 s for starting, 3 s for finishing and 1 s after the kill.
std::optional<QString> DesktopPdfHandoff::QueryDefaultApplication(const QString& program, int timeout_ms) {
  QProcess p;
  p.setProcessChannelMode(QProcess::SeparateChannels);
  p.start(program, {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("application/pdf")},
          QIODevice::ReadOnly);
  if (!p.waitForStarted(timeout_ms)) return std::nullopt;
  p.closeWriteChannel();
  if (!p.waitForFinished(timeout_ms)) {
    // The process is ended and reaped here, because destroying a QProcess that still runs prints a
    // warning and waits by itself.
    p.kill();
    p.waitForFinished(1000);
    return std::nullopt;
  }
  if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return std::nullopt;
  // A desktop file name is one short line; anything longer is not an answer.
  const QString out = QString::fromUtf8(p.readAllStandardOutput().left(4096));
  // "viewer.desktop\n" gives "viewer.desktop"; a lone newline gives an empty string, which counts
  // as no default.
  const QString first = out.section(QLatin1Char('\n'), 0, 0).trimmed();
  if (first.isEmpty()) return std::nullopt;
  return first;
}

DesktopPdfHandoff::Desktop DesktopPdfHandoff::SystemDesktop() {
  Desktop d;
#if defined(Q_OS_LINUX) || defined(Q_OS_FREEBSD)
  d.defaultPdfApplication = [] { return QueryDefaultApplication(); };
#else
  // Elsewhere the desktop opens a PDF with its own default; there is always one.
  d.defaultPdfApplication = [] { return std::optional<QString>(QStringLiteral("default")); };
#endif
  d.openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
  return d;
}

DesktopPdfHandoff::DesktopPdfHandoff(Desktop desktop, QObject* parent)
    : PdfHandoff(parent), desktop_(std::move(desktop)) {}

bool DesktopPdfHandoff::hasDefaultApplication() const {
  if (!desktop_.defaultPdfApplication) return false;
  const auto app = desktop_.defaultPdfApplication();
  return app && !app->trimmed().isEmpty();
}

std::optional<bool> DesktopPdfHandoff::hasPdfApplication(const QString& path) {
  if (!IsExistingFile(path)) return std::nullopt;
  return hasDefaultApplication();
}

QString DesktopPdfHandoff::openPdf(const QString& path) {
  if (!IsExistingFile(path)) return kPdfFileNotFound;
  if (!hasDefaultApplication()) return kPdfNoDefaultApp;
  // The path is made absolute because fromLocalFile would turn a relative one into a relative
  // address.
  const bool opened = desktop_.openUrl && desktop_.openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
  return opened ? kPdfSuccess : kPdfError;
}

bool DesktopPdfHandoff::openFileAddress(const QUrl& url) {
  if (!url.isValid() || !url.isLocalFile()) return false;
  return desktop_.openUrl && desktop_.openUrl(url);
}

}  // namespace quarvel::app
