// The MetaStock alert detection of both source windows on the recording desktop and the fake
// clock: whole ticks as traces, the confirmation and execution boxes, the files, the display.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

#include "macros/macrolines.h"
#include "sources/alertdetection.h"
#include "drivers/drivercontext.h"
#include "support/eventwait.h"
#include "support/fakeservices.h"
#include "support/lockholder.h"
#include "support/paramnames.h"
#include "support/spoiltturns.h"
#include "support/tempdir.h"

namespace vendolin::sources {
namespace {

// The controls of a source window, as plain values.
class TestControls final : public AlertSourceControls {
 public:
  QString pezzi(int system) const override { return pezziText[system]; }
  void setPezzi(int system, const QString& text) override { pezziText[system] = text; }
  void setKey1(int system, const QString& text) override { key1Text[system] = text; }
  void setPosizione(int system, const QString& word, const Colour& back) override {
    posizioneText[system] = word;
    posizioneBack[system] = back;
  }
  bool esegui() const override { return eseguiTicked; }
  bool conferma() const override { return confermaTicked; }
  bool sounds() const override { return soundsTicked; }
  QString piattaforma() const override { return platform; }
  void addSentLine(const QString& line) override { list1.append(line); }

  std::array<QString, kSystems> pezziText{"1", "1", "1"};
  std::array<QString, kSystems> key1Text;
  std::array<QString, kSystems> posizioneText;
  std::array<Colour, kSystems> posizioneBack{};
  bool eseguiTicked = false;
  bool confermaTicked = false;
  bool soundsTicked = true;
  QString platform;
  QStringList list1;
};

AlertTitles esAndNq() {
  return {SystemTitles{"ES Buy Alert", "ES Sell Alert", "", "", "F2", "2"},
          SystemTitles{"", "", "", "NQ Sell Exit", "F3", "1"},
          SystemTitles{"", "", "", "", "", ""}};
}

// A data root, the fake services, a source window's controls and its detection.
struct Scene {
  explicit Scene(const AlertSourceProfile& profile = kAlertSourceForm1)
      : detection(std::make_unique<AlertDetection>(*fake.services, profile, controls)) {
    fake.traceSoundsAndStarts();
  }

  void writeTitles(const AlertTitles& titles) const {
    ASSERT_TRUE(saveAlertTitles(fake.services->paths.forWriting(kAlertTitlesFile), titles));
  }
  void writeWords(const PreviousPositions& words) const {
    ASSERT_TRUE(
        savePreviousPositions(fake.services->paths.forWriting(kPreviousPositionsFile), words));
  }
  QByteArray wordsFile() const {
    return test::TempDir::read(fake.services->paths.toLocal(kPreviousPositionsFile));
  }
  // "Esecuzione automatica" ticked, on the platform.
  void executeOn(const QString& platform) {
    controls.eseguiTicked = true;
    controls.platform = platform;
  }
  // An alert window on the desktop; it goes away when asked to close unless it refuses.
  WindowHandle alert(const QString& title, bool closes = true) {
    const WindowHandle w = fake.desktop->addWindow(title, {});
    if (closes) fake.desktop->closeOnRequest(w);
    return w;
  }
  // System 1's Buy alert window, every system Flat, executed on QuickTrade.
  WindowHandle buyFromFlat(bool closes) {
    writeTitles(esAndNq());
    writeWords({"Flat", "Flat", "Flat"});
    executeOn(QStringLiteral("QuickTrade"));
    return alert(QStringLiteral("ES Buy Alert"), closes);
  }
  // The trace with each wait (rounds of events and steps of the clock's wait for events) as
  // one line "wait N" (two waits in a row read as one), and the data root as "<root>".
  QStringList trace() const {
    QStringList out;
    int waited = 0;
    QStringList run;
    auto endRun = [&] {
      if (waited > 0)
        out.append(QStringLiteral("wait %1").arg(waited));
      else
        out.append(run);
      waited = 0;
      run.clear();
    };
    for (QString line : fake.desktop->trace()) {
      const bool step = line.startsWith(u"wait ");
      if (line == u"events" || step) {
        if (step) waited += line.mid(5).toInt();
        run.append(line);
        continue;
      }
      endRun();
      out.append(line.replace(QDir(dir.path()).absolutePath(), QStringLiteral("<root>")));
    }
    endRun();
    return out;
  }
  // The macro line the window builds for its platform, side and quantity.
  QString macroLine(MacroLine side, double quantity, const QString& key) const {
    MacroValues v;
    v.tol = controls.platform;
    v.contratti = MacroQuantity(quantity);
    v.simbolotoll = key;
    return buildMacroLines(MacroVariant::Form1, MacroBuilder::Macro, v)[side].text;
  }

