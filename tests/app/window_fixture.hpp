#pragma once
// The real app in a window on the offscreen platform, on a temporary library: started as a
// given device, waited on until the home screen shows, and checked for QML warnings at the end.
#include <gtest/gtest.h>
#include <algorithm>
#include <vector>

#include <QDir>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <functional>
#include <memory>

#include "app_fixture.hpp"
#include "runtime.hpp"
#include "self_test.hpp"
#include "test_support.hpp"

namespace quarvel::app::test {

template <class Base = ::testing::Test>
class AppWindowTest : public Base {
 protected:
  // Starts the app as `device` ("1080x1920@480"); with second_start the advert marker of an
  // earlier start is there already; `end` counts the process endings instead.
  void StartApp(const QString& device, QString ad_account = {}, bool second_start = false, EndCounter* end = nullptr) {
    QString error;
    auto options = ParseArguments({QStringLiteral("--device"), device}, &error);
    ASSERT_TRUE(options) << error.toStdString();
    if (second_start) quarvel::test::WriteFile(lib.storage.PrivateFile("ads.txt"), "ok");
    auto app = MakeApp(lib.storage, MetricsFor(options->device, nullptr), ad_account);
    const QStringList fonts = LoadEmbeddedFonts();
    app->setFontFamilies(fonts.value(0), fonts.value(1), fonts.value(2));
    if (end) end->attach(*app);
    if (configure) configure(*app);
    runtime = std::make_unique<Runtime>(std::move(app));
    ASSERT_TRUE(runtime->load());
    ASSERT_TRUE(QTest::qWaitFor([&] { return onScreen("ScannerHome"); }, 10000));
    // The splash picture fades out before anything can be tapped.
    ASSERT_TRUE(QTest::qWaitFor([&] { return find("SplashScreen") == nullptr; }, 10000));
  }
  void TearDown() override {
    if (runtime) {
      EXPECT_EQ(runtime->warnings(), QStringList());
    }
    runtime.reset();
  }

  Quarvel* app() const { return runtime->app(); }
  QQuickWindow* window() const { return runtime->window(); }
  bool onScreen(const char* name) const {
    return app()->started() && app()->screenActive() && app()->activeScreenName() == QLatin1String(name);
  }
  // The visible object of that name on the active screen or in the overlay.
  QObject* find(const char* name) const { return FindInWindow(window(), QLatin1String(name)); }
  QQuickItem* item(const char* name) const { return qobject_cast<QQuickItem*>(find(name)); }
  // The rows a list has made with that renderer, visible ones only, in the list's order.
  std::vector<QQuickItem*> rows(const char* list, const char* renderer) const {
    std::vector<QQuickItem*> out;
    QQuickItem* view = item(list);
    if (!view) return out;
    auto* content = qvariant_cast<QQuickItem*>(view->property("contentItem"));
    if (!content) return out;
    for (QQuickItem* child : content->childItems())
      if (child->objectName() == QLatin1String(renderer) && child->isVisible()) out.push_back(child);
    std::sort(out.begin(), out.end(),
              [](QQuickItem* a, QQuickItem* b) { return a->property("index").toInt() < b->property("index").toInt(); });
    return out;
  }
  // The text of a named object inside an item ("" when there is none).
  static QString childText(QQuickItem* root, const char* name) {
    QObject* o = root ? root->findChild<QObject*>(QLatin1String(name)) : nullptr;
    return o ? o->property("text").toString() : QString();
  }
  // The object's text, or "<missing NAME>" when there is no such object.
  QString text(const char* name) const {
    QObject* o = find(name);
    return o ? o->property("text").toString() : QStringLiteral("<missing %1>").arg(QLatin1String(name));
  }
  bool popupOpen(const char* name) const {
    QObject* p = find(name);
    return p && p->property("opened").toBool();
  }
  // Clicks the middle of an item.
  void click(QQuickItem* target) {
    ASSERT_NE(target, nullptr);
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
  }
  // Saves the window as FILE.png in the artifact folder once screen changes, pop-ups and
  // slide-ins have come to rest.
  void SaveShot(const QString& file) {
    QDir().mkpath(QStringLiteral(QUARVEL_ARTIFACT_DIR));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !TransitionsRunning(window()); }, 10000)) << file.toStdString();
    const QImage image = window()->grabWindow();
    EXPECT_FALSE(image.isNull());
    EXPECT_TRUE(image.save(QStringLiteral(QUARVEL_ARTIFACT_DIR "/") + file + QStringLiteral(".png")));
  }

  quarvel::test::TempLibrary lib;
  // Runs on the application object before the UI loads (a test's own services).
  std::function<void(Quarvel&)> configure;
  std::unique_ptr<Runtime> runtime;
};

}  // namespace quarvel::app::test
