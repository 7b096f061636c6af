#include "tsservers/alertswatch.h"

#include <QFile>

#include <gtest/gtest.h>

#include "alertstable.h"
#include "platform/odbcalerts.h"
#include "support/fakeservices.h"
#include "support/lockholder.h"
#include "support/paramnames.h"
#include "support/tempdir.h"
#include "tsservers/inputt.h"

namespace vendolin::tsservers {
namespace {

using test::TempDir;

const QString kOld = QStringLiteral("C:\\Old\\alerts11.mdb");
const QString kOnD = QStringLiteral("D:\\Trading\\alerts11.mdb");

struct SearchCase {
  const char* name;
  QString remembered;
  QStringList existing;
  QStringList asked;  // in order
  std::optional<QString> found;
};

class FindAlertsPathTest : public ::testing::TestWithParam<SearchCase> {};

TEST_P(FindAlertsPathTest, AsksInTheOrderOfTheCandidates) {
  const SearchCase& c = GetParam();
  QStringList asked;
  const std::optional<QString> found = findAlertsPath(c.remembered, [&](const QString& p) {
    asked.append(p);
    return c.existing.contains(p);
  });
  EXPECT_EQ(asked, c.asked);
  EXPECT_EQ(found, c.found);
}

const auto& k = kAlertsCandidates;
INSTANTIATE_TEST_SUITE_P(
    Lookup, FindAlertsPathTest,
    ::testing::Values(
        SearchCase{"remembered_on_D_exists", kOnD, {kOnD, k[1]}, {kOnD}, kOnD},
        SearchCase{
            "nothing_remembered_only_candidate_4", {}, {k[3]}, {k[0], k[1], k[2], k[3]}, k[3]},
        SearchCase{"remembered_gone_candidate_2", kOld, {k[1], k[3]}, {kOld, k[1]}, k[1]},
        SearchCase{
            "remembered_gone_none_exists", kOld, {}, {kOld, k[1], k[2], k[3], k[4]}, std::nullopt},
        // The first candidate is asked about twice: as the empty path's stand-in and last.
        SearchCase{
            "nothing_remembered_none_exists", {}, {}, {k[0], k[1], k[2], k[3], k[4]}, std::nullopt},
        SearchCase{"linux_path_exists",
                   QStringLiteral("/srv/ts/alerts11.mdb"),
                   {QStringLiteral("/srv/ts/alerts11.mdb")},
                   {QStringLiteral("/srv/ts/alerts11.mdb")},
                   QStringLiteral("/srv/ts/alerts11.mdb")}),
    test::ByName());

TEST(AlertsLocalPath, WindowsPathsAreMappedLinuxPathsStand) {
  TempDir dir;
  const DrivePaths paths(dir.path());
  dir.write(QStringLiteral("drive_d/Program Files/omega research/MyWork/Alerts11.mdb"), "x");
  EXPECT_EQ(
      alertsLocalPath(paths, k[3]),
      dir.path() + QStringLiteral("/drive_d/Program Files/omega research/MyWork/Alerts11.mdb"));
  EXPECT_EQ(alertsLocalPath(paths, QStringLiteral("/home/u/.wine/drive_c/x.mdb")),
            QStringLiteral("/home/u/.wine/drive_c/x.mdb"));
  EXPECT_EQ(alertsLocalPath(paths, QStringLiteral("\\Trading\\a.mdb")),
            dir.path() + QStringLiteral("/drive_c/Trading/a.mdb"));
}

struct RememberCase {
  const char* name;
  const char* file;  // what the path file holds when the path is remembered; null: no file
  const char* remembered;  // what the lookup read from it
  bool held;               // another window holds the file too long
  const char* after;       // what the file holds afterwards; null: no file
  bool holds;
};

class RememberAlertsPathTest : public ::testing::TestWithParam<RememberCase> {};

// The path found is remembered only while the file holds what the lookup read: a path the
// dialog (or the other window) saved meanwhile stays; a file that holds the path already is left
// as it is.
TEST_P(RememberAlertsPathTest, OnlyOverWhatTheLookupRead) {
  const RememberCase& c = GetParam();
  TempDir dir;
  const QString file = dir.file(QStringLiteral("vendolin_cfg4.txt"));
  if (c.file) dir.write(QStringLiteral("vendolin_cfg4.txt"), c.file);
  SharedFileLocks locks(dir.path(), {200, 50});
  test::LockHolder holder;
  if (c.held) {
    ASSERT_TRUE(holder.hold(locks, file));
  }
  EXPECT_EQ(rememberAlertsPath(locks, file, QString::fromLatin1(c.remembered), kOnD), c.holds);
  if (c.after) {
    EXPECT_EQ(TempDir::read(file), QByteArray(c.after));
  } else {
    EXPECT_FALSE(QFile::exists(file));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, RememberAlertsPathTest,
    ::testing::Values(
        RememberCase{"NoFile", nullptr, "", false, "\"D:\\Trading\\alerts11.mdb\"\r\n", true},
        RememberCase{"ThePathRead", "\"C:\\Old\\alerts11.mdb\"\r\n", "C:\\Old\\alerts11.mdb",
                     false, "\"D:\\Trading\\alerts11.mdb\"\r\n", true},
        RememberCase{"APathSavedMeanwhile", "\"E:\\New\\alerts11.mdb\"\r\n",
                     "C:\\Old\\alerts11.mdb", false, "\"E:\\New\\alerts11.mdb\"\r\n", false},
        RememberCase{"ThePathFound", "D:\\Trading\\alerts11.mdb", "C:\\Old\\alerts11.mdb", false,
                     "D:\\Trading\\alerts11.mdb", true},
        RememberCase{"HeldElsewhere", nullptr, "", true, nullptr, false}),
    test::ByName());

// The lookup at the end of a TradeStation window's load, on the in-memory database double.
class LookupTest : public ::testing::Test {
 protected:
  LookupTest() : fake_(dir_.path()) {}

  QString pathFile() const {
    return dir_.file(QStringLiteral("drive_c/vendolin/vendolin_cfg4.txt"));
  }
  void remember(const QString& path) const {
    dir_.write(QStringLiteral("drive_c/vendolin/vendolin_cfg4.txt"),
               "\"" + path.toLatin1() + "\"\r\n");
  }

  TempDir dir_;
  test::FakeServices fake_;
};

TEST_F(LookupTest, AnExistingPathOnDriveDIsUsedAndWrittenBackUnchanged) {
  remember(kOnD);
  const QString local = dir_.write(QStringLiteral("drive_d/trading/ALERTS11.MDB"), "db");
  AlertsWatch watch(*fake_.services, QStringLiteral("Vendolin3"));
  ASSERT_TRUE(watch.lookup());
  EXPECT_EQ(watch.dbase(), kOnD);
  EXPECT_EQ(TempDir::read(pathFile()), "\"" + kOnD.toLatin1() + "\"\r\n");
  EXPECT_EQ(fake_.alerts->made, QStringList{QStringLiteral("Vendolin3")});
  EXPECT_EQ(fake_.alerts->opened, QStringList{local});
  EXPECT_EQ(fake_.dialogs->texts(), QStringList());
  EXPECT_EQ(Inputt::shared(*fake_.services), nullptr);
}

TEST_F(LookupTest, WithNoPathFileTheFourthCandidateIsFoundAndRemembered) {
  const QString local =
      dir_.write(QStringLiteral("drive_d/Program Files/Omega research/mywork/alerts11.mdb"), "db");
  AlertsWatch watch(*fake_.services, QStringLiteral("TSServer"));
  ASSERT_TRUE(watch.lookup());
  EXPECT_EQ(watch.dbase(), k[3]);
  EXPECT_EQ(TempDir::read(pathFile()),
            QByteArray("\"D:\\Program Files\\Omega research\\mywork\\alerts11.mdb\"\r\n"));
  EXPECT_EQ(fake_.alerts->opened, QStringList{local});
  EXPECT_EQ(watch.connectString(), QStringLiteral("DRIVER={MDBTools};DBQ=") + local);
}

// No database anywhere: the dialog shows the path remembered, which stays as it was, nothing
// is opened, and the window is to close.
TEST_F(LookupTest, NoDatabaseShowsTheDialogAndLeavesThePathFile) {
  remember(kOld);
  const QByteArray before = TempDir::read(pathFile());
  AlertsWatch watch(*fake_.services, QStringLiteral("TSServer"));
  EXPECT_FALSE(watch.lookup());
  Inputt* dialog = Inputt::shared(*fake_.services);
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(dialog->Text1->text(), kOld);
  EXPECT_EQ(TempDir::read(pathFile()), before);
  EXPECT_EQ(fake_.alerts->opened, QStringList());
  EXPECT_EQ(fake_.dialogs->texts(), QStringList());

  // A second window failing meanwhile brings up the same dialog as the user left it.
  dialog->Text1->setText(QStringLiteral("D:\\TS\\alerts11.mdb"));
  AlertsWatch second(*fake_.services, QStringLiteral("Vendolin3"));
  EXPECT_FALSE(second.lookup());
  EXPECT_EQ(Inputt::shared(*fake_.services), dialog);
  EXPECT_EQ(dialog->Text1->text(), QStringLiteral("D:\\TS\\alerts11.mdb"));

  // Saved there, the path is used by the next load once the file is there.
  dialog->Command1->click();
  dialog->Command2->click();
  const QString local = dir_.write(QStringLiteral("drive_d/TS/alerts11.mdb"), "db");
  AlertsWatch third(*fake_.services, QStringLiteral("Vendolin3"));
  ASSERT_TRUE(third.lookup());
  EXPECT_EQ(third.dbase(), QStringLiteral("D:\\TS\\alerts11.mdb"));
  EXPECT_EQ(fake_.alerts->opened, QStringList{local});
}

// A database that does not open is said once, with its path and the reason; the window stays.
TEST_F(LookupTest, AFailedOpenIsToldOnceAndTheWindowStays) {
  remember(kOnD);
  const QString local = dir_.write(QStringLiteral("drive_d/Trading/alerts11.mdb"), "db");
  fake_.alerts->openProblem = QStringLiteral("connessione al database non riuscita (motivo)");
  AlertsWatch watch(*fake_.services, QStringLiteral("TSServer"));
  EXPECT_TRUE(watch.lookup());
  ASSERT_EQ(fake_.dialogs->texts(),
            QStringList{alertsFailureText(kOnD, local, fake_.alerts->openProblem)});
  EXPECT_EQ(fake_.dialogs->texts().first(),
            QStringLiteral("Il database di Trade Station non si può leggere: ") + kOnD +
                QStringLiteral(" (") + local +
                QStringLiteral(")\nMotivo: connessione al database non riuscita (motivo)\n"
                               "Le posizioni delle strategie non vengono lette."));
  // The scans get nothing, and are not told again.
  EXPECT_EQ(watch.records(), std::nullopt);
  EXPECT_EQ(watch.records(), std::nullopt);
  EXPECT_FALSE(watch.reopen());
  EXPECT_EQ(fake_.dialogs->texts().size(), 1);

  fake_.alerts->openProblem.clear();
  fake_.alerts->table = {{QStringLiteral("Trend"), QStringLiteral("ES"), QStringLiteral("1"),
                          QStringLiteral("Long 1")}};
  ASSERT_TRUE(watch.reopen());
  EXPECT_EQ(watch.records(), fake_.alerts->table);
  // A new breakdown after reads that went is told anew.
  fake_.alerts->readProblem = QStringLiteral("il file non esiste più");
  EXPECT_EQ(watch.records(), std::nullopt);
  EXPECT_EQ(watch.records(), std::nullopt);
  EXPECT_EQ(fake_.dialogs->texts().size(), 2);
}

// The whole road on Qt's ODBC driver: a database named by a Linux path, read by the scans, a
// failure told once with the driver's reason.
TEST_F(LookupTest, ALinuxPathThroughOdbc) {
  fake_.services->settings.setValue(QString::fromLatin1(setting::kAlertsOdbcConnection),
                                    QString::fromLatin1(test::kSqliteAlertsConnection));
  fake_.services->alerts = std::make_unique<OdbcAlertsDatabases>(fake_.services->settings);
  TempDir elsewhere;
  const QString path = elsewhere.file(QStringLiteral("alerts11.mdb"));
  test::AlertsTable table(path);
  table.add(QStringLiteral("Trend"), QStringLiteral("ES"), 10.5, QStringLiteral("Long 1"));
  remember(path);

  AlertsWatch watch(*fake_.services, QStringLiteral("TSServer"));
  ASSERT_TRUE(watch.lookup());
  EXPECT_EQ(watch.dbase(), path);
  EXPECT_EQ(watch.connectString(), QStringLiteral("DRIVER={SQLite3};Database=") + path);
  EXPECT_EQ(TempDir::read(pathFile()), "\"" + path.toUtf8() + "\"\r\n");
  ASSERT_TRUE(watch.records().has_value());
  EXPECT_EQ(watch.records()->value(0).symbol, QStringLiteral("ES"));
  EXPECT_EQ(fake_.dialogs->texts(), QStringList());

  table.drop();
  EXPECT_EQ(watch.records(), std::nullopt);
  EXPECT_EQ(watch.records(), std::nullopt);
  ASSERT_EQ(fake_.dialogs->texts().size(), 1);
  const QString told = fake_.dialogs->texts().first();
  EXPECT_TRUE(told.startsWith(QStringLiteral("Il database di Trade Station non si può leggere: ") +
                              path +
                              QStringLiteral("\nMotivo: la tabella OpenPositions non si "
                                             "può leggere (")))
      << told.toStdString();
}

// A file that is no database of the driver: the driver's reason reaches the user.
TEST_F(LookupTest, AFileThatIsNoDatabaseIsToldWithTheDriversReason) {
  fake_.services->settings.setValue(QString::fromLatin1(setting::kAlertsOdbcConnection),
                                    QString::fromLatin1(test::kSqliteAlertsConnection));
  fake_.services->alerts = std::make_unique<OdbcAlertsDatabases>(fake_.services->settings);
  const QString path =
      dir_.write(QStringLiteral("notadb.mdb"), QByteArray(4096, 'x') + "no database here");
  remember(path);
  AlertsWatch watch(*fake_.services, QStringLiteral("TSServer"));
  EXPECT_TRUE(watch.lookup());
  ASSERT_EQ(fake_.dialogs->texts().size(), 1);
  EXPECT_TRUE(fake_.dialogs->texts().first().contains(QStringLiteral("not a database")))
      << fake_.dialogs->texts().first().toStdString();
  EXPECT_FALSE(watch.database().isOpen());
}

}  // namespace
}  // namespace vendolin::tsservers
