#pragma once
// The --self-test walk: loads the UI, goes through the screens and dialogs as a user would,
// optionally saves a picture of each, and fails on any QML warning.
#include <QImage>
#include <QString>
#include <functional>

class QObject;
class QQuickWindow;

namespace quarvel::app {

class Runtime;

// Finds an object by its objectName anywhere in a window: in the item tree (screens,
// pop-ups in the overlay) and among QObject children. With visible_only, hidden items are
// passed over (a screen being replaced, a closed pop-up).
QObject* FindInWindow(QQuickWindow* window, const QString& name, bool visible_only = true);
// True while a window's screen stack changes screens, a pop-up opens or closes, or an
// animation that ends (a slide-in) runs.
bool TransitionsRunning(QQuickWindow* window);

class SelfTest {
 public:
  SelfTest(Runtime& runtime, QString screenshot_dir);
  // 0 when every step held and there was no QML warning.
  int run();

 private:
  bool waitFor(const std::function<bool()>& condition, int timeout_ms = 5000);
  QObject* find(const QString& object_name) const;
  bool step(bool ok, const char* what);
  void shot(const QString& name);

  Runtime& runtime_;
  QString dir_;
  int failures_ = 0;
  int ended_ = 0;
};

}  // namespace quarvel::app
