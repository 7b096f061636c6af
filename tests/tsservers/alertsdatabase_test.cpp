#include "platform/alertsdatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <gtest/gtest.h>

#include "alertstable.h"
#include "common/settings.h"
#include "platform/odbcalerts.h"
#include "support/paramnames.h"
#include "support/tempdir.h"

namespace vendolin {
namespace {

using test::AlertsTable;
using test::TempDir;

const QVariant kNullPrice{QMetaType::fromType<double>()};
const QVariant kNullText{QMetaType::fromType<QString>()};

// The process's number form for one test, as the system's regional settings would give it.
class LocaleScope {
 public:
  explicit LocaleScope(const QString& name) { QLocale::setDefault(QLocale(name)); }
  ~LocaleScope() { QLocale::setDefault(saved_); }

 private:
  QLocale saved_;
};

// A database read through Qt's ODBC driver with SQLite's ODBC driver: the same road as the
// analysis platform's .mdb file through MDBTools' driver.
class OdbcAlertsTest : public ::testing::Test {
 protected:
  OdbcAlertsTest()
      : settings_(dir_.file(QStringLiteral("settings.ini"))),
        databases_(settings_),
        path_(dir_.file(QStringLiteral("alerts.db"))) {
    settings_.setValue(QString::fromLatin1(setting::kAlertsOdbcConnection),
                       QString::fromLatin1(test::kSqliteAlertsConnection));
  }

