// The Excel position server end to end: a workbook written with xlwt, read through the DDE
// stand-in, and two clients on 127.0.0.1.
#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>

#include "common/cp1252.h"
#include "platform/workbookdde.h"
#include "sources/excel.h"
#include "support/fakeservices.h"
#include "support/nodescriptors.h"
#include "support/serverclient.h"
#include "support/tempdir.h"
#include "support/workbooks.h"
#include "serving/signalserver.h"

namespace vendolin::sources {
namespace {

// The sheet's numbers and the line's date as an Italian system writes them.
struct ItalianLocale {
  ItalianLocale() { QLocale::setDefault(QLocale(QStringLiteral("it_IT"))); }
  ~ItalianLocale() { QLocale::setDefault(QLocale::c()); }
};

// The sheet Foglio1 with one row: its symbol, quantity, position and price.
QList<test::Sheet> sheetWith(int position) {
  return {{QStringLiteral("Foglio1"),
           {{4, 2, QStringLiteral("ES 03-27")}, {4, 3, 1}, {4, 4, position}, {4, 5, 5012.25}}}};
}

TEST(ExcelWorkbookTest, ASavedPositionReachesEveryClientOnce) {
  ItalianLocale italian;
  test::TempDir dir;
  test::FakeServices fake(dir.path());
  fake.services->dde = std::make_unique<WorkbookDdeLink>(fake.services->paths);
  fake.services->settings.setValue(QString::fromLatin1(setting::kServerPort), QStringLiteral("0"));
  const QString book = fake.services->paths.forWriting(QString::fromLatin1(Excel::kWorkbook));
  auto save = [&](int position) { return test::makeWorkbook(book, sheetWith(position)); };
  ASSERT_TRUE(save(0));

  Excel w(*fake.services);
  w.setAttribute(Qt::WA_DeleteOnClose, false);
  w.Form_Load();
  EXPECT_EQ(fake.dialogs->texts(), QStringList());
  EXPECT_EQ(w.simbolo[0]->text(), QStringLiteral("ES 03-27"));
  EXPECT_EQ(w.Text101[0]->text(), QStringLiteral("5012,25"));
  const QString flat = QStringLiteral("01 A 14/12/2026 10.00.00 Posizione attuale (0) 0 FLAT");
  EXPECT_EQ(w.List1->count(), 1);  // the load's change from empty, sent to nobody
  EXPECT_EQ(w.List1->item(0)->text(), flat);

  test::ServerClient one(w.sckServer->serverPort());
  test::ServerClient two(w.sckServer->serverPort());
  const QByteArray greeting("Connessione OK");
  ASSERT_TRUE(one.waitForBytes(greeting.size()));
  ASSERT_TRUE(two.waitForBytes(greeting.size()));
  ASSERT_EQ(w.List2->count(), 2);
  EXPECT_EQ(w.List2->item(1)->text(), QStringLiteral("127.0.0.1 2   10.00.00"));
  EXPECT_EQ(test::TempDir::read(fake.services->paths.toLocal(
                QStringLiteral("c:\\vendolin\\vendolin_clientconnessi.txt"))),
            QByteArray("\"127.0.0.1 1   10.00.00\"\r\n\"127.0.0.1 2   10.00.00\"\r\n"));

  ASSERT_TRUE(save(1));
  const QString long1 = QStringLiteral("01 A 14/12/2026 10.00.00 Posizione attuale (1) 1 LONG");
  const QByteArray expected = greeting + toCp1252(long1);
  for (test::ServerClient* c : {&one, &two}) ASSERT_TRUE(c->waitForBytes(expected.size()));
  QTest::qWait(600);  // two more looks at the workbook: nothing more comes
  EXPECT_EQ(one.received, expected);
  EXPECT_EQ(two.received, expected);
  EXPECT_EQ(w.List1->count(), 2);
  EXPECT_EQ(w.List1->item(1)->text(), long1);
}

// A save whose read fails (the program out of descriptors, so the reader cannot start) is sent
// at the next look without another save (here each look is prompted by a folder made beside
// the workbook); one that keeps failing is told once, in "Segnali Inviati" and a notice, and
// sent once it reads.
TEST(ExcelWorkbookTest, ASaveThatFailsToReadIsSentAtTheNextLook) {
  if (test::kSanitized) GTEST_SKIP() << "the sanitizers need descriptors of their own";
  ItalianLocale italian;
  test::TempDir dir;
  test::FakeServices fake(dir.path());
  constexpr int kHourMs = 3600 * 1000;  // no look but those the test prompts
  auto owned = std::make_unique<WorkbookDdeLink>(fake.services->paths, kHourMs);
  WorkbookDdeLink& dde = *owned;
  fake.services->dde = std::move(owned);
  fake.services->settings.setValue(QString::fromLatin1(setting::kServerPort), QStringLiteral("0"));
  const QString book = fake.services->paths.forWriting(QString::fromLatin1(Excel::kWorkbook));
  ASSERT_TRUE(test::makeWorkbook(book, sheetWith(0)));
  Excel w(*fake.services);
  w.setAttribute(Qt::WA_DeleteOnClose, false);
  w.Form_Load();
  test::ServerClient client(w.sckServer->serverPort());
  const QByteArray greeting("Connessione OK");
  ASSERT_TRUE(client.waitForBytes(greeting.size()));

  // A look at the workbook, prompted by a change beside it (which needs no descriptor).
  int looks = 0;
  const auto look = [&] {
    const int reads = dde.workbookReads();
    return QDir(QFileInfo(book).absolutePath()).mkdir(QStringLiteral("look%1").arg(++looks)) &&
           QTest::qWaitFor([&] { return dde.workbookReads() == reads + 1; }, 10000);
  };
  // Saves `position` while no descriptor is free, for `failedReads` reads.
  const auto saveUnread = [&](int position, int failedReads) {
    const QString next = book + QStringLiteral(".next");
    if (!test::makeWorkbook(next, sheetWith(position))) return false;
    const int reads = dde.workbookReads();
    // The kept reader has gone (a failed read ends it): the read must start one, and cannot.
    test::endWorkbookReaders();
    test::DescriptorsUsedUp usedUp;
    if (std::rename(QFile::encodeName(next).constData(), QFile::encodeName(book).constData()) ||
        !QTest::qWaitFor([&] { return dde.workbookReads() == reads + 1; }, 10000))
      return false;
    for (int read = 1; read < failedReads; ++read)
      if (!look()) return false;
    return true;
  };
  const QString notTold = QStringLiteral("non si riesce a leggerla");
  const auto failureLines = [&] {
    int n = 0;
    for (int i = 0; i < w.List1->count(); ++i) n += w.List1->item(i)->text().contains(notTold);
    return n;
  };

  ASSERT_TRUE(saveUnread(1, 1));
  ASSERT_TRUE(look());
  const QString long1 = QStringLiteral("01 A 14/12/2026 10.00.00 Posizione attuale (1) 1 LONG");
  EXPECT_TRUE(client.waitForBytes(greeting.size() + long1.size()));
  EXPECT_EQ(client.received, greeting + toCp1252(long1));
  EXPECT_EQ(failureLines(), 0);
  EXPECT_TRUE(fake.dialogs->notices().isEmpty());

  ASSERT_TRUE(saveUnread(-1, kWorkbookFailuresTold + 1));
  ASSERT_TRUE(look());
  const QString short1 =
      QStringLiteral("01 A 14/12/2026 10.00.00 Posizione attuale (-1) -1 SHORT");
  const QByteArray both = greeting + toCp1252(long1) + toCp1252(short1);
  EXPECT_TRUE(client.waitForBytes(both.size()));
  EXPECT_EQ(client.received, both);
  EXPECT_EQ(failureLines(), 1);
  ASSERT_EQ(fake.dialogs->notices().size(), 1);
  EXPECT_TRUE(fake.dialogs->notices().first().contains(notTold));
  EXPECT_EQ(w.List1->item(w.List1->count() - 1)->text(), short1);
}

}  // namespace
}  // namespace vendolin::sources
