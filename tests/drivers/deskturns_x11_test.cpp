// Windows' processes placing orders on one desktop: each order takes the desktop's turn, so a
// platform window receives each whole, one after the other, also when the data root's turns
// folder cannot hold the desktop's lock; and what one window shows or asks meanwhile (a failure
// box, a question) holds no other window's order and takes none of its clicks and keys.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QRect>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include "drivers/srunnerwindow.h"
#include "platform/desktop.h"
#include "support/fixturewindow.h"
#include "support/paramnames.h"
#include "support/spoiltturns.h"
#include "support/tempdir.h"
#include "support/xserver.h"

namespace vendolin {
namespace {

using test::FixtureWindow;

std::string allEvents(const test::EventLog& log) {
  std::string all;
  for (const QJsonObject& e : log.events())
    all += QJsonDocument(e).toJson(QJsonDocument::Compact).toStdString() + "\n";
  return all;
}

// A window's process placing one order (order_peer), its boxes real windows of the display;
// the lines it writes are read as they come.
class OrderPeer {
 public:
  OrderPeer(const QString& display, const QString& root, const QString& home, const QString& order,
            std::optional<int> askAfterMs = std::nullopt)
      : go_(home + QStringLiteral("/go-") + order) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    process_.setProcessEnvironment(env);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList args = {root, order, go_};
    if (askAfterMs) args.append(QString::number(*askAfterMs));
    process_.start(QStringLiteral(VENDOLIN_ORDER_PEER), args);
    EXPECT_TRUE(process_.waitForStarted());
  }
  ~OrderPeer() {
    if (process_.state() != QProcess::NotRunning) {
      process_.kill();
      process_.waitForFinished();
    }
  }

  // The word to place the order.
  void go() { QFile(go_).open(QIODevice::WriteOnly); }

  // The first line that begins with `head` (the Nth, from 0), waiting for it.
  std::optional<QString> line(const QString& head, int nth = 0, int milliseconds = 20000) {
    QElapsedTimer t;
    t.start();
    for (;;) {
      int seen = 0;
      for (const QString& l : lines_)
        if (l.startsWith(head) && seen++ == nth) return l;
      if (t.elapsed() > milliseconds || process_.state() == QProcess::NotRunning) return {};
      process_.waitForReadyRead(50);
      while (process_.canReadLine())
        lines_.append(QString::fromLocal8Bit(process_.readLine()).trimmed());
    }
  }
  // The number after the head of a line ("box 1234 ..." -> 1234).
  static qint64 number(const QString& line, int field) {
    return line.section(u' ', field, field).toLongLong();
  }

  bool ended(int milliseconds) {
    line(QStringLiteral("done"), 0, milliseconds);
    return process_.waitForFinished(milliseconds);
  }
  int exitCode() const { return process_.exitCode(); }
  bool running() const { return process_.state() == QProcess::Running; }
  QString all() const { return lines_.join(u'\n'); }

 private:
  QString go_;
  QProcess process_;
  QStringList lines_;
};

// Where a window of the display lies on the screen, as xdotool finds it.
std::optional<QRect> placeOf(const QString& display, qint64 window) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("DISPLAY"), display);
  p.setProcessEnvironment(env);
  p.start(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"),
                                      QStringLiteral("--shell"), QString::number(window)});
  if (!p.waitForFinished(5000) || p.exitCode() != 0) return std::nullopt;
  QRect place;
  for (const QByteArray& l : p.readAllStandardOutput().split('\n')) {
    if (l.startsWith("X=")) place.moveLeft(l.mid(2).toInt());
    if (l.startsWith("Y=")) place.moveTop(l.mid(2).toInt());
    if (l.startsWith("WIDTH=")) place.setWidth(l.mid(6).toInt());
    if (l.startsWith("HEIGHT=")) place.setHeight(l.mid(7).toInt());
  }
  return place;
}

class DeskTurnsX11 : public ::testing::TestWithParam<test::SpoiltCase> {};

