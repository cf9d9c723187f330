#pragma once
// DocumentExport, the viewer's Export dialog: the format (PDF, JPEG or PNG pages), the page
// size (as scanned, A4, Letter), the file size (original, or smaller at a chosen JPEG quality,
// with the expected size worked out before anything is written), an optional password for a
// PDF, and the folder, chosen with the platform's folder dialog. Share hands the PDF, made
// with the same options, to the share service.
//
// The password is handed to exportNow and share as an argument and used for that export
// alone: it is never kept in the dialog, stored or logged.
//
// When QUARVEL_EXPORT_FOLDER is set the folder dialog is not opened: its value answers
// instead (a folder's path, or "cancel"), for tests and for trying the app without a dialog.
#include <QtQml/qqmlregistration.h>
#include <QFutureWatcher>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>

#include "document/export.hpp"
#include "models/document_item.hpp"
#include "quarvel.hpp"

namespace quarvel::app {

class DocumentExport : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(quarvel::app::Quarvel* app READ app WRITE setApp NOTIFY changed)
  Q_PROPERTY(quarvel::app::DocumentItem document READ document WRITE setDocument NOTIFY changed)
  // 0 PDF, 1 JPEG pages, 2 PNG pages.
  Q_PROPERTY(int format READ format WRITE setFormat NOTIFY changed)
  // 0 as scanned, 1 A4, 2 Letter (PDF only).
  Q_PROPERTY(int pageSize READ pageSize WRITE setPageSize NOTIFY changed)
  // Re-encoded at `quality` instead of the pages as they are (not for PNG).
  Q_PROPERTY(bool smaller READ smaller WRITE setSmaller NOTIFY changed)
  Q_PROPERTY(int quality READ quality WRITE setQuality NOTIFY changed)
  Q_PROPERTY(QString folder READ folder WRITE setFolder NOTIFY changed)
  // "About 1.2 MB" once worked out for the options as they are now; "" meanwhile.
  Q_PROPERTY(QString expectedSize READ expectedSize NOTIFY changed)
  Q_PROPERTY(bool busy READ busy NOTIFY changed)
  Q_PROPERTY(bool canExport READ canExport NOTIFY changed)
  Q_PROPERTY(QString status READ status NOTIFY changed)
  Q_PROPERTY(QString statusColor READ statusColor NOTIFY changed)

 public:
  explicit DocumentExport(QObject* parent = nullptr);
  ~DocumentExport() override;

  Quarvel* app() const { return app_; }
  void setApp(Quarvel* app);
  DocumentItem document() const { return DocumentItem(doc_); }
  void setDocument(const DocumentItem& item);
  int format() const { return static_cast<int>(options_.format); }
  void setFormat(int format);
  int pageSize() const { return static_cast<int>(options_.page_size); }
  void setPageSize(int size);
  bool smaller() const { return smaller_; }
  void setSmaller(bool on);
  int quality() const { return quality_; }
  void setQuality(int quality);
  QString folder() const { return folder_; }
  void setFolder(const QString& folder);
  QString expectedSize() const { return expected_; }
  bool busy() const { return exporter_ != nullptr; }
  bool canExport() const;
  QString status() const { return status_; }
  QString statusColor() const { return status_color_; }
  // What exportNow wrote last, in page order.
  QStringList lastFiles() const { return last_files_; }

  // The options without a password, as the dialog shows them.
  ExportOptions options() const;

  // The folder dialog, or the QUARVEL_EXPORT_FOLDER answer.
  Q_INVOKABLE void chooseFolder();
  // The folder dialog's answer: a folder, or an empty address for a cancel.
  Q_INVOKABLE void folderAnswered(const QUrl& folder);
  // Writes the export into the folder; exportFinished tells how it went.
  Q_INVOKABLE bool exportNow(const QString& password);
  // Makes the PDF with these options in the private storage and hands it to the share
  // service.
  Q_INVOKABLE bool share(const QString& password);
  // The expected size again (the document or an option changed).
  Q_INVOKABLE void estimate();

  // Where shared PDFs are made; emptied before each share.
  static std::filesystem::path ShareFolder(const Storage& storage);
  // "812 KB", "1.4 MB".
  static QString SizeText(std::int64_t bytes);

 Q_SIGNALS:
  void changed();
  void folderBrowseRequested();
  void exportFinished(bool ok);
  void shareFinished(bool ok);

 private:
  struct Job {
    ExportResult result;
    bool share = false;
  };
  void optionsChanged();
  void setStatus(const QString& text, const QString& color);
  bool start(const QString& password, const std::filesystem::path& target, bool share);
  void onFinished();

  QPointer<Quarvel> app_;
  DocumentRecord doc_;
  ExportOptions options_;
  bool smaller_ = false;
  int quality_ = 60;
  QString folder_, expected_, status_, status_color_ = QStringLiteral("#444444");
  QStringList last_files_;
  int estimate_generation_ = 0;
  QFutureWatcher<ExportEstimate>* estimator_ = nullptr;
  QFutureWatcher<Job>* exporter_ = nullptr;
};

}  // namespace quarvel::app
