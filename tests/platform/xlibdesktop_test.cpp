// The X11 desktop against a fixture window on a private X server, with and without a window
// manager.
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <iostream>

#include "platform/desktop.h"
#include "support/fixturewindow.h"
#include "support/paramnames.h"
#include "support/xserver.h"

// Last: Xlib's macros (Bool, Status) would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#undef Bool
#undef Status

namespace vendolin {
namespace {

using test::FixtureWindow;
using test::XServer;

// The window is found once the server has it (a window manager takes it in first).
WindowHandle waitForWindow(Desktop& desktop, const QString& title, int ms = 5000) {
  QElapsedTimer t;
  t.start();
  for (;;) {
    if (const WindowHandle w = desktop.findWindow(title)) return w;
    if (t.elapsed() > ms) return kNoWindow;
    QThread::msleep(10);
  }
}

// A private display with one fixture window of two fields, of either toolkit.
class DesktopScene {
 public:
  explicit DesktopScene(bool windowManager, const QString& title = QStringLiteral("Trade (1)"),
                        FixtureWindow::Toolkit toolkit = FixtureWindow::Toolkit::Qt,
                        bool maximized = false) {
    QString why;
    server = XServer::start(windowManager, &why);
    if (!server) {
      ADD_FAILURE() << why.toStdString();
      return;
    }
    desktop = std::make_unique<XlibDesktop>(server->display());
    FixtureWindow::Layout layout;
    layout.title = title;
    layout.position = QPoint(100, 120);
    layout.fields = {QStringLiteral("symbol:10,10,200,24"), QStringLiteral("qty:10,50,200,24")};
    layout.toolkit = toolkit;
    layout.maximized = maximized;
    window = std::make_unique<FixtureWindow>(server->display(), layout);
    if (!window->waitReady()) ADD_FAILURE() << "the fixture window did not come up";
    handle = waitForWindow(*desktop, title);
  }

  // Clicks inside the field named (its rectangle as laid out above) and waits for its focus.
  bool focusField(const QString& field, QPoint offset) {
    const std::optional<QPoint> origin = desktop->clientOrigin(handle);
    if (!origin || !desktop->raise(handle) || !desktop->moveCursor(*origin + offset) ||
        !desktop->leftClick())
      return false;
    return window
        ->waitFor([&](const QJsonObject& e) {
          return e.value(u"event").toString() == u"focus" && e.value(u"field").toString() == field;
        })
        .has_value();
  }

