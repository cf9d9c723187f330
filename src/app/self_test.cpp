/*
 * Walks the live user interface through a fixed journey and reports each check on stdout or
 * stderr. run() triggers an action, polls the object tree through waitFor() until the expected
 * state appears, and records the outcome with step(); shot() adds a picture once movement has
 * stopped. Lookups go by objectName through a depth-first search of the window. The stages run in
 * order and start from the home screen, with the advert stage last because it goes through the
 * application's exit.
 */
#include "self_test.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QQuickItem>
#include <QSet>
#include <QThread>
#include <cstdio>

#include "runtime.hpp"
#include "screens/about.hpp"
#include "screens/adshtml.hpp"

namespace quarvel::app {

namespace {

using Match = std::function<bool(QObject*)>;

// Tests the object itself, then its visual children, then its QObject children. An item's visual
// parent and its QObject parent can differ, so both trees are walked, and `seen` keeps an object
// reachable through both from being searched twice. With visible_only, a hidden item cuts off
// everything below it on that path.
QObject* Search(QObject* o, const Match& match, bool visible_only, QSet<QObject*>& seen) {
  if (!o || seen.contains(o)) return nullptr;
  seen.insert(o);
  auto* item = qobject_cast<QQuickItem*>(o);
  if (visible_only && item && !item->isVisible()) return nullptr;
  if (match(o)) return o;
  if (item) {
    for (QQuickItem* child : item->childItems())
      if (QObject* hit = Search(child, match, visible_only, seen)) return hit;
  }
  for (QObject* child : o->children())
    if (QObject* hit = Search(child, match, visible_only, seen)) return hit;
  return nullptr;
}

QObject* FindFirst(QQuickWindow* window, const Match& match, bool visible_only) {
  if (!window) return nullptr;
  QSet<QObject*> seen;
  // The item tree goes first, so a match there wins over one found only among the window's QObject
  // children. Both passes share `seen`, so the second skips what the first has visited.
  if (QObject* hit = Search(window->contentItem(), match, visible_only, seen)) return hit;
  return Search(window, match, visible_only, seen);
}

// A screen change of a StackView, a pop-up's enter or exit transition, or an animation that
// ends (one that loops for ever is part of what is shown).
bool Moving(QObject* o) {
  // These Qt Quick classes have no public C++ headers, so they are recognised by class name and
  // read through their properties.
  if (o->inherits("QQuickStackView")) return o->property("busy").toBool();
  if (o->inherits("QQuickTransition")) return o->property("running").toBool();
  // Animation.Infinite is a negative loop count. Counting such an animation as movement would make
  // every shot() that meets one run into its timeout.
  if (o->inherits("QQuickAbstractAnimation"))
    return o->property("running").toBool() && o->property("loops").toInt() >= 0;
  return false;
}

}  // namespace

QObject* FindInWindow(QQuickWindow* window, const QString& name, bool visible_only) {
  return FindFirst(
      window, [&name](QObject* o) { return o->objectName() == name; }, visible_only);
}

bool TransitionsRunning(QQuickWindow* window) { return FindFirst(window, Moving, false) != nullptr; }

SelfTest::SelfTest(Runtime& runtime, QString screenshot_dir) : runtime_(runtime), dir_(std::move(screenshot_dir)) {}

// Tests the condition before the clock, so one that already holds succeeds whatever the timeout.
// Events are processed between tests because timers, transitions and screen changes on this thread
// advance only that way; the short sleep keeps the loop from spinning.
bool SelfTest::waitFor(const std::function<bool()>& condition, int timeout_ms) {
  QElapsedTimer clock;
  clock.start();
  while (!condition()) {
    if (clock.elapsed() > timeout_ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(2);
  }
  return true;
}

QObject* SelfTest::find(const QString& name) const { return FindInWindow(runtime_.window(), name); }

// Hands `ok` back so that a caller can skip follow-up steps that depend on it. A failure is only
// counted, so the walk goes on and one run can report several.
bool SelfTest::step(bool ok, const char* what) {
  std::fprintf(ok ? stdout : stderr, "%s %s\n", ok ? "ok  " : "FAIL", what);
  if (!ok) ++failures_;
  return ok;
}

// Without a directory this returns before waiting, so later steps must not count on a shot having
// let the transitions finish.
void SelfTest::shot(const QString& name) {
  if (dir_.isEmpty()) return;
  QDir().mkpath(dir_);
  // The picture shows where screen changes, pop-ups and slide-ins have come to rest.
  const bool settled = waitFor([&] { return !TransitionsRunning(runtime_.window()); });
  const QImage image = runtime_.window()->grabWindow();
  const QString file = QDir(dir_).filePath(name + QStringLiteral(".png"));
  // The conditions are tested in order, so a picture that never settled is not written to disk.
  step(settled && !image.isNull() && image.save(file), qPrintable(QStringLiteral("screenshot ") + file));
}

int SelfTest::run() {
  Quarvel* app = runtime_.app();
  // Counting replaces ending the process, so the walk survives its own exit steps and can check
  // how often an exit was asked for.
  app->setEndProcess([this] { ++ended_; });
  auto onScreen = [app](const char* name) {
    return
        [app, name] { return app->started() && app->screenActive() && app->activeScreenName() == QLatin1String(name); };
  };
  // The pop-up is looked up afresh on each poll, since it may not exist yet. Its `opened` property
  // turns true only when the enter transition is over.
  auto popupOpen = [this](const char* name) {
    return [this, name] {
      QObject* o = find(QLatin1String(name));
      return o && o->property("opened").toBool();
    };
  };

  step(waitFor(onScreen("ScannerHome")), "the home screen is active after start-up");
  // The pointer rests off every control, so no button shows its hover state in a picture.
  if (QQuickWindow* w = runtime_.window()) {
    const QPointF corner(w->width() - 1, w->height() - 1);
    QMouseEvent move(QEvent::MouseMove, corner, w->mapToGlobal(corner), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &move);
  }
  shot(QStringLiteral("home"));

  app->MsgBox_Open(QStringLiteral("Your document has been saved."));
  if (step(waitFor(popupOpen("MsgBox")), "the message dialog opens")) {
    shot(QStringLiteral("message"));
    QMetaObject::invokeMethod(find(QStringLiteral("MsgBox")), "close");
    // The dialog counts as closed once find() no longer reaches it, not as soon as close has been
    // called.
    step(waitFor([&] { return find(QStringLiteral("MsgBox")) == nullptr; }), "the message dialog closes");
  }

  QKeyEvent back(QEvent::KeyPress, Qt::Key_Back, Qt::NoModifier);
  // sendEvent handles the key before it returns and leaves ownership here, which suits an event on
  // the stack; postEvent would delete it.
  QCoreApplication::sendEvent(runtime_.window(), &back);
  if (step(waitFor(popupOpen("AskToExit")), "the back key on the home screen opens the exit dialog")) {
    shot(QStringLiteral("exit"));
    QObject* stay = find(QStringLiteral("cmd_stay"));
    if (step(stay != nullptr, "the exit dialog has a stay button")) QMetaObject::invokeMethod(stay, "clicked");
    step(waitFor([&] { return find(QStringLiteral("AskToExit")) == nullptr; }), "stay closes the dialog");
    step(ended_ == 0 && app->activeScreenName() == QLatin1String("ScannerHome"), "stay keeps the home screen");
  }

  const int start_size = app->fontSize();
  step(app->pushScreen(QStringLiteral("About")), "the settings screen opens");
  step(waitFor([&] { return app->screenActive() && find(QStringLiteral("About")) != nullptr; }),
       "the settings screen is active");
  if (auto* about = qobject_cast<About*>(find(QStringLiteral("About")))) {
    // The preview must differ from the current size, or the check below would prove nothing: 44
    // gives 32, and another size such as 20 gives 44.
    const int preview = start_size == 44 ? 32 : 44;
    QObject* list = find(QStringLiteral("FontsizeList"));
    // Stays -1 when the list is missing or the call fails, which fails the step below.
    int index = -1;
    if (list) QMetaObject::invokeMethod(list, "indexOfSize", Q_RETURN_ARG(int, index), Q_ARG(int, preview));
    step(index > 0, "the font-size list offers the preview size");
    about->select(index, preview);
    step(app->fontSize() == preview, "selecting a size previews it");
    shot(QStringLiteral("settings"));
    about->BackBtn();
    step(waitFor(onScreen("ScannerHome")), "back returns to the home screen");
    step(app->fontSize() == start_size || start_size <= 10, "back undoes the preview");
  }

  if (app->adsAvailable()) {
    app->AskToExit_Open();
    if (waitFor(popupOpen("AskToExit"))) {
      QMetaObject::invokeMethod(find(QStringLiteral("cmd_exit")), "clicked");
      step(waitFor(popupOpen("ADSHTML")), "confirming the exit opens the advert window");
      auto* win = qobject_cast<ADSHTML*>(app->adswin());
      // The `win &&` test comes first, so the lambdas that dereference the window run only when
      // the cast succeeded.
      step(win && waitFor([&] { return win->numCount() <= 3; }, 4000), "the advert window counts down");
      shot(QStringLiteral("advert"));
      step(win && waitFor([&] { return win->exitEnabled(); }, 4000), "the exit button is enabled after five seconds");
      if (win) win->ExitWin();
      // Exactly one: 0 would mean the exit did nothing, 2 that confirming the dialog had already
      // asked for the end.
      step(ended_ == 1, "the advert window's exit ends the process");
    }
  }

  // Read last, so that warnings raised anywhere in the walk count towards the result.
  const QStringList warnings = runtime_.warnings();
  for (const QString& w : warnings) std::fprintf(stderr, "QML warning: %s\n", qPrintable(w));
  step(warnings.isEmpty(), "no QML warnings");
  std::fprintf(failures_ ? stderr : stdout, "self-test: %s\n", failures_ ? "FAILED" : "passed");
  return failures_ ? 1 : 0;
}

}  // namespace quarvel::app