// Whatever the turns folder holds, the two orders take the desktop in turn (kept elsewhere in
// the data root when ".turns" cannot hold its lock), and where it is kept elsewhere that is told
// on both processes' boards and in one notice for the whole program.
TEST_P(DeskTurnsX11, TwoProcessesOrdersReachTheWindowWholeOneAfterTheOther) {
  const test::SpoiltCase& c = GetParam();
  QString why;
  const std::unique_ptr<test::XServer> server = test::XServer::start(true, &why);
  ASSERT_TRUE(server) << why.toStdString();
  test::TempDir root;
  test::TempDir home;
  QString skip;
  ASSERT_TRUE(
      test::spoilTurns(root.path(), c.how, QStringLiteral("desktop.lock"), home.path(), &skip))
      << skip.toStdString();

  const FixtureWindow::Layout layout = test::srunnerOrderWindowLayout();
  FixtureWindow window(server->display(), layout);
  ASSERT_TRUE(window.waitReady());
  root.write(QStringLiteral("drive_c/vendolin/srunner/coordinate.txt"),
             test::kSRunnerWindowCentres);

  const QString go = home.file(QStringLiteral("go"));
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("DISPLAY"), server->display());
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.insert(QStringLiteral("HOME"), home.path());
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
  std::vector<std::unique_ptr<QProcess>> peers;
  for (const char* quantity : {"3", "12"}) {
    auto p = std::make_unique<QProcess>();
    p->setProcessEnvironment(env);
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->start(QStringLiteral(VENDOLIN_DESKTURN_PEER),
             {QStringLiteral("order"), root.path(), QStringLiteral("sr es 03-27"),
              QString::fromLatin1(quantity), go});
    ASSERT_TRUE(p->waitForStarted());
    peers.push_back(std::move(p));
  }
  // Both wait for the word (each has left its mark of the round beside it).
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return QDir(home.path()).entryList({QStringLiteral("go.peer.*")}).size() == 2; },
      20000));
  ASSERT_TRUE(QFile(go).open(QIODevice::WriteOnly));
  QStringList boards;
  QStringList notices;
  for (const auto& p : peers) {
    ASSERT_TRUE(p->waitForFinished(60000));
    EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p->exitCode(), 0);
    const QStringList report = QString::fromUtf8(p->readAllStandardOutput()).split(u'\n');
    for (const QString& line : report) {
      if (line.startsWith(u"board: ")) boards.append(line);
      if (line.startsWith(u"notice: ")) notices.append(line);
    }
  }

  // The buttons clicked, each with what the field showed when it was: two orders whole.
  std::string all;
  QStringList clicks;
  QString qty;
  for (const QJsonObject& e : window.events()) {
    all += QJsonDocument(e).toJson(QJsonDocument::Compact).toStdString() + "\n";
    const QString event = e.value(u"event").toString();
    if (event == u"text") qty = e.value(u"text").toString();
    if (event == u"button") clicks.append(e.value(u"name").toString() + u' ' + qty);
  }
  ASSERT_EQ(clicks.size(), 4) << all;
  EXPECT_TRUE(clicks[0].startsWith(u"cancelall") && clicks[2].startsWith(u"cancelall")) << all;
  const QStringList buys = {clicks[1], clicks[3]};
  EXPECT_TRUE(buys == QStringList({"buy 3", "buy 12"}) || buys == QStringList({"buy 12", "buy 3"}))
      << all;

  // Kept elsewhere: each board says so, with why, and one notice for both processes.
  if (c.place == LockPlace::Turns) {
    EXPECT_TRUE(boards.isEmpty() && notices.isEmpty())
        << (boards + notices).join(u'\n').toStdString();
    return;
  }
  ASSERT_EQ(boards.size(), 2) << boards.join(u'\n').toStdString();
  ASSERT_EQ(notices.size(), 1) << notices.join(u'\n').toStdString();
  for (const QString& told : boards + notices) {
    EXPECT_TRUE(told.contains(QString::fromUtf8(c.why))) << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("sono tenuti nella cartella ") + root.path() +
                              QStringLiteral("/.turns-fallback")))
        << told.toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(Turns, DeskTurnsX11, ::testing::ValuesIn([] {
                           std::vector<test::SpoiltCase> cases;
                           for (const test::SpoiltCase& c : test::spoiltCases())
                             if (c.how == test::Spoilt::No || c.how == test::Spoilt::TurnsIsAFile ||
                                 c.how == test::Spoilt::TurnsIsAPipe ||
                                 c.how == test::Spoilt::LockIsALink ||
                                 c.how == test::Spoilt::LockIsAFolder)
                               cases.push_back(c);
                           return cases;
                         }()),
                         test::ByName());

