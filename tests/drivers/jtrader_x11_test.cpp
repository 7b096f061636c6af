// One JTrader order end to end on a private X server: "Window 1" and the ticket "Trade (1)"
// are fixture windows, and the desktop is the real X11 one.
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include "drivers/jtrader.h"
#include "support/fakeservices.h"
#include "support/fixturewindow.h"
#include "support/tempdir.h"
#include "support/xserver.h"

namespace vendolin {
namespace {

using test::FixtureWindow;

bool isEvent(const QJsonObject& e, const char* type) {
  return e.value(u"event").toString() == QLatin1String(type);
}

// The X11 desktop with JTrader's one reaction that the order relies on: the instrument's
// function key opens the ticket, with the keyboard on its quantity field.
class JTraderDesktop final : public Desktop {
 public:
  JTraderDesktop(const QString& display, std::function<void(Desktop&)> openTicket)
      : x_(display), openTicket_(std::move(openTicket)) {}

  QString problem() const override { return x_.problem(); }
  WindowHandle findWindow(const QString& title) override { return x_.findWindow(title); }
  QList<ListedWindow> listWindows() override { return x_.listWindows(); }
  bool exists(WindowHandle window) override { return x_.exists(window); }
  bool raise(WindowHandle window) override { return x_.raise(window); }
  bool showNormal(WindowHandle window) override { return x_.showNormal(window); }
  bool isMinimized(WindowHandle window) override { return x_.isMinimized(window); }
  bool minimize(WindowHandle window) override { return x_.minimize(window); }
  bool postCloseRequest(WindowHandle window) override { return x_.postCloseRequest(window); }
  std::optional<QPoint> clientOrigin(WindowHandle window) override {
    return x_.clientOrigin(window);
  }
  QList<QRect> screens() override { return x_.screens(); }
  bool moveCursor(QPoint screenPosition) override { return x_.moveCursor(screenPosition); }
  bool leftClick() override { return x_.leftClick(); }
  bool leftDown() override { return x_.leftDown(); }
  bool leftUp() override { return x_.leftUp(); }
  ClickPlace clickPlace(WindowHandle window, QPoint screenPosition) override {
    return x_.clickPlace(window, screenPosition);
  }
  bool keysReach(WindowHandle window) override { return x_.keysReach(window); }
  bool sendKeys(const QString& keyText, bool wait) override {
    const bool sent = x_.sendKeys(keyText, wait);
    if (sent && keyText == u"{F2}") openTicket_(x_);
    return sent;
  }
  void processEvents() override { x_.processEvents(); }

 private:
  XlibDesktop x_;
  std::function<void(Desktop&)> openTicket_;
};

WindowHandle waitForWindow(Desktop& desktop, const QString& title) {
  QElapsedTimer t;
  t.start();
  for (;;) {
    if (const WindowHandle w = desktop.findWindow(title)) return w;
    if (t.elapsed() > 5000) return kNoWindow;
    QThread::msleep(10);
  }
}

TEST(JTraderX11, ASellReachesBothWindows) {
  QString why;
  const std::unique_ptr<test::XServer> server = test::XServer::start(true, &why);
  ASSERT_TRUE(server) << why.toStdString();
  test::TempDir dir;
  test::FakeServices fake(dir.path());

  FixtureWindow::Layout main;
  main.title = QStringLiteral("Window 1");
  main.position = QPoint(20, 40);
  FixtureWindow window(server->display(), main);
  ASSERT_TRUE(window.waitReady());

  FixtureWindow::Layout ticketLayout;
  ticketLayout.title = QStringLiteral("Trade (1)");
  ticketLayout.position = QPoint(460, 60);
  ticketLayout.size = QSize(420, 420);
  ticketLayout.fields = {QStringLiteral("qty:10,10,120,24")};
  ticketLayout.buttons = {QStringLiteral("sell:314,340,60,30"),
                          QStringLiteral("buy:140,360,60,30")};
  std::unique_ptr<FixtureWindow> ticket;
  fake.replaceDesktop(std::make_unique<JTraderDesktop>(server->display(), [&](Desktop& x) {
    if (ticket) return;
    ticket = std::make_unique<FixtureWindow>(server->display(), ticketLayout);
    ASSERT_TRUE(ticket->waitReady());
    const WindowHandle opened = waitForWindow(x, ticketLayout.title);
    ASSERT_NE(opened, kNoWindow);
    ASSERT_TRUE(x.raise(opened));
    ASSERT_TRUE(ticket->waitFor([](const QJsonObject& e) { return isEvent(e, "focus"); }));
  }));
  // Real pauses: the platform keeps its own pace (after the desktop, which unhooks the fake).
  fake.services->clock = std::make_unique<SystemClock>();
  ASSERT_NE(waitForWindow(*fake.services->desktop, main.title), kNoWindow);

  OrderInputs inputs;
  inputs.simbolotoll = QStringLiteral("F2");
  inputs.contratti = QStringLiteral("7");
  const bool done =
      runJTrader(*fake.services, jtraderProfile(JTraderWindow::Web), JTraderOrder::Sell, inputs);
  ASSERT_TRUE(ticket);
  EXPECT_TRUE(done);

  // "Window 1" took the focus click and the instrument's key.
  const std::optional<QJsonObject> press = window.waitForEvent(QStringLiteral("press"));
  ASSERT_TRUE(press);
  EXPECT_EQ(QPoint(press->value(u"x").toInt(), press->value(u"y").toInt()), QPoint(160, 20));
  EXPECT_TRUE(window.waitFor([](const QJsonObject& e) {
    return isEvent(e, "key") && e.value(u"key").toString() == u"F2";
  }));
  // The ticket got the quantity and the sell button, then the click below it.
  EXPECT_TRUE(ticket->waitFor([](const QJsonObject& e) {
    return isEvent(e, "text") && e.value(u"text").toString() == u"7";
  })) << ticket->fieldText(QStringLiteral("qty")).toStdString();
  ASSERT_TRUE(ticket->waitFor(
      [&](const QJsonObject&) { return ticket->eventsOf(QStringLiteral("press")).size() == 2; }));
  QList<QPoint> pressed;
  for (const QJsonObject& e : ticket->eventsOf(QStringLiteral("press")))
    pressed.append(QPoint(e.value(u"x").toInt(), e.value(u"y").toInt()));
  EXPECT_EQ(pressed, QList<QPoint>({{344, 355}, {170, 375}}));
  ASSERT_TRUE(ticket->waitFor(
      [&](const QJsonObject&) { return ticket->eventsOf(QStringLiteral("button")).size() == 2; }));
  QStringList buttons;
  for (const QJsonObject& e : ticket->eventsOf(QStringLiteral("button")))
    buttons.append(e.value(u"name").toString());
  EXPECT_EQ(buttons, QStringList({"sell", "buy"}));
}

}  // namespace
}  // namespace vendolin
