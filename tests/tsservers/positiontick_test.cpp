#include "tsservers/positiontick.h"

#include <QDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "common/timetext.h"
#include "support/fakeservices.h"
#include "support/paramnames.h"
#include "support/tempdir.h"
#include "tsservers/alertswatch.h"

namespace vendolin::tsservers {
namespace {

using test::TempDir;

AlertsRecord record(const QString& system, const QString& symbol, const QString& position) {
  return {system, symbol, QStringLiteral("4500"), position};
}

// A TradeStation window as its tick sees it: rows kept as plain values, and change steps that
// note what they saw and do what the test asks.
class RowsWindow final : public PositionWindow {
 public:
  int positionRows() const override { return 18; }
  PositionRow positionRow(int r) const override { return rows.at(r); }
  void showPositionRow(int r, const PositionRow& shown) override { rows[r] = shown; }
  void scanStarts() override { ++scans; }
  void listLine(const QString& line) override { listed.append(line); }
  void changeSteps(const PositionChange& change) override {
    changes.append(change);
    if (steps) steps(change);
  }

  // Rows 1 to 18 as the window's design leaves them.
  RowsWindow() {
    for (int r = 1; r <= 18; ++r) {
      PositionRow& row = rows[r];
      row.canale = QString::number(r);
      row.text1 = QStringLiteral("2");
      row.Text1a = QStringLiteral("SIMBOLO");
      row.pezzi = QStringLiteral("1");
      row.ora = QStringLiteral("22.30");
    }
  }
  void watch(int r, const QString& system, const QString& symbol) {
    rows[r].sistema = system;
    rows[r].Text1a = symbol;
  }

  std::map<int, PositionRow> rows;
  QList<PositionChange> changes;
  std::function<void(const PositionChange&)> steps;
  int scans = 0;
  QStringList listed;
};

class PositionTickTest : public ::testing::Test {
 protected:
  PositionTickTest() : fake_(dir_.path()) {
    const QString db = dir_.write(QStringLiteral("ts/alerts11.mdb"), "db");
    dir_.write(QStringLiteral("drive_c/vendolin/vendolin_cfg4.txt"),
               "\"" + db.toUtf8() + "\"\r\n");
    fake_.clock->setNow(QDateTime(QDate(2026, 12, 14), QTime(10, 30, 5)));
    watch_ = std::make_unique<AlertsWatch>(*fake_.services, QStringLiteral("TSServer"));
    EXPECT_TRUE(watch_->lookup());
  }

  std::unique_ptr<PositionTick> makeTick(const PositionTickProfile& profile) {
    auto tick = std::make_unique<PositionTick>(*fake_.services, *watch_, window_, timer_, profile);
    timer_.start();
    return tick;
  }
  // Rows 1 and 2 watched, both strategies open: both change on the first tick.
  void watchTwoRows() {
    window_.watch(1, QStringLiteral("Trend"), QStringLiteral("ES"));
    window_.watch(2, QStringLiteral("Swing"), QStringLiteral("NQ"));
    fake_.alerts->table = {record("Trend", "ES", "Long 1"), record("Swing", "NQ", "Short 1")};
  }
  QByteArray log(const char* windowsPath) const {
    return TempDir::read(fake_.services->paths.toLocal(QString::fromLatin1(windowsPath)));
  }

