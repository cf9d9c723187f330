/*
 * Holds the export choices, works out the expected size and runs the export on pool threads, with
 * results coming back through QFutureWatchers. Setters that can affect the size end in
 * optionsChanged, which restarts the estimate; setFolder just signals. exportNow and share both
 * lead to start, and onFinished tells them apart by the share flag carried in the Job. exporter_
 * doubles as the busy flag: it is set from start until onFinished, and a second export or share is
 * refused meanwhile.
 */
#include "screens/export_dialog.hpp"

#include <QDir>
#include <QtConcurrent/QtConcurrentRun>
#include <filesystem>
#include <system_error>

#include "qt_bridge.hpp"

namespace quarvel::app {

DocumentExport::DocumentExport(QObject* parent) : QObject(parent) {}

DocumentExport::~DocumentExport() {
  // Cancelling first lets an estimate that is still queued be dropped while the export is waited
  // for. One already running cannot be interrupted this way, hence the wait for it at the end.
  if (estimator_) estimator_->future().cancel();
  // An export under way writes through a temporary file; its end is waited for so that no
  // half-made file is left behind by a closed dialog.
  if (exporter_) exporter_->waitForFinished();
  if (estimator_) estimator_->waitForFinished();
}

void DocumentExport::setApp(Quarvel* app) {
  if (app_ == app) return;
  app_ = app;
  optionsChanged();
}

void DocumentExport::setDocument(const DocumentItem& item) {
  if (item.record() == doc_) return;
  doc_ = item.record();
  optionsChanged();
}

void DocumentExport::setFormat(int format) {
  // Values outside 0 to 2 are ignored, which keeps the cast within the three formats the dialog
  // offers. An unchanged value returns too, so a binding that writes back the same number starts
  // no new estimate.
  if (format < 0 || format > 2 || format == this->format()) return;
  options_.format = static_cast<ExportFormat>(format);
  optionsChanged();
}

void DocumentExport::setPageSize(int size) {
  if (size < 0 || size > 2 || size == pageSize()) return;
  options_.page_size = static_cast<ExportPageSize>(size);
  optionsChanged();
}

void DocumentExport::setSmaller(bool on) {
  if (on == smaller_) return;
  smaller_ = on;
  optionsChanged();
}

void DocumentExport::setQuality(int quality) {
  // Clamped before the comparison: 150 while the quality is already 100 becomes 100 and counts as
  // no change.
  quality = std::clamp(quality, 1, 100);
  if (quality == quality_) return;
  quality_ = quality;
  optionsChanged();
}

void DocumentExport::setFolder(const QString& folder) {
  if (folder == folder_) return;
  folder_ = folder;
  Q_EMIT changed();
}

ExportOptions DocumentExport::options() const {
  ExportOptions o = options_;
  // The choices that do not apply to the format are kept in the dialog, not used.
  if (o.format != ExportFormat::kPdf) o.page_size = ExportPageSize::kScanned;
  // With PNG chosen, smaller on and quality 60, jpeg_quality keeps its default; going back to JPEG
  // applies the 60 again, because the dialog's own fields were never altered.
  if (smaller_ && o.format != ExportFormat::kPng) o.jpeg_quality = quality_;
  return o;
}

bool DocumentExport::canExport() const { return !busy() && !folder_.isEmpty() && !doc_.File_ID.empty(); }

void DocumentExport::setStatus(const QString& text, const QString& color) {
  status_ = text;
  status_color_ = color;
}

void DocumentExport::optionsChanged() {
  Q_EMIT changed();
  estimate();
}

QString DocumentExport::SizeText(std::int64_t bytes) {
  // Adding 512 rounds to the nearest KB, and the floor of 1 keeps a tiny file from showing as 0
  // KB: 1536 bytes give 2 KB, 100 bytes give 1 KB. From 1048576 bytes on the text is in MB with
  // one decimal, so 1572864 gives 1.5 MB.
  if (bytes < 1024 * 1024) return QStringLiteral("%1 KB").arg(std::max<std::int64_t>((bytes + 512) / 1024, 1));
  return QStringLiteral("%1 MB").arg(static_cast<double>(bytes) / (1024.0 * 1024.0), 0, 'f', 1);
}

void DocumentExport::estimate() {
  if (!app_ || doc_.File_ID.empty()) return;
  // Numbers this request; the finished handler compares its captured number with the latest one,
  // so an answer for older options is not shown.
  const int generation = ++estimate_generation_;
  expected_.clear();
  if (estimator_) {
    // The running estimate is for older options: its answer is dropped.
    estimator_->disconnect(this);
    estimator_->future().cancel();
    estimator_->deleteLater();
    estimator_ = nullptr;
  }
  estimator_ = new QFutureWatcher<ExportEstimate>(this);
  // Connected before setFuture, so that a job that ends at once cannot finish unnoticed.
  connect(estimator_, &QFutureWatcherBase::finished, this, [this, generation] {
    if (!estimator_ || generation != estimate_generation_) return;
    const ExportEstimate e = estimator_->future().result();
    estimator_->deleteLater();
    estimator_ = nullptr;
    if (!e.ok)
      expected_ = Q(e.message);
    else
      expected_ = (e.exact ? QStringLiteral("%1") : QStringLiteral("About %1")).arg(SizeText(e.bytes));
    Q_EMIT changed();
  });
  // Storage, document ID and options are copied into the job on this thread, so later changes in
  // the dialog do not reach a running estimate.
  estimator_->setFuture(QtConcurrent::run([storage = app_->config().storage, id = doc_.File_ID, o = options()] {
    return EstimateExportSize(storage, id, o);
  }));
  Q_EMIT changed();
}

void DocumentExport::chooseFolder() {
  const QString answer = qEnvironmentVariable("QUARVEL_EXPORT_FOLDER");
  if (answer.isEmpty()) {
    Q_EMIT folderBrowseRequested();
    return;
  }
  // The word cancel becomes an empty URL and so takes the same path as a dialog that was
  // dismissed.
  folderAnswered(answer == QLatin1String("cancel") ? QUrl() : QUrl::fromLocalFile(answer));
}

void DocumentExport::folderAnswered(const QUrl& folder) {
  if (folder.isEmpty()) return;  // cancelled: the folder stays as it was
  // An address that is not a local file has no local path, so its full text is kept instead.
  setFolder(folder.isLocalFile() ? folder.toLocalFile() : folder.toString());
}

bool DocumentExport::exportNow(const QString& password) {
  if (!canExport()) return false;
  return start(password, std::filesystem::path(folder_.toStdString()), false);
}

std::filesystem::path DocumentExport::ShareFolder(const Storage& storage) { return storage.PrivateFile("Share"); }

bool DocumentExport::share(const QString& password) {
  // Unlike exportNow this needs no chosen folder. The busy test must come before the folder is
  // emptied, or a running share would lose the file it is writing.
  if (!app_ || busy() || doc_.File_ID.empty()) return false;
  const std::filesystem::path dir = ShareFolder(app_->config().storage);
  // Only the PDF being shared is kept there.
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    setStatus(QStringLiteral("The PDF cannot be made for sharing"), QStringLiteral("#ff4444"));
    Q_EMIT changed();
    return false;
  }
  return start(password, dir, true);
}

