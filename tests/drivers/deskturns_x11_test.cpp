// Two windows' processes asking for orders on one platform window at the same moment: each
// order takes the desktop's turn, so the window receives both whole, one after the other.
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include "drivers/srunnerwindow.h"
#include "platform/desktop.h"
#include "support/fixturewindow.h"
#include "support/tempdir.h"
#include "support/xserver.h"

namespace vendolin {
namespace {

using test::FixtureWindow;

TEST(DeskTurnsX11, TwoProcessesOrdersReachTheWindowWholeOneAfterTheOther) {
  QString why;
  const std::unique_ptr<test::XServer> server = test::XServer::start(true, &why);
  ASSERT_TRUE(server) << why.toStdString();
  test::TempDir root;
  test::TempDir home;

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
    p->setProcessChannelMode(QProcess::ForwardedChannels);
    p->start(QStringLiteral(VENDOLIN_DESKTURN_PEER),
             {root.path(), QStringLiteral("sr es 03-27"), QString::fromLatin1(quantity), go});
    ASSERT_TRUE(p->waitForStarted());
    peers.push_back(std::move(p));
  }
  QThread::msleep(500);  // both are waiting for the word
  ASSERT_TRUE(QFile(go).open(QIODevice::WriteOnly));
  for (const auto& p : peers) {
    ASSERT_TRUE(p->waitForFinished(60000));
    EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p->exitCode(), 0);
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
}

}  // namespace
}  // namespace vendolin