  test::TempDir dir;
  test::FakeServices fake{dir.path()};
  TestControls controls;
  std::unique_ptr<AlertDetection> detection;
};

const QString kSound = QStringLiteral("play \"<root>/drive_c/vendolin/sell.wav\"");


// Form1, one tick: each system after a wait of 200 ms, the desktop listed anew for each of its
// titles. System 1's Buy alert (its title in other letters) is taken, asked to close, and the
// reversal from Short is executed at twice the quantity through the macro player at once (its
// start before the alert's sound); 500 ms are given the window to go, and its Sell title is
// looked for in a listing without it. System 2's Sell Exit alert meets "Long": it is only
// asked to close. System 3 has no titles: nothing is listed for it.
TEST(AlertDetectionTest, AForm1TickAsATrace) {
  Scene scene;
  scene.writeTitles(esAndNq());
  scene.writeWords({"Short", "Long", "Flat"});
  scene.executeOn(QStringLiteral("QuickTrade"));
  scene.alert(QStringLiteral("es buy ALERT"));
  scene.alert(QStringLiteral("NQ Sell Exit"));
  scene.alert(QStringLiteral("ES Buy Alert "));  // a blank more: another title

  scene.detection->Timer3_Timer();

  const QString buy = scene.macroLine(MacroLine::Buy, 4, QStringLiteral("F2"));
  ASSERT_FALSE(buy.isEmpty());
  EXPECT_EQ(scene.trace(),
            QStringList({"wait 200", "list -> 3 2 1", "close 1", "start \"" + buy + '"', kSound,
                         "wait 500", "list -> 3 2", "wait 200", "list -> 3 2", "close 2",
                         "wait 700"}));
  ASSERT_EQ(scene.fake.shell->started.size(), 1);
  EXPECT_EQ(scene.fake.shell->started[0].style, WindowStyle::MinimizedFocus);
  EXPECT_EQ(scene.wordsFile(), QByteArray("\"Long\",\"Long\",\"Flat\"\r\n"));
  EXPECT_EQ(scene.detection->posizioniprec, (PreviousPositions{"Long", "Long", "Flat"}));
  // The boxes show what the tick read.
  EXPECT_EQ(scene.controls.pezziText, (std::array<QString, kSystems>{"2", "1", ""}));
  EXPECT_EQ(scene.controls.key1Text, (std::array<QString, kSystems>{"F2", "F3", ""}));
  EXPECT_TRUE(scene.controls.list1.isEmpty());
  EXPECT_TRUE(scene.fake.dialogs->shown().isEmpty());
}

// MSServer, one tick: the same judgement, with `data` set and the position line listed once
// (its clients get it through the signal server); it never executes and always sounds.
TEST(AlertDetectionTest, AnMSServerTickAsATrace) {
  Scene scene(kAlertSourceMSServer);
  scene.writeTitles(esAndNq());
  scene.writeWords({"Short", "Short", "Flat"});
  scene.controls.platform = QStringLiteral("QuickTrade");
  scene.alert(QStringLiteral("ES Sell Alert"));
  scene.alert(QStringLiteral("NQ Sell Exit"));

  scene.detection->Timer3_Timer();

  // System 1's Buy title is not there; its Sell alert meets "Short": it is only asked to close.
  EXPECT_EQ(scene.trace(),
            QStringList({"wait 200", "list -> 2 1", "list -> 2 1", "close 1", "wait 700",
                         "list -> 2", "close 2", kSound, "wait 700"}));
  EXPECT_EQ(scene.detection->data, QStringLiteral("2026/12/14"));
  EXPECT_EQ(scene.controls.list1,
            QStringList({"02 A 2026/12/14 10.00.00   Posizione attuale    (10000)   Flat FLAT"}));
  EXPECT_EQ(scene.wordsFile(), QByteArray("\"Short\",\"Flat\",\"Flat\"\r\n"));
  EXPECT_TRUE(scene.fake.shell->started.isEmpty());
  // The macro lines are built all the same, for the platform of the window.
  EXPECT_EQ(scene.detection->macro.tol, QStringLiteral("QuickTrade"));
  EXPECT_FALSE(scene.detection->macro.Buy.isEmpty());
}

struct ExecutionCase {
  const char* name;
  bool esegui;
  bool conferma;
  int answer;
  bool asked;
  bool started;
};

class AlertExecution : public ::testing::TestWithParam<ExecutionCase> {};

// The order goes only with "Esecuzione automatica" and, when "Conferma ordine" asks, a Yes;
// the word changes and the file is written in every case: it is the trading system's position.
TEST_P(AlertExecution, ExecutesOnlyWhenTickedAndConfirmed) {
  const ExecutionCase& c = GetParam();
  Scene scene;
  scene.writeTitles(esAndNq());
  scene.writeWords({"Long", "", ""});
  scene.controls.eseguiTicked = c.esegui;
  scene.controls.confermaTicked = c.conferma;
  scene.controls.platform = QStringLiteral("QuickTrade");
  scene.fake.dialogs->answerYesNo(c.answer);
  scene.alert(QStringLiteral("ES Sell Alert"));

  scene.detection->Timer3_Timer();

  EXPECT_EQ(scene.fake.dialogs->texts(),
            c.asked ? QStringList({"Eseguo l'ordine ?"}) : QStringList());
  ASSERT_EQ(scene.fake.shell->started.size(), c.started ? 1 : 0);
  if (c.started) {
    EXPECT_EQ(scene.fake.shell->started[0].commandLine,
              scene.macroLine(MacroLine::Sell, 4, QStringLiteral("F2")));
  }
  EXPECT_EQ(scene.wordsFile(), QByteArray("\"Short\",\"\",\"\"\r\n"));
  EXPECT_EQ(scene.fake.sound->played.size(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, AlertExecution,
    ::testing::Values(ExecutionCase{"off", false, false, kAnswerYes, false, false},
                      ExecutionCase{"off_with_confirmation", false, true, kAnswerYes, false, false},
                      ExecutionCase{"on", true, false, kAnswerNo, false, true},
                      ExecutionCase{"confirmed_yes", true, true, kAnswerYes, true, true},
                      ExecutionCase{"confirmed_no", true, true, kAnswerNo, true, false}),
    test::ByName());

struct SoundOrderCase {
  const char* name;
  const char* platform;
  bool conferma;  // answered Yes
  bool starts;    // the macro player starts
  QStringList trace;
};

class AlertSoundOrder : public ::testing::TestWithParam<SoundOrderCase> {};

// An order that goes at once to the macro player is started before the alert's sound; one
// that waits for its question, or a driver's run, is sounded first. A start that fails is told
// in the window's list all the same, and the sound follows it.
TEST_P(AlertSoundOrder, AnOrderAtOnceStartsBeforeTheAlertSounds) {
  const SoundOrderCase& c = GetParam();
  Scene scene;
  scene.writeTitles(esAndNq());
  scene.writeWords({"Flat", "Flat", "Flat"});
  scene.executeOn(QString::fromLatin1(c.platform));
  scene.controls.confermaTicked = c.conferma;
  scene.fake.dialogs->answerYesNo(kAnswerYes);
  scene.fake.shell->succeed = c.starts;
  scene.alert(QStringLiteral("ES Buy Alert"));

  scene.detection->Timer3_Timer();

  QStringList trace;
  for (const QString& line : scene.fake.desktop->trace())
    if (line.startsWith(u"play ") || line.startsWith(u"start ") ||
        line.startsWith(u"find \"Window 1\""))
      trace.append(line.section(u' ', 0, 0));
  EXPECT_EQ(trace, c.trace);
  EXPECT_EQ(scene.controls.list1.size(), c.starts ? 0 : 1);
  EXPECT_EQ(scene.wordsFile(), QByteArray("\"Long\",\"Flat\",\"Flat\"\r\n"));
}

INSTANTIATE_TEST_SUITE_P(
    Orders, AlertSoundOrder,
    ::testing::Values(
        SoundOrderCase{"MacroAtOnce", "QuickTrade", false, true, {"start", "play"}},
        SoundOrderCase{"MacroAfterTheQuestion", "QuickTrade", true, true, {"play", "start"}},
        SoundOrderCase{"AStartThatFails", "QuickTrade", false, false, {"start", "play"}},
        SoundOrderCase{"JTraderDriver", "Jtrader", false, true, {"play", "find"}}),
    test::ByName());

// An order of the detection that cannot be handed over (the macro player does not start) is
// told in a notice that nobody answers and in the window's list; the detection goes on, and
// the next alert's order starts within one tick.
TEST(AlertDetectionTest, AFailedOrderHoldsNoTick) {
  Scene scene;
  scene.writeTitles(esAndNq());
  scene.writeWords({"Flat", "Flat", "Flat"});
  scene.executeOn(QStringLiteral("QuickTrade"));
  scene.fake.dialogs->holdBoxes(20000);
  scene.fake.shell->succeed = false;
  scene.alert(QStringLiteral("ES Buy Alert"));
  scene.detection->start();
  ASSERT_TRUE(test::runEventsUntil(
      [&] { return scene.fake.dialogs->noticeOpen(QString::fromLatin1(kDriverNoticeKind)); },
      10000));
  ASSERT_EQ(scene.fake.shell->started.size(), 1);

  scene.fake.shell->succeed = true;
  // The next alert's order goes in the first tick after the alert window opened.
  test::TimeoutCount ticks(scene.detection->Timer3);
  int startedInTick = -1;
  scene.fake.shell->observer = [&](const QString&) { startedInTick = ticks.count(); };
  scene.alert(QStringLiteral("ES Sell Alert"));
  ASSERT_TRUE(
      test::runEventsUntil([&] { return scene.fake.shell->started.size() == 2; }, 10000));
  EXPECT_EQ(startedInTick, 0);
  scene.detection->stop();
  EXPECT_EQ(scene.fake.dialogs->boxes(), QStringList());
  EXPECT_FALSE(scene.fake.dialogs->heldTooLong());
  ASSERT_EQ(scene.fake.dialogs->notices().size(), 1);
  EXPECT_TRUE(scene.fake.dialogs->notices()[0].startsWith(
      QStringLiteral("Attenzione: l'ordine del sistema 1 non è stato eseguito: ")));
  ASSERT_EQ(scene.controls.list1.size(), 1);
  EXPECT_TRUE(scene.controls.list1[0].contains(
      QStringLiteral("  Attenzione: l'ordine del sistema 1 non è stato eseguito: ")));
  EXPECT_EQ(scene.wordsFile(), QByteArray("\"Short\",\"Flat\",\"Flat\"\r\n"));
}

// Two alerts of one system in one tick are judged in the kinds' order, the second against the
// word the first left: the Buy reverses from Short; the Sell Exit then meets Long.
TEST(AlertDetectionTest, TwoAlertsOfOneSystemInOneTick) {
  Scene scene;
  AlertTitles titles = esAndNq();
  titles[0].titolosellexit = QStringLiteral("ES Sell Exit");
  scene.writeTitles(titles);
  scene.writeWords({"Short", "Long", "Flat"});
  scene.executeOn(QStringLiteral("QuickTrade"));
  scene.alert(QStringLiteral("ES Sell Exit"));
  scene.alert(QStringLiteral("ES Buy Alert"));

  scene.detection->Timer3_Timer();

  const QStringList trace = scene.trace();
  EXPECT_EQ(trace.mid(0, 10),
            QStringList({"wait 200", "list -> 2 1", "close 2",
                         "start \"" + scene.macroLine(MacroLine::Buy, 4, "F2") + '"', kSound, "wait 500",
                         "list -> 1", "list -> 1", "close 1", "wait 700"}));
  EXPECT_EQ(scene.fake.sound->played.size(), 1);
  EXPECT_EQ(scene.wordsFile(), QByteArray("\"Long\",\"Long\",\"Flat\"\r\n"));
}

struct ClosedAlertCase {
  const char* name;
  const AlertSourceProfile* profile;
  QStringList started;  // the macro lines started (Form1 executes, MSServer never)
  QStringList listed;   // the position lines listed (MSServer)
};

class AlertJudgedOnce : public ::testing::TestWithParam<ClosedAlertCase> {};

// A system whose Buy and Buy Exit alerts share one title: the alert window closed as a Buy is
// not in the desktop's listing when the Buy Exit is looked for, so it is judged once. Form1
// buys and sells nothing more; MSServer's clients get Long and no Flat after it.
TEST_P(AlertJudgedOnce, AWindowClosedAsOneKindIsNotJudgedAsTheNext) {
  const ClosedAlertCase& c = GetParam();
  Scene scene(*c.profile);
  scene.writeTitles({SystemTitles{"ES Alert", "", "ES Alert", "", "F2", "1"}, SystemTitles{},
                     SystemTitles{}});
  scene.writeWords({"Flat", "Flat", "Flat"});
  scene.controls.platform = QStringLiteral("QuickTrade");
  scene.controls.eseguiTicked = !c.profile->sendsPositionLine;  // MSServer's box stays off
  scene.alert(QStringLiteral("ES Alert"));

  scene.detection->Timer3_Timer();

  EXPECT_EQ(scene.trace().mid(0, 3), QStringList({"wait 200", "list -> 1", "close 1"}));
  EXPECT_EQ(scene.trace().count(QStringLiteral("close 1")), 1);
  EXPECT_EQ(scene.trace().count(kSound), 1);  // acted on once
  EXPECT_EQ(scene.wordsFile(), QByteArray("\"Long\",\"Flat\",\"Flat\"\r\n"));
  QStringList started;
  for (const auto& s : scene.fake.shell->started) started.append(s.commandLine);
  QStringList want;
  for (const QString& line : c.started)
    want.append(line == u"buy" ? scene.macroLine(MacroLine::Buy, 1, QStringLiteral("F2")) : line);
  EXPECT_EQ(started, want);
  EXPECT_EQ(scene.controls.list1, c.listed);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, AlertJudgedOnce,
    ::testing::Values(
        ClosedAlertCase{"Form1", &kAlertSourceForm1, {"buy"}, {}},
        ClosedAlertCase{"MSServer",
                        &kAlertSourceMSServer,
                        {},
                        {"01 A 2026/12/14 10.00.00   Posizione attuale    (10000)   Long LONG"}}),
    test::ByName());

// A window that refuses to close stays; it is found and asked to close again at every tick,
// but it was taken once: nothing is done twice, and the window is never forced.
TEST(AlertDetectionTest, AnAlertThatStaysOpenIsNotActedOnTwice) {
  Scene scene;
  const WindowHandle stays = scene.buyFromFlat(false);

  scene.detection->Timer3_Timer();
  scene.detection->Timer3_Timer();

  ASSERT_NE(scene.fake.desktop->window(stays), nullptr);
  EXPECT_EQ(scene.fake.desktop->window(stays)->closeRequests, 2);
  EXPECT_EQ(scene.fake.shell->started.size(), 1);
  EXPECT_EQ(scene.fake.sound->played.size(), 1);
  EXPECT_EQ(scene.wordsFile(), QByteArray("\"Long\",\"Flat\",\"Flat\"\r\n"));
}

// Form1 and MSServer, each a process of its own on one data root, find the same alert window,
// which goes only long after it is asked to: the window that took it first acts on it; the
// other only asks it again to close, and acts on it neither then nor after the word has changed
// again (an align press), however long it stays.
TEST(AlertDetectionTest, AnAlertTakenByOneWindowIsNotActedOnByTheOther) {
  Scene form1;
  const WindowHandle alert = form1.buyFromFlat(false);
  test::FakeServices other(form1.dir.path());
  TestControls serverControls;
  AlertDetection server(*other.services, kAlertSourceMSServer, serverControls);
  // The same window, as the server's process lists it.
  ASSERT_EQ(other.desktop->addWindow(QStringLiteral("ES Buy Alert"), {}), alert);

  form1.detection->Timer3_Timer();
  EXPECT_EQ(form1.fake.shell->started.size(), 1);
  EXPECT_EQ(form1.wordsFile(), QByteArray("\"Long\",\"Flat\",\"Flat\"\r\n"));
  server.Timer3_Timer();
  form1.writeWords({"Flat", "Flat", "Flat"});  // an align press
  server.Timer3_Timer();
  form1.detection->Timer3_Timer();

  EXPECT_TRUE(serverControls.list1.isEmpty());
  EXPECT_EQ(form1.fake.shell->started.size(), 1);
  EXPECT_EQ(form1.fake.sound->played.size(), 1);
  EXPECT_EQ(other.desktop->window(alert)->closeRequests, 2);
  EXPECT_EQ(form1.wordsFile(), QByteArray("\"Flat\",\"Flat\",\"Flat\"\r\n"));
}

// Where the record of alert windows taken is kept as the data root's ".turns" is left: the
// folder named (".turns", ".turns-fallback"), or none when neither can hold it.
struct TakenRecordCase {
  const char* name;
  test::Spoilt how;
  const char* folder;
};

class TakenRecordPlace : public ::testing::TestWithParam<TakenRecordCase> {};

// Form1 and MSServer, each a process of its own on one data root, find the same alert window,
// which stays. Whatever ".turns" is, the record of alert windows taken is kept where the turns'
// locks are, never outside the data root, and the alert is acted on once; where no place can
// hold the record, it is acted on by neither window (nothing twice), is left open, and each
// window tells why once.
TEST_P(TakenRecordPlace, AnAlertIsActedOnOnceOrByNeitherWindow) {
  const TakenRecordCase& c = GetParam();
  Scene form1;
  test::TempDir elsewhere;
  const QString root = form1.dir.path();
  QString skip;
  // As the user left it before the program made its own.
  ASSERT_TRUE(QDir(turnsFolderOf(root)).removeRecursively());
  ASSERT_TRUE(test::spoilTurns(root, c.how, {}, elsewhere.path(), &skip));
  // Root writes in any folder.
  const QString folder = c.how == test::Spoilt::TurnsUnwritable && ::geteuid() == 0
                             ? QStringLiteral(".turns")
                             : QString::fromLatin1(c.folder);
  const WindowHandle alert = form1.buyFromFlat(false);
  test::FakeServices other(root);
  TestControls serverControls;
  AlertDetection server(*other.services, kAlertSourceMSServer, serverControls);
  ASSERT_EQ(other.desktop->addWindow(QStringLiteral("ES Buy Alert"), {}), alert);

  form1.detection->Timer3_Timer();
  server.Timer3_Timer();
  server.Timer3_Timer();
  form1.detection->Timer3_Timer();

  const auto told = [](const QStringList& lines) {
    QStringList out;
    for (const QString& line : lines)
      if (line.contains(QStringLiteral("l'elenco degli allarmi già presi non si può tenere")))
        out.append(line);
    return out;
  };
  if (folder.isEmpty()) {
    EXPECT_TRUE(form1.fake.shell->started.isEmpty());
    EXPECT_TRUE(form1.fake.sound->played.isEmpty());
    EXPECT_EQ(form1.fake.desktop->window(alert)->closeRequests, 0);
    EXPECT_EQ(form1.wordsFile(), QByteArray("\"Flat\",\"Flat\",\"Flat\"\r\n"));
    EXPECT_EQ(told(form1.controls.list1).size(), 1) << form1.controls.list1.join(u'\n').toStdString();
    EXPECT_EQ(serverControls.list1.size(), 1) << serverControls.list1.join(u'\n').toStdString();
    EXPECT_EQ(told(serverControls.list1).size(), 1);
    EXPECT_TRUE(form1.controls.list1.join(u' ').contains(root + QStringLiteral("/.turns-fallback")));
  } else {
    EXPECT_EQ(form1.fake.shell->started.size(), 1);
    EXPECT_EQ(form1.fake.sound->played.size(), 1);
    EXPECT_EQ(form1.wordsFile(), QByteArray("\"Long\",\"Flat\",\"Flat\"\r\n"));
    EXPECT_TRUE(serverControls.list1.isEmpty()) << serverControls.list1.join(u'\n').toStdString();
    EXPECT_TRUE(told(form1.controls.list1).isEmpty());
    const QString record = root + u'/' + folder + u'/' + QString::fromLatin1(kTakenAlertsFile);
    EXPECT_EQ(readTakenAlerts(test::TempDir::read(record)).size(), 1) << record.toStdString();
  }
  EXPECT_TRUE(QDir(elsewhere.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

INSTANTIATE_TEST_SUITE_P(
    Turns, TakenRecordPlace,
    ::testing::Values(TakenRecordCase{"TurnsFolder", test::Spoilt::No, ".turns"},
                      TakenRecordCase{"TurnsLinksOutOfTheRoot", test::Spoilt::TurnsLinksElsewhere,
                                      ".turns-fallback"},
                      TakenRecordCase{"TurnsIsAFile", test::Spoilt::TurnsIsAFile, ".turns-fallback"},
                      TakenRecordCase{"TurnsUnwritable", test::Spoilt::TurnsUnwritable,
                                      ".turns-fallback"},
                      TakenRecordCase{"NeitherFolder", test::Spoilt::BothFolders, ""}),
    test::ByName());

// The record of alert windows taken is read again only when its file changed, and every change
// counts: a note of a window gone long ago, written in place or in a file put in the record's
// place, is dropped at the next look; a note of a window still listed stays.
struct RecordChangeCase {
  const char* name;
  bool replaced;     // a new file renamed over the record, else written in place
  bool windowListed; // the noted window is on the desktop
};

class TakenRecordChange : public ::testing::TestWithParam<RecordChangeCase> {};

TEST_P(TakenRecordChange, IsSeenAtTheNextLook) {
  const RecordChangeCase& c = GetParam();
  Scene form1;
  form1.writeTitles(esAndNq());
  form1.writeWords({"Flat", "Flat", "Flat"});
  const WindowHandle noted = form1.fake.desktop->addWindow(QStringLiteral("Grafico"), {});
  form1.detection->Timer3_Timer();  // the empty record read, and kept as read
  const QString record = turnsFolderOf(form1.dir.path()) + u'/' +
                         QString::fromLatin1(kTakenAlertsFile);
  ASSERT_TRUE(QFileInfo::exists(record));
  const ListedWindow window{c.windowListed ? noted : WindowHandle(noted + 1000),
                            QStringLiteral("Grafico")};
  const QByteArray bytes = takenAlertsBytes(withTaken({}, window, 1000));
  if (c.replaced) {
    const QString fresh = form1.dir.write(
        QStringLiteral(".turns/") + QString::fromLatin1(kTakenAlertsFile) + QStringLiteral(".new"),
        bytes);
    ASSERT_TRUE(QFile::setPermissions(fresh, QFile::ReadOwner | QFile::WriteOwner));
    ASSERT_EQ(::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(record).constData()),
              0);
  } else {
    QFile f(record);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }

  form1.detection->Timer3_Timer();

  EXPECT_EQ(readTakenAlerts(test::TempDir::read(record)).size(), c.windowListed ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, TakenRecordChange,
    ::testing::Values(RecordChangeCase{"WrittenInPlace", false, false},
                      RecordChangeCase{"ReplacedByRename", true, false},
                      RecordChangeCase{"OfAWindowListed", false, true}),
    test::ByName());

// While another window holds the previous-position file too long (its process stopped), an
// alert window is left as it is, and the user is told once in the list and a notice; once the
// file is free the next tick takes the alert and acts on it: nothing is lost.
TEST(AlertDetectionTest, AnAlertWaitsWhileTheWordsAreHeldElsewhere) {
  Scene scene;
  const WindowHandle alert = scene.buyFromFlat(true);
  SharedFileLocks& locks = scene.fake.services->fileLocks;
  locks.setWaits({200, 50});
  test::LockHolder holder;
  ASSERT_TRUE(
      holder.hold(locks, scene.fake.services->paths.forWriting(kPreviousPositionsFile)));

  scene.detection->Timer3_Timer();
  scene.detection->Timer3_Timer();
  EXPECT_FALSE(scene.trace().contains(QStringLiteral("close 1")));
  ASSERT_NE(scene.fake.desktop->window(alert), nullptr);
  EXPECT_TRUE(scene.fake.sound->played.isEmpty());
  EXPECT_TRUE(scene.fake.shell->started.isEmpty());
  ASSERT_EQ(scene.controls.list1.size(), 1);
  EXPECT_TRUE(scene.controls.list1[0].contains(
      QStringLiteral("Attenzione: gli allarmi di MetaStock restano in attesa: il file "
                     "c:\\vendolin\\vendolin_prevsignal.txt (")))
      << scene.controls.list1[0].toStdString();
  ASSERT_EQ(scene.fake.dialogs->notices().size(), 1);
  EXPECT_TRUE(scene.fake.dialogs->notices()[0].contains(QStringLiteral("è in uso da troppo tempo: lo tiene ") +
                                                        holder.holderText()))
      << scene.fake.dialogs->notices()[0].toStdString();
  EXPECT_TRUE(scene.fake.dialogs->boxes().isEmpty());
  const QString kind = QStringLiteral("file in uso: ") +
                       scene.fake.services->paths.shownPath(kPreviousPositionsFile);
  EXPECT_TRUE(scene.fake.dialogs->noticeOpen(kind));

  holder.end();
  scene.detection->Timer3_Timer();
  EXPECT_FALSE(scene.fake.dialogs->noticeOpen(kind));
  EXPECT_TRUE(scene.trace().contains(QStringLiteral("close 1")));
  EXPECT_EQ(scene.fake.shell->started.size(), 1);
  EXPECT_EQ(scene.wordsFile(), QByteArray("\"Long\",\"Flat\",\"Flat\"\r\n"));
  EXPECT_EQ(scene.controls.list1.size(), 1);
}

// Without the alert-title file nothing is looked for (no titles, so no listing) and the boxes
// keep their texts; the tick still waits before each system. A short file gives the systems it
// has.
TEST(AlertDetectionTest, MissingOrShortAlertTitleFile) {
  Scene scene;
  scene.alert(QStringLiteral("ES Buy Alert"));
  scene.detection->Timer3_Timer();
  EXPECT_EQ(scene.trace(), QStringList({"wait 600"}));
  EXPECT_EQ(scene.controls.pezziText, (std::array<QString, kSystems>{"1", "1", "1"}));

  const QString path = scene.fake.services->paths.forWriting(kAlertTitlesFile);
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("\"ES Buy Alert\",\"\",\"\",\"\",\"F2\",\"3\"\r\n\"\",\"\"");
  f.close();
  scene.fake.desktop->clearTrace();
  scene.detection->Timer3_Timer();
  EXPECT_EQ(scene.controls.pezziText, (std::array<QString, kSystems>{"3", "", ""}));
  EXPECT_EQ(scene.controls.key1Text, (std::array<QString, kSystems>{"F2", "", ""}));
  EXPECT_TRUE(scene.trace().contains(QStringLiteral("close 1")));
}

struct WordsCase {
  const char* name;
  const char* file;  // nullptr: no file
  const char* quantity;
  const char* written;
};

class AlertWithoutWord : public ::testing::TestWithParam<WordsCase> {};

// A Buy for a system without a word (no file yet, a short or damaged one) acts and takes the
// system's quantity, as from Flat; the file is then written with the words known.
TEST_P(AlertWithoutWord, TakesTheQuantityAndWritesTheWordsKnown) {
  const WordsCase& c = GetParam();
  Scene scene;
  AlertTitles titles = esAndNq();
  titles[1].titolobuy = QStringLiteral("NQ Buy Alert");
  titles[1].quantita = QString::fromUtf8(c.quantity);
  scene.writeTitles(titles);
  if (c.file) {
    QFile f(scene.fake.services->paths.forWriting(kPreviousPositionsFile));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(c.file);
  }
  scene.executeOn(QStringLiteral("QuickTrade"));
  scene.alert(QStringLiteral("NQ Buy Alert"));

  scene.detection->Timer3_Timer();

  ASSERT_EQ(scene.fake.shell->started.size(), 1);
  EXPECT_EQ(scene.fake.shell->started[0].commandLine,
            scene.macroLine(MacroLine::Buy, QString::fromUtf8(c.quantity).toDouble(), "F3"));
  EXPECT_EQ(scene.wordsFile(), QByteArray(c.written));
}

INSTANTIATE_TEST_SUITE_P(
    Files, AlertWithoutWord,
    ::testing::Values(WordsCase{"no_file", nullptr, "2", "\"\",\"Long\",\"\"\r\n"},
                      WordsCase{"short_file", "\"Short\"\r\n", "3", "\"Short\",\"Long\",\"\"\r\n"},
                      WordsCase{"damaged_word", "\"Long\",\"Lng\",\"Flat\"", "1",
                                "\"Long\",\"Long\",\"Flat\"\r\n"}),
    test::ByName());

struct DisplayCase {
  const char* name;
  const char* file;  // nullptr: no file
  std::array<const char*, kSystems> shown;
  std::array<Colour, kSystems> back;
};

class AlertDisplay : public ::testing::TestWithParam<DisplayCase> {};

// The display tick shows each word it reads in its colour; anything else, or a word the file
// does not have, leaves the box as it was.
TEST_P(AlertDisplay, ShowsTheRememberedPositionsInColour) {
  const DisplayCase& c = GetParam();
  Scene scene;
  scene.controls.posizioneText = {"before", "before", "before"};
  scene.controls.posizioneBack = {colour::kLightBlue, colour::kLightBlue, colour::kLightBlue};
  if (c.file) {
    QFile f(scene.fake.services->paths.forWriting(kPreviousPositionsFile));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(c.file);
  }
  scene.detection->Timer2_Timer();
  for (int i = 0; i < kSystems; ++i) {
    EXPECT_EQ(scene.controls.posizioneText[i], QString::fromUtf8(c.shown[i])) << i;
    EXPECT_EQ(scene.controls.posizioneBack[i], c.back[i]) << i;
  }
  // The display keeps its own copy: the detection's words are not touched.
  EXPECT_EQ(scene.detection->posizioniprec, PreviousPositions());
}

constexpr Colour kBefore = colour::kLightBlue;
INSTANTIATE_TEST_SUITE_P(
    Files, AlertDisplay,
    ::testing::Values(
        DisplayCase{"three_words", "\"Long\",\"Short\",\"Flat\"\r\n",
                    {"Long", "Short", "Flat"},
                    {colour::kGreen, colour::kRed, colour::kWindowBackground}},
        DisplayCase{"no_file", nullptr, {"before", "before", "before"}, {kBefore, kBefore, kBefore}},
        DisplayCase{"short_file", "\"Short\"", {"Short", "before", "before"},
                    {colour::kRed, kBefore, kBefore}},
        DisplayCase{"other_words", "\"long\",\"\",\"FLAT\"\r\n", {"before", "before", "before"},
                    {kBefore, kBefore, kBefore}}),
    test::ByName());

// The display shows the remembered positions as the file holds them, at once when it changes
// and without reading it while it does not: written in place, replaced by a rename, removed and
// made again, its folder replaced. A change its watch cannot see (the file a link to another
// folder's) is shown at the next detection tick.
TEST(AlertDisplayFollow, ShowsEachChangeOfTheFileWithoutPollingIt) {
  Scene scene;
  scene.writeTitles(esAndNq());
  scene.writeWords({"Long", "Short", "Flat"});
  scene.detection->start();
  // No detection tick but those the test runs: what is shown meanwhile is the watch's doing.
  scene.detection->Timer3->setInterval(3600 * 1000);
  EXPECT_EQ(scene.controls.posizioneText, (std::array<QString, kSystems>{"Long", "Short", "Flat"}));
  ASSERT_TRUE(scene.detection->displayWatched());
  EXPECT_FALSE(scene.detection->Timer2->isActive());

  const QString file = scene.fake.services->paths.toLocal(kPreviousPositionsFile);
  const auto shows = [&](const char* first) {
    return test::runEventsUntil(
        [&] { return scene.controls.posizioneText[0] == QString::fromLatin1(first); }, 5000);
  };
  {
    QFile f(file);  // in place
    ASSERT_TRUE(f.open(QIODevice::ReadWrite | QIODevice::Truncate));
    f.write("\"Short\",\"Short\",\"Flat\"\r\n");
  }
  EXPECT_TRUE(shows("Short"));
  EXPECT_EQ(scene.controls.posizioneBack[0], colour::kRed);
  scene.writeWords({"Flat", "Long", "Long"});  // a new file renamed over it
  EXPECT_TRUE(shows("Flat"));
  EXPECT_EQ(scene.controls.posizioneText[2], u"Long");
  ASSERT_TRUE(QFile::remove(file));
  test::runEventsFor(100);
  EXPECT_EQ(scene.controls.posizioneText[0], u"Flat");  // a missing file leaves the boxes
  scene.writeWords({"Long", "Long", "Long"});
  EXPECT_TRUE(shows("Long"));

  // The folder replaced by another holding the file: the old folder's watch ends, which shows
  // what the name now holds, and the next detection tick watches the new folder.
  const QString folder = QFileInfo(file).absolutePath();
  ASSERT_TRUE(QDir().rename(folder, folder + QStringLiteral(".old")));
  ASSERT_TRUE(QDir().mkpath(folder));
  scene.writeTitles(esAndNq());
  scene.writeWords({"Short", "Flat", "Flat"});
  EXPECT_TRUE(shows("Short"));
  scene.detection->Timer3_Timer();
  ASSERT_TRUE(scene.detection->displayWatched());
  scene.writeWords({"Flat", "Flat", "Flat"});
  EXPECT_TRUE(shows("Flat"));

  // The file a link to a file elsewhere: a change there is not the watched folder's, and is
  // shown at the next detection tick.
  const QString elsewhere = scene.dir.path() + QStringLiteral("/elsewhere.txt");
  ASSERT_TRUE(QFile::rename(file, elsewhere));
  ASSERT_TRUE(QFile::link(elsewhere, file));
  test::runEventsFor(100);
  {
    QFile f(elsewhere);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite | QIODevice::Truncate));
    f.write("\"Long\",\"Flat\",\"Flat\"\r\n");
  }
  test::runEventsFor(100);
  EXPECT_EQ(scene.controls.posizioneText[0], u"Flat");
  scene.detection->Timer3_Timer();
  EXPECT_EQ(scene.controls.posizioneText[0], u"Long");
  scene.detection->stop();
  EXPECT_FALSE(scene.detection->displayWatched());
}

// Where no watch can be had (the file's folder is not there yet), `Timer2` reads the file at
// each of its ticks, as the window always did; once the folder is there, the next detection
// tick watches it instead.
TEST(AlertDisplayFollow, WithoutAWatchTheDisplayTimerReadsTheFile) {
  Scene scene;
  const QString file = scene.fake.services->paths.toLocal(kPreviousPositionsFile);
  ASSERT_FALSE(QFileInfo::exists(QFileInfo(file).absolutePath()));
  scene.detection->start();
  EXPECT_FALSE(scene.detection->displayWatched());
  EXPECT_TRUE(scene.detection->Timer2->isActive());
  scene.writeWords({"Short", "Short", "Short"});
  scene.detection->Timer2_Timer();
  EXPECT_EQ(scene.controls.posizioneText[0], u"Short");

  scene.detection->Timer3_Timer();
  EXPECT_TRUE(scene.detection->displayWatched());
  EXPECT_FALSE(scene.detection->Timer2->isActive());
  scene.writeWords({"Long", "Short", "Short"});
  EXPECT_TRUE(test::runEventsUntil(
      [&] { return scene.controls.posizioneText[0] == u"Long"; }, 5000));
}

// While the tick waits, the program's other events run but this window's timers are off: a
// tick asked for meanwhile does nothing, and the timers are on again afterwards.
TEST(AlertDetectionTest, TheTickIsNeverReenteredAndItsTimersStayOffWhileItWaits) {
  Scene scene;
  scene.writeTitles(esAndNq());
  scene.detection->start();
  int rounds = 0;
  bool timersOff = true;
  scene.fake.desktop->setOnEvents([&] {
    ++rounds;
    timersOff = timersOff && !scene.detection->Timer3->isActive() &&
                !scene.detection->Timer2->isActive();
    scene.detection->Timer3_Timer();  // as if its timer had fired
  });
  scene.detection->Timer3_Timer();
  EXPECT_GT(rounds, 0);
  EXPECT_TRUE(timersOff);
  EXPECT_EQ(scene.fake.desktop->trace().count(QStringLiteral("list -> none")), 3);
  EXPECT_TRUE(scene.detection->Timer3->isActive());
  // The display follows the file by its watch: its own timer is not needed.
  EXPECT_TRUE(scene.detection->displayWatched());
  EXPECT_FALSE(scene.detection->Timer2->isActive());
  EXPECT_EQ(scene.detection->Timer3->interval(), 300);
  EXPECT_EQ(scene.detection->Timer2->interval(), 100);

  // Stopped during a tick, the timers stay off after it.
  scene.fake.desktop->setOnEvents([&] { scene.detection->stop(); });
  scene.detection->Timer3_Timer();
  EXPECT_FALSE(scene.detection->Timer3->isActive());
  EXPECT_FALSE(scene.detection->Timer2->isActive());
}

// The window closed while its tick waits takes the detection with it: the tick ends there.
TEST(AlertDetectionTest, ADetectionThatGoesAwayDuringATickEndsIt) {
  Scene scene;
  scene.writeTitles(esAndNq());
  scene.alert(QStringLiteral("ES Buy Alert"));
  scene.fake.desktop->setOnEvents([&] { scene.detection.reset(); });
  QPointer<AlertDetection> watched(scene.detection.get());
  scene.detection->Timer3_Timer();
  EXPECT_TRUE(watched.isNull());
  EXPECT_EQ(scene.fake.desktop->trace().count(QStringLiteral("list -> 1")), 0);
}

// On JTrader the order goes to the window's driver, which tells the user once when it could
// not place it; the detection adds no box of its own.
TEST(AlertDetectionTest, JTraderOrdersGoToTheDriverWhichTellsItsFailureOnce) {
  Scene scene;
  scene.writeTitles(esAndNq());
  scene.executeOn(QStringLiteral("Jtrader"));
  scene.alert(QStringLiteral("ES Buy Alert"));
  scene.detection->Timer3_Timer();
  EXPECT_TRUE(scene.fake.desktop->trace().contains(QStringLiteral("find \"Window 1\" -> none")));
  ASSERT_EQ(scene.fake.dialogs->texts().size(), 1);
  EXPECT_TRUE(scene.fake.dialogs->texts()[0].startsWith(u"Attenzione Finestra Window 1"));
  EXPECT_TRUE(scene.fake.shell->started.isEmpty());
  EXPECT_EQ(scene.wordsFile(), QByteArray("\"Long\",\"\",\"\"\r\n"));
}

// An order the macro player cannot take (no macro for the platform, a quantity that is no
// whole number) is told; the word is kept all the same.
TEST(AlertDetectionTest, AnOrderWithoutAMacroLineIsTold) {
  Scene scene;
  AlertTitles titles = esAndNq();
  titles[0].quantita = QStringLiteral("1.5");
  scene.writeTitles(titles);
  scene.executeOn(QStringLiteral("Visualtrader"));
  scene.alert(QStringLiteral("ES Buy Alert"));
  scene.detection->Timer3_Timer();
  EXPECT_EQ(scene.fake.dialogs->texts(),
            QStringList({"Attenzione: l'ordine del sistema 1 non è stato eseguito: Nessuna macro "
                         "per la piattaforma \"Visualtrader\"."}));

  // A quantity the player cannot take: 1.5 contracts from Flat.
  scene.controls.platform = QStringLiteral("QuickTrade");
  scene.fake.dialogs->clear();
  scene.writeWords({"Flat", "", ""});
  scene.alert(QStringLiteral("ES Sell Alert"));
  scene.detection->Timer3_Timer();
  ASSERT_EQ(scene.fake.dialogs->texts().size(), 1);
  EXPECT_TRUE(scene.fake.dialogs->texts()[0].startsWith(
      u"Attenzione: l'ordine del sistema 1 non è stato eseguito: Quantità non valida"))
      << scene.fake.dialogs->texts()[0].toStdString();
  EXPECT_TRUE(scene.fake.shell->started.isEmpty());
  EXPECT_EQ(scene.wordsFile(), QByteArray("\"Short\",\"\",\"\"\r\n"));
}

// A word that cannot be kept is told: at the next alert the system would count as still in
// its old position.
TEST(AlertDetectionTest, AWordThatCannotBeKeptIsTold) {
  Scene scene;
  scene.writeTitles(esAndNq());
  ASSERT_TRUE(QDir().mkpath(scene.fake.services->paths.forWriting(kPreviousPositionsFile)));
  scene.alert(QStringLiteral("ES Buy Alert"));
  scene.detection->Timer3_Timer();
  ASSERT_EQ(scene.fake.dialogs->texts().size(), 1);
  EXPECT_TRUE(scene.fake.dialogs->texts()[0].startsWith(
      QStringLiteral("Attenzione: impossibile salvare la posizione \"Long\" del sistema 1 nel "
                     "file c:\\vendolin\\vendolin_prevsignal.txt (") +
      scene.fake.services->paths.toLocal(kPreviousPositionsFile) + QStringLiteral("): ")));
  EXPECT_EQ(scene.fake.sound->played.size(), 1);
}

}  // namespace
}  // namespace vendolin::sources