// A private display with openbox, and a data root that windows' processes (order_peer) share,
// with the Strategy Runner order window's points in its coordinate file.
class WindowsOnOneDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    QString why;
    server = test::XServer::start(true, &why);
    ASSERT_TRUE(server) << why.toStdString();
    root.write(QStringLiteral("drive_c/vendolin/srunner/coordinate.txt"),
               test::kSRunnerWindowCentres);
  }

  // A window's process, ready to place its order at the word (OrderPeer::go).
  std::unique_ptr<OrderPeer> peer(const char* order, std::optional<int> askAfterMs = {}) {
    return std::make_unique<OrderPeer>(server->display(), root.path(), home.path(),
                                       QString::fromLatin1(order), askAfterMs);
  }

  // A stand-in window on the display, once it is up.
  std::unique_ptr<FixtureWindow> open(const FixtureWindow::Layout& layout) {
    auto window = std::make_unique<FixtureWindow>(server->display(), layout);
    EXPECT_TRUE(window->waitReady());
    return window;
  }

  // Waits until the JTrader stand-in has the instrument's key: the run that pressed it holds
  // the desktop.
  static bool keyPressed(const FixtureWindow& jtrader) {
    return jtrader
        .waitFor([](const QJsonObject& e) {
          return e.value(u"event").toString() == u"key" && e.value(u"key").toString() == u"F2";
        })
        .has_value();
  }

  // The Strategy Runner order window received one buy of 3 whole: the cancel-all, the quantity
  // field clicked, cleared and typed into, the buy; every click and key of it, and no other.
  static void receivedOneBuyOfThree(const FixtureWindow& srunner) {
    ASSERT_TRUE(srunner.waitFor([&](const QJsonObject&) { return srunner.buttons().size() >= 2; }))
        << allEvents(srunner);
    QThread::msleep(200);
    EXPECT_EQ(srunner.buttons(), QStringList({"cancelall", "buy"})) << allEvents(srunner);
    EXPECT_EQ(srunner.presses(), QList<QPoint>({{260, 125}, {80, 32}, {60, 75}}))
        << allEvents(srunner);
    QStringList keys;
    for (const QJsonObject& e : srunner.eventsOf(QStringLiteral("key")))
      keys.append(e.value(u"key").toString());
    QStringList expected;
    for (int i = 0; i < 8; ++i) expected << QStringLiteral("Del") << QStringLiteral("Backspace");
    expected << QStringLiteral("3");
    EXPECT_EQ(keys, expected) << allEvents(srunner);
    EXPECT_EQ(srunner.fieldText(QStringLiteral("qty")), QStringLiteral("3"));
  }

  // Answers a peer's box as closing it would.
  void answer(const QString& boxLine) const {
    XlibDesktop desktop(server->display());
    EXPECT_TRUE(desktop.postCloseRequest(static_cast<WindowHandle>(OrderPeer::number(boxLine, 1))))
        << boxLine.toStdString();
  }

  std::unique_ptr<test::XServer> server;
  test::TempDir root;
  test::TempDir home;
};

