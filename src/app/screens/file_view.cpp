/*
 * Shows one document: creationComplete takes the record from the screen data and starts up to two
 * pool jobs, one decoding the JPEG copy (loader_) and one reading the PDF's pages (page_reader_).
 * Their watchers report to onDecodeFinished and onPagesRead, which fill pages_, page 0 from the
 * JPEG and the rest from the PDF. A null watcher pointer means that job is not running, and
 * starters and handlers test it. Renaming and deleting go through pop-up flags: a confirm is
 * refused unless its pop-up is open, and it writes the store before telling recognition. BackBtn
 * stops the jobs before the screen is popped.
 */
#include "screens/file_view.hpp"

#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>
#include <span>

#include "codec/image_decode.hpp"
#include "listing/row_rules.hpp"
#include "qt_bridge.hpp"
#include "services/thumbnail_cache.hpp"
#include "store/files.hpp"
#include "store/library.hpp"
#include "store/record_text.hpp"

namespace quarvel::app {
namespace {

// "read as a number is greater than 0"
bool NamesAFile(std::string_view base) {
  return records::ParseNumber(base) > 0;  // false for NaN
}

// Also the step between two cancel checks and progress reports: a 1 MB file is read in four.
constexpr qint64 kChunk = 256 * 1024;

// The decoder's work: take the file's bytes in chunks, reporting the share taken, then
// decode them. Runs on a pool thread; owns everything it touches.
void LoadAndDecode(QPromise<PreviewResult>& promise, const QString& path) {
  promise.setProgressRange(0, 100);
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    promise.addResult(PreviewResult{{}, Q(kDecodeErrorUnreadable), {}});
    return;
  }
  const qint64 total = file.size();
  QByteArray bytes;
  bytes.reserve(static_cast<qsizetype>(total));
  while (!file.atEnd()) {
    if (promise.isCanceled()) return;
    const QByteArray chunk = file.read(kChunk);
    // A read error gives an empty chunk while atEnd can stay false; without this break the loop
    // would not end. The decoder then gets what was read so far.
    if (chunk.isEmpty()) break;
    bytes.append(chunk);
    promise.setProgressValue(library::PercentDone(static_cast<std::uint64_t>(bytes.size()),
                                                  static_cast<std::uint64_t>(std::max<qint64>(total, 1))));
  }
  if (promise.isCanceled()) return;
  PreviewResult result = DecodePreview(bytes);
  // Moved in after decoding, because DecodePreview reads these bytes through a view. It leaves its
  // own bytes field empty, so the caller that wants them kept must fill it.
  result.bytes = std::move(bytes);
  promise.addResult(std::move(result));
}

}  // namespace

PreviewResult DecodePreview(const QByteArray& bytes) {
  const auto span = std::as_bytes(std::span(bytes.constData(), static_cast<size_t>(bytes.size())));
  DecodedImage d = DecodeImage(span);
  if (!d.ok()) return {{}, Q(d.error), {}};
  return {ToQImage(std::move(d.bitmap)), {}, {}};
}

FileView::FileView(QObject* parent) : ScreenController(parent) {
  // The model starts with one page, the place for the JPEG copy, before anything is known of the
  // PDF.
  pages_.reset(1);
  // jpgBitmap and hasPicture read page 0, so changes of other pages need no pictureChanged.
  connect(&pages_, &PageListModel::pageChanged, this, [this](int page) {
    if (page == 0) Q_EMIT pictureChanged();
  });
}

FileView::~FileView() {
  stopDecoder();
  // pages_ is destroyed after this body, while the QObject base still exists, so a late
  // pageChanged could otherwise run the constructor's lambda on a half-destroyed screen.
  pages_.disconnect(this);
}

QString FileView::lbPage() const { return QStringLiteral("%1 / %2").arg(pages_.current() + 1).arg(pages_.count()); }

// handoff_ is a QPointer: if the object that was set gets deleted, this falls back to the shared
// instance.
PdfHandoff* FileView::pdfHandoff() const { return handoff_ ? handoff_.data() : PdfHandoff::instance(); }

void FileView::setTitle(const QString& text, const QString& color) {
  title_ = text;
  title_color_ = color;
}

void FileView::creationComplete() {
  if (!app_) return;
  // Screen data that holds no document gives a blank record instead of a failure.
  doc_ = DocumentOfScreenData(data_).value_or(DocumentRecord{});
  app_height_ = static_cast<int>(app_->laidOutHeight());
  app_width_ = static_cast<int>(app_->laidOutWidth());
  setTitle(Q(doc_.File_Name), QStringLiteral("#FFFFFF"));

  if (NamesAFile(doc_.File_JPG)) {
    preview_shown_ = false;
    preview_text_.clear();
    Q_EMIT changed();
    IMG_File_Uncompress();
  } else {
    preview_font_ = app_->fontSize() + 10;
    preview_text_ = Q(library::kNoPreview);
    preview_shown_ = true;
    // No decoder will run on this path, so the spinner has to be stopped here.
    busy_ = false;
  }
  const RecordStore store = app_->store();
  // Needs both a file name that counts as a number above 0 and the file on disk; a record whose
  // PDF is gone leaves the button off and starts no page reading.
  pdf_enabled_ =
      NamesAFile(doc_.File_PDF) && QFileInfo(QString::fromStdString(store.PdfPath(doc_.File_PDF).string())).isFile();
  Q_EMIT changed();
  if (pdf_enabled_) readPages();
}

