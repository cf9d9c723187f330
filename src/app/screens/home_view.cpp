/*
 * Works out the space figures of the home screen and opens the screens behind its buttons.
 * creationComplete turns free space and the documents' size into megabytes, derives the progress
 * value and its label from the two, and announces the whole set with a single figuresChanged. The
 * buttons share open, which answers false when there is no app_.
 */
#include "screens/home_view.hpp"

#include <QLocale>
#include <cmath>

#include "device/home_figures.hpp"

namespace quarvel::app {

QuarvelHomeView::QuarvelHomeView(QObject* parent) : ScreenController(parent) {}

void QuarvelHomeView::creationComplete() {
  if (!app_) return;
  const double height = app_->laidOutHeight(), width = app_->laidOutWidth();
  padding_ = static_cast<int>(height / 100);
  app_height_ = static_cast<int>(height);
  app_width_ = static_cast<int>(width);
  spinner_max_ = static_cast<int>(height / 10);

  // numFormatter: whole megabytes with grouping; numFormatterB: two decimals.
  const QLocale locale;
  const auto free_bytes = app_->freeSpaceBytes();
  // A free space that could not be read counts as 0. The label drops the fraction instead of
  // rounding, so 1536.9 is shown as 1536 with the locale's grouping.
  const double free_mb = device::BytesToMegabytes(static_cast<double>(free_bytes.value_or(0)));
  lb_available_ = QStringLiteral("Available ") + locale.toString(static_cast<qlonglong>(std::trunc(free_mb))) +
                  QStringLiteral(" MB");
  used_space_ = device::BytesToMegabytes(app_->store().GetDocsSize());
  // A size that is not finite, or is negative, becomes 0 before the label and the percentage are
  // made from it.
  if (!std::isfinite(used_space_) || used_space_ < 0) used_space_ = 0;
  lb_documents_ = QStringLiteral("My Documents ") + locale.toString(used_space_, 'f', 2) + QStringLiteral(" MB");
  const auto p = device::UsedSharePercent(used_space_, free_mb);
  progress_ = static_cast<double>(p);
  progress_label_ = QString::fromStdString(device::UsedShareLabel(p, used_space_));
  Q_EMIT figuresChanged();
}

bool QuarvelHomeView::open(const QString& type, const QVariantMap& data) {
  return app_ && app_->pushScreen(type, data);
}

bool QuarvelHomeView::openSettings() { return open(QStringLiteral("About")); }
bool QuarvelHomeView::openPaperOnePageScan() { return open(QStringLiteral("PaperOnePageScan")); }
bool QuarvelHomeView::openPaperMultiPageScan() { return open(QStringLiteral("PaperMultiPageScan")); }
bool QuarvelHomeView::openPhotoOnePageScan() { return open(QStringLiteral("PhotoOnePageScan")); }
// This button alone hands on the data this screen was opened with; the others push an empty map.
bool QuarvelHomeView::openDocuments() { return open(QStringLiteral("Documents"), data_); }
bool QuarvelHomeView::openManage() { return open(QStringLiteral("Manage")); }

}  // namespace quarvel::app
