#include "platform/ddelink.h"

#include <QLineEdit>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

#include "platform/workbookdde.h"
#include "support/fakeservices.h"

namespace vendolin {
namespace {

using test::FakeDdeLink;

TEST(DdeItemsTest, CellItemsInRowColumnNotation) {
  struct Case {
    const char* item;
    std::optional<CellRef> cell;
  };
  const Case cases[] = {
      {"R3C17", CellRef{3, 17}},
      {"r3c17", CellRef{3, 17}},
      {"R007C8", CellRef{7, 8}},
      {"R65536C256", CellRef{65536, 256}},
      {"R50C10", CellRef{50, 10}},
      {"R0C17", std::nullopt},
      {"R3C0", std::nullopt},
      {"R65537C1", std::nullopt},
      {"R1C257", std::nullopt},
      {"RC17", std::nullopt},
      {"RabcC17", std::nullopt},  // a row box that is not a number
      {"R-1C17", std::nullopt},
      {"R3.5C17", std::nullopt},
      {"R3C17 ", std::nullopt},
      {" R3C17", std::nullopt},
      {"A1", std::nullopt},
      {"R1C1:R2C2", std::nullopt},
      {"R99999999999C1", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parseCellItem(QString::fromUtf8(c.item)), c.cell) << c.item;
}

TEST(DdeItemsTest, TopicsNameApplicationWorkbookAndSheet) {
  struct Case {
    const char* topic;
    const char* application;  // null: no bar
    const char* folder;       // null: not a workbook topic
    const char* workbook;
    const char* sheet;
  };
  const Case cases[] = {
      {"Excel|[AAA_SR.xls]feed", "Excel", "", "AAA_SR.xls", "feed"},
      {"Excel|C:\\[vendolin.xls]Foglio1", "Excel", "C:\\", "vendolin.xls", "Foglio1"},
      {"Excel|C:\\[AAA_SR.XLS]feed", "Excel", "C:\\", "AAA_SR.XLS", "feed"},
      {"Excel|c:\\dati\\[a b.xls]Foglio 1", "Excel", "c:\\dati\\", "a b.xls", "Foglio 1"},
      {"IWDDE|STOCK_PRICE", "IWDDE", nullptr, nullptr, nullptr},
      {"T3_DDE_SERVER|T3_DDE_QUOTE_TOPIC", "T3_DDE_SERVER", nullptr, nullptr, nullptr},
      {"Excel|feed", "Excel", nullptr, nullptr, nullptr},
      {"Excel|[AAA_SR.xls]", "Excel", nullptr, nullptr, nullptr},
      {"Excel|[]feed", "Excel", nullptr, nullptr, nullptr},
      {"Excel|[AAA_SR.xls feed", "Excel", nullptr, nullptr, nullptr},
      {"[AAA_SR.xls]feed", nullptr, nullptr, nullptr, nullptr},
      {"|[AAA_SR.xls]feed", nullptr, nullptr, nullptr, nullptr},
      {"Excel|", nullptr, nullptr, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    const std::optional<DdeTopicName> name = splitDdeTopic(QString::fromUtf8(c.topic));
    ASSERT_EQ(name.has_value(), c.application != nullptr) << c.topic;
    if (!name) continue;
    EXPECT_EQ(name->application, QString::fromUtf8(c.application)) << c.topic;
    const std::optional<WorkbookTopic> book = parseWorkbookTopic(name->topic);
    ASSERT_EQ(book.has_value(), c.folder != nullptr) << c.topic;
    if (!book) continue;
    EXPECT_EQ(book->folder, QString::fromUtf8(c.folder)) << c.topic;
    EXPECT_EQ(book->workbook, QString::fromUtf8(c.workbook)) << c.topic;
    EXPECT_EQ(book->sheet, QString::fromUtf8(c.sheet)) << c.topic;
  }
}

const QString kFeed = QStringLiteral("Excel|[AAA_SR.xls]feed");
const QString kFolder = QStringLiteral("c:\\vendolin_keria\\");

TEST(DdeTextLinkTest, AutomaticDeliversTheValueAtOnceAndEveryChange) {
  FakeDdeLink server;
  server.setValue(kFeed, QStringLiteral("R3C17"), QStringLiteral("0"));
  QLineEdit box;
  QSignalSpy changes(&box, &QLineEdit::textChanged);
  DdeTextLink link(server, kFolder);
  bindToText(link, &box);

  link.setMode(LinkMode::None);
  link.setTopic(kFeed);
  link.setItem(QStringLiteral("R3C17"));
  ASSERT_TRUE(link.setMode(LinkMode::Automatic));
  EXPECT_EQ(link.mode(), LinkMode::Automatic);
  EXPECT_EQ(box.text(), QStringLiteral("0"));
  EXPECT_EQ(changes.count(), 1);

  server.setValue(kFeed, QStringLiteral("R3C17"), QStringLiteral("0"));
  EXPECT_EQ(changes.count(), 1);
  server.setValue(kFeed, QStringLiteral("r3c17"), QStringLiteral("1"));
  EXPECT_EQ(box.text(), QStringLiteral("1"));
  EXPECT_EQ(changes.count(), 2);

  // Linking anew brings the same value: the box does not change.
  ASSERT_TRUE(link.setMode(LinkMode::None));
  ASSERT_TRUE(link.setMode(LinkMode::Automatic));
  EXPECT_EQ(changes.count(), 2);
  EXPECT_EQ(server.liveLinks(), 1);

  ASSERT_TRUE(link.setMode(LinkMode::None));
  EXPECT_EQ(server.liveLinks(), 0);
  server.setValue(kFeed, QStringLiteral("R3C17"), QStringLiteral("-1"));
  EXPECT_EQ(box.text(), QStringLiteral("1"));
  EXPECT_EQ(changes.count(), 2);

  ASSERT_FALSE(server.requests.isEmpty());
  EXPECT_EQ(server.requests.first().installationFolder, kFolder);
  EXPECT_TRUE(server.requests.first().made);
}

TEST(DdeTextLinkTest, ALinkThatCannotBeMadeLeavesTheBoxUnlinked) {
  FakeDdeLink server;
  server.serve(kFeed);
  struct Case {
    QString topic;
    QString item;
  };
  const Case cases[] = {
      {QStringLiteral("IWDDE|STOCK_PRICE"), QStringLiteral("FIB?StockPrice")},
      {kFeed, QStringLiteral("RabcC17")},
      {QStringLiteral("Excel|[other.xls]feed"), QStringLiteral("R3C17")},
      {QString(), QString()},
  };
  for (const Case& c : cases) {
    QLineEdit box(QStringLiteral("before"));
    QSignalSpy changes(&box, &QLineEdit::textChanged);
    DdeTextLink link(server, kFolder);
    bindToText(link, &box);
    link.setTopic(c.topic);
    link.setItem(c.item);
    EXPECT_FALSE(link.setMode(LinkMode::Automatic)) << c.topic.toStdString();
    EXPECT_EQ(link.mode(), LinkMode::None);
    server.setValue(c.topic, c.item, QStringLiteral("later"));
    EXPECT_EQ(box.text(), QStringLiteral("before"));
    EXPECT_EQ(changes.count(), 0);
  }
  EXPECT_EQ(server.liveLinks(), 0);
}

TEST(DdeTextLinkTest, NewTopicOrItemEndsALiveLink) {
  FakeDdeLink server;
  server.setValue(kFeed, QStringLiteral("R3C17"), QStringLiteral("1"));
  server.setValue(kFeed, QStringLiteral("R4C17"), QStringLiteral("2"));
  QLineEdit box;
  DdeTextLink link(server, kFolder);
  bindToText(link, &box);
  link.setTopic(kFeed);
  link.setItem(QStringLiteral("R3C17"));
  ASSERT_TRUE(link.setMode(LinkMode::Automatic));

  link.setItem(QStringLiteral("R3C17"));  // the same item leaves the link alone
  EXPECT_EQ(link.mode(), LinkMode::Automatic);
  link.setItem(QStringLiteral("R4C17"));
  EXPECT_EQ(link.mode(), LinkMode::None);
  EXPECT_EQ(server.liveLinks(), 0);
  EXPECT_EQ(box.text(), QStringLiteral("1"));
  ASSERT_TRUE(link.setMode(LinkMode::Automatic));
  EXPECT_EQ(box.text(), QStringLiteral("2"));
}

TEST(DdeTextLinkTest, NothingReachesABoxThatIsGone) {
  FakeDdeLink server;
  server.setValue(kFeed, QStringLiteral("R3C17"), QStringLiteral("1"));
  auto box = std::make_unique<QLineEdit>();
  DdeTextLink link(server, kFolder);
  bindToText(link, box.get());
  link.setTopic(kFeed);
  link.setItem(QStringLiteral("R3C17"));
  ASSERT_TRUE(link.setMode(LinkMode::Automatic));
  box.reset();
  server.setValue(kFeed, QStringLiteral("R3C17"), QStringLiteral("2"));
  EXPECT_EQ(link.mode(), LinkMode::Automatic);
}

}  // namespace
}  // namespace vendolin
