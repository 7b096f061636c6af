// The demo as scripts/run lays it out, end to end on a private X server: its data root, its
// trading pad, the program's login and provider windows on it, and a new buy signal on
// channel 1, with "Exe" ticked, typed into the pad.
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include <gtest/gtest.h>

#include "app/windowtable.h"
#include "entry/login.h"
#include "platform/secretbox.h"
#include "platform/services.h"
#include "provider/web_keria.h"
#include "support/eventwait.h"
#include "support/fakeservices.h"
#include "support/fixturewindow.h"
#include "support/tempdir.h"
#include "support/xserver.h"

namespace vendolin {
namespace {

const QString kDemo = QStringLiteral(VENDOLIN_SOURCE_DIR "/demo/");

// Runs one of the demo's scripts to its end; its exit status, -1 when it did not end.
int runScript(const QString& script, const QStringList& arguments,
              const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
  QProcess p;
  p.setProcessEnvironment(env);
  p.setProcessChannelMode(QProcess::ForwardedChannels);
  p.start(kDemo + script, arguments);
  if (!p.waitForFinished(30000)) return -1;
  return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

TEST(DemoTest, ANewBuySignalOnChannelOneIsTypedIntoTheDemoPad) {
  QString why;
  std::unique_ptr<test::XServer> server = test::XServer::start(true, &why);
  ASSERT_TRUE(server) << why.toStdString();
  test::TempDir work;
  const QString root = work.path() + QStringLiteral("/vendolin-demo");
  ASSERT_EQ(runScript(QStringLiteral("prepare"), {root}), 0);
  test::FixtureWindow pad(server->display(), kDemo + QStringLiteral("pad"),
                          {QStringLiteral("ES 03-27 Globex(DEMO)")});
  ASSERT_TRUE(pad.waitReady());

  // The program's own services on the demo root; the boxes are answered as the user would
  // (the disclaimer's OK, "Sì" to "Eseguo l'ordine ?") and the password key is the test's.
  std::unique_ptr<Services> services = makeLinuxServices(root);
  auto dialogs = std::make_unique<test::ScriptedDialogs>();
  test::ScriptedDialogs& boxes = *dialogs;
  boxes.answerYesNo(kAnswerYes);
  services->dialogs = std::move(dialogs);
  services->secrets = std::make_unique<SodiumSecretBox>(work.file(QStringLiteral("key")));
  services->desktop = std::make_unique<XlibDesktop>(server->display());

  app::WindowTable windows(*services);
  entry::Login login(*services, windows);
  login.Form_Load();
  EXPECT_EQ(login.Text1->text(), QStringLiteral("demo@example.com"));
  QTest::keyClick(login.Text2, Qt::Key_Return);
  provider::Web_keria* w = login.providerWindow();
  ASSERT_NE(w, nullptr);
  w->Check2[1]->setChecked(true);
  // The first tick shows the signals already there and executes none.
  ASSERT_TRUE(test::runEventsUntil([w] { return w->flag >= 1; }, 20000));
  EXPECT_TRUE(pad.eventsOf(QStringLiteral("button")).isEmpty());

  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("VENDOLIN_DEMO"), root);
  ASSERT_EQ(
      runScript(QStringLiteral("new-signal"), {QStringLiteral("1"), QStringLiteral("L")}, env), 0);
  auto sent = [&pad] {
    for (const QJsonObject& e : pad.eventsOf(QStringLiteral("button")))
      if (e.value(u"name").toString() == u"Invia") return true;
    return false;
  };
  ASSERT_TRUE(test::runEventsUntil(sent, 60000)) << boxes.texts().join(u'\n').toStdString();

  QStringList buttons;
  for (const QJsonObject& e : pad.eventsOf(QStringLiteral("button")))
    buttons.append(e.value(u"name").toString());
  EXPECT_EQ(buttons, QStringList({"Cancella tutto", "Buy", "Invia"}));
  EXPECT_EQ(pad.fieldText(QStringLiteral("Quantità")), QStringLiteral("1"));
  EXPECT_EQ(pad.fieldText(QStringLiteral("Prezzo")).trimmed(), QStringLiteral("5012.25"));
  EXPECT_EQ(pad.fieldText(QStringLiteral("Stop")), QStringLiteral("8.5"));
  // The disclaimer and the confirmation, and no message of anything gone wrong.
  ASSERT_EQ(boxes.shown().size(), 2) << boxes.texts().join(u'\n').toStdString();
  EXPECT_TRUE(boxes.shown()[0].text.startsWith(QStringLiteral("Il software viene fornito")));
  EXPECT_EQ(boxes.shown()[1].text, QStringLiteral("Eseguo l'ordine ?"));
}

}  // namespace
}  // namespace vendolin