  TempDir dir_;
  Settings settings_;
  OdbcAlertsDatabases databases_;
  QString path_;
};

struct PriceCase {
  const char* name;
  const char* locale;
  double stored;
  const char* shown;
};

class AlertsPriceTest : public OdbcAlertsTest, public ::testing::WithParamInterface<PriceCase> {};

// Records come in the table's order, "System" and "symbol" by name, the price (position 3)
// and the position text (position 19) by place; a numeric price reads as the system writes
// numbers, a null field empty, a text with accents whole.
TEST_P(AlertsPriceTest, RecordsInTableOrderWithThePriceAsTheSystemWritesIt) {
  const PriceCase& c = GetParam();
  LocaleScope locale(QString::fromLatin1(c.locale));
  AlertsTable table(path_);
  table.add(QStringLiteral("TrendFollow"), QStringLiteral("ES"), c.stored,
            QStringLiteral("Long 2"));
  table.add(QStringLiteral("Rottura più"), QStringLiteral("NQ"), kNullPrice, kNullText);
  table.add(QStringLiteral("Trend"), QStringLiteral("es"), 4500.0, QStringLiteral("Short 1"));

  auto db = databases_.make(QStringLiteral("TSServer"));
  ASSERT_TRUE(db->open(path_)) << db->problem().toStdString();
  const AlertsRead read = db->read();
  ASSERT_TRUE(read.ok) << read.problem.toStdString();
  const QList<AlertsRecord> expected{
      {QStringLiteral("TrendFollow"), QStringLiteral("ES"), QString::fromUtf8(c.shown),
       QStringLiteral("Long 2")},
      {QStringLiteral("Rottura più"), QStringLiteral("NQ"), QString(), QString()},
      {QStringLiteral("Trend"), QStringLiteral("es"), QStringLiteral("4500"),
       QStringLiteral("Short 1")}};
  EXPECT_EQ(read.records, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Prices, AlertsPriceTest,
    ::testing::Values(PriceCase{"Italian_fraction", "it_IT", 4512.25, "4512,25"},
                      PriceCase{"American_fraction", "en_US", 4512.25, "4512.25"},
                      PriceCase{"Italian_whole", "it_IT", 4512.0, "4512"},
                      PriceCase{"Italian_small", "it_IT", 1.08765, "1,08765"},
                      PriceCase{"American_negative", "en_US", -0.5, "-0.5"}),
    test::ByName());

// Every read reads the table anew: what another program wrote in between is seen.
TEST_F(OdbcAlertsTest, AChangeWrittenBetweenTwoReadsIsSeen) {
  AlertsTable table(path_);
  table.add(QStringLiteral("Trend"), QStringLiteral("ES"), 10.0, QStringLiteral("Long 1"));
  auto db = databases_.make(QStringLiteral("Vendolin3"));
  ASSERT_TRUE(db->open(path_)) << db->problem().toStdString();
  EXPECT_EQ(db->read().records.value(0).position, QStringLiteral("Long 1"));

  table.setPosition(QStringLiteral("Trend"), QStringLiteral("Short 2"));
  table.add(QStringLiteral("Swing"), QStringLiteral("NQ"), 20.0, QStringLiteral("Long 3"));
  const AlertsRead second = db->read();
  ASSERT_TRUE(second.ok) << second.problem.toStdString();
  ASSERT_EQ(second.records.size(), 2);
  EXPECT_EQ(second.records[0].position, QStringLiteral("Short 2"));
  EXPECT_EQ(second.records[1].system, QStringLiteral("Swing"));
}

// An empty table is a good read with no records; a table that has gone, a file that has gone
// and a closed database are failures with a reason, which a caller tells from an empty table.
TEST_F(OdbcAlertsTest, AFailedReadIsToldFromAnEmptyTable) {
  AlertsTable table(path_);
  table.add(QStringLiteral("Trend"), QStringLiteral("ES"), 10.0, QStringLiteral("Long 1"));
  auto db = databases_.make(QStringLiteral("TSServer"));
  ASSERT_TRUE(db->open(path_)) << db->problem().toStdString();

  table.clear();
  AlertsRead read = db->read();
  EXPECT_TRUE(read.ok) << read.problem.toStdString();
  EXPECT_TRUE(read.records.isEmpty());
  EXPECT_TRUE(read.problem.isEmpty());

  table.drop();
  read = db->read();
  EXPECT_FALSE(read.ok);
  EXPECT_TRUE(read.records.isEmpty());
  EXPECT_TRUE(
      read.problem.startsWith(QStringLiteral("la tabella OpenPositions non si può leggere (")))
      << read.problem.toStdString();
  EXPECT_TRUE(read.problem.contains(QStringLiteral("OpenPositions)")) ||
              read.problem.contains(QStringLiteral("no such table")))
      << read.problem.toStdString();

  table.create();
  EXPECT_TRUE(db->read().ok);
  ASSERT_TRUE(QFile::remove(path_));
  read = db->read();
  EXPECT_FALSE(read.ok);
  EXPECT_EQ(read.problem, QStringLiteral("il file non esiste più"));

  db->close();
  EXPECT_FALSE(db->isOpen());
  read = db->read();
  EXPECT_FALSE(read.ok);
  EXPECT_EQ(read.problem, QStringLiteral("il database non è aperto"));
}

// Opening reads the table once, as opening the recordset does: a database without the table,
// or with a table that lacks what the scans read, does not open.
TEST_F(OdbcAlertsTest, OpeningNeedsTheTableTheScansRead) {
  {
    AlertsTable table(path_);
    table.drop();
  }
  auto db = databases_.make(QStringLiteral("TSServer"));
  EXPECT_FALSE(db->open(path_));
  EXPECT_FALSE(db->isOpen());
  EXPECT_TRUE(
      db->problem().startsWith(QStringLiteral("la tabella OpenPositions non si può leggere")))
      << db->problem().toStdString();

  EXPECT_FALSE(db->open(dir_.file(QStringLiteral("missing.db"))));
  EXPECT_EQ(db->problem(), QStringLiteral("il file non esiste"));
  EXPECT_FALSE(QFile::exists(dir_.file(QStringLiteral("missing.db"))));  // not made by opening
}

// The connection string is the setting with the local path in place of "%1"; reopening uses
// the string of the last open even when the setting changed since.
TEST_F(OdbcAlertsTest, ConnectStringKeepsTheStringUsedAndReopenUsesIt) {
  AlertsTable table(path_);
  table.add(QStringLiteral("Trend"), QStringLiteral("ES"), 10.0, QStringLiteral("Long 1"));
  auto db = databases_.make(QStringLiteral("TSServer"));
  EXPECT_EQ(db->connectString(), QString());
  EXPECT_FALSE(db->reopen());
  ASSERT_TRUE(db->open(path_));
  EXPECT_EQ(db->connectString(), QStringLiteral("DRIVER={SQLite3};Database=") + path_);

  settings_.setValue(QString::fromLatin1(setting::kAlertsOdbcConnection), QString());
  ASSERT_TRUE(db->reopen()) << db->problem().toStdString();
  EXPECT_EQ(db->connectString(), QStringLiteral("DRIVER={SQLite3};Database=") + path_);
  EXPECT_EQ(db->read().records.size(), 1);

  // Two windows, two connections: closing one leaves the other reading.
  settings_.setValue(QString::fromLatin1(setting::kAlertsOdbcConnection),
                     QString::fromLatin1(test::kSqliteAlertsConnection));
  auto other = databases_.make(QStringLiteral("Vendolin3"));
  ASSERT_TRUE(other->open(path_));
  db->close();
  EXPECT_TRUE(other->read().ok);
}

// The connection string typed into settings.ini as the README writes it, ";" and braces
// unquoted, reaches the driver whole: the database opens and reads, and nothing is made in the
// folder the program was started from (a string cut at its ";" once made the driver create an
// empty database named "DRIVER={SQLite3}" there).
TEST(OdbcAlertsSettingTest, AStringWithASemicolonOpensTheDatabaseAndMakesNothingElsewhere) {
  TempDir dir;
  TempDir startedIn;
  const QString saved = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(startedIn.path()));
  struct Back {
    QString folder;
    ~Back() { QDir::setCurrent(folder); }
  } back{saved};

  const QString path = dir.file(QStringLiteral("alerts11.mdb"));
  {
    AlertsTable table(path);
    table.add(QStringLiteral("Trend"), QStringLiteral("ES"), 4500.0, QStringLiteral("Long 2"));
  }
  const Settings settings(dir.write(QStringLiteral("settings.ini"),
                                    "[alerts]\nodbc_connection=DRIVER={SQLite3};Database=%1\n"));
  OdbcAlertsDatabases databases(settings);
  auto db = databases.make(QStringLiteral("TSServer"));
  ASSERT_TRUE(db->open(path)) << db->problem().toStdString();
  EXPECT_EQ(db->connectString(), QStringLiteral("DRIVER={SQLite3};Database=") + path);
  const AlertsRead read = db->read();
  ASSERT_TRUE(read.ok) << read.problem.toStdString();
  ASSERT_EQ(read.records.size(), 1);
  EXPECT_EQ(read.records[0].system, QStringLiteral("Trend"));
  db->close();
  EXPECT_TRUE(QDir(startedIn.path())
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
                  .isEmpty());
}

// With no setting the analysis platform's .mdb file is read through MDBTools' driver. A file
// that is no Access database does not open: the driver gives no reason of its own, so the
// file's first bytes give it. A file that begins as one but holds no table of ours connects,
// and the driver's own words say why the table cannot be read.
TEST_F(OdbcAlertsTest, TheDefaultStringNamesMdbToolsAndAForeignFileFailsWithItsReason) {
  settings_.setValue(QString::fromLatin1(setting::kAlertsOdbcConnection), QString());
  const QString notAccess =
      dir_.write(QStringLiteral("alerts11.mdb"), QByteArray("this is no Access database\n"));
  auto db = databases_.make(QStringLiteral("TSServer"));
  EXPECT_FALSE(db->open(notAccess));
  EXPECT_EQ(db->connectString(), QStringLiteral("DRIVER={MDBTools};DBQ=") + notAccess);
  EXPECT_EQ(db->problem(), QStringLiteral("il file non è un database di Access"));
  EXPECT_FALSE(db->isOpen());

  const QString broken =
      dir_.write(QStringLiteral("broken.mdb"),
                 QByteArray("\x00\x01\x00\x00Standard Jet DB\x00", 20) + QByteArray(100, '\0'));
  EXPECT_FALSE(db->open(broken));
  const QString problem = db->problem();
  EXPECT_TRUE(problem.startsWith(QStringLiteral("la tabella OpenPositions non si può leggere (")) &&
              problem.endsWith(u')') && problem.size() > 46)
      << problem.toStdString();
  EXPECT_FALSE(db->isOpen());
}

// The plain rules behind a read.
TEST(AlertsRules, ConnectStringColumnsAndFaults) {
  EXPECT_EQ(alertsConnectString({}, QStringLiteral("/a/alerts11.mdb")),
            QStringLiteral("DRIVER={MDBTools};DBQ=/a/alerts11.mdb"));
  EXPECT_EQ(alertsConnectString(QStringLiteral("  "), QStringLiteral("/x")),
            QStringLiteral("DRIVER={MDBTools};DBQ=/x"));
  // A path with "%" and "%2" in it stays as it is.
  EXPECT_EQ(alertsConnectString(QStringLiteral("DSN=a;DBQ=%1;X=%2"), QStringLiteral("/p%2/%1q")),
            QStringLiteral("DSN=a;DBQ=/p%2/%1q;X=%2"));

  const QStringList names = test::alertsFieldNames();
  EXPECT_EQ(alertsTableFault(names), QString());
  const AlertsColumns c = alertsColumns(names);
  EXPECT_EQ(c.system, 1);
  EXPECT_EQ(c.symbol, 2);
  // Found without regard to letter case, as the database finds fields by name.
  QStringList upper = names;
  upper[1] = QStringLiteral("SYSTEM");
  upper[2] = QStringLiteral("Symbol");
  EXPECT_EQ(alertsColumns(upper).system, 1);
  EXPECT_EQ(alertsColumns(upper).symbol, 2);

  QStringList noSymbol = names;
  noSymbol[2] = QStringLiteral("Instrument");
  EXPECT_EQ(alertsTableFault(noSymbol),
            QStringLiteral("la tabella OpenPositions non ha il campo \"symbol\""));
  EXPECT_EQ(alertsTableFault(names.mid(0, 19)),
            QStringLiteral("la tabella OpenPositions ha 19 campi, ne servono almeno 20"));
}

// A path that would change the connection string's meaning is refused before connecting:
// nothing else is opened, and no file is made.
TEST_F(OdbcAlertsTest, APathThatWouldChangeTheStringIsRefused) {
  struct Case {
    const char* file;
    const char* problem;
  };
  const Case cases[] = {
      {"semi;Database=other.db",
       "il percorso contiene il carattere \";\", che la stringa di connessione ODBC non ammette"},
      {"brace}x.db",
       "il percorso contiene il carattere \"}\", che la stringa di connessione ODBC non ammette"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const QString path = dir_.write(QString::fromLatin1(c.file), "x");
    auto db = databases_.make(QStringLiteral("TSServer"));
    EXPECT_FALSE(db->open(path));
    EXPECT_EQ(db->problem(), QString::fromUtf8(c.problem));
    EXPECT_EQ(alertsPathFault(path), QString::fromUtf8(c.problem));
  }
  EXPECT_FALSE(QFile::exists(dir_.file(QStringLiteral("semi"))));
  EXPECT_EQ(alertsPathFault(QStringLiteral("/home/u/.wine/drive_c/Programmi/alerts11.mdb")),
            QString());

  // Any other character is the path's own: blanks, accents, "=", a name that looks like a
  // data-source file.
  // (Qt's own ODBC driver takes a string holding ".dsn" for a data-source file: the table is
  // made elsewhere and put in place.)
  {
    AlertsTable table(path_);
    table.add(QStringLiteral("Trend"), QStringLiteral("ES"), 1.0, QStringLiteral("Long 1"));
  }
  const QString odd = dir_.file(QStringLiteral("Omega research/my.DSN files=è/alerts11.mdb"));
  QDir().mkpath(QFileInfo(odd).absolutePath());
  ASSERT_TRUE(QFile::copy(path_, odd));
  auto db = databases_.make(QStringLiteral("TSServer"));
  ASSERT_TRUE(db->open(odd)) << db->problem().toStdString();
  EXPECT_EQ(db->read().records.size(), 1);
}

TEST(AlertsRules, FieldTexts) {
  const QLocale it(QStringLiteral("it_IT"));
  EXPECT_EQ(alertsFieldText(QVariant(1234.5), it), QStringLiteral("1234,5"));
  EXPECT_EQ(alertsFieldText(QVariant(0.1f), it), QStringLiteral("0,100000001490116"));
  EXPECT_EQ(alertsFieldText(QVariant(qlonglong(-12)), it), QStringLiteral("-12"));
  EXPECT_EQ(alertsFieldText(QVariant(QStringLiteral("Long 1")), it), QStringLiteral("Long 1"));
  EXPECT_EQ(alertsFieldText(kNullPrice, it), QString());
  EXPECT_EQ(alertsFieldText(QVariant(), it), QString());

  // A row shorter than its columns say reads the missing fields empty.
  const AlertsRecord r =
      alertsRecord({QVariant(1), QStringLiteral("S"), QStringLiteral("ES"), 2.5}, {1, 2}, it);
  EXPECT_EQ(r, (AlertsRecord{QStringLiteral("S"), QStringLiteral("ES"), QStringLiteral("2,5"),
                             QString()}));
}

}  // namespace
}  // namespace vendolin
