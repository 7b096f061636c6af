#include "platform/workbookdde.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <signal.h>

#include <gtest/gtest.h>

#include <cstdio>

#include <deque>
#include <functional>
#include <memory>

#include "common/drivepaths.h"
#include "platform/services.h"
#include "support/nodescriptors.h"
#include "support/tempdir.h"
#include "support/workbooks.h"

namespace vendolin {
namespace {

using test::TempDir;

using test::Cell;
using test::makeWorkbook;
using test::Sheet;

// The feed sheet with the position, last price and time of one row.
QList<Sheet> feed(int row, const QJsonValue& position, const QJsonValue& last,
                  const QJsonValue& time) {
  return {{QStringLiteral("feed"), {{row, 17, position}, {row, 8, last}, {row, 10, time}}}};
}

// A text box with its link, counting what reaches it.
struct LinkedBox {
  LinkedBox(DdeLink& server, const QString& folder)
      : link(server, folder), changes(&box, &QLineEdit::textChanged) {
    link.setReceiver([this](const QString& value) {
      ++deliveries;
      box.setText(value);
    });
    link.setTroubleReceiver([this](bool failing) { troubles.append(failing); });
  }
  // Links as the windows do: mode none, topic, item, automatic.
  bool linkTo(const QString& topic, const QString& item) {
    link.setMode(LinkMode::None);
    link.setTopic(topic);
    link.setItem(item);
    return link.setMode(LinkMode::Automatic);
  }

  QLineEdit box;
  DdeTextLink link;
  QSignalSpy changes;
  int deliveries = 0;
  QList<bool> troubles;  // what the link was told of its workbook's reads
};

const QString kFeed = QStringLiteral("Excel|[AAA_SR.xls]feed");
const QString kKeria = QStringLiteral("c:\\vendolin_keria\\");

class WorkbookDdeTest : public ::testing::Test {
 protected:
  void SetUp() override { QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy)); }
  void TearDown() override { QLocale::setDefault(saved_); }

  // The feed workbook of the provider window, spelled in other letter cases than the topic.
  QString feedPath() const { return dir.file(QStringLiteral("drive_c/Vendolin_Keria/aaa_sr.XLS")); }

  std::unique_ptr<LinkedBox> box(const QString& folder = kKeria) {
    return std::make_unique<LinkedBox>(server, folder);
  }

  // Waits until the server has read a workbook `count` times in all.
  bool waitForReads(int count) {
    return QTest::qWaitFor([&] { return server.workbookReads() >= count; }, 10000);
  }

  TempDir dir;
  DrivePaths paths{dir.path()};
  WorkbookDdeLink server{paths, 20};

 private:
  QLocale saved_;
};

TEST_F(WorkbookDdeTest, CellsReadAsTheSheetShowsThem) {
  const QString path = dir.file(QStringLiteral("book.xls"));
  ASSERT_TRUE(makeWorkbook(path, {{QStringLiteral("feed"),
                                   {{3, 17, 1},
                                    {4, 17, -2},
                                    {3, 8, 21350.5},
                                    {3, 9, 0.1 + 0.2},
                                    {3, 10, QStringLiteral("9.30.00")},
                                    {3, 11, QStringLiteral("àè€")},
                                    {3, 12, QJsonObject{{"time", "09:30:00"}}},
                                    {3, 13, QJsonObject{{"date", "2026-12-14"}}},
                                    {3, 14, QJsonObject{{"number", 3.5}, {"format", "0.00"}}}}},
                                  {QStringLiteral("Foglio1"), {{1, 1, QStringLiteral("x")}}}}));

  struct Case {
    CellRef cell;
    const char* italian;
    const char* american;
  };
  const Case cases[] = {
      {{3, 17}, "1", "1"},
      {{4, 17}, "-2", "-2"},
      {{3, 8}, "21350,5", "21350.5"},
      {{3, 9}, "0,3", "0.3"},
      {{3, 10}, "9.30.00", "9.30.00"},
      {{3, 11}, "àè€", "àè€"},
      {{3, 12}, "09:30:00", "09:30:00"},
      {{3, 13}, "2026-12-14", "2026-12-14"},
      {{3, 14}, "3,5", "3.5"},  // the sheet's own "0.00" is not applied
      {{3, 16}, "", ""},        // empty cell in the used range
      {{200, 200}, "", ""},     // beyond it
  };
  const std::optional<WorkbookCells> it = readWorkbook(path, QLocale(QLocale::Italian));
  const std::optional<WorkbookCells> us = readWorkbook(path, QLocale(QLocale::English));
  ASSERT_TRUE(it && us);
  for (const Case& c : cases) {
    EXPECT_EQ(it->text(u"FEED", c.cell), QString::fromUtf8(c.italian)) << c.italian;
    EXPECT_EQ(us->text(u"feed", c.cell), QString::fromUtf8(c.american)) << c.american;
  }
  EXPECT_EQ(it->text(u"foglio1", {1, 1}), QStringLiteral("x"));
  EXPECT_EQ(it->text(u"Foglio2", {1, 1}), std::nullopt);

  EXPECT_FALSE(readWorkbook(dir.file(QStringLiteral("missing.xls"))));
  EXPECT_FALSE(readWorkbook(dir.write(QStringLiteral("text.xls"), "not a workbook\r\n")));
}