void FileView::readPages() {
  if (!app_ || page_reader_) return;
  const QString path = QString::fromStdString(app_->store().PdfPath(doc_.File_PDF).string());
  page_reader_ = new QFutureWatcher<std::optional<std::vector<PageSource>>>(this);
  connect(page_reader_, &QFutureWatcherBase::finished, this, &FileView::onPagesRead);
  // The job captures the path alone, worked out beforehand, so it never touches this object and
  // may outlive it.
  page_reader_->setFuture(QtConcurrent::run([path] { return ReadPdfPages(path); }));
}

void FileView::onPagesRead() {
  if (!page_reader_) return;
  const auto future = page_reader_->future();
  page_reader_->deleteLater();
  page_reader_ = nullptr;
  // result() needs a result to be there, so a job that ended without one stops here.
  if (!future.isValid() || future.resultCount() == 0) return;
  std::optional<std::vector<PageSource>> sources = future.result();
  // A PDF that cannot be read, or of one page, leaves the viewer with the JPEG copy alone.
  if (!sources || sources->size() < 2) return;
  // The count comes first so that the rows exist when their sources are set. For a three-page PDF
  // it becomes 3 and rows 1 and 2 get sources; the PDF's own first page is not used.
  pages_.setCount(static_cast<int>(sources->size()));
  // The first page stays the JPEG copy; the others come from the PDF.
  for (std::size_t i = 1; i < sources->size(); ++i) pages_.setSource(static_cast<int>(i), std::move((*sources)[i]));
  Q_EMIT changed();
}

void FileView::showPage(int page) {
  if (page == pages_.current()) return;
  pages_.setCurrent(page);
  Q_EMIT changed();
}

void FileView::IMG_File_Uncompress() {
  // A decode that is already running is left to finish rather than started twice.
  if (!app_ || loader_) return;
  const QString path = QString::fromStdString(app_->store().JpgPath(doc_.File_JPG).string());
  if (!QFileInfo(path).isFile()) {
    setTitle(Q(library::kFileNotFound101), QStringLiteral("#ff4444"));
    busy_ = false;  // nothing is being decoded: no spinner beside the failure
    Q_EMIT changed();
    return;
  }
  loader_ = new QFutureWatcher<PreviewResult>(this);
  connect(loader_, &QFutureWatcherBase::progressValueChanged, this, &FileView::onDecodeProgress);
  connect(loader_, &QFutureWatcherBase::finished, this, &FileView::onDecodeFinished);
  // LoadAndDecode takes a QPromise as its first parameter, which QtConcurrent::run supplies
  // itself; that is what lets cancel() on the future show up as isCanceled() in the read loop.
  loader_->setFuture(QtConcurrent::run(LoadAndDecode, path));
}

void FileView::onDecodeProgress(int percent) {
  if (!loader_) return;
  setTitle(Q(library::UncompressingText(percent)), title_color_);
  Q_EMIT changed();
}

void FileView::onDecodeFinished() {
  if (!loader_) return;
  const QFuture<PreviewResult> future = loader_->future();
  PreviewResult result;
  if (future.isValid() && future.resultCount() > 0) result = future.result();
  // jpg_loader goes as soon as its work is done.
  loader_->deleteLater();
  loader_ = nullptr;
  busy_ = false;
  if (result.error.isEmpty() && !result.image.isNull()) {
    setTitle(Q(doc_.File_Name), QStringLiteral("#FFFFFF"));
    // The file's bytes go in along with the picture, so the model can decode the page again after
    // dropping it, without another read from disk.
    pages_.setDecoded(0, PageSource{std::move(result.bytes), 0}, result.image);
  } else {
    // A copy that exists but does not decode: its reason, as a failure.
    setTitle(QStringLiteral(" Error: ") + (result.error.isEmpty() ? Q(kDecodeErrorDamaged) : result.error),
             QStringLiteral("#ff4444"));
  }
  Q_EMIT changed();
}

// Drops both jobs without waiting. Disconnecting comes first, so no handler runs for a job given
// up here. The decoder sees the cancel between chunks; past its last check it decodes to the end
// and the result is discarded. The page reader is not cancelled, its answer is just no longer
// listened to. Calling this with nothing running does nothing.
void FileView::stopDecoder() {
  if (page_reader_) {
    page_reader_->disconnect(this);
    page_reader_->deleteLater();
    page_reader_ = nullptr;
  }
  if (!loader_) return;
  loader_->disconnect(this);
  loader_->future().cancel();
  loader_->deleteLater();
  loader_ = nullptr;
}

void FileView::releasePicture() {
  stopDecoder();
  pages_.release();
}

