// The manual position buttons of both TradeStation windows, one typed test over both where they
// act alike: the manual line in the list, the row's room files, the trading room and the
// manual history; "B" and "S" on the platforms of the recording desktop.
#include <QDir>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include "common/cp1252.h"
#include "common/textrecord.h"
#include "receivers/dispatchhost.h"
#include "support/localservers.h"
#include "support/paramnames.h"
#include "tradestationwindow.h"
#include "tsservers/manualpresses.h"
#include "tsservers/tsserver.h"
#include "tsservers/vendolin3.h"

namespace vendolin::tsservers {
namespace {

using receivers::test::RecordedPlatforms;
using test::TempDir;

// ---- Plain functions ----

TEST(ManualKeys, TextsAndWhichTrade) {
  const std::pair<ManualKey, const char*> keys[] = {{ManualKey::Compra, "BUY 1"},
                                                    {ManualKey::Vendi, "SELL -1"},
                                                    {ManualKey::Flat, "Posizione Attuale FLAT"},
                                                    {ManualKey::Long, "Posizione Attuale LONG"},
                                                    {ManualKey::Short, "Posizione Attuale SHORT"}};
  for (const auto& [key, text] : keys) {
    EXPECT_EQ(manualKeyText(key), QString::fromLatin1(text));
    EXPECT_EQ(manualKeyTrades(key), key == ManualKey::Compra || key == ManualKey::Vendi) << text;
  }
}

TEST(ManualKeys, RoomWriteLinesSayTheRefusalOrEachFileNotWritten) {
  const DrivePaths paths(QStringLiteral("/data"));
  serving::RoomWriteOutcome refused;
  refused.fault = QStringLiteral("room \"x\" non valida");
  EXPECT_EQ(serving::roomWriteLines(paths, QStringLiteral("9.00.00"), 2, refused),
            QStringList{QStringLiteral("9.00.00 Riga 2 non pubblicata: room \"x\" non valida")});
  serving::RoomWriteOutcome partly;
  partly.unwritten = {QStringLiteral("c:\\vendolin\\vuq04\\01.txt")};
  EXPECT_EQ(serving::roomWriteLines(paths, QStringLiteral("9.00.00"), 2, partly),
            QStringList{QStringLiteral("9.00.00 Impossibile scrivere nel file "
                                       "c:\\vendolin\\vuq04\\01.txt "
                                       "(/data/drive_c/vendolin/vuq04/01.txt)")});
  EXPECT_EQ(serving::roomWriteLines(paths, QStringLiteral("9.00.00"), 2, serving::RoomWriteOutcome{}),
            QStringList());
}

// ---- Both windows ----

template <typename Window>
struct Traits;
template <>
struct Traits<Vendolin3> {
  static const PositionConfigLayout& layout() { return kVendolin3Config; }
  static constexpr qint64 buyPauseMs = 2000;
  static constexpr qint64 sellPauseMs = 2000;
};
template <>
struct Traits<TSServer> {
  static const PositionConfigLayout& layout() { return kTSServerConfig; }
  static constexpr qint64 buyPauseMs = 2500;
  static constexpr qint64 sellPauseMs = 0;
};

// A window whose row 3 (room 04, channel 03) watches the strategy Trend on ES with the Block
// "F2", its platforms' windows on the recording desktop.
template <typename Window>
class ManualPressTest : public TradeStationWindowTest<Window> {
 protected:
  ManualPressTest() : TradeStationWindowTest<Window>(Traits<Window>::layout()) {}

  // The vendor's site on 127.0.0.1, its folder of room 04 ready.
  void SetUp() override {
    ASSERT_TRUE(QDir().mkpath(site.file(QStringLiteral("top/vuq/vuq04"))));
    vendor = test::serveVendorSite(this->fake.services->settings, site.path(),
                                   logs.file(QStringLiteral("vendor.jsonl")));
    ASSERT_TRUE(vendor);
  }
  QList<test::FtpReceived> sent() const {
    return test::ftpReceived(logs.file(QStringLiteral("vendor.jsonl")));
  }