TEST_F(WorkbookDdeTest, CurrentValueArrivesOnLinking) {
  ASSERT_TRUE(makeWorkbook(feedPath(), feed(3, 1, 21350.5, QStringLiteral("9.30.00"))));
  auto position = box();
  auto last = box();
  auto empty = box();
  position->box.setText(QStringLiteral("Text2"));
  position->changes.clear();

  ASSERT_TRUE(position->linkTo(kFeed, QStringLiteral("R3C17")));
  EXPECT_EQ(position->box.text(), QStringLiteral("1"));
  EXPECT_EQ(position->changes.count(), 1);
  ASSERT_TRUE(last->linkTo(QStringLiteral("excel|[AAA_SR.xls]FEED"), QStringLiteral("r3c8")));
  EXPECT_EQ(last->box.text(), QStringLiteral("21350,5"));
  ASSERT_TRUE(empty->linkTo(kFeed, QStringLiteral("R50C17")));
  EXPECT_EQ(empty->box.text(), QString());
  EXPECT_EQ(empty->deliveries, 1);
  EXPECT_EQ(empty->changes.count(), 0);
  EXPECT_EQ(server.workbookReads(), 1);
}

TEST_F(WorkbookDdeTest, TopicFolderOrInstallationFolderHoldsTheWorkbook) {
  struct Case {
    const char* file;  // under the data root
    const char* topic;
    const char* installationFolder;
  };
  const Case cases[] = {
      {"drive_c/vendolin_keria/AAA_SR.xls", "Excel|[AAA_SR.xls]feed", "c:\\vendolin_keria\\"},
      {"drive_c/vendolin.xls", "Excel|C:\\[vendolin.xls]feed", "c:\\vendolin\\"},
      {"drive_c/Dati/Quote.xls", "Excel|c:\\dati\\[quote.xls]feed", "c:\\vendolin\\"},
      {"drive_c/Dati/Quote.xls", "Excel|c:\\dati[quote.xls]feed", "c:\\vendolin\\"},
      // The Excel window opens c:\vendolin\vendolin.xls and links it with the folder "C:\".
      {"drive_c/vendolin/vendolin.xls", "Excel|C:\\[vendolin.xls]feed", "c:\\vendolin\\"},
      {"drive_c/vendolin/AAA_SR.XLS", "Excel|C:\\[AAA_SR.XLS]feed", "c:\\vendolin\\"},
  };
  for (const Case& c : cases) {
    TempDir root;
    DrivePaths rootPaths(root.path());
    WorkbookDdeLink books(rootPaths, 20);
    ASSERT_TRUE(
        makeWorkbook(root.file(QString::fromUtf8(c.file)), feed(3, QStringLiteral("ES"), 1, 1)));
    LinkedBox linked(books, QString::fromUtf8(c.installationFolder));
    EXPECT_TRUE(linked.linkTo(QString::fromUtf8(c.topic), QStringLiteral("R3C17"))) << c.topic;
    EXPECT_EQ(linked.box.text(), QStringLiteral("ES")) << c.topic;
  }
}