// Web's JTrader order fails (no ticket comes), gives the desktop back and tells it in its box;
// TSClient's Strategy Runner order, which waited for the desktop meanwhile, goes at that moment.
// The box opens over its window, and takes none of its clicks and keys: the window receives
// each of them, and the box is answered later.
TEST_F(WindowsOnOneDesktop, AFailureBoxTakesNoClickOrKeyOfTheOrderThatWaited) {
  root.write(QStringLiteral("settings.ini"), "[drivers]\nwindow_wait_seconds=1\n");
  const std::unique_ptr<FixtureWindow> jtrader = open(test::jtraderLayout(std::nullopt));
  // In the middle of the screen, where a box opens.
  FixtureWindow::Layout layout = test::srunnerOrderWindowLayout();
  layout.position = QPoint(480, 430);
  const std::unique_ptr<FixtureWindow> srunner = open(layout);
  const std::unique_ptr<OrderPeer> web = peer("jtrader-press");
  const std::unique_ptr<OrderPeer> tsclient = peer("srunner-signal");
  QThread::msleep(500);  // both are up

  web->go();
  ASSERT_TRUE(keyPressed(*jtrader)) << allEvents(*jtrader);
  tsclient->go();
  ASSERT_TRUE(tsclient->line(QStringLiteral("asked")));
  ASSERT_TRUE(tsclient->ended(20000)) << tsclient->all().toStdString();
  EXPECT_EQ(tsclient->exitCode(), 0) << tsclient->all().toStdString();
  const std::optional<QString> box = web->line(QStringLiteral("box"));
  ASSERT_TRUE(box) << web->all().toStdString();
  EXPECT_TRUE(box->contains(QStringLiteral("Attenzione Finestra Trade (1)"))) << box->toStdString();
  EXPECT_TRUE(web->running());  // its box is still open

  // The box opened over the order window...
  const std::optional<QRect> boxPlace = placeOf(server->display(), OrderPeer::number(*box, 1));
  ASSERT_TRUE(boxPlace);
  EXPECT_TRUE(boxPlace->intersects(QRect(*layout.position, layout.size)))
      << boxPlace->x() << "," << boxPlace->y() << " " << boxPlace->width() << "x"
      << boxPlace->height();
  // ...which received every click and key of the order.
  receivedOneBuyOfThree(*srunner);

  // Answered later, the box lets Web's process end, its order not done.
  answer(*box);
  ASSERT_TRUE(web->ended(10000)) << web->all().toStdString();
  EXPECT_EQ(web->exitCode(), 1) << web->all().toStdString();
}

// A press in Web asks "Eseguo l'ordine ?" while Web's JTrader run waits for the ticket its key
// opens, and nobody answers. The run goes on to its end and gives the desktop back: TSClient's
// order, which waited for it, goes within one run's time, the question still open.
TEST_F(WindowsOnOneDesktop, AQuestionOpenedWhileARunWaitsHoldsNoOtherWindowsOrder) {
  // The ticket opens aside, off the middle of the screen where the question opens.
  FixtureWindow::Layout jtraderLayout = test::jtraderLayout(1500);
  jtraderLayout.ticket->position = QPoint(800, 40);
  const std::unique_ptr<FixtureWindow> jtrader = open(jtraderLayout);
  FixtureWindow::Layout layout = test::srunnerOrderWindowLayout();
  layout.position = QPoint(40, 760);  // away from the middle, where the question opens
  const std::unique_ptr<FixtureWindow> srunner = open(layout);
  const std::unique_ptr<OrderPeer> web = peer("jtrader-press", 400);
  const std::unique_ptr<OrderPeer> tsclient = peer("srunner-signal");
  QThread::msleep(500);

  web->go();
  ASSERT_TRUE(keyPressed(*jtrader)) << allEvents(*jtrader);
  QElapsedTimer waited;
  waited.start();
  tsclient->go();
  const std::optional<QString> question = web->line(QStringLiteral("box"));
  ASSERT_TRUE(question) << web->all().toStdString();
  EXPECT_TRUE(question->contains(QStringLiteral("Eseguo l'ordine ?"))) << question->toStdString();
  // The ticket comes 1.5 s after the key, and each run takes about a second more: TSClient's
  // order ends within a few seconds (room left for a loaded machine), the question still open.
  ASSERT_TRUE(tsclient->ended(10000)) << tsclient->all().toStdString();
  EXPECT_LT(waited.elapsed(), 10000);
  EXPECT_EQ(tsclient->exitCode(), 0) << tsclient->all().toStdString();
  // Web's run went on beneath the question: the ticket took the quantity and the buy.
  EXPECT_EQ(web->line(QStringLiteral("done"), 0, 0).value_or(QString()).section(u' ', 1, 1),
            QStringLiteral("1"))
      << web->all().toStdString();
  EXPECT_EQ(jtrader->ticket().buttons(), QStringList({"buy"})) << allEvents(jtrader->ticket());
  EXPECT_TRUE(web->running());  // the question is still open
  receivedOneBuyOfThree(*srunner);

  answer(*question);
  ASSERT_TRUE(web->ended(10000)) << web->all().toStdString();
  EXPECT_EQ(web->exitCode(), 0) << web->all().toStdString();
}

}  // namespace
}  // namespace vendolin
