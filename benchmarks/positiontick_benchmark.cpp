// One tick of a TradeStation window's position watch with nothing changed: 18 rows in use, the
// table "OpenPositions" of 200 or 1,000 records read through unixODBC with SQLite's ODBC
// driver (the road MDBTools' driver takes for the .mdb file). Each watched strategy's record
// lies at the end of the table, so every row's scan goes through it. The signal server ticks
// every 1289 ms; a tick should take well under 10 ms to leave the window free.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <map>

#include "common/settings.h"
#include "common/textrecord.h"
#include "eventbenchmark.h"
#include "platform/services.h"
#include "tsservers/alertswatch.h"
#include "tsservers/positiontick.h"

namespace {

using namespace vendolin;
using namespace vendolin::tsservers;

constexpr int kRows = 18;

// Boxes are not expected: each one is noted and fails the run.
class NotedDialogs final : public Dialogs {
 public:
  void message(const QString& text, const QString&, BoxIcon) override { texts.append(text); }
  int askYesNo(const QString& text, const QString&) override {
    texts.append(text);
    return kAnswerNo;
  }
  std::optional<QString> input(const QString& prompt, const QString&, const QString&) override {
    texts.append(prompt);
    return std::nullopt;
  }
  void notice(const QString&, const QString& text, const QString&, BoxIcon) override {
    texts.append(text);
  }
  bool windowOnScreen() const override { return true; }
  QStringList texts;
};

class Rows final : public PositionWindow {
 public:
  Rows() {
    for (int r = 1; r <= kRows; ++r) {
      PositionRow& row = rows[r];
      row.canale = QString::number(r);
      row.Text1a = QStringLiteral("SYM%1").arg(r);
      row.sistema = QStringLiteral("Strategy%1").arg(r);
      row.pezzi = QStringLiteral("1");
      row.ora = QStringLiteral("23.59");
    }
  }
  int positionRows() const override { return kRows; }
  PositionRow positionRow(int r) const override { return rows.at(r); }
  void showPositionRow(int r, const PositionRow& shown) override { rows[r] = shown; }
  void changeSteps(const PositionChange&) override { ++changes; }
  void listLine(const QString&) override {}
  std::map<int, PositionRow> rows;
  int changes = 0;
};

// The table, written through Qt's ODBC driver as another program would write it: records of
// strategies nobody watches, then the 18 watched ones.
bool makeTable(const QString& path, int records) {
  bool ok = false;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), QStringLiteral("make"));
    db.setDatabaseName(QStringLiteral("DRIVER={SQLite3};Database=") + path);
    if (!db.open()) {
      std::fprintf(stderr, "%s\n", qPrintable(db.lastError().text()));
    } else {
      QStringList columns{QStringLiteral("Id INTEGER"), QStringLiteral("System TEXT"),
                          QStringLiteral("symbol TEXT"), QStringLiteral("EntryPrice REAL")};
      for (int i = 4; i < 19; ++i) columns.append(QStringLiteral("F%1 INTEGER").arg(i));
      columns.append(QStringLiteral("PositionText TEXT"));
      QSqlQuery q(db);
      ok = q.exec(QStringLiteral("CREATE TABLE OpenPositions (%1)").arg(columns.join(u", ")));
      QStringList marks;
      for (int i = 0; i < 20; ++i) marks.append(QStringLiteral("?"));
      ok = ok && db.transaction() &&
           q.prepare(QStringLiteral("INSERT INTO OpenPositions VALUES (%1)").arg(marks.join(u',')));
      for (int n = 1; ok && n <= records; ++n) {
        const int watched = n - (records - kRows);  // the last 18 records
        QVariantList values{
            n,
            watched > 0 ? QStringLiteral("Strategy%1 v2").arg(watched)
                        : QStringLiteral("Other%1").arg(n),
            watched > 0 ? QStringLiteral("SYM%1").arg(watched) : QStringLiteral("XX%1").arg(n),
            4500.25 + n};
        for (int i = 4; i < 19; ++i) values.append(i);
        values.append(n % 2 ? QStringLiteral("Long 2") : QStringLiteral("Short 1"));
        for (const QVariant& v : values) q.addBindValue(v);
        ok = q.exec();
      }
      ok = ok && db.commit();
      if (!ok) std::fprintf(stderr, "%s\n", qPrintable(q.lastError().text()));
      db.close();
    }
  }
  QSqlDatabase::removeDatabase(QStringLiteral("make"));
  return ok;
}

void BM_PositionTickUnchanged(benchmark::State& state) {
  QTemporaryDir root;
  const QString path = root.filePath(QStringLiteral("alerts11.mdb"));
  if (!makeTable(path, static_cast<int>(state.range(0)))) {
    state.SkipWithError("the table could not be made");
    return;
  }
  std::unique_ptr<Services> services = makeLinuxServices(root.path());
  auto dialogs = std::make_unique<NotedDialogs>();
  NotedDialogs& boxes = *dialogs;
  services->dialogs = std::move(dialogs);
  services->settings.setValue(QString::fromLatin1(setting::kAlertsOdbcConnection),
                              QStringLiteral("DRIVER={SQLite3};Database=%1"));
  writeRecordsAtomically({{Field::text(path)}},
                         services->paths.forWriting(QString::fromLatin1(kAlertsPathFile)));
  AlertsWatch watch(*services, QStringLiteral("TSServer"));
  Rows rows;
  QTimer timer3;
  PositionTick tick(*services, watch, rows, timer3, kPositionTickTSServer);
  if (!watch.lookup()) {
    state.SkipWithError("the database was not found");
    return;
  }
  tick.run();  // the first tick takes every position
  if (rows.changes != kRows || !boxes.texts.isEmpty()) {
    state.SkipWithError("the first tick did not take the 18 positions");
    return;
  }
  for (auto _ : state) tick.run();
  timer3.stop();
  if (rows.changes != kRows || !boxes.texts.isEmpty())
    state.SkipWithError("a tick without changes changed a row or told a failure");
  state.counters["records"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_PositionTickUnchanged)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

VENDOLIN_QT_BENCHMARK_MAIN()
