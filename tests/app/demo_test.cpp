// The demo as scripts/run lays it out: which folders its data root may be laid out in, and end
// to end on a private X server: its data root, its trading pad, the program's login and
// provider windows on it, and a new buy signal on channel 1, with "Exe" ticked, typed into the
// pad.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/windowtable.h"
#include "entry/login.h"
#include "platform/secretbox.h"
#include "platform/services.h"
#include "provider/web_keria.h"
#include "support/eventwait.h"
#include "support/fakeservices.h"
#include "support/fixturewindow.h"
#include "support/paramnames.h"
#include "support/tempdir.h"
#include "support/xserver.h"

namespace vendolin {
namespace {

const QString kDemo = QStringLiteral(VENDOLIN_SOURCE_DIR "/demo/");

// The environment the demo's scripts run in: this build's programs (the pad, the check of a
// data root).
QProcessEnvironment demoEnvironment() {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("VENDOLIN_BUILD_DIR"), QStringLiteral(VENDOLIN_BUILD_DIR));
  return env;
}

// Runs one of the demo's scripts to its end; its exit status, -1 when it did not end.
int runScript(const QString& script, const QStringList& arguments,
              const QProcessEnvironment& env = demoEnvironment()) {
  QProcess p;
  p.setProcessEnvironment(env);
  p.setProcessChannelMode(QProcess::ForwardedChannels);
  p.start(kDemo + script, arguments);
  if (!p.waitForFinished(30000)) return -1;
  return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// What is in the folder before demo/prepare runs on it.
enum class Before {
  Missing,         // nothing there yet
  Empty,           // an empty folder
  UsersNotes,      // a folder of the user's, holding notes
  ForeignMark,     // the user's notes and a file named as the demo's mark, written by another
  File,            // a file in place of the folder
  Demo,            // a demo laid out before, with a file added since
  DemoRunning,     // the same while a running demo holds the folder's lock
  DemoOfThisRun,   // the same, the caller holding the lock on descriptor 9 (as scripts/run)
  OtherUsers,      // an empty folder another user made (a test run as root gives it away)
  OpenToOthers,    // an empty folder of the user's that every user may write in
  UnderOpen,       // a folder to make in a folder that every user may write in
  PrivateGroup,    // an empty folder of the user's that the user's private group may write in
};

struct DemoFolderCase {
  const char* name;
  Before before;
  int status;
  const char* why;  // what the refusal says ({D} the folder, {P} its parent); empty when none
};


class DemoFolderTest : public ::testing::TestWithParam<DemoFolderCase> {};

// The demo's folder is emptied only when the demo made it and no demo runs on it; any other
// folder that holds something, and any folder the program would refuse as its data root
// (another user's, or one others can write in, or under such a folder), is refused with the
// program's reason, and nothing in it is deleted (nor made); a folder of the user's private
// group is the user's, as the program takes it.
TEST_P(DemoFolderTest, IsEmptiedOnlyWhenItIsTheDemosOwnAndUnused) {
  const DemoFolderCase& c = GetParam();
  test::TempDir work;
  const QString dir = work.path() + QStringLiteral("/demo");
  const QString keep = dir + QStringLiteral("/notes.txt");
  switch (c.before) {
    case Before::Missing:
      break;
    case Before::Empty:
      ASSERT_TRUE(QDir().mkpath(dir));
      break;
    case Before::ForeignMark:
      work.write(QStringLiteral("demo/.vendolin-demo"), "mine\n");
      [[fallthrough]];
    case Before::UsersNotes:
      work.write(QStringLiteral("demo/notes.txt"), "my notes\n");
      break;
    case Before::File:
      work.write(QStringLiteral("demo"), "my notes\n");
      break;
    case Before::Demo:
    case Before::DemoRunning:
    case Before::DemoOfThisRun:
      ASSERT_EQ(runScript(QStringLiteral("prepare"), {dir}), 0);
      work.write(QStringLiteral("demo/notes.txt"), "pad log\n");
      break;
    case Before::OtherUsers:
      if (::geteuid() != 0) GTEST_SKIP() << "only root can make a folder another user's";
      ASSERT_TRUE(QDir().mkpath(dir));
      ASSERT_EQ(::chown(QFile::encodeName(dir).constData(), 65534, 65534), 0);
      break;
    case Before::OpenToOthers:
      ASSERT_TRUE(QDir().mkpath(dir));
      ASSERT_EQ(::chmod(QFile::encodeName(dir).constData(), 0777), 0);
      break;
    case Before::UnderOpen:
      ASSERT_EQ(::chmod(QFile::encodeName(work.path()).constData(), 0777), 0);
      break;
    case Before::PrivateGroup:
      if (!test::ownGroupIsPrivate())
        GTEST_SKIP() << "the user's group is not the user's alone here";
      ASSERT_TRUE(QDir().mkpath(dir));
      ASSERT_EQ(::chmod(QFile::encodeName(dir).constData(), 0775), 0);
      break;
  }
  const QString kept = c.before == Before::File ? dir : keep;
  const bool empty = c.before == Before::OtherUsers || c.before == Before::OpenToOthers ||
                     c.before == Before::UnderOpen;

  // The lock a running demo holds: flock on the folder's mark, through a descriptor of its own.
  int lock = -1;
  if (c.before == Before::DemoRunning || c.before == Before::DemoOfThisRun) {
    lock = ::open(QFile::encodeName(dir + QStringLiteral("/.vendolin-demo")).constData(),
                  O_RDONLY | O_CLOEXEC);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
  }
  QProcess p;
  p.setProcessEnvironment(demoEnvironment());
  if (c.before == Before::DemoOfThisRun)
    p.setChildProcessModifier([lock] { ::dup2(lock, 9); });
  p.start(kDemo + QStringLiteral("prepare"), {dir});
  ASSERT_TRUE(p.waitForFinished(30000));
  if (lock >= 0) ::close(lock);
  const QString err = QString::fromLocal8Bit(p.readAllStandardError());
  EXPECT_EQ(p.exitCode(), c.status) << err.toStdString();

  if (*c.why != '\0') {
    const QString why =
        QString::fromUtf8(c.why).replace(QStringLiteral("{D}"), dir).replace(QStringLiteral("{P}"),
                                                                             work.path());
    EXPECT_TRUE(err.startsWith(QStringLiteral("demo/prepare: ") + dir + why)) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("nothing deleted"))) << err.toStdString();
    if (empty) {
      // Nothing made there either.
      EXPECT_TRUE(QDir(dir).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
      return;
    }
    EXPECT_EQ(test::TempDir::read(kept), c.before == Before::DemoRunning ? QByteArray("pad log\n")
                                                                         : QByteArray("my notes\n"));
    return;
  }
  EXPECT_TRUE(err.isEmpty()) << err.toStdString();
  EXPECT_FALSE(QFile::exists(keep));
  EXPECT_TRUE(QFile::exists(dir + QStringLiteral("/.vendolin-demo")));
  EXPECT_TRUE(QFile::exists(dir + QStringLiteral("/drive_c/vendolin_keria/_vendolin/nomeutente.txt")));
  EXPECT_TRUE(test::TempDir::read(dir + QStringLiteral("/settings.ini"))
                  .contains("host=file://" + QFile::encodeName(dir) + "/provider"));
}

INSTANTIATE_TEST_SUITE_P(
    Folders, DemoFolderTest,
    ::testing::Values(
        DemoFolderCase{"Missing", Before::Missing, 0, ""},
        DemoFolderCase{"Empty", Before::Empty, 0, ""},
        DemoFolderCase{"UsersNotes", Before::UsersNotes, 1,
                       " is not empty and is not a demo folder"},
        DemoFolderCase{"ForeignMark", Before::ForeignMark, 1,
                       " is not empty and is not a demo folder"},
        DemoFolderCase{"File", Before::File, 1, " is not a folder"},
        DemoFolderCase{"Demo", Before::Demo, 0, ""},
        DemoFolderCase{"DemoRunning", Before::DemoRunning, 1,
                       " is in use by a demo that is running"},
        DemoFolderCase{"DemoOfThisRun", Before::DemoOfThisRun, 0, ""},
        DemoFolderCase{"OtherUsers", Before::OtherUsers, 1,
                       " cannot be the program's data root (la cartella dei dati {D} appartiene "
                       "a un altro utente (nobody))"},
        DemoFolderCase{"OpenToOthers", Before::OpenToOthers, 1,
                       " cannot be the program's data root (la cartella dei dati {D} è "
                       "scrivibile da altri utenti (permessi 0777))"},
        DemoFolderCase{"UnderOpen", Before::UnderOpen, 1,
                       " cannot be the program's data root (la cartella {P}, che contiene la "
                       "cartella dei dati, è scrivibile da altri utenti (permessi 0777))"},
        DemoFolderCase{"PrivateGroup", Before::PrivateGroup, 0, ""}),
    test::ByName());

// Two signals published one right after the other are two records: the record's own time has
// minutes only, and the window would take the second for the first.
TEST(DemoTest, EachSignalPublishedIsANewRecord) {
  test::TempDir work;
  ASSERT_TRUE(QDir().mkpath(work.path() + QStringLiteral("/provider/VUQ/vuq01")));
  QProcessEnvironment env = demoEnvironment();
  env.insert(QStringLiteral("VENDOLIN_DEMO"), work.path());
  const QString file = QStringLiteral("provider/VUQ/vuq01/C_02.txt");
  QList<QByteArray> published;
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(runScript(QStringLiteral("new-signal"), {QStringLiteral("2"), QStringLiteral("S")},
                        env),
              0);
    published.append(test::TempDir::read(work.file(file)));
    ASSERT_EQ(published.last().size(), 101);  // "#", the 98 columns, CR LF
    EXPECT_EQ(published.last().at(26), 'S');
  }
  EXPECT_NE(published[0], published[1]);
  EXPECT_NE(published[1], published[2]);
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
  auto* w = qobject_cast<provider::Web_keria*>(login.providerWindow());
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