void FileView::PopToolBarOpen() {
  pop_tools_ = true;
  pop_tools_name_ = Q(doc_.File_Name);
  Q_EMIT changed();
}

void FileView::PopToolBarClose() {
  pop_tools_ = false;
  Q_EMIT changed();
}

void FileView::EditFile() {
  pop_tools_ = false;
  pop_edit_ = true;
  name_input_ = Q(doc_.File_Name);
  completion_.clear();
  Q_EMIT changed();
}

bool FileView::EditFileConfirm(const QString& name) {
  if (!pop_edit_ || !app_) return false;
  const std::string typed = name.toStdString();
  switch (CheckName(typed)) {
    // Both refusals show the same text, but a name that is too short also asks for the focus to go
    // back to the input.
    case NameCheck::kTooShort:
      completion_ = Q(kInvalidFileName);
      completion_color_ = QStringLiteral("#ff4444");
      Q_EMIT changed();
      Q_EMIT nameInputFocusRequested();
      return false;
    case NameCheck::kForbiddenCharacter:
      completion_ = Q(kInvalidFileName);
      completion_color_ = QStringLiteral("#ff4444");
      Q_EMIT changed();
      return false;
    case NameCheck::kOk: break;
  }
  RecordStore store = app_->store();
  if (!store.FileDataChangeByField("File_ID", doc_.File_ID, "File_Name", typed)) {
    // The table is as it was; the pop-up stays open with the name as typed.
    completion_ = QStringLiteral("Could not write the document table");
    completion_color_ = QStringLiteral("#994444");
    Q_EMIT changed();
    return false;
  }
  // The record in memory follows the table, not the other way round, so a failed write leaves the
  // old name in title and record.
  doc_.File_Name = typed;
  app_->recognition()->documentsChanged({Q(doc_.File_ID)});
  name_input_ = name;
  setTitle(name, QStringLiteral("#FFFFFF"));
  completion_.clear();
  pop_edit_ = false;
  Q_EMIT changed();
  return true;
}

void FileView::EditFileCancel() {
  pop_edit_ = false;
  Q_EMIT changed();
}

void FileView::DeleteFile() {
  pop_tools_ = false;
  pop_delete_ = true;
  delete_note_ =
      QStringLiteral("Are you sure you want to delete the document ") + Q(doc_.File_Name) + QStringLiteral(" ?");
  Q_EMIT changed();
}

bool FileView::DeleteFileConfirm() {
  if (!pop_delete_ || !app_) return false;
  RecordStore store = app_->store();
  std::string why;
  if (!store.DeleteRowByField(kDocumentTable, "File_ID", doc_.File_ID, &why)) {
    // Closed before the message box opens, so the two are not shown together; the document stays
    // on screen.
    pop_delete_ = false;
    Q_EMIT changed();
    MsgBox_Open(QStringLiteral("The document was not deleted: ") + Q(why));
    return false;
  }
  pop_delete_ = false;
  // The list's thumbnail of the page goes with it.
  if (NamesAFile(doc_.File_JPG)) files::Remove(ThumbnailPath(*app_, Q(doc_.File_JPG)));
  app_->recognition()->documentsChanged({Q(doc_.File_ID)});
  Q_EMIT changed();
  // Last, because it leaves the screen; doc_ is still needed above for the thumbnail and the ID,
  // even though its row is gone.
  BackBtn();
  return true;
}

void FileView::DeleteFileCancel() {
  pop_delete_ = false;
  Q_EMIT changed();
}

void FileView::PopPDFToolBarOpen() {
  if (!app_) return;
  const QString path = QString::fromStdString(app_->store().PdfPath(doc_.File_PDF).string());
  PdfHandoff* handoff = pdfHandoff();
  // Three answers: no value when the file is missing, true when an application can open PDFs,
  // false when none can.
  const std::optional<bool> has_app = handoff->hasPdfApplication(path);
  if (!has_app) return;  // the file went after the screen was built: no effect, no message
  if (*has_app) {
    last_pdf_answer_ = handoff->openPdf(path);
  } else {
    setTitle(Q(library::kNoPdfApplication), QStringLiteral("#994444"));
    // Cleared so that the answer of an earlier successful opening does not stay visible beside
    // this failure.
    last_pdf_answer_.clear();
    // Made absolute first, since fromLocalFile turns a relative path into a relative URL that
    // another program could not resolve.
    handoff->openFileAddress(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
  }
  Q_EMIT changed();
}

bool FileView::cmd_share() {
  if (!app_ || !pdfEnabled()) return false;
  const QString path = QString::fromStdString(app_->store().PdfPath(doc_.File_PDF).string());
  if (!app_->shareService()->shareFile(path, Q(doc_.File_Name))) return false;
  pop_tools_ = false;
  Q_EMIT changed();
  return true;
}

void FileView::BackBtn() {
  // Before the pop, so that no job reports to a screen being left and the page pictures are let
  // go.
  releasePicture();
  if (app_) app_->popScreen();
}

}  // namespace quarvel::app