  std::unique_ptr<XServer> server;
  std::unique_ptr<XlibDesktop> desktop;
  std::unique_ptr<FixtureWindow> window;
  WindowHandle handle = kNoWindow;
};

class DesktopTitles : public ::testing::TestWithParam<bool> {};

TEST_P(DesktopTitles, FindsTheWholeTitleWithoutRegardToLetterCase) {
  DesktopScene scene(GetParam(), QStringLiteral("Quick Trade - QuickTrade_Vendolin.rdx"));
  ASSERT_NE(scene.handle, kNoWindow);
  struct Case {
    const char* title;
    bool found;
  };
  for (const Case& c : {Case{"Quick Trade - QuickTrade_Vendolin.rdx", true},
                        Case{"QUICK TRADE - quicktrade_vendolin.RDX", true},
                        Case{"Quick Trade - QuickTrade_Vendolin.rdx ", false},
                        Case{"Quick Trade", false}, Case{"", false}}) {
    const WindowHandle w = scene.desktop->findWindow(QString::fromUtf8(c.title));
    EXPECT_EQ(w, c.found ? scene.handle : kNoWindow) << '"' << c.title << '"';
  }
  EXPECT_TRUE(scene.desktop->problem().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(WindowManager, DesktopTitles, ::testing::Bool(),
                         [](const auto& p) { return p.param ? "openbox" : "bare"; });

// The listing holds a shown window and one that was never shown (which no manager keeps),
// each with its whole title, in the order finding by title looks at them; a close request
// ends the hidden one too, and it leaves the listing.
class DesktopListing : public ::testing::TestWithParam<bool> {};

TEST_P(DesktopListing, ListsShownAndNeverShownWindowsWithTheirTitles) {
  DesktopScene scene(GetParam(), QStringLiteral("Trade (1)"));
  ASSERT_NE(scene.handle, kNoWindow);
  FixtureWindow::Layout hiddenLayout;
  hiddenLayout.title = QStringLiteral("Sistema 1 Buy Alert – è nascosta");
  hiddenLayout.neverShown = true;
  FixtureWindow hidden(scene.server->display(), hiddenLayout);
  ASSERT_TRUE(hidden.waitReady());
  const WindowHandle hiddenHandle = waitForWindow(*scene.desktop, hiddenLayout.title);
  ASSERT_NE(hiddenHandle, kNoWindow);

  const QList<ListedWindow> listed = scene.desktop->listWindows();
  auto place = [&](WindowHandle w) {
    for (qsizetype i = 0; i < listed.size(); ++i)
      if (listed[i].window == w) return i;
    return qsizetype(-1);
  };
  const qsizetype shownAt = place(scene.handle);
  const qsizetype hiddenAt = place(hiddenHandle);
  ASSERT_GE(shownAt, 0);
  ASSERT_GE(hiddenAt, 0);
  EXPECT_EQ(listed[shownAt].title, QStringLiteral("Trade (1)"));
  EXPECT_EQ(listed[hiddenAt].title, hiddenLayout.title);
  // A managed window comes before the windows no manager keeps; without a manager the one
  // made last stands on top.
  if (GetParam())
    EXPECT_LT(shownAt, hiddenAt);
  else
    EXPECT_LT(hiddenAt, shownAt);
  // Each window is listed once.
  for (const ListedWindow& w : listed) EXPECT_EQ(place(w.window), listed.indexOf(w));

  ASSERT_TRUE(scene.desktop->postCloseRequest(hiddenHandle));
  EXPECT_TRUE(hidden.waitForEvent(QStringLiteral("close")));
  QElapsedTimer t;
  t.start();
  while (scene.desktop->exists(hiddenHandle) && t.elapsed() < 5000) QThread::msleep(10);
  EXPECT_FALSE(scene.desktop->exists(hiddenHandle));
  for (const ListedWindow& w : scene.desktop->listWindows())
    EXPECT_NE(w.window, hiddenHandle);
}

INSTANTIATE_TEST_SUITE_P(WindowManager, DesktopListing, ::testing::Bool(),
                         [](const auto& p) { return p.param ? "openbox" : "bare"; });

// The listing is kept between looks and follows what the server tells of the desktop: each
// look after a change (a window made, shown, renamed by either title property, raised, hidden,
// moved into another, gone) lists exactly what a desktop that never listed before lists; right
// after it without a manager, once the manager has taken the change in with one.
TEST_P(DesktopListing, FollowsEveryChangeAtTheNextLook) {
  DesktopScene scene(GetParam(), QStringLiteral("Trade (1)"));
  ASSERT_NE(scene.handle, kNoWindow);
  Display* other = XOpenDisplay(scene.server->display().toLocal8Bit().constData());
  ASSERT_NE(other, nullptr);
  const Window root = DefaultRootWindow(other);
  const Atom netName = XInternAtom(other, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(other, "UTF8_STRING", False);
  auto titled = [&](const QList<ListedWindow>& listed) {
    QStringList out;
    for (const ListedWindow& w : listed) out.append(w.title);
    return out;
  };
  // The look of a desktop object that lists for the first time.
  auto fresh = [&] { return titled(XlibDesktop(scene.server->display()).listWindows()); };
  auto sameAsFresh = [&](const char* step) {
    XSync(other, False);
    if (GetParam()) QThread::msleep(300);  // the manager frames, stacks and lists the window
    const QStringList kept = titled(scene.desktop->listWindows());
    EXPECT_EQ(kept, fresh()) << step;
    return kept;
  };
  sameAsFresh("first");
  const Window a = XCreateSimpleWindow(other, root, 10, 10, 100, 80, 0, 0, 0);
  XStoreName(other, a, "Alert Buy sistema 1");
  EXPECT_TRUE(sameAsFresh("made").contains(QStringLiteral("Alert Buy sistema 1")));
  XMapWindow(other, a);
  sameAsFresh("shown");
  XStoreName(other, a, "Alert Sell sistema 1");
  EXPECT_TRUE(sameAsFresh("renamed").contains(QStringLiteral("Alert Sell sistema 1")));
  const QByteArray utf = QStringLiteral("Alert è UTF-8").toUtf8();
  XChangeProperty(other, a, netName, utf8, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(utf.constData()), int(utf.size()));
  EXPECT_TRUE(sameAsFresh("renamed in UTF-8").contains(QStringLiteral("Alert è UTF-8")));
  const Window b = XCreateSimpleWindow(other, root, 30, 30, 100, 80, 0, 0, 0);
  XStoreName(other, b, "Grafico");
  XMapWindow(other, b);
  sameAsFresh("another shown");
  XRaiseWindow(other, a);
  sameAsFresh("raised");
  XUnmapWindow(other, b);
  sameAsFresh("hidden");
  const Window inside = XCreateSimpleWindow(other, a, 0, 0, 10, 10, 0, 0, 0);
  XReparentWindow(other, b, inside, 0, 0);
  sameAsFresh("moved into another");
  XDestroyWindow(other, a);
  const QStringList gone = sameAsFresh("gone");
  EXPECT_FALSE(gone.contains(QStringLiteral("Alert è UTF-8")));
  EXPECT_FALSE(gone.contains(QStringLiteral("Grafico")));
  // Nothing changed: the same listing again.
  EXPECT_EQ(titled(scene.desktop->listWindows()), gone);
  XCloseDisplay(other);
}

TEST(DesktopTest, MinimizedWindowIsStillFoundAndShowRestoresIt) {
  DesktopScene scene(true);
  ASSERT_NE(scene.handle, kNoWindow);
  auto stateIs = [&](const char* state) {
    return [state](const QJsonObject& e) {
      return e.value(u"event").toString() == u"state" &&
             e.value(u"state").toString() == QLatin1String(state);
    };
  };
  ASSERT_TRUE(scene.desktop->minimize(scene.handle));
  ASSERT_TRUE(scene.window->waitFor(stateIs("minimized")));
  EXPECT_EQ(scene.desktop->findWindow(QStringLiteral("trade (1)")), scene.handle);
  // Raising leaves it minimized; showing restores and activates it.
  const qsizetype states = scene.window->eventsOf(QStringLiteral("state")).size();
  EXPECT_TRUE(scene.desktop->raise(scene.handle));
  QThread::msleep(100);
  EXPECT_EQ(scene.window->eventsOf(QStringLiteral("state")).size(), states);
  ASSERT_TRUE(scene.desktop->showNormal(scene.handle));
  // Once shown it is whole on the screen, the manager's restore done: a click at once lands.
  const std::optional<QPoint> origin = scene.desktop->clientOrigin(scene.handle);
  ASSERT_TRUE(origin);
  ASSERT_TRUE(scene.desktop->moveCursor(*origin + QPoint(20, 62)));
  ASSERT_TRUE(scene.desktop->leftClick());
  EXPECT_TRUE(scene.window->waitFor([](const QJsonObject& e) {
    return e.value(u"event").toString() == u"press" && e.value(u"x").toInt() == 20 &&
           e.value(u"y").toInt() == 62;
  }));
  ASSERT_TRUE(scene.window->waitFor(stateIs("normal")));
  EXPECT_TRUE(scene.window->running());
  // It has the keyboard: a typed key reaches it.
  ASSERT_TRUE(scene.desktop->sendKeys(QStringLiteral("{F5}"), true));
  EXPECT_TRUE(scene.window->waitFor([](const QJsonObject& e) {
    return e.value(u"event").toString() == u"key" && e.value(u"key").toString() == u"F5";
  }));
}

TEST(DesktopTest, ClientOriginIsInsideTheFrame) {
  DesktopScene bare(false);
  const std::optional<QPoint> plain = bare.desktop->clientOrigin(bare.handle);
  ASSERT_TRUE(plain);
  EXPECT_EQ(*plain, QPoint(100, 120));
  DesktopScene managed(true);
  const std::optional<QPoint> framed = managed.desktop->clientOrigin(managed.handle);
  ASSERT_TRUE(framed);
  // The manager's title bar lies above the client area.
  EXPECT_GT(framed->y(), 120);
}

struct TypedCase {
  const char* keys;
  const char* text;  // what the field shows after "old" and the keys
};

void PrintTo(const TypedCase& c, std::ostream* os) { *os << '"' << c.keys << '"'; }

class DesktopTyping : public ::testing::TestWithParam<TypedCase> {};

TEST_P(DesktopTyping, KeysEditTheFocusedField) {
  DesktopScene scene(false);
  ASSERT_NE(scene.handle, kNoWindow);
  ASSERT_TRUE(scene.focusField(QStringLiteral("qty"), {50, 60}));
  ASSERT_TRUE(scene.desktop->sendKeys(QStringLiteral("old"), false));
  ASSERT_TRUE(scene.window->waitFor([](const QJsonObject& e) {
    return e.value(u"event").toString() == u"text" && e.value(u"text").toString() == u"old";
  }));
  const QString expected = QString::fromUtf8(GetParam().text);
  ASSERT_TRUE(scene.desktop->sendKeys(QString::fromUtf8(GetParam().keys), false));
  EXPECT_TRUE(scene.window->waitFor([&](const QJsonObject& e) {
    return e.value(u"event").toString() == u"text" && e.value(u"text").toString() == expected;
  })) << "field shows "
      << scene.window->fieldText(QStringLiteral("qty")).toStdString();
  EXPECT_TRUE(scene.window->fieldText(QStringLiteral("symbol")).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Keys, DesktopTyping,
    ::testing::Values(TypedCase{"ES(U1)", "oldES(U1)"}, TypedCase{"9600,50", "old9600,50"},
                      TypedCase{"{BACKSPACE}{BACKSPACE}", "o"},
                      // Characters the keyboard lacks go through a spare key code.
                      TypedCase{"€ß", "old€ß"}, TypedCase{"{{}x{}}", "old{x}"}),
    test::ByPlaceAndText<&TypedCase::keys>());

TEST(DesktopTest, ControlAndFunctionKeysReachTheWindow) {
  DesktopScene scene(true);
  ASSERT_NE(scene.handle, kNoWindow);
  ASSERT_TRUE(scene.focusField(QStringLiteral("symbol"), {20, 20}));
  ASSERT_TRUE(scene.desktop->sendKeys(QStringLiteral("^x{F5}{F13}{DEL}{ENTER}"), true));
  for (const char* name : {"Ctrl+X", "F5", "F13", "Del", "Return"}) {
    EXPECT_TRUE(scene.window->waitFor([&](const QJsonObject& e) {
      return e.value(u"event").toString() == u"key" &&
             e.value(u"key").toString() == QLatin1String(name);
    })) << name;
  }
  // A text the syntax refuses types nothing.
  const qsizetype keys = scene.window->eventsOf(QStringLiteral("key")).size();
  EXPECT_FALSE(scene.desktop->sendKeys(QStringLiteral("a{F25}"), true));
  QThread::msleep(100);
  EXPECT_EQ(scene.window->eventsOf(QStringLiteral("key")).size(), keys);
}

TEST(DesktopTest, CloseRequestReachesTheWindow) {
  DesktopScene scene(true);
  ASSERT_NE(scene.handle, kNoWindow);
  ASSERT_TRUE(scene.desktop->postCloseRequest(scene.handle));
  EXPECT_TRUE(scene.window->waitForEvent(QStringLiteral("close")));
}

TEST(DesktopTest, WindowThatWentAwayFailsEveryCallAndNothingElse) {
  DesktopScene scene(true);
  ASSERT_NE(scene.handle, kNoWindow);
  ASSERT_TRUE(scene.desktop->postCloseRequest(scene.handle));
  QElapsedTimer t;
  t.start();
  while (scene.desktop->exists(scene.handle) && t.elapsed() < 5000) QThread::msleep(10);
  ASSERT_FALSE(scene.desktop->exists(scene.handle));
  EXPECT_EQ(scene.desktop->findWindow(QStringLiteral("Trade (1)")), kNoWindow);
  EXPECT_FALSE(scene.desktop->raise(scene.handle));
  EXPECT_FALSE(scene.desktop->showNormal(scene.handle));
  EXPECT_FALSE(scene.desktop->minimize(scene.handle));
  EXPECT_FALSE(scene.desktop->postCloseRequest(scene.handle));
  EXPECT_FALSE(scene.desktop->clientOrigin(scene.handle));
  // The desktop still works.
  EXPECT_TRUE(scene.desktop->moveCursor({5, 5}));
  EXPECT_TRUE(scene.desktop->leftClick());
}

// A server that goes away ends the connection, and the display stays lost: a server started
// afterwards on the same number is another desktop, and nothing reaches its windows.
TEST(DesktopTest, AServerThatGoesAwayEndsTheConnectionNotTheProgram) {
  DesktopScene scene(false);
  ASSERT_NE(scene.handle, kNoWindow);
  const QString display = scene.server->display();
  scene.window.reset();
  scene.server.reset();
  EXPECT_EQ(scene.desktop->findWindow(QStringLiteral("Trade (1)")), kNoWindow);
  EXPECT_FALSE(scene.desktop->problem().isEmpty());

  // The number is taken again at once (when another program has not taken it meanwhile), by a
  // server of this test's own, with a window of the same title.
  QString why;
  const std::unique_ptr<XServer> next = XServer::startOn(display, &why);
  std::unique_ptr<FixtureWindow> stranger;
  if (next) {
    FixtureWindow::Layout layout;
    layout.title = QStringLiteral("Trade (1)");
    layout.fields = {QStringLiteral("qty:10,10,200,24")};
    stranger = std::make_unique<FixtureWindow>(next->display(), layout);
    ASSERT_TRUE(stranger->waitReady());
    XlibDesktop fresh(next->display());
    ASSERT_NE(waitForWindow(fresh, layout.title), kNoWindow);
  } else {
    std::cerr << "the display number was taken meanwhile: " << why.toStdString() << "\n";
  }
  EXPECT_EQ(scene.desktop->findWindow(QStringLiteral("Trade (1)")), kNoWindow);
  EXPECT_FALSE(scene.desktop->raise(scene.handle));
  EXPECT_FALSE(scene.desktop->moveCursor({20, 20}));
  EXPECT_FALSE(scene.desktop->leftClick());
  EXPECT_FALSE(scene.desktop->sendKeys(QStringLiteral("a"), true));
  EXPECT_TRUE(scene.desktop->problem().contains(display)) << scene.desktop->problem().toStdString();
  if (stranger) {
    QThread::msleep(200);
    EXPECT_TRUE(stranger->eventsOf(QStringLiteral("press")).isEmpty());
    EXPECT_TRUE(stranger->eventsOf(QStringLiteral("key")).isEmpty());
  }
}

// A window maximized on a desktop with a window manager: showing it in its normal state
// returns once it has its normal size and place, so a click right after lands where it aims.
TEST(DesktopTest, ShowingAMaximizedWindowReturnsOnceItIsBackInPlace) {
  DesktopScene scene(true, QStringLiteral("Trade (1)"), FixtureWindow::Toolkit::Tk, true);
  ASSERT_NE(scene.handle, kNoWindow);
  ASSERT_FALSE(scene.desktop->isMinimized(scene.handle));
  ASSERT_TRUE(scene.desktop->showNormal(scene.handle));
  const std::optional<QPoint> origin = scene.desktop->clientOrigin(scene.handle);
  ASSERT_TRUE(origin);
  EXPECT_GE(origin->x(), 100) << "the window is still maximized";
  ASSERT_TRUE(scene.desktop->moveCursor(*origin + QPoint(20, 62)));
  ASSERT_TRUE(scene.desktop->leftClick());
  const std::optional<QJsonObject> press = scene.window->waitFor(
      [](const QJsonObject& e) { return e.value(u"event").toString() == u"press"; });
  ASSERT_TRUE(press);
  EXPECT_EQ(QPoint(press->value(u"x").toInt(), press->value(u"y").toInt()), QPoint(20, 62));
  EXPECT_TRUE(scene.window->waitFor([](const QJsonObject& e) {
    return e.value(u"event").toString() == u"state" && e.value(u"state").toString() == u"normal";
  }));
  // Minimized, it is told so; shown again, it is not.
  ASSERT_TRUE(scene.desktop->minimize(scene.handle));
  EXPECT_TRUE(scene.window->waitFor([](const QJsonObject& e) {
    return e.value(u"event").toString() == u"state" && e.value(u"state").toString() == u"minimized";
  }));
  EXPECT_TRUE(scene.desktop->isMinimized(scene.handle));
  ASSERT_TRUE(scene.desktop->showNormal(scene.handle));
  EXPECT_FALSE(scene.desktop->isMinimized(scene.handle));
}

// With Caps Lock on, typed text arrives as written, in windows of either toolkit, and the lock
// is left on as the user had it.
class DesktopCapsLock : public ::testing::TestWithParam<FixtureWindow::Toolkit> {};

TEST_P(DesktopCapsLock, TextArrivesAsWrittenAndTheLockStays) {
  DesktopScene scene(true, QStringLiteral("Quick Trade"), GetParam());
  ASSERT_NE(scene.handle, kNoWindow);
  ASSERT_TRUE(scene.focusField(QStringLiteral("qty"), {50, 60}));
  ASSERT_TRUE(scene.server->run({"xdotool", "key", "Caps_Lock"}));
  ASSERT_TRUE(scene.desktop->sendKeys(QStringLiteral("ES(U1) fib"), false));
  EXPECT_TRUE(scene.window->waitFor([](const QJsonObject& e) {
    return e.value(u"event").toString() == u"text" && e.value(u"text").toString() == u"ES(U1) fib";
  })) << scene.window->fieldText(QStringLiteral("qty")).toStdString();
  // A key the user types next still has the lock.
  ASSERT_TRUE(scene.server->run({"xdotool", "key", "a"}));
  EXPECT_TRUE(scene.window->waitFor([](const QJsonObject& e) {
    return e.value(u"event").toString() == u"text" && e.value(u"text").toString() == u"ES(U1) fibA";
  })) << scene.window->fieldText(QStringLiteral("qty")).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Toolkits, DesktopCapsLock,
                         ::testing::Values(FixtureWindow::Toolkit::Qt, FixtureWindow::Toolkit::Tk),
                         [](const auto& p) {
                           return p.param == FixtureWindow::Toolkit::Qt ? "Qt" : "Tk";
                         });

// The platform's own windows are the platform: a list it drops down (a window of its own, which
// X11 shows unmanaged over the window; in Tk inside nested frames) takes the click meant for it,
// and the keys of a dialog of its own (Tk sets no _NET_WM_PID: the windows are told its own by
// the server's client that made them). Another program's window over the platform's takes no
// click, and keys do not reach the platform while it has the keyboard; a point where no window
// is at all is told apart from one under another window.
class DesktopOwnWindows : public ::testing::TestWithParam<FixtureWindow::Toolkit> {
 protected:
  void SetUp() override {
    QString why;
    server = XServer::start(true, &why);
    ASSERT_TRUE(server) << why.toStdString();
    desktop = std::make_unique<XlibDesktop>(server->display());
  }

  // The platform's window, its controls inside frames where the toolkit has them.
  std::unique_ptr<FixtureWindow> platform(FixtureWindow::Layout layout) {
    layout.title = QStringLiteral("ES(12345)");
    layout.position = QPoint(100, 120);
    layout.toolkit = GetParam();
    layout.nested = GetParam() == FixtureWindow::Toolkit::Tk;
    auto window = std::make_unique<FixtureWindow>(server->display(), layout);
    EXPECT_TRUE(window->waitReady());
    handle = waitForWindow(*desktop, layout.title);
    return window;
  }

  // Another program's window that stays on top, over part of the screen.
  std::unique_ptr<FixtureWindow> other(QPoint position) {
    FixtureWindow::Layout layout;
    layout.title = QStringLiteral("Avviso");
    layout.size = QSize(120, 60);
    layout.position = position;
    layout.onTop = true;
    layout.fields = {QStringLiteral("other:5,5,100,24")};
    auto window = std::make_unique<FixtureWindow>(server->display(), layout);
    EXPECT_TRUE(window->waitReady());
    EXPECT_NE(waitForWindow(*desktop, layout.title), kNoWindow);
    return window;
  }

  std::unique_ptr<XServer> server;
  std::unique_ptr<XlibDesktop> desktop;
  WindowHandle handle = kNoWindow;
};

TEST_P(DesktopOwnWindows, AListThePlatformDropsDownTakesTheClick) {
  FixtureWindow::Layout layout;
  layout.combos = {QStringLiteral("type=Market|Limit|Stop:10,10,150,26")};
  layout.fields = {QStringLiteral("qty:10,200,100,24")};
  const std::unique_ptr<FixtureWindow> pad = platform(layout);
  ASSERT_NE(handle, kNoWindow);
  const std::optional<QPoint> origin = desktop->clientOrigin(handle);
  ASSERT_TRUE(origin);
  const std::unique_ptr<FixtureWindow> notice = other(*origin + QPoint(250, 150));
  ASSERT_TRUE(desktop->raise(handle));

  ASSERT_EQ(desktop->clickPlace(handle, *origin + QPoint(75, 23)), ClickPlace::OnWindow);
  ASSERT_TRUE(desktop->moveCursor(*origin + QPoint(75, 23)));
  ASSERT_TRUE(desktop->leftClick());
  const std::optional<QPoint> limit =
      pad->listItem(QStringLiteral("type"), QStringLiteral("Limit"));
  ASSERT_TRUE(limit) << "the list did not drop down";
  EXPECT_EQ(desktop->clickPlace(handle, *limit), ClickPlace::OnWindow);
  ASSERT_TRUE(desktop->moveCursor(*limit));
  ASSERT_TRUE(desktop->leftClick());
  EXPECT_TRUE(pad->waitFor([](const QJsonObject& e) {
    return e.value(u"event").toString() == u"choice" && e.value(u"text").toString() == u"Limit";
  }));

  // The title bar of its frame is the window's too; another program's window is not, nor a
  // place with no window at all.
  EXPECT_EQ(desktop->clickPlace(handle, *origin + QPoint(20, -5)), ClickPlace::OnWindow);
  EXPECT_EQ(desktop->clickPlace(handle, *origin + QPoint(300, 180)), ClickPlace::Covered);
  EXPECT_EQ(desktop->clickPlace(handle, QPoint(1275, 1019)), ClickPlace::NoWindow);
  EXPECT_TRUE(notice->presses().isEmpty());
}

TEST_P(DesktopOwnWindows, ADialogOfThePlatformsOwnTakesItsKeys) {
  FixtureWindow::Layout layout;
  layout.fields = {QStringLiteral("qty:10,60,100,24")};
  layout.dialog = QStringLiteral("Conferma");
  const std::unique_ptr<FixtureWindow> pad = platform(layout);
  ASSERT_NE(handle, kNoWindow);
  ASSERT_TRUE(pad->waitFor([](const QJsonObject& e) {
    return e.value(u"event").toString() == u"focus" && e.value(u"field").toString() == u"note";
  }));
  ASSERT_NE(waitForWindow(*desktop, QStringLiteral("Conferma")), kNoWindow);
  EXPECT_TRUE(desktop->keysReach(handle));
  ASSERT_TRUE(desktop->sendKeys(QStringLiteral("ok"), true));
  EXPECT_TRUE(pad->waitFor([](const QJsonObject& e) {
    return e.value(u"event").toString() == u"text" && e.value(u"field").toString() == u"note" &&
           e.value(u"text").toString() == u"ok";
  }));

  // Another program's window takes the keyboard.
  const std::unique_ptr<FixtureWindow> notice = other(QPoint(700, 600));
  const WindowHandle noticeHandle = desktop->findWindow(QStringLiteral("Avviso"));
  ASSERT_TRUE(desktop->raise(noticeHandle));
  EXPECT_TRUE(desktop->keysReach(noticeHandle));
  EXPECT_FALSE(desktop->keysReach(handle));
}

INSTANTIATE_TEST_SUITE_P(Toolkits, DesktopOwnWindows,
                         ::testing::Values(FixtureWindow::Toolkit::Qt, FixtureWindow::Toolkit::Tk),
                         [](const auto& p) {
                           return p.param == FixtureWindow::Toolkit::Qt ? "Qt" : "Tk";
                         });

TEST(DesktopTest, WithoutDisplayEveryCallFailsAndSaysWhy) {
  // A name that is no display at all, so no server anyone runs is reached.
  for (const QString& name : {QStringLiteral("no-display-here"), QString()}) {
    if (name.isEmpty()) qunsetenv("DISPLAY");
    XlibDesktop desktop(name);
    EXPECT_EQ(desktop.findWindow(QStringLiteral("Trade (1)")), kNoWindow);
    EXPECT_FALSE(desktop.problem().isEmpty());
    EXPECT_FALSE(desktop.raise(1));
    EXPECT_FALSE(desktop.showNormal(1));
    EXPECT_FALSE(desktop.clientOrigin(1));
    EXPECT_FALSE(desktop.moveCursor({1, 1}));
    EXPECT_FALSE(desktop.leftClick());
    EXPECT_FALSE(desktop.sendKeys(QStringLiteral("a"), false));
    desktop.processEvents();  // runs the program's own events all the same
  }
}

}  // namespace
}  // namespace vendolin
