/*
 * Lets the user try a font size before keeping it. creationComplete remembers the size in force,
 * each selection is applied to the whole app at once, and then cmd_save stores the choice or
 * BackBtn restores the remembered size through FontUndo; both close the screen.
 */
#include "screens/about.hpp"

#include <QUrl>
#include <algorithm>

#include "device/settings.hpp"
#include "qt_bridge.hpp"

namespace quarvel::app {

About::About(QObject* parent) : ScreenController(parent) {}

void About::creationComplete() {
  if (!app_) return;
  const double h = app_->laidOutHeight();
  padding_ = static_cast<int>(h / 100);
  // At a height of 1920 this gives 174; at 700 the quotient is 63, so the minimum of 70 applies.
  spinner_max_ = std::max(static_cast<int>(h / 11), 70);
  global_font_size_ = app_->fontSize();
  Q_EMIT createdChanged();
}

void About::setSelectedIndex(int index) {
  if (index < -1) index = -1;
  if (index == selected_index_) return;
  selected_index_ = index;
  Q_EMIT selectionChanged();
}

void About::setSelectedValID(int v) {
  if (v == selected_val_) return;
  selected_val_ = v;
  Q_EMIT selectionChanged();
}

QString About::shareText() const {
  return Q(device::ShareText(app_ ? app_->webAddress().toStdString() : std::string()));
}

void About::select(int index, int val_id) {
  setSelectedValID(val_id);
  setSelectedIndex(index);
  // The setters only store and signal, so the preview is started here, once both values are set.
  myChangedHandler();
}

void About::myChangedHandler() {
  if (!app_) return;
  std::optional<int> v;
  if (selected_index_ >= 0) v = selected_val_;
  if (auto size = device::PreviewSize(v)) app_->setFontSize(*size);
}

bool About::cmd_save() {
  if (app_) {
    if (auto size = device::SaveSize(selected_index_, selected_val_)) {
      app_->AppSetFontSize(*size);
      app_->setFontSize(*size);
    }
    app_->popScreen();
  }
  return true;
}

void About::FontUndo() {
  if (app_) {
    if (auto size = device::UndoSize(global_font_size_)) app_->setFontSize(*size);
  }
  // The valID is kept, but myChangedHandler ignores it while the index is -1.
  setSelectedIndex(-1);
}

void About::BackBtn() {
  FontUndo();
  if (app_) app_->popScreen();
}

bool About::Share(int which) {
  if (!app_) return false;
  if (which == 1) {
    app_->shareService()->shareText(Q(device::kShareSubject), shareText(), Q(device::kShareTitle));
    return false;
  }
  if (which == 2) {
    app_->shareService()->openWebAddress(QUrl(app_->webAddress()));
    return true;
  }
  return false;
}

}  // namespace quarvel::app
