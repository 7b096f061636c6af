// Two windows' processes asking for orders on one platform window at the same moment: each
// order takes the desktop's turn, so the window receives both whole, one after the other, also
// when the data root's turns folder cannot hold the desktop's lock.
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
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
  QThread::msleep(500);  // both are waiting for the word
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

}  // namespace
}  // namespace vendolin