// Common end of exportNow and share. Returning true means the job was started, not that it
// succeeded; the outcome comes with exportFinished or shareFinished. On refused options it sets
// the status and returns false without creating a watcher, so the dialog does not become busy.
bool DocumentExport::start(const QString& password, const std::filesystem::path& target, bool share) {
  ExportOptions o = options();
  if (share) o.format = ExportFormat::kPdf;
  if (auto why = CheckExportOptions(o)) {
    setStatus(Q(*why), QStringLiteral("#ff4444"));
    Q_EMIT changed();
    return false;
  }
  o.password = password.toStdString();
  setStatus(share ? QStringLiteral("Making the PDF...") : QStringLiteral("Exporting..."), QStringLiteral("#444444"));
  // From here busy() is true, which is why changed is emitted once more after the job has been
  // started.
  exporter_ = new QFutureWatcher<Job>(this);
  connect(exporter_, &QFutureWatcherBase::finished, this, &DocumentExport::onFinished);
  exporter_->setFuture(
      QtConcurrent::run([storage = app_->config().storage, id = doc_.File_ID, o = std::move(o), target, share] {
        return Job{ExportDocument(storage, id, o, target), share};
      }));
  Q_EMIT changed();
  return true;
}

void DocumentExport::onFinished() {
  if (!exporter_) return;
  const Job job = exporter_->future().result();
  // deleteLater, because this slot runs from the watcher's own signal. The pointer is cleared
  // before any signal goes out, so a handler of exportFinished or shareFinished already sees
  // busy() as false and may start the next export.
  exporter_->deleteLater();
  exporter_ = nullptr;
  const ExportResult& r = job.result;
  if (!r.ok) {
    setStatus(Q(r.message), QStringLiteral("#ff4444"));
    Q_EMIT changed();
    if (job.share)
      Q_EMIT shareFinished(false);
    else
      Q_EMIT exportFinished(false);
    return;
  }
  if (job.share) {
    const QString pdf = r.files.empty() ? QString() : QString::fromStdString(r.files.front().string());
    // app_ is a QPointer and may have become null while the PDF was being made; that, or an empty
    // file list, counts as not handed over.
    const bool handed = app_ && !pdf.isEmpty() && app_->shareService()->shareFile(pdf, Q(doc_.File_Name));
    setStatus(handed ? QStringLiteral("The PDF was handed to the share service")
                     : QStringLiteral("Nothing could take the PDF"),
              handed ? QStringLiteral("#449944") : QStringLiteral("#ff4444"));
    Q_EMIT changed();
    Q_EMIT shareFinished(handed);
    return;
  }
  // Replaced after a successful export alone: a failed one or a share leaves the earlier list in
  // place.
  last_files_.clear();
  for (const auto& f : r.files) last_files_ << QString::fromStdString(f.string());
  setStatus(r.files.size() == 1 ? QStringLiteral("Written: %1").arg(last_files_.front())
                                : QStringLiteral("%1 files written into %2").arg(r.files.size()).arg(folder_),
            QStringLiteral("#449944"));
  Q_EMIT changed();
  Q_EMIT exportFinished(true);
}

}  // namespace quarvel::app
