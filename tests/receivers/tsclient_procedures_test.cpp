// The signal-server client's procedures beside its signal handling: the hidden download test
// against a local HTTP server, the order code of the signal file, the conditional order and the
// layouts.
#include <QFile>

#include <gtest/gtest.h>

#include "receivers/ordercode.h"
#include "support/captions.h"
#include "support/layout.h"
#include "support/localservers.h"
#include "support/paramnames.h"
#include "tsclientfixture.h"
#include "ui/controls.h"

namespace vendolin::receivers {
namespace {

using test::TSClientFixture;
using vendolin::test::LocalServer;
using vendolin::test::TempDir;

class TSClientProcedures : public TSClientFixture {
 protected:
  void SetUp() override {
    TSClientConfigValues v = config();
    v.rows[15].pezzi = QStringLiteral("3");
    open(v);
  }
  QStringList list2() const {
    QStringList out;
    for (int i = 0; i < w->List2->count(); ++i) out.append(w->List2->item(i)->text());
    return out;
  }
};

// ---- The hidden download test ----

struct DownloadCase {
  std::string name;
  std::optional<QByteArray> line;  // the room line published, none: nothing at the address
  QString value;                   // what each box shows
  double factor;                   // the position as a multiple of the contracts
};

std::vector<DownloadCase> downloadCases() {
  return {
      {"long", "04 A 2026/12/14 9.59.58 Posizione attuale LONG", QStringLiteral("1"), 1},
      {"short", "04 A 2026/12/14 9.59.58 Posizione attuale SHORT", QStringLiteral("-1"), -1},
      {"a digit", "01 A 14/12/2026 9.05.07 Posizione attuale (2) 2 ", QStringLiteral("2"), 2},
      {"nothing there", std::nullopt, QString(), 0},
  };
}

class Command10Test : public TSClientProcedures,
                      public ::testing::WithParamInterface<DownloadCase> {};

// Every pass of the fifteen fetches the one file "C_.txt" of the folder "VUQ/VUQ" (the channel
// and the room are emptied in each): each shows the line's value in a box, puts the line on the
// board and in its row's previous signal; the contracts and the position are row 15's at the
// end. With nothing at the address every pass is skipped, silently.
TEST_P(Command10Test, FetchesTheSameFileFifteenTimes) {
  const DownloadCase& c = GetParam();
  TempDir site;
  site.write(QStringLiteral("VUQ/VUQ/other.txt"), "\"x LONG\"\r\n");
  if (c.line) site.write(QStringLiteral("VUQ/VUQ/C_.txt"), '"' + *c.line + "\"\r\n");
  const auto room = LocalServer::files(site.path());
  ASSERT_TRUE(room);
  setting(setting::kVendorWebAddress, room->address());
  setting(setting::kDownloadTimeout, QStringLiteral("2"));
  w->values.contratti = 7;
  w->values.posizione = 7;
  w->Command10->click();  // hidden, so a click in code alone reaches it

  if (!c.line) {
    EXPECT_TRUE(fake.dialogs->shown().isEmpty());
    EXPECT_EQ(board(), QStringList());
    EXPECT_EQ(w->values.contratti, 7);
    return;
  }
  const QString text = QString::fromLatin1(*c.line);
  EXPECT_EQ(fake.dialogs->texts(), QStringList(QList<QString>(15, c.value)));
  EXPECT_EQ(board(), QStringList(QList<QString>(15, QStringLiteral("Room: Ch:") + text)));
  for (int k = 1; k <= kChannelRows; ++k) EXPECT_EQ(w->rows.segnaleprecedente[k]->text(), text);
  EXPECT_EQ(w->values.segnaleinterotrim, text);
  EXPECT_EQ(w->values.contratti, 3);
  EXPECT_EQ(w->values.posizione, 3 * c.factor);
  EXPECT_EQ(w->values.channel, QString());
}

INSTANTIATE_TEST_SUITE_P(Table, Command10Test, ::testing::ValuesIn(downloadCases()),
                         vendolin::test::ByName());

// Without the vendor's web address nothing can be fetched: the user is told which setting.
TEST_F(TSClientProcedures, Command10TellsAMissingWebAddress) {
  w->Command10_Click();
  ASSERT_EQ(fake.dialogs->texts().size(), 1);
  EXPECT_TRUE(fake.dialogs->texts()[0].startsWith(
      QStringLiteral("Indirizzo web del fornitore non impostato")));
  EXPECT_EQ(board(), QStringList());
}

// `scaricafile` is true only when the whole file arrived.
TEST_F(TSClientProcedures, ScaricafileSaysWhetherTheFileArrived) {
  TempDir site;
  site.write(QStringLiteral("a.txt"), "abc");
  const auto server = LocalServer::files(site.path());
  ASSERT_TRUE(server);
  TempDir local;
  EXPECT_TRUE(w->scaricafile(server->address() + QStringLiteral("/a.txt"), local.file("a")));
  EXPECT_EQ(TempDir::read(local.file("a")), "abc");
  EXPECT_FALSE(w->scaricafile(server->address() + QStringLiteral("/b.txt"), local.file("b")));
  EXPECT_FALSE(QFile::exists(local.file("b")));
}

// ---- The order code and the conditional order ----

// `auto` places the code on the window's platform, deletes the file and adds the code and the
// time to the test channel's list.
TEST_F(TSClientProcedures, AutoPlacesTheCodeAndListsIt) {
  w->values.simbolotoll = QStringLiteral("F2");
  w->values.contratti = 2;
  w->values.variazione = 2;
  write("c:\\vendolin\\ts.txt", "SB1000");
  w->piattaforma->setEditText(QStringLiteral("Jtrader"));
  w->auto_();
  EXPECT_EQ(vendolin::test::steps(fake.desktop->trace()),
            test::goldenDriverSteps(QStringLiteral("tsclient-jtrader-buy")));
  EXPECT_EQ(list2(), QStringList{QStringLiteral("SB 10.00.00")});

  fake.desktop->clearTrace();
  write("c:\\vendolin\\ts.txt", "DS");
  w->piattaforma->setEditText(QStringLiteral("FXRefco"));
  w->auto_();
  EXPECT_EQ(started(),
            QStringList{QStringLiteral("c:\\Vendolin\\Meproc.exe /MXEc:\\Vendolin\\FXRefco\\"
                                       "FXR_SS.mxe /EN /VN2:4 /VT2:vendolinc")});
  EXPECT_EQ(vendolin::test::steps(fake.desktop->trace()), QStringList());
  EXPECT_EQ(list2(), (QStringList{QStringLiteral("SB 10.00.00"), QStringLiteral("DS 10.00.00")}));
  EXPECT_FALSE(QFile::exists(
      fake.services->paths.toLocal(QString::fromLatin1(kOrderCodeTSClient.signalFile))));
  EXPECT_EQ(w->values.tol, u"FXRefco");
}

// The conditional order goes through the macro lines on every platform but "Jtrader": on
// Strategy Runner the order window that the window's dispatch drives is left alone.
TEST_F(TSClientProcedures, OrdinicondizionatiStartsTheLinesOnStrategyRunner) {
  w->piattaforma->setEditText(QStringLiteral("Strategy Runner"));
  w->values.simbolotoll = QStringLiteral("ES");
  ConditionalOrder& o = w->ordinecondizionato;
  o.condizioneordine = QStringLiteral("<=");
  o.prezzoallarme = 50;
  o.prezzoultimo = 49;
  o.azioneordine = QStringLiteral("SELL");
  o.pezziordine = 1;
  w->ordinicondizionati();
  EXPECT_EQ(
      started(),
      (QStringList{QStringLiteral("c:\\Vendolin\\Meproc.exe /MXEc:\\Vendolin\\SRUNNER\\SRSS_S.mxe "
                                  "/EN /VN2:1 /VT2:vendolinc /VT3:ES"),
                   QStringLiteral("c:\\Vendolin\\Meproc.exe /MXEc:\\Vendolin\\SRUNNER\\SRSB_S.mxe "
                                  "/EN /VN2:1 /VT2:vendolinc /VT3:ES")}));
  EXPECT_EQ(vendolin::test::steps(fake.desktop->trace()), QStringList());
  EXPECT_EQ(w->ordinecondizionato.statoposizione, u"FLAT");
  EXPECT_EQ(w->values.contratti, 1);
}

// ---- Layouts and notices ----

// `vistaestesa` and `evidenziatest` swap the colours of the two lists (the last message going
// with the board), whichever comes last deciding.
TEST_F(TSClientProcedures, LayoutsSwapTheColoursOfTheLists) {
  const Colour face = buttonFaceColour();
  w->vistaestesa();
  w->evidenziatest();
  EXPECT_EQ(ui::backColour(w->List1), face);
  EXPECT_EQ(ui::backColour(w->txtOutput), face);
  EXPECT_EQ(ui::backColour(w->List2), colour::kWindowBackground);
  w->evidenziatest();
  w->vistaestesa();
  EXPECT_EQ(ui::backColour(w->List1), colour::kWindowBackground);
  EXPECT_EQ(ui::backColour(w->txtOutput), colour::kWindowBackground);
  EXPECT_EQ(ui::backColour(w->List2), face);
  EXPECT_FALSE(w->Command8->isVisibleTo(w.get()));
  EXPECT_TRUE(w->Command9->isVisibleTo(w.get()));
  EXPECT_TRUE(w->Line12->isVisibleTo(w.get()));
  EXPECT_TRUE(w->Line1->isVisibleTo(w.get()));
  EXPECT_EQ(vendolin::test::captionFaults(*w), QStringList());
  // `vistaridotta` has no option to act on: it leaves every control where it is.
  const QStringList layout = vendolin::test::layoutOf(*w);
  w->vistaridotta();
  EXPECT_EQ(vendolin::test::layoutOf(*w), layout);
}

// `vistacompleta` beeps whatever the platform, without a warning.
TEST_F(TSClientProcedures, VistacompletaBeeps) {
  w->piattaforma->setEditText(kPlatformPlaceholder);
  fake.dialogs->clear();
  const int beeps = fake.sound->beeps;
  w->vistacompleta();
  EXPECT_EQ(fake.sound->beeps, beeps + 1);
  EXPECT_TRUE(fake.dialogs->shown().isEmpty());
  w->avvisofiledde();
  EXPECT_EQ(fake.dialogs->texts().size(), 1);
  EXPECT_TRUE(w->apriprogrammi());
  EXPECT_EQ(started(), QStringList{QStringLiteral("C:\\programmi\\")});
}

}  // namespace
}  // namespace vendolin::receivers
