// The MetaStock windows of the built program, Form1 and MSServer, each in a process of its own,
// on one data root and one private display, as a trader runs them side by side: their presses
// and their alerts change the same previous-position file.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "common/settings.h"
#include "common/textrecord.h"
#include "platform/desktop.h"
#include "programondisplay.h"
#include "sources/alertfiles.h"
#include "sources/metastocksource.h"
#include "support/fakeservices.h"
#include "support/tempdir.h"
#include "testdisplay.h"

namespace vendolin {
namespace {

using sources::AlertTitles;
using sources::Form1;
using sources::MSServer;

constexpr auto kWords = "drive_c/vendolin/vendolin_prevsignal.txt";

QByteArray wordsRecord(const char* first, const char* second, const char* third) {
  return QByteArray("\"") + first + "\",\"" + second + "\",\"" + third + "\"\r\n";
}

// Where the controls pressed lie inside their windows: the windows drawn here, offscreen, by the
// same code that draws them in the program.
struct Layout {
  QPoint form1Long0;     // Form1's "Long" of the first row
  QPoint form1Esegui;    // Form1's "Esecuzione automatica"
  QPoint serverShort1;   // MSServer's "Short" of the second row
};

Layout metaStockLayout() {
  test::TempDir dir;
  test::FakeServices fake(dir.path());
  Form1 form1(*fake.services);
  MSServer server(*fake.services);
  return {form1.Command5[0]->geometry().center(), form1.esegui->geometry().center(),
          server.Command14[1]->geometry().center()};
}

// Form1 and MSServer of the built program on a private display without a window manager, Form1
// at the top left and MSServer beside it. Form1 trades on QuickTrade through a stand-in for the
// macro player (the runner setting) that logs each line it is started with; a client of
// MSServer's keeps what it sends.
class MetaStockRun {
  // First, so the display outlives the connections to it.
  ProgramOnDisplay run_;

 public:
  static constexpr QPoint kForm1At{0, 0};
  static constexpr QPoint kServerAt{640, 0};

