#pragma once
// About, the settings screen: previews and stores the global font size, shares a
// recommendation of the app and opens the maker's apps web address.
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QVariantMap>

#include "screens/screen_controller.hpp"

namespace quarvel::app {

class About : public ScreenController {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(int GlobalFontSize READ globalFontSize NOTIFY createdChanged)
  Q_PROPERTY(int paddingSize READ paddingSize NOTIFY createdChanged)
  Q_PROPERTY(int SpinnerMaxSize READ spinnerMaxSize NOTIFY createdChanged)
  // The selected entry of FontsizeList (-1: none) and its valID.
  Q_PROPERTY(int selectedIndex READ selectedIndex WRITE setSelectedIndex NOTIFY selectionChanged)
  Q_PROPERTY(int selectedValID READ selectedValID WRITE setSelectedValID NOTIFY selectionChanged)
  Q_PROPERTY(QString shareText READ shareText CONSTANT)

 public:
  explicit About(QObject* parent = nullptr);

  int globalFontSize() const { return global_font_size_; }
  int paddingSize() const { return padding_; }
  int spinnerMaxSize() const { return spinner_max_; }
  int selectedIndex() const { return selected_index_; }
  void setSelectedIndex(int index);
  int selectedValID() const { return selected_val_; }
  void setSelectedValID(int v);
  QString shareText() const;

  void creationComplete() override;

  // Selects an entry and previews it, as a tap on the list does.
  Q_INVOKABLE void select(int index, int val_id);
  Q_INVOKABLE void myChangedHandler();
  Q_INVOKABLE bool cmd_save();
  Q_INVOKABLE void FontUndo();
  Q_INVOKABLE void BackBtn();
  Q_INVOKABLE bool Share(int which);

 Q_SIGNALS:
  void createdChanged();
  void selectionChanged();

 private:
  int global_font_size_ = 0;
  int padding_ = 0, spinner_max_ = 0;
  int selected_index_ = -1, selected_val_ = 0;
};

}  // namespace quarvel::app
