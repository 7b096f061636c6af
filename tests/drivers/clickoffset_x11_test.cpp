// The client-offset click on a real window of a private X server.
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <gtest/gtest.h>

#include "drivers/driverqueue.h"
#include "support/fakeservices.h"
#include "support/fixturewindow.h"
#include "support/tempdir.h"
#include "support/xserver.h"

namespace vendolin {
namespace {

using test::FixtureWindow;

// Where the pointer stands, as xdotool reports it.
QPoint pointer(const QString& display) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("DISPLAY"), display);
  p.setProcessEnvironment(env);
  p.start(QStringLiteral("xdotool"),
          {QStringLiteral("getmouselocation"), QStringLiteral("--shell")});
  p.waitForFinished(5000);
  QPoint at;
  for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
    if (line.startsWith("X=")) at.setX(line.mid(2).toInt());
    if (line.startsWith("Y=")) at.setY(line.mid(2).toInt());
  }
  return at;
}

class ClickOffsetX11 : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    QString why;
    server = test::XServer::start(GetParam(), &why);
    ASSERT_TRUE(server) << why.toStdString();
    fake.replaceDesktop(std::make_unique<XlibDesktop>(server->display()));
    FixtureWindow::Layout layout;
    layout.title = QStringLiteral("Trade (1)");
    layout.position = QPoint(101, 121);  // an odd origin: the offset alone is rounded
    window = std::make_unique<FixtureWindow>(server->display(), layout);
    ASSERT_TRUE(window->waitReady());
    QElapsedTimer t;
    t.start();
    while (!fake.services->desktop->findWindow(layout.title) && t.elapsed() < 5000)
      QThread::msleep(10);
  }

  // One driver run that shows the window and clicks at the offset.
  bool clickAt(QPointF offset) {
    DriverQueue queue(*fake.services);
    return queue
        .run({},
             [&](DriverContext& c) {
               const WindowHandle w = c.findWindow(QStringLiteral("TRADE (1)"));
               if (!w) return false;
               c.showNormal(w);
               c.clickAt(w, offset);
               return true;
             })
        ->done;
  }

  // The server outlives the desktop's connection and the window.
  std::unique_ptr<test::XServer> server;
  test::TempDir dir;
  test::FakeServices fake{dir.path()};
  std::unique_ptr<FixtureWindow> window;
};

TEST_P(ClickOffsetX11, ClicksAtTheClientOffset) {
  struct Case {
    QPointF offset;
    QPoint pressed;
  };
  for (const Case& c : {Case{{0, 0}, {0, 0}}, Case{{12.5, 13.5}, {12, 14}},
                        Case{{13.5, 12.5}, {14, 12}}, Case{{-0.5, 299}, {0, 299}}}) {
    const qsizetype before = window->eventsOf(QStringLiteral("release")).size();
    ASSERT_TRUE(clickAt(c.offset));
    ASSERT_TRUE(window->waitFor([&](const QJsonObject&) {
      return window->eventsOf(QStringLiteral("release")).size() > before;
    }));
    const QJsonObject press = window->eventsOf(QStringLiteral("press")).value(before);
    EXPECT_EQ(QPoint(press.value(u"x").toInt(), press.value(u"y").toInt()), c.pressed)
        << c.offset.x() << "," << c.offset.y();
  }
}

// Above the client area lies the window manager's frame, which takes the click as the window's
// own; without a manager nothing of the window lies there, and the click is not sent: the point
// is not on the platform's window.
TEST_P(ClickOffsetX11, ANegativeYClicksAboveTheClientArea) {
  const std::optional<QPoint> origin = fake.services->desktop->clientOrigin(
      fake.services->desktop->findWindow(QStringLiteral("Trade (1)")));
  ASSERT_TRUE(origin);
  const bool frame = GetParam();
  EXPECT_EQ(clickAt({10, -5}), frame);
  EXPECT_EQ(pointer(server->display()), *origin + QPoint(10, -5));
  QThread::msleep(200);
  EXPECT_TRUE(window->eventsOf(QStringLiteral("press")).isEmpty());
  EXPECT_TRUE(window->running());
}

INSTANTIATE_TEST_SUITE_P(WindowManager, ClickOffsetX11, ::testing::Bool(),
                         [](const auto& p) { return p.param ? "openbox" : "bare"; });

}  // namespace
}  // namespace vendolin