  bool start(const AlertTitles& titles, QString* why) {
    {
      QTcpServer probe;
      if (!probe.listen(QHostAddress::LocalHost, 0)) return false;
      port_ = probe.serverPort();
    }
    const QString log = run_.root.file(QStringLiteral("started.txt"));
    const QString runner = run_.root.write(
        QStringLiteral("runner.sh"),
        "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + log.toUtf8() + "'\n");
    QFile::setPermissions(runner, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    {
      Settings settings(run_.root.file(QStringLiteral("settings.ini")));
      settings.setValue(QString::fromLatin1(setting::kServerPort), QString::number(port_));
      settings.setValue(QString::fromLatin1(setting::kShellRunner), runner);
    }
    run_.root.write(QStringLiteral("drive_c/vendolin/Meproc.exe"), "a macro player");
    run_.root.write(QStringLiteral("drive_c/vendolin/vendolin_tol.txt"), "QuickTrade");
    run_.root.write(QStringLiteral("drive_c/vendolin/vendolin_signals.txt"),
                    recordBytes(sources::alertTitlesRecords(titles)));
    run_.root.write(QString::fromLatin1(kWords), wordsRecord("Flat", "Flat", "Flat"));

    run_.windowManager = false;
    if (!run_.start({QStringLiteral("--window"), QStringLiteral("Form1"),
                     QStringLiteral("--window"), QStringLiteral("MSServer")},
                    why))
      return false;
    display = std::make_unique<test::TestDisplay>(run_.server->display());
    desktop_ = std::make_unique<XlibDesktop>(run_.server->display());
    const WindowHandle form1 = waitForWindow(*desktop_, QString::fromLatin1(Form1::kCaption));
    const WindowHandle server = waitForWindow(*desktop_, QString::fromLatin1(MSServer::kCaption));
    if (!display->ok() || form1 == kNoWindow || server == kNoWindow) {
      *why = QStringLiteral("the windows did not come");
      return false;
    }
    display->move(form1, kForm1At);
    display->move(server, kServerAt);
    if (!QTest::qWaitFor(
            [&] {
              return desktop_->clientOrigin(form1) == kForm1At &&
                     desktop_->clientOrigin(server) == kServerAt;
            },
            10000)) {
      *why = QStringLiteral("the windows were not moved");
      return false;
    }
    // A client of MSServer's, once it listens.
    QObject::connect(&client_, &QTcpSocket::readyRead, [this] { received += client_.readAll(); });
    if (!connectWhenListening(client_, port_, received)) {
      *why = QStringLiteral("MSServer did not greet: ") + QString::fromLatin1(received);
      return false;
    }
    received.clear();
    // The windows have loaded and ticked.
    QTest::qWait(1500);
    return true;
  }

  bool end() {
    run_.program.terminate();
    return run_.program.waitForFinished(30000) &&
           run_.program.exitStatus() == QProcess::NormalExit && run_.program.exitCode() == 0;
  }

  QByteArray words() const {
    return test::TempDir::read(run_.root.file(QString::fromLatin1(kWords)));
  }
  // As an editor saves it: whole, renamed into place.
  bool writeWords(const QByteArray& record) const {
    return writeFileAtomically(run_.root.file(QString::fromLatin1(kWords)), record);
  }
  // The lines the macro player was started with, in order.
  QStringList started() const {
    return QString::fromUtf8(test::TempDir::read(run_.root.file(QStringLiteral("started.txt"))))
        .split(u'\n', Qt::SkipEmptyParts);
  }

  std::unique_ptr<test::TestDisplay> display;
  QByteArray received;  // MSServer's lines at its client

 private:
  std::unique_ptr<XlibDesktop> desktop_;
  quint16 port_ = 0;
  QTcpSocket client_;
};

// Form1's "Long" on the first row and MSServer's "Short" on the second, pressed in one go, 30
// times from "Flat", "Flat", "Flat": each press reads the words, changes its own and writes
// them back holding the file's lock, so both words are kept every time.
TEST(MetaStockProgramTest, TwoAlignPressesAtOnceKeepBothWords) {
  const Layout layout = metaStockLayout();
  MetaStockRun run;
  QString why;
  ASSERT_TRUE(run.start({}, &why)) << why.toStdString();
  const QByteArray both = wordsRecord("Long", "Short", "Flat");
  int kept = 0;
  for (int round = 0; round < 30; ++round) {
    ASSERT_TRUE(run.writeWords(wordsRecord("Flat", "Flat", "Flat")));
    run.display->clickAll({MetaStockRun::kForm1At + layout.form1Long0,
                           MetaStockRun::kServerAt + layout.serverShort1});
    if (QTest::qWaitFor([&] { return run.words() == both; }, 5000))
      ++kept;
    else
      ADD_FAILURE() << "round " << round << ": " << run.words().toStdString();
  }
  EXPECT_EQ(kept, 30);
  EXPECT_TRUE(run.end());
}

// What each window did with one system's alerts: Form1's orders (macro lines started, "QTSB"
// to buy, "QTSS" to sell, the system's key) and MSServer's lines ("01"/"02", the end word).
struct Acts {
  int buys = 0;
  int sells = 0;
  int total() const { return buys + sells; }
};

Acts actsOf(const MetaStockRun& run, int system) {
  Acts acts;
  const QString key = QStringLiteral("/VT3:F%1").arg(system + 2);  // the keys F2, F3
  for (const QString& line : run.started()) {
    if (!line.contains(key)) continue;
    if (line.contains(QStringLiteral("QTSB"))) ++acts.buys;
    if (line.contains(QStringLiteral("QTSS"))) ++acts.sells;
  }
  static const QRegularExpression sent(QStringLiteral(
      "0([123]) A \\S+ \\S+ +Posizione attuale +\\(10000\\) +(Long|Short|Flat) (LONG|SHORT|FLAT)"));
  for (auto m = sent.globalMatch(QString::fromLatin1(run.received)); m.hasNext();) {
    const QRegularExpressionMatch line = m.next();
    if (line.captured(1).toInt() != system + 1) continue;
    if (line.captured(3) == u"LONG") ++acts.buys;
    if (line.captured(3) == u"FLAT") ++acts.sells;
  }
  return acts;
}

// The rounds of the alert test: VENDOLIN_ALERT_ROUNDS, else 20.
int alertRounds() {
  bool ok = false;
  const int n = qEnvironmentVariableIntValue("VENDOLIN_ALERT_ROUNDS", &ok);
  return ok && n > 0 ? n : 20;
}

// Alert windows of two systems open together, a Buy each, then a Buy Exit each, and so on,
// round after round; each closes a quarter of a second after it is asked to, so both windows
// find it. Every alert is acted on exactly once, by Form1 (its order) or MSServer (its line),
// on the side the word asks for, and the file holds the last word of each system.
TEST(MetaStockProgramTest, EachAlertOfTwoSystemsIsActedOnOnceByOneWindow) {
  const Layout layout = metaStockLayout();
  const AlertTitles titles{
      sources::SystemTitles{"ES Buy Alert", "", "ES Buy Exit", "", "F2", "1"},
      sources::SystemTitles{"NQ Buy Alert", "", "NQ Buy Exit", "", "F3", "1"},
      sources::SystemTitles{}};
  MetaStockRun run;
  QString why;
  ASSERT_TRUE(run.start(titles, &why)) << why.toStdString();
  run.display->clickAll({MetaStockRun::kForm1At + layout.form1Esegui});  // Form1 executes
  QTest::qWait(500);

  const int rounds = alertRounds();
  for (int round = 1; round <= rounds; ++round) {
    const bool buy = round % 2 == 1;
    run.display->openAlerts(buy ? QStringList{QStringLiteral("ES Buy Alert"),
                                              QStringLiteral("NQ Buy Alert")}
                                : QStringList{QStringLiteral("ES Buy Exit"),
                                              QStringLiteral("NQ Buy Exit")},
                            250);
    const auto done = [&] {
      return run.display->pumpAlerts() == 0 && actsOf(run, 0).total() >= round &&
             actsOf(run, 1).total() >= round;
    };
    ASSERT_TRUE(QTest::qWaitFor(done, 20000))
        << "round " << round << ": " << actsOf(run, 0).total() << " and "
        << actsOf(run, 1).total() << " acts, words " << run.words().toStdString() << "\nstarted "
        << run.started().join(u'|').toStdString() << "\nsent " << run.received.toStdString();
    for (int system = 0; system < 2; ++system) {
      const Acts acts = actsOf(run, system);
      ASSERT_EQ(acts.total(), round) << "system " << system + 1 << ", round " << round;
      ASSERT_EQ(acts.buys, (round + 1) / 2) << "system " << system + 1 << ", round " << round;
    }
    const char* word = buy ? "Long" : "Flat";
    ASSERT_EQ(run.words(), wordsRecord(word, word, "Flat")) << "round " << round;
  }
  // Nothing comes late.
  QTest::qWait(2000);
  EXPECT_EQ(actsOf(run, 0).total(), rounds);
  EXPECT_EQ(actsOf(run, 1).total(), rounds);
  // Who acted: both windows take alerts.
  const qsizetype byForm1 = run.started().size();
  std::printf("%d rounds: %lld alerts acted on by Form1, %lld by MSServer\n", rounds,
              static_cast<long long>(byForm1), static_cast<long long>(2 * rounds - byForm1));
  EXPECT_TRUE(run.end());
}

}  // namespace
}  // namespace vendolin