TEST_F(WorkbookDdeTest, LinksThatCannotBeMadeFailAndLeaveTheBoxUnlinked) {
  ASSERT_TRUE(makeWorkbook(feedPath(), feed(3, 1, 2, 3)));
  dir.write(QStringLiteral("drive_c/vendolin_keria/broken.xls"), "not a workbook");
  struct Case {
    const char* topic;
    const char* item;
    const char* folder;
  };
  const Case cases[] = {
      {"Excel|[AAA_SR.xls]feed", "R3C17", "c:\\vendolin\\"},  // no workbook there
      {"Excel|[missing.xls]feed", "R3C17", "c:\\vendolin_keria\\"},
      {"Excel|[broken.xls]feed", "R3C17", "c:\\vendolin_keria\\"},
      {"Excel|[AAA_SR.xls]nofeed", "R3C17", "c:\\vendolin_keria\\"},
      {"Excel|[AAA_SR.xls]feed", "RabcC17", "c:\\vendolin_keria\\"},
      {"Excel|[AAA_SR.xls]feed", "R0C17", "c:\\vendolin_keria\\"},
      {"Excel|feed", "R3C17", "c:\\vendolin_keria\\"},
      {"IWDDE|STOCK_PRICE", "FIB?StockPrice", "c:\\vendolin\\"},
      {"IWDDE|BOOK", "FIB?askPrice1", "c:\\vendolin\\"},
      {"DDEXT|DR", "FIB", "c:\\vendolin\\"},
      {"T3_DDE_SERVER|T3_DDE_QUOTE_TOPIC", "FIB@last_price", "c:\\vendolin\\"},
  };
  for (const Case& c : cases) {
    LinkedBox linked(server, QString::fromUtf8(c.folder));
    linked.box.setText(QStringLiteral("before"));
    EXPECT_FALSE(linked.linkTo(QString::fromUtf8(c.topic), QString::fromUtf8(c.item))) << c.topic;
    EXPECT_EQ(linked.link.mode(), LinkMode::None);
    EXPECT_EQ(linked.box.text(), QStringLiteral("before"));
    EXPECT_EQ(linked.deliveries, 0);
  }
}

TEST_F(WorkbookDdeTest, ChangedCellRaisesOneChangeAndAnUnchangedRewriteNone) {
  ASSERT_TRUE(makeWorkbook(feedPath(), feed(3, 0, 21350, QStringLiteral("9.30.00"))));
  auto position = box();
  auto last = box();
  auto time = box();
  ASSERT_TRUE(position->linkTo(kFeed, QStringLiteral("R3C17")));
  ASSERT_TRUE(last->linkTo(kFeed, QStringLiteral("R3C8")));
  ASSERT_TRUE(time->linkTo(kFeed, QStringLiteral("R3C10")));
  ASSERT_EQ(server.workbookReads(), 1);

  ASSERT_TRUE(makeWorkbook(feedPath(), feed(3, 0, 21350, QStringLiteral("9.30.05"))));
  ASSERT_TRUE(QTest::qWaitFor([&] { return time->changes.count() == 2; }, 10000));
  QTest::qWait(100);
  EXPECT_EQ(time->box.text(), QStringLiteral("9.30.05"));
  EXPECT_EQ(time->changes.count(), 2);
  EXPECT_EQ(time->deliveries, 2);
  EXPECT_EQ(position->deliveries, 1);
  EXPECT_EQ(last->deliveries, 1);
  EXPECT_EQ(server.workbookReads(), 2);

  // The same cells written again: the workbook is read, nothing is delivered.
  ASSERT_TRUE(makeWorkbook(feedPath(), feed(3, 0, 21350, QStringLiteral("9.30.05"))));
  ASSERT_TRUE(waitForReads(3));
  QTest::qWait(100);
  EXPECT_EQ(time->deliveries, 2);
  EXPECT_EQ(position->deliveries, 1);
  EXPECT_EQ(last->deliveries, 1);
}

TEST_F(WorkbookDdeTest, FortyLinksReadTheWorkbookOncePerChange) {
  auto sheetWith = [](int base) {
    Sheet s{QStringLiteral("feed"), {}};
    for (int row = 1; row <= 8; ++row) {
      for (int column : {17, 18, 20, 8, 10}) s.cells.append({row + 2, column, base + row});
    }
    return QList<Sheet>{s};
  };
  ASSERT_TRUE(makeWorkbook(feedPath(), sheetWith(0)));
  std::vector<std::unique_ptr<LinkedBox>> boxes;
  for (int row = 1; row <= 8; ++row) {
    for (int column : {17, 18, 20, 8, 10}) {
      boxes.push_back(box());
      ASSERT_TRUE(boxes.back()->linkTo(kFeed, QStringLiteral("R%1C%2").arg(row + 2).arg(column)));
      EXPECT_EQ(boxes.back()->box.text(), QString::number(row));
    }
  }
  EXPECT_EQ(server.workbookReads(), 1);

  for (int change = 1; change <= 2; ++change) {
    ASSERT_TRUE(makeWorkbook(feedPath(), sheetWith(100 * change)));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          for (const auto& b : boxes)
            if (b->deliveries != change + 1) return false;
          return true;
        },
        10000));
    QTest::qWait(100);
    EXPECT_EQ(server.workbookReads(), 1 + change);
  }
  for (const auto& b : boxes) EXPECT_EQ(b->changes.count(), 3);
}