  void openOn(const QString& platform, const QString& ritardo = QStringLiteral("3")) {
    PositionConfigValues v =
        designConfig(platform, ritardo, QStringLiteral("04"), QStringLiteral("1"));
    v.rows[3].Text1a = QStringLiteral("ES");
    v.rows[3].sistema = QStringLiteral("Trend");
    v.rows[3].simbolotol = QStringLiteral("F2");
    this->writeConfig(v);
    this->open();
    ASSERT_TRUE(this->loaded);
    this->tick();
    this->w->List1->clear();
    this->fake.desktop->clearTrace();
  }
  QStringList list() const {
    QStringList lines;
    for (int k = 0; k < this->w->List1->count(); ++k) lines.append(this->w->List1->item(k)->text());
    return lines;
  }
  QStringList records(const QString& windowsPath) const {
    const QString path = this->fake.services->paths.toLocal(windowsPath);
    QStringList lines;
    if (!QFile::exists(path)) return lines;
    RecordReader reader(fromCp1252(TempDir::read(path)));
    while (std::optional<QStringList> record = reader.nextRecord())
      lines.append(record->join(u','));
    return lines;
  }
  QStringList history() const { return records(QString::fromLatin1(serving::kManualHistoryPath)); }
  QStringList room(const char* name) const {
    return records(QStringLiteral("c:\\vendolin\\vuq04\\") + QLatin1String(name));
  }
  QStringList started() const {
    QStringList out;
    for (const auto& s : this->fake.shell->started) out.append(s.commandLine);
    return out;
  }

