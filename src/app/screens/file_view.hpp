#pragma once
// FileView, the document viewer: the document's pages, the first one decoded from the JPEG
// copy off the UI thread and the others read from the PDF as the user swipes to them, its
// name, renaming, deleting (row and files) and handing its PDF to the PDF hand-off.
// The document comes in the screen data (DocumentScreenData); the pages (the first one is
// ThisPhoto) are shown by PictureItems in a list that snaps from page to page.
#include <QtQml/qqmlregistration.h>
#include <QFutureWatcher>
#include <QImage>
#include <QObject>
#include <QPointer>

#include "models/document_item.hpp"
#include "models/page_list_model.hpp"
#include "screens/screen_controller.hpp"
#include "services/pdf_handoff.hpp"

namespace quarvel::app {

// What the decoder hands back: the page, or the reason there is none.
struct PreviewResult {
  QImage image;      // shares the decoded bitmap's pixels and frees them with its last copy
  QString error;     // empty on success
  QByteArray bytes;  // the file's bytes, to decode the page again once it was dropped
};

class FileView : public ScreenController {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString screenName READ screenName CONSTANT)
  // The document shown, with the name it has now.
  Q_PROPERTY(quarvel::app::DocumentItem document READ document NOTIFY changed)
  Q_PROPERTY(QString lb_title READ lbTitle NOTIFY changed)
  Q_PROPERTY(QString lb_title_color READ lbTitleColor NOTIFY changed)
  Q_PROPERTY(bool myBusyIndicator READ busy NOTIFY changed)
  Q_PROPERTY(QImage Jpg_Bitmap READ jpgBitmap NOTIFY pictureChanged)
  Q_PROPERTY(bool hasPicture READ hasPicture NOTIFY pictureChanged)
  Q_PROPERTY(QString lb_Preview READ lbPreview NOTIFY changed)
  Q_PROPERTY(bool lb_Preview_shown READ lbPreviewShown NOTIFY changed)
  Q_PROPERTY(int lb_Preview_fontSize READ lbPreviewFontSize NOTIFY changed)
  // The share of the preview area's height that the picture takes (1, or 0.01 with no preview).
  Q_PROPERTY(double ThisPhoto_heightShare READ photoHeightShare NOTIFY changed)
  Q_PROPERTY(bool cmd_pdf_enabled READ pdfEnabled NOTIFY changed)
  Q_PROPERTY(bool PopToolBar_open READ popToolBarOpen NOTIFY changed)
  Q_PROPERTY(QString PopToolBar_lb_name READ popToolBarName NOTIFY changed)
  Q_PROPERTY(bool PopEditFile_open READ popEditOpen NOTIFY changed)
  Q_PROPERTY(QString File_name_input READ nameInput NOTIFY changed)
  Q_PROPERTY(QString lb_Completion READ lbCompletion NOTIFY changed)
  Q_PROPERTY(QString lb_Completion_color READ lbCompletionColor NOTIFY changed)
  Q_PROPERTY(bool PopDelete_open READ popDeleteOpen NOTIFY changed)
  Q_PROPERTY(QString lb_Delete_note READ lbDeleteNote NOTIFY changed)
  Q_PROPERTY(int AppHeight READ appHeight NOTIFY changed)
  Q_PROPERTY(int App_width READ appWidth NOTIFY changed)
  Q_PROPERTY(int paddingSize READ paddingSize NOTIFY changed)
  Q_PROPERTY(QString lastPdfAnswer READ lastPdfAnswer NOTIFY changed)
  // The pages: one until the PDF has been read and shows more.
  Q_PROPERTY(quarvel::app::PageListModel* Pages READ pages CONSTANT)
  Q_PROPERTY(int pageCount READ pageCount NOTIFY changed)
  Q_PROPERTY(int currentPage READ currentPage NOTIFY changed)
  // "2 / 3" for the second of three pages; shown only for more than one page.
  Q_PROPERTY(QString lb_page READ lbPage NOTIFY changed)

 public:
  explicit FileView(QObject* parent = nullptr);
  ~FileView() override;