TEST_F(WorkbookDdeTest, ModeNoneStopsUpdates) {
  ASSERT_TRUE(makeWorkbook(feedPath(), feed(3, 0, 21350, QStringLiteral("9.30.00"))));
  auto position = box();
  auto time = box();
  ASSERT_TRUE(position->linkTo(kFeed, QStringLiteral("R3C17")));
  ASSERT_TRUE(time->linkTo(kFeed, QStringLiteral("R3C10")));
  ASSERT_TRUE(position->link.setMode(LinkMode::None));
  EXPECT_EQ(position->box.text(), QStringLiteral("0"));

  ASSERT_TRUE(makeWorkbook(feedPath(), feed(3, 1, 21350, QStringLiteral("9.30.05"))));
  ASSERT_TRUE(QTest::qWaitFor([&] { return time->deliveries == 2; }, 10000));
  QTest::qWait(100);
  EXPECT_EQ(position->box.text(), QStringLiteral("0"));
  EXPECT_EQ(position->deliveries, 1);

  // With no link left the workbook is no longer watched.
  ASSERT_TRUE(time->link.setMode(LinkMode::None));
  const int reads = server.workbookReads();
  ASSERT_TRUE(makeWorkbook(feedPath(), feed(3, -1, 21350, QStringLiteral("9.31.00"))));
  QTest::qWait(200);
  EXPECT_EQ(server.workbookReads(), reads);
  EXPECT_EQ(time->box.text(), QStringLiteral("9.30.05"));
}

// A table of rows with a row box each and linked boxes per row, linked as the provider window
// does: an empty row box is set to "50" while linking, and a change of a row box links the
// whole table again, from inside the running linking.
class LinkedTable {
 public:
  LinkedTable(DdeLink& server, const QStringList& rows) {
    for (const QString& row : rows) {
      auto r = std::make_unique<Row>();
      r->rowBox.setText(row);
      for (int i = 0; i < 2; ++i) r->cells.push_back(std::make_unique<LinkedBox>(server, kKeria));
      QObject::connect(&r->rowBox, &QLineEdit::textChanged, [this] { linkAll(); });
      rows_.push_back(std::move(r));
    }
  }

  void linkAll() {
    ++linkings;
    for (auto& row : rows_) {
      if (row->rowBox.text().isEmpty()) row->rowBox.setText(QStringLiteral("50"));
      for (auto& cell : row->cells) cell->link.setMode(LinkMode::None);
      const int columns[] = {17, 10};
      for (std::size_t i = 0; i < row->cells.size(); ++i) {
        DdeTextLink& link = row->cells[i]->link;
        link.setTopic(kFeed);
        link.setItem(QStringLiteral("R%1C%2").arg(row->rowBox.text()).arg(columns[i]));
        link.setMode(LinkMode::Automatic);
      }
    }
  }

  LinkedBox& cell(int row, int i) { return *rows_[row]->cells[i]; }
  int linkings = 0;

 private:
  struct Row {
    QLineEdit rowBox;
    std::vector<std::unique_ptr<LinkedBox>> cells;
  };
  std::vector<std::unique_ptr<Row>> rows_;
};