  TempDir site;
  TempDir logs;
  std::unique_ptr<test::LocalServer> vendor;
};

using Windows = ::testing::Types<Vendolin3, TSServer>;
TYPED_TEST_SUITE(ManualPressTest, Windows, WindowNames);

// "L" on row 3 after a scan on 2008/06/10: the manual line in the list, in the row's channel
// file, current-line file and "C_T.txt", and in the manual history; the current line holds only
// the last press. Nothing is executed and the scan keeps running.
TYPED_TEST(ManualPressTest, FlatLongShortPublishTheManualLine) {
  this->fake.clock->setNow(QDateTime(QDate(2008, 6, 10), QTime(9, 5, 3)));
  this->openOn(QStringLiteral("QuickTrade"));
  this->w->Timer3->start();
  this->w->manual.LONG[3]->click();
  const QString longLine = QStringLiteral("03 M  2008/06/10 9.05.03  ES  Posizione Attuale LONG");
  EXPECT_EQ(this->list(), QStringList{longLine});
  EXPECT_EQ(this->room("03.txt"), QStringList{longLine});
  EXPECT_EQ(this->room("C_03.txt"), QStringList{longLine});
  EXPECT_EQ(this->room("C_T.txt"), QStringList{longLine});
  EXPECT_EQ(this->history(), QStringList{longLine});

  this->w->manual.Flat[3]->click();
  this->w->manual.SHORT[3]->click();
  const QString flatLine = QStringLiteral("03 M  2008/06/10 9.05.03  ES  Posizione Attuale FLAT");
  const QString shortLine = QStringLiteral("03 M  2008/06/10 9.05.03  ES  Posizione Attuale SHORT");
  EXPECT_EQ(this->room("C_03.txt"), QStringList{shortLine});
  EXPECT_EQ(this->room("03.txt"), (QStringList{longLine, flatLine, shortLine}));
  EXPECT_EQ(this->room("C_T.txt"), (QStringList{longLine, flatLine, shortLine}));
  EXPECT_EQ(this->history(), (QStringList{longLine, flatLine, shortLine}));
  // The publisher sends the three files after each press; the signal server sends nothing.
  const QList<test::FtpReceived> sent = this->sent();
  if (std::is_same_v<TypeParam, Vendolin3>) {
    ASSERT_EQ(sent.size(), 9);
    EXPECT_EQ(sent[7].path, QStringLiteral("top/vuq/vuq04/C_03.txt"));
    EXPECT_EQ(sent[7].data, "\"" + shortLine.toLatin1() + "\"\r\n");
    EXPECT_EQ(TempDir::read(this->site.file(QStringLiteral("top/vuq/vuq04/03.txt"))),
              TempDir::read(this->fake.services->paths.toLocal(
                  QStringLiteral("c:\\vendolin\\vuq04\\03.txt"))));
  } else {
    EXPECT_EQ(sent, QList<test::FtpReceived>());
  }
  EXPECT_EQ(this->started(), QStringList());
  EXPECT_TRUE(this->fake.desktop->inputTrace().isEmpty());
  EXPECT_EQ(this->fake.dialogs->texts(), QStringList());
  EXPECT_TRUE(this->w->Timer3->isActive());
  EXPECT_FALSE(QFile::exists(this->fake.services->paths.toLocal(QStringLiteral("c:\\C_03.txt"))));
}

// "B" after a scan whose last row did not change: "BUY 1 0", and the `Buy` line for one
// contract with the row's Block as symbol; `Timer3` runs again. "S": "SELL -1 0" and `Sell`.
TYPED_TEST(ManualPressTest, BuyAndSellStartTheirLinesForOneContract) {
  this->openOn(QStringLiteral("QuickTrade"));
  this->w->manual.compra[3]->click();
  this->w->manual.vendi[3]->click();
  // The second press's time is after the first one's pause.
  const QStringList shown = this->list();
  ASSERT_EQ(shown.size(), 2);
  EXPECT_EQ(shown[0], QStringLiteral("03 M  2026/12/14 10.30.05  ES  BUY 1 0"));
  EXPECT_TRUE(shown[1].startsWith(u"03 M  2026/12/14 10.30.0")) << shown[1].toStdString();
  EXPECT_TRUE(shown[1].endsWith(u"  ES  SELL -1 0")) << shown[1].toStdString();
  EXPECT_EQ(this->history().size(), 2);
  const QString player = QStringLiteral("c:\\Vendolin\\Meproc.exe /MXEc:\\Vendolin\\QuickTrade\\");
  EXPECT_EQ(this->started(),
            (QStringList{player + QStringLiteral("QTSB_S.mxe /EN /VN2:1 /VT2:vendolinc /VT3:F2"),
                         player + QStringLiteral("QTSS_S.mxe /EN /VN2:1 /VT2:vendolinc /VT3:F2")}));
  EXPECT_EQ(this->w->contratti, 1);
  EXPECT_EQ(this->w->scelta, u"6");
  EXPECT_TRUE(this->w->Timer3->isActive());
}

// With "Jtrader" the JTrader driver of the window gets the row's function key and one contract.
TYPED_TEST(ManualPressTest, BuyOnJTraderTypesTheRowsKeyAndOneContract) {
  const RecordedPlatforms platforms(this->fake);
  this->openOn(QStringLiteral("Jtrader"));
  this->w->manual.compra[3]->click();
  EXPECT_EQ(this->fake.desktop->typed(), (QStringList{"{F2}", "1"}));
  EXPECT_EQ(this->started(), QStringList());
  EXPECT_EQ(this->list().size(), 1);
}

// "Conferma ordine" answered No: the line is everywhere, nothing is executed, `Timer3` runs
// again.
TYPED_TEST(ManualPressTest, NoExecutesNothing) {
  this->openOn(QStringLiteral("QuickTrade"));
  this->w->conferma->setChecked(true);
  this->fake.dialogs->answerYesNo(kAnswerNo);
  this->w->manual.vendi[3]->click();
  EXPECT_EQ(this->fake.dialogs->texts(), QStringList{QStringLiteral("Eseguo l'ordine ?")});
  EXPECT_EQ(this->w->scelta, u"7");
  EXPECT_EQ(this->list().size(), 1);
  EXPECT_EQ(this->room("C_03.txt"), this->list());
  EXPECT_EQ(this->history(), this->list());
  EXPECT_EQ(this->started(), QStringList());
  EXPECT_TRUE(this->w->Timer3->isActive());

  // Unticked, the next press goes without a question.
  this->w->conferma->setChecked(false);
  this->w->manual.vendi[3]->click();
  EXPECT_EQ(this->fake.dialogs->texts().size(), 1);
  EXPECT_EQ(this->started().size(), 1);
}

// A GlobalFX press after a scan that left a reversal's flags starts the plain macro of one
// contract, not the reversal.
TYPED_TEST(ManualPressTest, AGlobalFxPressIgnoresTheScansFlags) {
  this->table->add(QStringLiteral("Trend"), QStringLiteral("ES"), 4500, QStringLiteral("Long 1"));
  this->openOn(QStringLiteral("GlobalFX"));
  this->w->macroLines.inverti = 1;  // as a reversal's order leaves them
  this->w->macroLines.apri = 1;
  this->w->manual.compra[3]->click();
  EXPECT_EQ(this->started(),
            QStringList{QStringLiteral("c:\\Vendolin\\Meproc.exe /MXEc:\\Vendolin\\GFX\\GFX_SB.mxe "
                                       "/EN /VN2:1 /VT2:vendolinc /VT3:F2")});
}

// An order that cannot go is listed with why; the scan runs again.
TYPED_TEST(ManualPressTest, AnOrderThatCannotGoIsListed) {
  this->openOn(QStringLiteral("Visualtrader"));
  this->w->manual.compra[3]->click();
  ASSERT_EQ(this->list().size(), 2);
  EXPECT_EQ(this->list()[1], QStringLiteral("10.30.05 Riga 3: ordine non eseguito: Nessuna macro "
                                            "per la piattaforma \"Visualtrader\""));
  EXPECT_TRUE(this->w->Timer3->isActive());
}

// A row whose room or channel cannot name files writes no room file and says so; the press is
// still in the manual history.
TYPED_TEST(ManualPressTest, ARoomThatCannotNameFilesWritesNoRoomFile) {
  this->openOn(QStringLiteral("QuickTrade"));
  this->w->rows.text1[3]->setText(QStringLiteral("../x"));
  this->w->manual.LONG[3]->click();
  const QStringList shown = this->list();
  ASSERT_EQ(shown.size(), 2);
  EXPECT_EQ(shown[1], QStringLiteral("10.30.05 Riga 3 non pubblicata: room \"../x\" non valida: "
                                     "servono solo cifre, o nessuna"));
  EXPECT_FALSE(
      QDir(this->fake.services->paths.toLocal(QStringLiteral("c:\\vendolin\\vuq04"))).exists());
  EXPECT_EQ(this->history(), QStringList{shown[0]});
}

// ---- What differs ----

// The publisher pauses `ritardo` (2.5, as whole seconds 2) after "B" and "S"; the signal server
// pauses it with fractions after "B" and not at all after "S".
TYPED_TEST(ManualPressTest, PauseAfterTheOrder) {
  this->openOn(QStringLiteral("QuickTrade"), QStringLiteral("2.5"));
  this->w->Timer3->start();
  bool scanRanMeanwhile = false;
  this->fake.desktop->setOnEvents(
      [this, &scanRanMeanwhile] { scanRanMeanwhile |= this->w->Timer3->isActive(); });
  qint64 start = this->fake.clock->monotonicMs();
  this->w->manual.compra[3]->click();
  EXPECT_EQ(this->fake.clock->monotonicMs() - start, Traits<TypeParam>::buyPauseMs);
  start = this->fake.clock->monotonicMs();
  this->w->manual.vendi[3]->click();
  EXPECT_EQ(this->fake.clock->monotonicMs() - start, Traits<TypeParam>::sellPauseMs);
  EXPECT_EQ(this->started().size(), 2);
  // The scan is held off while a press waits, and runs again after it.
  EXPECT_FALSE(scanRanMeanwhile);
  EXPECT_TRUE(this->w->Timer3->isActive());
  this->fake.desktop->setOnEvents({});
}

// The publisher's "B" sends the row's three files, its line after the press before it.
class Vendolin3ManualUpload : public ManualPressTest<Vendolin3> {};

TEST_F(Vendolin3ManualUpload, ABuyReachesTheTradingRoom) {
  openOn(QStringLiteral("QuickTrade"));
  w->manual.LONG[3]->click();
  w->manual.compra[3]->click();
  const QList<test::FtpReceived> files = sent();
  ASSERT_EQ(files.size(), 6);
  EXPECT_EQ(files[4].path, QStringLiteral("top/vuq/vuq04/C_03.txt"));
  EXPECT_EQ(files[4].data, "\"03 M  2026/12/14 10.30.05  ES  BUY 1 0\"\r\n");
  EXPECT_EQ(TempDir::read(site.file(QStringLiteral("top/vuq/vuq04/03.txt"))),
            "\"03 M  2026/12/14 10.30.05  ES  Posizione Attuale LONG\"\r\n"
            "\"03 M  2026/12/14 10.30.05  ES  BUY 1 0\"\r\n");
  EXPECT_EQ(list().size(), 2);
  EXPECT_EQ(w->vuq, QStringLiteral("vuq04"));
  EXPECT_EQ((QStringList{w->file2, w->file4, w->file6}),
            (QStringList{QStringLiteral("03.txt"), QStringLiteral("C_03.txt"),
                         QStringLiteral("C_T.txt")}));
}

}  // namespace
}  // namespace vendolin::tsservers