  QString screenName() const { return QStringLiteral("FileViewWin"); }
  DocumentItem document() const { return DocumentItem(doc_); }
  QString lbTitle() const { return title_; }
  QString lbTitleColor() const { return title_color_; }
  bool busy() const { return busy_; }
  QImage jpgBitmap() const { return pages_.image(0); }
  bool hasPicture() const { return pages_.held(0); }
  QString lbPreview() const { return preview_text_; }
  bool lbPreviewShown() const { return preview_shown_; }
  int lbPreviewFontSize() const { return preview_font_; }
  double photoHeightShare() const { return preview_shown_ ? 0.01 : 1.0; }
  bool pdfEnabled() const { return pdf_enabled_; }
  bool popToolBarOpen() const { return pop_tools_; }
  QString popToolBarName() const { return pop_tools_name_; }
  bool popEditOpen() const { return pop_edit_; }
  QString nameInput() const { return name_input_; }
  QString lbCompletion() const { return completion_; }
  QString lbCompletionColor() const { return completion_color_; }
  bool popDeleteOpen() const { return pop_delete_; }
  QString lbDeleteNote() const { return delete_note_; }
  int appHeight() const { return app_height_; }
  int appWidth() const { return app_width_; }
  int paddingSize() const { return app_height_ / 100; }
  QString lastPdfAnswer() const { return last_pdf_answer_; }
  PageListModel* pages() { return &pages_; }
  const PageListModel* pages() const { return &pages_; }
  int pageCount() const { return pages_.count(); }
  int currentPage() const { return pages_.current(); }
  QString lbPage() const;
  // A decode is running (jpg_loader exists).
  bool decoding() const { return loader_ != nullptr; }
  // The PDF's pages are being read.
  bool readingPages() const { return page_reader_ != nullptr; }

  // The PDF hand-off; PdfHandoff::instance() unless set.
  void setPdfHandoff(PdfHandoff* handoff) { handoff_ = handoff; }
  PdfHandoff* pdfHandoff() const;

  // initApp.
  void creationComplete() override;
  Q_INVOKABLE void IMG_File_Uncompress();
  Q_INVOKABLE void PopToolBarOpen();
  Q_INVOKABLE void PopToolBarClose();
  Q_INVOKABLE void EditFile();
  // The rename pop-up's confirm button with the input's text; true when renamed.
  Q_INVOKABLE bool EditFileConfirm(const QString& name);
  Q_INVOKABLE void EditFileCancel();
  Q_INVOKABLE void DeleteFile();
  // The delete pop-up's confirm button; true when the document went.
  Q_INVOKABLE bool DeleteFileConfirm();
  Q_INVOKABLE void DeleteFileCancel();
  Q_INVOKABLE void PopPDFToolBarOpen();
  // Tools > Share: the document's PDF, as it is, to the share service; false (and the tools
  // stay open) when there is no PDF or nothing took it.
  Q_INVOKABLE bool cmd_share();
  Q_INVOKABLE void BackBtn();
  // The page list came to rest on that page (0 for the first).
  Q_INVOKABLE void showPage(int page);

 Q_SIGNALS:
  void changed();
  void pictureChanged();
  // The rename input is to take the focus.
  void nameInputFocusRequested();

 private:
  void setTitle(const QString& text, const QString& color);
  void onDecodeProgress(int percent);
  void onDecodeFinished();
  void readPages();
  void onPagesRead();
  void releasePicture();
  void stopDecoder();

  DocumentRecord doc_;
  QString title_, title_color_ = QStringLiteral("#FFFFFF");
  QString preview_text_, completion_, completion_color_ = QStringLiteral("#ff4444");
  QString pop_tools_name_, name_input_, delete_note_, last_pdf_answer_;
  bool busy_ = true, preview_shown_ = false, pdf_enabled_ = false;
  bool pop_tools_ = false, pop_edit_ = false, pop_delete_ = false;
  int preview_font_ = 0, app_height_ = 0, app_width_ = 0;
  PageListModel pages_;
  QFutureWatcher<PreviewResult>* loader_ = nullptr;  // jpg_loader
  QFutureWatcher<std::optional<std::vector<PageSource>>>* page_reader_ = nullptr;
  QPointer<PdfHandoff> handoff_;
};

// Decodes a document's page from its bytes as the viewer's decoder does (tests and the
// benchmark call it directly).
PreviewResult DecodePreview(const QByteArray& bytes);

}  // namespace quarvel::app