TEST_F(WorkbookDdeTest, RelinkingFromInsideAChangeHandlerGivesTheSameResult) {
  const QList<Sheet> first{
      {QStringLiteral("feed"), {{3, 17, 1}, {3, 10, QStringLiteral("9.30.00")}, {50, 17, -1}}}};
  ASSERT_TRUE(makeWorkbook(feedPath(), first));

  LinkedTable nested(server, {QStringLiteral("3"), QString(), QString()});
  nested.linkAll();
  EXPECT_GT(nested.linkings, 1);
  LinkedTable plain(server, {QStringLiteral("3"), QStringLiteral("50"), QStringLiteral("50")});
  plain.linkAll();
  EXPECT_EQ(plain.linkings, 1);
  for (int row = 0; row < 3; ++row) {
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(nested.cell(row, i).link.mode(), LinkMode::Automatic);
      EXPECT_EQ(nested.cell(row, i).box.text(), plain.cell(row, i).box.text());
    }
  }
  EXPECT_EQ(nested.cell(0, 0).box.text(), QStringLiteral("1"));
  EXPECT_EQ(nested.cell(2, 0).box.text(), QStringLiteral("-1"));

  // A value's change handler that links the table again, its own link included.
  int handled = 0;
  QObject::connect(&nested.cell(0, 1).box, &QLineEdit::textChanged, [&] {
    ++handled;
    nested.linkAll();
  });
  ASSERT_TRUE(makeWorkbook(
      feedPath(),
      {{QStringLiteral("feed"), {{3, 17, 1}, {3, 10, QStringLiteral("9.30.05")}, {50, 17, 0}}}}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return plain.cell(2, 0).deliveries == 2; }, 10000));
  QTest::qWait(100);
  EXPECT_EQ(handled, 1);
  for (int row = 1; row < 3; ++row) {
    EXPECT_EQ(nested.cell(row, 0).box.text(), QStringLiteral("0"));
    EXPECT_EQ(nested.cell(row, 0).changes.count(), 2);
    EXPECT_EQ(plain.cell(row, 0).changes.count(), 2);
  }
  EXPECT_EQ(nested.cell(0, 1).box.text(), QStringLiteral("9.30.05"));
  EXPECT_EQ(nested.cell(0, 0).changes.count(), 1);
}

TEST_F(WorkbookDdeTest, HalfWrittenWorkbookKeepsTheLastValuesUntilAGoodRead) {
  ASSERT_TRUE(makeWorkbook(feedPath(), feed(3, 1, 21350, QStringLiteral("9.30.00"))));
  auto position = box();
  ASSERT_TRUE(position->linkTo(kFeed, QStringLiteral("R3C17")));

  const QString next = dir.file(QStringLiteral("next.xls"));
  ASSERT_TRUE(makeWorkbook(next, feed(3, -1, 21350, QStringLiteral("9.30.05"))));
  const QByteArray whole = TempDir::read(next);
  {
    QFile half(feedPath());
    ASSERT_TRUE(half.open(QIODevice::WriteOnly | QIODevice::Truncate));
    half.write(whole.left(whole.size() / 2));
  }
  // The half-written file is read again at each look (every 20 ms here), and the links are
  // told once that it keeps failing.
  ASSERT_TRUE(waitForReads(2 + kWorkbookFailuresTold + 3));
  EXPECT_EQ(position->box.text(), QStringLiteral("1"));
  EXPECT_EQ(position->deliveries, 1);
  EXPECT_EQ(position->link.mode(), LinkMode::Automatic);
  EXPECT_EQ(position->troubles, QList<bool>{true});

  // A new link to the workbook meanwhile gets the last good values.
  auto late = box();
  ASSERT_TRUE(late->linkTo(kFeed, QStringLiteral("R3C10")));
  EXPECT_EQ(late->box.text(), QStringLiteral("9.30.00"));

  {
    QFile rest(feedPath());
    ASSERT_TRUE(rest.open(QIODevice::Append));
    rest.write(whole.mid(whole.size() / 2));
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return position->deliveries == 2; }, 10000));
  QTest::qWait(100);
  EXPECT_EQ(position->box.text(), QStringLiteral("-1"));
  EXPECT_EQ(position->changes.count(), 2);
  EXPECT_EQ(late->box.text(), QStringLiteral("9.30.05"));
  EXPECT_EQ(position->troubles, (QList<bool>{true, false}));
  EXPECT_EQ(late->troubles, QList<bool>{false});
  const int reads = server.workbookReads();
  QTest::qWait(200);
  EXPECT_EQ(server.workbookReads(), reads);  // read well: not again while it stays so
}