  TempDir dir_;
  test::FakeServices fake_;
  std::unique_ptr<AlertsWatch> watch_;
  RowsWindow window_;
  QTimer timer_;
};

// Two rows change in one tick: each row's steps run right after its scan, in row order, with
// the timer off, and the row after a change's steps sees the table as those steps left it.
TEST_F(PositionTickTest, ChangedRowsRunTheirStepsInRowOrderOnTheTableAsItStands) {
  window_.watch(1, QStringLiteral("Trend"), QStringLiteral("ES"));
  window_.watch(3, QStringLiteral("Swing"), QStringLiteral("NQ"));
  window_.watch(5, QStringLiteral("Break"), QStringLiteral("YM"));
  window_.rows[3].posizioneprecedente = QStringLiteral("1");
  fake_.alerts->table = {record("TrendA", "ES", "Long 1"), record("Swing", "NQ", "Long 1")};
  auto tick = makeTick(kPositionTickTSServer);
  EXPECT_EQ(timer_.interval(), 1289);

  QStringList seen;
  window_.steps = [&](const PositionChange& c) {
    seen.append(QStringLiteral("row %1 timer %2 shown %3")
                    .arg(c.row)
                    .arg(timer_.isActive() ? "on" : "off")
                    .arg(window_.rows[c.row].Text2a));
    // TradeStation opens a position on row 5's strategy while the steps wait.
    if (c.row == 1) fake_.alerts->table.append(record("Break", "YM", "Short 2"));
  };
  const int readsBefore = fake_.alerts->reads;
  tick->run();
  EXPECT_EQ(seen, (QStringList{QStringLiteral("row 1 timer off shown LONG"),
                               QStringLiteral("row 5 timer off shown SHORT")}));
  ASSERT_EQ(window_.changes.size(), 2);
  EXPECT_EQ(window_.changes[0].segnale, QStringLiteral("BUY"));
  EXPECT_EQ(window_.changes[1].variazione, -2);
  EXPECT_EQ(window_.changes[1].channel, QStringLiteral("05"));
  EXPECT_EQ(window_.changes[1].data, QStringLiteral("2026/12/14"));
  // One read at the start, one after row 1's steps, shared by rows 3 and 5.
  EXPECT_EQ(fake_.alerts->reads - readsBefore, 2);
  EXPECT_TRUE(timer_.isActive());
  EXPECT_FALSE(tick->running());
  // Every row was shown: padded, and rows not in use flat.
  EXPECT_EQ(window_.rows[18].canale, QStringLiteral("18"));
  EXPECT_EQ(window_.rows[2].canale, QStringLiteral("02"));
  EXPECT_EQ(window_.rows[2].text1, QStringLiteral("02"));
  EXPECT_EQ(window_.rows[2].Text2a, QStringLiteral("FLAT"));

  // A tick without a change leaves the timer running and reads once.
  window_.changes.clear();
  const int reads = fake_.alerts->reads;
  tick->run();
  EXPECT_TRUE(window_.changes.isEmpty());
  EXPECT_EQ(fake_.alerts->reads - reads, 1);
  EXPECT_TRUE(timer_.isActive());
}

// What a tick leaves for the manual buttons: its date, and the change of the last row it
// scanned (0 unless that row changed). Each tick first lets the window take its platform.
TEST_F(PositionTickTest, TheLastScanLeavesItsDateAndTheLastRowsChange) {
  auto tick = makeTick(kPositionTickVendolin3);
  EXPECT_EQ(tick->data(), QString());
  window_.watch(1, QStringLiteral("Trend"), QStringLiteral("ES"));
  window_.watch(18, QStringLiteral("Swing"), QStringLiteral("NQ"));
  fake_.alerts->table = {record("Trend", "ES", "Long 1"), record("Swing", "NQ", "Short 2")};
  double seenInSteps = 0;
  window_.steps = [&](const PositionChange&) { seenInSteps = tick->variazione(); };
  tick->run();
  EXPECT_EQ(window_.scans, 1);
  EXPECT_EQ(tick->data(), QStringLiteral("2026/12/14"));
  EXPECT_EQ(seenInSteps, -2);
  EXPECT_EQ(tick->variazione(), -2);

  // Row 18 stays, row 1 changes: the last row scanned did not change.
  fake_.alerts->table = {record("Trend", "ES", "Long 2"), record("Swing", "NQ", "Short 2")};
  fake_.clock->setNow(QDateTime(QDate(2026, 12, 15), QTime(9, 0, 0)));
  tick->run();
  EXPECT_EQ(window_.scans, 2);
  EXPECT_EQ(seenInSteps, 1);  // during row 1's steps, its own change
  EXPECT_EQ(tick->variazione(), 0);
  EXPECT_EQ(tick->data(), QStringLiteral("2026/12/15"));
}

// A tick that comes due while the steps wait (the timer switched on again meanwhile, as a
// manual button does) does not run: the running tick goes on and switches the timer on once.
TEST_F(PositionTickTest, NoTickRunsInsideAnother) {
  watchTwoRows();
  auto tick = makeTick(kPositionTickTSServer);
  int reentries = 0;
  window_.steps = [&](const PositionChange& c) {
    if (c.row == 1) {
      const int reads = fake_.alerts->reads;
      timer_.start(1);
      QTest::qWait(50);  // the timer comes due many times while the steps wait
      tick->run();
      reentries += fake_.alerts->reads - reads;
      EXPECT_FALSE(timer_.isActive());
      EXPECT_TRUE(tick->running());
    }
  };
  tick->run();
  EXPECT_EQ(reentries, 0);
  ASSERT_EQ(window_.changes.size(), 2);
  EXPECT_EQ(window_.changes[1].row, 2);
  EXPECT_TRUE(timer_.isActive());
}

// Received and executed lines go to their logs when the steps write them (the executed line
// once the steps' order was handed over). Each line is one record, appended at once.
TEST_F(PositionTickTest, ReceivedAndExecutedLogsPerLine) {
  watchTwoRows();
  auto tick = makeTick(kPositionTickVendolin3);
  window_.steps = [&](const PositionChange& c) {
    tick->logReceived(rigasegnale(c, tick->timeNow()));
    fake_.clock->advanceMs(1000);  // the time is read anew for each line
    tick->logReceived(rigaposizione(c, tick->timeNow()));
    // Row 1's order went; row 2's platform step failed.
    if (c.row == 1) {
      EXPECT_EQ(log(kReceivedLog).count("\r\n"), 2);  // on disk before the steps end
      tick->logExecuted(QStringLiteral("Eseguito 2026/12/14 10.30.06    Trend  BUY 1"));
      EXPECT_EQ(log(kExecutedLog).count("\r\n"), 1);
    }
  };
  tick->run();
  EXPECT_EQ(log(kReceivedLog),
            QByteArray("\"01 A 2026/12/14 10.30.05     (4500)   BUY  1\"\r\n"
                       "\"01 A 2026/12/14 10.30.06   Posizione attuale    (4500)   1 LONG\"\r\n"
                       "\"02 A 2026/12/14 10.30.06     (4500)   SELL  -1\"\r\n"
                       "\"02 A 2026/12/14 10.30.07   Posizione attuale    (4500)   -1 SHORT\"\r\n"));
  EXPECT_EQ(log(kExecutedLog),
            QByteArray("\"Eseguito 2026/12/14 10.30.06    Trend  BUY 1\"\r\n"));
  EXPECT_EQ(fake_.dialogs->texts(), QStringList());
}

// A log that cannot be written is told once, as a timed line of the window's list and a
// notice that holds nothing, and again after a write that went.
TEST_F(PositionTickTest, ALogThatCannotBeWrittenIsToldOnceWithoutABox) {
  window_.watch(1, QStringLiteral("Trend"), QStringLiteral("ES"));
  auto tick = makeTick(kPositionTickVendolin3);
  const QString windowsPath = QString::fromLatin1(kReceivedLog);
  const QString local = fake_.services->paths.forWriting(windowsPath);
  ASSERT_TRUE(QDir().mkpath(local));  // a folder where the log should be
  fake_.dialogs->holdBoxes(2000);
  tick->logReceived(QStringLiteral("a"));
  tick->logReceived(QStringLiteral("b"));
  const QString told =
      logFailureText(windowsPath + QStringLiteral(" (") + local + u')');
  EXPECT_EQ(fake_.dialogs->notices(), QStringList{told});
  EXPECT_EQ(fake_.dialogs->boxes(), QStringList());
  EXPECT_FALSE(fake_.dialogs->heldTooLong());
  EXPECT_EQ(window_.listed, QStringList{QStringLiteral("10.30.05  ") +
                                        told.split(u'\n').join(u' ')});
  EXPECT_TRUE(told.startsWith(QStringLiteral("Impossibile scrivere nel file ") + windowsPath +
                              QStringLiteral(" (") + local + u')'));
  ASSERT_TRUE(QDir().rmdir(local));
  tick->logReceived(QStringLiteral("c"));
  ASSERT_TRUE(QDir().rename(local, local + QStringLiteral(".old")));
  ASSERT_TRUE(QDir().mkpath(local));
  tick->logReceived(QStringLiteral("d"));
  EXPECT_EQ(fake_.dialogs->notices().size(), 2);
  EXPECT_EQ(window_.listed.size(), 2);
}

// What each window's profile gives a change: its timer's interval and the room of the row.
struct ProfileCase {
  const char* name;
  PositionTickProfile profile;
  int interval;
  const char* room;
  const char* vuq;
};

class PositionTickProfileTest : public PositionTickTest,
                                public ::testing::WithParamInterface<ProfileCase> {};

TEST_P(PositionTickProfileTest, IntervalAndRoom) {
  const ProfileCase& c = GetParam();
  window_.watch(4, QStringLiteral("Trend"), QStringLiteral("ES"));
  fake_.alerts->table = {record("Trend", "ES", "Long 1")};
  auto tick = makeTick(c.profile);
  EXPECT_EQ(timer_.interval(), c.interval);
  tick->run();
  ASSERT_EQ(window_.changes.size(), 1);
  EXPECT_EQ(window_.changes[0].room, QString::fromLatin1(c.room));
  EXPECT_EQ(window_.changes[0].vuq, QString::fromLatin1(c.vuq));
  EXPECT_EQ(window_.rows[4].text1, QStringLiteral("02"));  // padded in both windows
}

INSTANTIATE_TEST_SUITE_P(
    Tick, PositionTickProfileTest,
    ::testing::Values(ProfileCase{"Vendolin3", kPositionTickVendolin3, 3001, "02", "vuq02"},
                      ProfileCase{"TSServer", kPositionTickTSServer, 1289, "", "vuq"}),
    test::ByName());

// Changes say whether they came from the first scan after the table was opened (or opened
// again); a failed read scans nothing and is told once by the watch.
TEST_F(PositionTickTest, FirstScanAfterOpeningAndFailedReads) {
  window_.watch(1, QStringLiteral("Trend"), QStringLiteral("ES"));
  fake_.alerts->table = {record("Trend", "ES", "Long 1")};
  auto tick = makeTick(kPositionTickTSServer);
  tick->run();
  ASSERT_EQ(window_.changes.size(), 1);
  EXPECT_TRUE(window_.changes[0].firstScan);

  fake_.alerts->table = {record("Trend", "ES", "Long 2")};
  tick->run();
  ASSERT_EQ(window_.changes.size(), 2);
  EXPECT_FALSE(window_.changes[1].firstScan);

  // The table cannot be read: nothing changes, the row keeps what it showed.
  fake_.alerts->readProblem = QStringLiteral("il file non esiste più");
  fake_.alerts->table.clear();
  const PositionRow before = window_.rows[1];
  tick->run();
  tick->run();
  EXPECT_EQ(window_.changes.size(), 2);
  EXPECT_EQ(window_.rows[1], before);
  EXPECT_EQ(fake_.dialogs->texts().size(), 1);
  EXPECT_TRUE(timer_.isActive());

  // Opened again, the next scan is a first one; a read that fails first does not use it up.
  fake_.alerts->readProblem.clear();
  fake_.alerts->table = {record("Trend", "ES", "Short 1")};
  ASSERT_TRUE(watch_->reopen());
  fake_.alerts->readProblem = QStringLiteral("occupato");
  tick->run();
  fake_.alerts->readProblem.clear();
  tick->run();
  ASSERT_EQ(window_.changes.size(), 3);
  EXPECT_TRUE(window_.changes[2].firstScan);
  EXPECT_EQ(window_.changes[2].variazione, -3);
}

// The window may go away while its steps wait (the user closes it): the tick stops there.
TEST_F(PositionTickTest, TheWindowClosingDuringTheStepsEndsTheTick) {
  watchTwoRows();
  auto tick = makeTick(kPositionTickVendolin3);
  window_.steps = [&](const PositionChange&) { tick.reset(); };
  PositionTick* running = tick.get();
  running->run();
  EXPECT_EQ(tick, nullptr);
  EXPECT_EQ(window_.changes.size(), 1);
  EXPECT_FALSE(timer_.isActive());
}

}  // namespace
}  // namespace vendolin::tsservers