// A save whose read fails (here its reader cannot start: the program is out of descriptors) is
// read again at the next look, whatever prompts it (here a folder made beside the workbook),
// with no other save; a read that fails once is not told.
TEST_F(WorkbookDdeTest, ASaveWhoseReadFailedIsReadAtTheNextLook) {
  if (test::kSanitized) GTEST_SKIP() << "the sanitizers need descriptors of their own";
  constexpr int kHourMs = 3600 * 1000;
  WorkbookDdeLink watched(paths, kHourMs);
  ASSERT_TRUE(makeWorkbook(feedPath(), feed(3, 0, 21350, QStringLiteral("9.30.00"))));
  LinkedBox position(watched, kKeria);
  ASSERT_TRUE(position.linkTo(kFeed, QStringLiteral("R3C17")));
  const QString next = dir.file(QStringLiteral("next.xls"));
  ASSERT_TRUE(makeWorkbook(next, feed(3, 1, 21350, QStringLiteral("9.30.05"))));
  const int reads = watched.workbookReads();
  // The kept reader has gone: the save's read must start one, and cannot.
  ASSERT_EQ(test::endWorkbookReaders(), 1);
  {
    test::DescriptorsUsedUp usedUp;
    ASSERT_EQ(::rename(QFile::encodeName(next).constData(),
                       QFile::encodeName(feedPath()).constData()),
              0);
    // The system tells of the save at once; its read fails.
    ASSERT_TRUE(QTest::qWaitFor([&] { return watched.workbookReads() == reads + 1; }, 10000));
  }
  QTest::qWait(100);
  EXPECT_EQ(watched.workbookReads(), reads + 1);  // nothing looks again by itself here
  EXPECT_EQ(position.box.text(), QStringLiteral("0"));
  ASSERT_TRUE(QDir(QFileInfo(feedPath()).absolutePath()).mkdir(QStringLiteral("beside")));
  EXPECT_TRUE(QTest::qWaitFor([&] { return position.box.text() == u"1"; }, 10000));
  EXPECT_EQ(watched.workbookReads(), reads + 2);
  EXPECT_TRUE(position.troubles.isEmpty());
}

// A save reaches the links as the system tells it, not at the next look: written in place,
// or written as a new file renamed into place (which is then watched in its turn). While the
// workbook is missing it is looked at quickly, as a workbook that cannot be watched.
TEST_F(WorkbookDdeTest, ASaveIsToldByTheSystemWithoutWaitingForTheLook) {
  constexpr int kHourMs = 3600 * 1000;
  WorkbookDdeLink watched(paths, kHourMs);
  ASSERT_TRUE(makeWorkbook(feedPath(), feed(3, 0, 21350, QStringLiteral("9.30.00"))));
  LinkedBox position(watched, kKeria);
  ASSERT_TRUE(position.linkTo(kFeed, QStringLiteral("R3C17")));
  EXPECT_EQ(watched.lookIntervalMs(), kHourMs);

  const QString next = dir.file(QStringLiteral("next.xls"));
  struct Save {
    int position;
    bool renamed;
  };
  for (const Save& save : {Save{1, false}, Save{-1, true}, Save{2, false}, Save{3, true}}) {
    const QString written = save.renamed ? next : feedPath();
    ASSERT_TRUE(makeWorkbook(written, feed(3, save.position, 21350, QStringLiteral("9.30.05"))));
    if (save.renamed) {
      ASSERT_EQ(::rename(QFile::encodeName(next).constData(),
                         QFile::encodeName(feedPath()).constData()),
                0);
    }
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return position.box.text() == QString::number(save.position); }, 10000))
        << save.position;
    EXPECT_EQ(watched.lookIntervalMs(), kHourMs) << save.position;
  }

  ASSERT_TRUE(QFile::remove(feedPath()));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return watched.lookIntervalMs() == kWorkbookUnwatchedLookMs; }, 10000));
  ASSERT_TRUE(makeWorkbook(feedPath(), feed(3, 4, 21350, QStringLiteral("9.30.10"))));
  EXPECT_TRUE(QTest::qWaitFor([&] { return position.box.text() == u"4"; }, 10000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return watched.lookIntervalMs() == kHourMs; }, 10000));
}

TEST_F(WorkbookDdeTest, ValuesArriveWhileAChangeHandlerWaits) {
  ASSERT_TRUE(makeWorkbook(feedPath(), feed(3, 0, 21350, QStringLiteral("9.30.00"))));
  auto position = box();
  auto time = box();
  ASSERT_TRUE(position->linkTo(kFeed, QStringLiteral("R3C17")));
  ASSERT_TRUE(time->linkTo(kFeed, QStringLiteral("R3C10")));

  // The position's handler waits with window events running, as a driver's pause does, until
  // the next time value has come in.
  bool timeSeenInside = false;
  QObject::connect(&position->box, &QLineEdit::textChanged, [&] {
    if (!makeWorkbook(feedPath(), feed(3, 1, 21350, QStringLiteral("9.31.00")))) return;
    timeSeenInside = QTest::qWaitFor([&] { return time->box.text() == u"9.31.00"; }, 10000);
  });
  ASSERT_TRUE(makeWorkbook(feedPath(), feed(3, 1, 21350, QStringLiteral("9.30.05"))));
  ASSERT_TRUE(QTest::qWaitFor([&] { return position->deliveries == 2; }, 10000));
  EXPECT_TRUE(timeSeenInside);
  QTest::qWait(100);
  EXPECT_EQ(time->box.text(), QStringLiteral("9.31.00"));
  // 9.30.05 may have been passed over by the newer read, but never comes after it.
  EXPECT_LE(time->deliveries, 3);
  EXPECT_EQ(position->deliveries, 2);
}

// A reader that crashes, hangs, answers with a failure or anything but a whole answer fails
// the read within the time limit, and the program goes on; an answer that came whole holds,
// whatever becomes of the reader after it.
TEST_F(WorkbookDdeTest, ReaderFaultsFailTheReadAndStayInTheReader) {
  const QString book = dir.write(QStringLiteral("book.xls"), "any workbook");
  const QByteArray stream =
      writeWorkbookStream({{"feed", {{3, 17, WorkbookValueKind::Number, 2.5, {}}}}});
  const QString good = dir.write(QStringLiteral("good.stream"), workbookAnswer(stream));
  const QString half = dir.write(QStringLiteral("half.stream"), workbookAnswer(stream).chopped(1));
  const QString junk = dir.write(QStringLiteral("junk.stream"), workbookAnswer(QByteArray("junk")));
  // The stand-in takes the request (its length's line, then the path) before it answers.
  const QByteArray request = "read n; head -c \"$n\" >/dev/null; ";
  struct Case {
    const char* what;
    QByteArray script;
    bool reads;
  };
  const Case cases[] = {
      {"answers a whole stream", request + "cat '" + good.toUtf8() + "'", true},
      {"crashes", "kill -SEGV $$", false},
      {"crashes after the request", request + "kill -SEGV $$", false},
      {"aborts after a whole answer", request + "cat '" + good.toUtf8() + "'; kill -ABRT $$",
       true},
      {"hangs", "exec sleep 30", false},
      {"hangs after a whole answer", request + "cat '" + good.toUtf8() + "'; exec sleep 30", true},
      {"writes without end", "exec cat /dev/zero", false},
      {"writes garbage", "echo garbage", false},
      {"answers a cut stream", request + "exec cat '" + half.toUtf8() + "'", false},
      {"answers a stream that is none", request + "exec cat '" + junk.toUtf8() + "'", false},
      {"answers a failure", request + "echo FAIL", false},
      {"writes nothing", "exit 0", false},
  };
  constexpr int kLimitMs = 1000;
  for (const Case& c : cases) {
    const QString reader =
        dir.write(QStringLiteral("reader.sh"), QByteArray("#!/bin/sh\n") + c.script + '\n');
    QFile::setPermissions(reader, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QElapsedTimer took;
    took.start();
    const std::optional<WorkbookCells> cells =
        readWorkbookWith(reader, book, QLocale(QLocale::Italian), kLimitMs);
    EXPECT_LT(took.elapsed(), kLimitMs + 2000) << c.what;
    ASSERT_EQ(cells.has_value(), c.reads) << c.what;
    if (cells) {
      EXPECT_EQ(cells->text(u"feed", {3, 17}), QStringLiteral("2,5"));
    }
  }
  EXPECT_FALSE(readWorkbookWith(dir.file(QStringLiteral("no-reader")), book, QLocale(), kLimitMs));
  // The real reader is found by the test program without an install.
  EXPECT_TRUE(QFileInfo(workbookReaderProgram()).isExecutable()) << workbookReaderProgram().toStdString();
}

// The reader is started once and kept: every read goes to the same process, a workbook that
// does not read ends it, and a reader that is gone (killed meanwhile) is started anew.
TEST_F(WorkbookDdeTest, TheReaderIsKeptBetweenReads) {
  const QString one = dir.file(QStringLiteral("one.xls"));
  const QString two = dir.file(QStringLiteral("two.xls"));
  ASSERT_TRUE(makeWorkbook(one, {{QStringLiteral("feed"), {{1, 1, 1}}}}));
  ASSERT_TRUE(makeWorkbook(two, {{QStringLiteral("feed"), {{1, 1, 2}}}}));
  const QString broken = dir.write(QStringLiteral("broken.xls"), "no workbook at all");
  WorkbookReader reader;
  EXPECT_EQ(reader.processId(), 0);
  ASSERT_TRUE(reader.read(one));
  const qint64 kept = reader.processId();
  EXPECT_NE(kept, 0);
  for (int i = 0; i < 3; ++i) {
    const std::optional<WorkbookCells> cells = reader.read(i % 2 ? one : two);
    ASSERT_TRUE(cells);
    EXPECT_EQ(cells->text(u"feed", {1, 1}), i % 2 ? QStringLiteral("1") : QStringLiteral("2"));
  }
  EXPECT_EQ(reader.processId(), kept);

  EXPECT_FALSE(reader.read(broken));
  EXPECT_EQ(reader.processId(), 0);
  ASSERT_TRUE(reader.read(two));
  const qint64 next = reader.processId();
  EXPECT_NE(next, 0);
  ::kill(pid_t(next), SIGKILL);
  QThread::msleep(100);
  ASSERT_TRUE(reader.read(one));
  EXPECT_NE(reader.processId(), next);
}

// The requests and answers between the program and the kept reader.
TEST(WorkbookAnswerTest, AnswersAreTakenWholeAndAlone) {
  using Kind = WorkbookAnswer::Kind;
  EXPECT_EQ(workbookRequest("/tmp/a b.xls"), QByteArray("12\n/tmp/a b.xls"));
  const QByteArray stream = writeWorkbookStream({{"feed", {}}});
  const QByteArray whole = workbookAnswer(stream);
  for (qsizetype n = 0; n < whole.size(); ++n)
    EXPECT_EQ(parseWorkbookAnswer(whole.first(n)).kind, Kind::Incomplete) << n;
  const WorkbookAnswer read = parseWorkbookAnswer(whole);
  ASSERT_EQ(read.kind, Kind::Read);
  EXPECT_EQ(read.stream, stream);
  EXPECT_EQ(parseWorkbookAnswer(workbookAnswer(std::nullopt)).kind, Kind::Failed);
  struct Case {
    const char* bytes;
    Kind kind;
  };
  for (const Case& c : {Case{"FAIL\nx", Kind::Malformed}, Case{"OK 01\nx", Kind::Malformed},
                        Case{"OK \n", Kind::Malformed}, Case{"OK 1\nxy", Kind::Malformed},
                        Case{"OK -1\n", Kind::Malformed}, Case{"NO", Kind::Malformed},
                        Case{"OK 999999999\n", Kind::Malformed},
                        Case{"OK 1234567890", Kind::Malformed}, Case{"OK 0\n", Kind::Read},
                        Case{"OK 5\nab", Kind::Incomplete}, Case{"FAI", Kind::Incomplete}})
    EXPECT_EQ(parseWorkbookAnswer(QByteArrayView(c.bytes)).kind, c.kind) << c.bytes;
}

// A damaged workbook on which FreeXL reads past a buffer of its own: the fault stays in the
// reader (under AddressSanitizer it ends the reader, and the read fails), and the next
// workbook reads.
TEST_F(WorkbookDdeTest, AWorkbookFreeXLFaultsOnDoesNotReachTheProgram) {
  const QString damaged = QStringLiteral(QT_TESTCASE_SOURCEDIR "/data/freexl-overread.xls");
  ASSERT_TRUE(QFileInfo(damaged).isFile());
  const std::optional<WorkbookCells> cells = readWorkbook(damaged);
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
  EXPECT_FALSE(cells);
#endif
#endif
  (void)cells;
  const QString good = dir.file(QStringLiteral("good.xls"));
  ASSERT_TRUE(makeWorkbook(good, {{QStringLiteral("feed"), {{1, 1, 7}}}}));
  const std::optional<WorkbookCells> next = readWorkbook(good);
  ASSERT_TRUE(next);
  EXPECT_EQ(next->text(u"feed", {1, 1}), QStringLiteral("7"));
}

TEST(LinuxServicesDdeTest, ServesTheWorkbooksOfTheDataRoot) {
  TempDir dir;
  std::unique_ptr<Services> services = makeLinuxServices(dir.path());
  ASSERT_TRUE(services->dde);
  ASSERT_TRUE(makeWorkbook(dir.file(QStringLiteral("drive_c/vendolin/vendolin.xls")),
                           {{QStringLiteral("Foglio1"), {{4, 4, 1}}}}));
  LinkedBox position(*services->dde, QStringLiteral("c:\\vendolin\\"));
  ASSERT_TRUE(
      position.linkTo(QStringLiteral("Excel|C:\\[vendolin.xls]Foglio1"), QStringLiteral("R4C4")));
  EXPECT_EQ(position.box.text(), QStringLiteral("1"));
}

}  // namespace
}  // namespace vendolin
