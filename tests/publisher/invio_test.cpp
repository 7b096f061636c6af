// The manual publishing window: its controls, its load, "Load config." and "Salva config.",
// "help", "Cancella Segnali" and the previews that follow the boxes.
#include "publisher/invio.h"

#include <QTest>

#include <memory>

#include <gtest/gtest.h>

#include "common/settings.h"
#include "support/captions.h"
#include "support/fakeservices.h"
#include "support/tempdir.h"
#include "tsservers/alertswatch.h"

namespace vendolin::publisher {
namespace {

using test::TempDir;

class InvioTest : public ::testing::Test {
 protected:
  void SetUp() override { QLocale::setDefault(QLocale(QStringLiteral("it_IT"))); }
  void TearDown() override { QLocale::setDefault(QLocale::c()); }

  std::unique_ptr<Invio> open() {
    auto w = std::make_unique<Invio>(*fake.services);
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    w->Form_Load();
    return w;
  }

  QString configFile() const {
    return fake.services->paths.toLocal(QString::fromLatin1(kInvioConfigPath));
  }
  void writeConfig(const InvioConfigValues& v) {
    ASSERT_TRUE(writeRecordsAtomically(
        invioConfigRecords(v),
        fake.services->paths.forWriting(QString::fromLatin1(kInvioConfigPath))));
  }

  // Row n's six saved boxes, as a configuration row.
  static InvioConfigRow saved(const Invio& w, int n) {
    return {w.VUQbox[n]->text(),   w.canale[n]->text(), w.valoretick[n]->text(),
            w.contratt[n]->text(), w.price[n]->text(),  w.tickstop[n]->text()};
  }
  static void expectRow(const Invio& w, int n, const InvioConfigRow& r) {
    SCOPED_TRACE(n);
    const InvioConfigRow got = saved(w, n);
    EXPECT_EQ(got.room, r.room);
    EXPECT_EQ(got.canale, r.canale);
    EXPECT_EQ(got.valoretick, r.valoretick);
    EXPECT_EQ(got.contratt, r.contratt);
    EXPECT_EQ(got.price, r.price);
    EXPECT_EQ(got.tickstop, r.tickstop);
  }

  // A configuration whose rows all differ: rooms 1 to 15 with blanks and commas in the texts,
  // channels as the user typed them.
  static InvioConfigValues distinctRows() {
    InvioConfigValues v;
    for (int n = 1; n <= kInvioRows; ++n)
      v[n] = {QStringLiteral("%1").arg(n),    QStringLiteral("%1").arg(20 + n),
              QStringLiteral("12,%1").arg(n), QStringLiteral(" %1, ").arg(n),
              QStringLiteral("1.2%1").arg(n), QStringLiteral("0,00%1 punti").arg(n)};
    return v;
  }

  static QString twoDigits(int n) { return QStringLiteral("%1").arg(n, 2, 10, QChar(u'0')); }

  TempDir dir;
  test::FakeServices fake{dir.path()};
};

// The window as it opens: the banner, the column titles, the rows with their tooltips and
// hidden controls, and the settings. Every caption shows whole.
TEST_F(InvioTest, ControlsAsTheWindowOpens) {
  std::unique_ptr<Invio> w = open();
  w->show();
  EXPECT_EQ(w->windowTitle(), QStringLiteral("Vendolin - Invio segnali su web"));
  EXPECT_EQ(w->Text3->text(), QStringLiteral("Vendolin - Invio segnali online in manuale "));
  QStringList titles;
  for (QLabel* l : w->headings) titles.append(l->text());
  EXPECT_EQ(titles, QStringList({"Room", "Can", "Manuale", "Messaggio", "Gain Tick", "Val Tick",
                                 "Contratti", "Prezzo in", "Stop (punti)", "Target", "Key"}));
  EXPECT_EQ(test::captionFaults(*w), QStringList());

  for (int n = 1; n <= kInvioRows; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(w->canale[n]->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    EXPECT_EQ(w->Mex[n]->toolTip(), QStringLiteral("Invia messaggio "));
    EXPECT_EQ(w->exit[n]->toolTip(), QStringLiteral("Invia \"Posizione attuale Flat\""));
    EXPECT_EQ(w->buyy[n]->toolTip(), QStringLiteral("Invia \"BUY\""));
    EXPECT_EQ(w->selll[n]->toolTip(), QStringLiteral("Invia \"SELL\""));
    EXPECT_EQ(w->compra[n]->toolTip().isEmpty(), n != 1);
    EXPECT_EQ(w->Send[n]->text(), QStringLiteral("Send"));
    EXPECT_EQ(w->Text1a[n]->isVisible(), n <= 13);
    for (QWidget* hidden :
         {static_cast<QWidget*>(w->LONGG[n]), static_cast<QWidget*>(w->SHORT[n]),
          static_cast<QWidget*>(w->pos[n]), static_cast<QWidget*>(w->ora[n]),
          static_cast<QWidget*>(w->posizioneprecedente[n]), static_cast<QWidget*>(w->pezzi[n]),
          static_cast<QWidget*>(w->Text2a[n]), static_cast<QWidget*>(w->simbolotol[n])})
      EXPECT_FALSE(hidden->isVisible());
    EXPECT_EQ(w->ora[n]->text(), QStringLiteral("22.30"));
    EXPECT_EQ(w->simbolotol[n]->text(), n <= 3 ? QStringLiteral("F%1").arg(n + 1) : QString());
  }
  EXPECT_EQ(w->compra[1]->toolTip(), QStringLiteral("Invia \"BUY\""));
  EXPECT_EQ(w->vendi[1]->toolTip(), QStringLiteral("Invia \"SELL\""));
  EXPECT_EQ(w->Flat[1]->toolTip(), QStringLiteral("Invia \"Posizione attuale Flat\""));
  EXPECT_EQ(w->LONGG[1]->toolTip(), QStringLiteral("Invia \"Posizione attuale Long\""));
  EXPECT_EQ(w->SHORT[1]->toolTip(), QStringLiteral("Invia \"Posizione attuale Short\""));

  EXPECT_FALSE(w->esegui->isChecked());
  EXPECT_EQ(w->esegui->text(), QStringLiteral("Esecuzione automatica su Jtrader"));
  EXPECT_TRUE(w->conferma->isChecked());
  EXPECT_EQ(w->Text1->text(), QStringLiteral("Text1"));
  EXPECT_TRUE(w->Image1->isVisible());
  EXPECT_FALSE(w->Image2->isVisible());
  EXPECT_EQ(w->Image1->geometry(), w->Image2->geometry());
  EXPECT_FALSE(w->piattaforma->isVisible());
  EXPECT_EQ(w->piattaforma->currentText(), QStringLiteral("Jtrader"));
  EXPECT_EQ(w->piattaforma->count(), 1);
  for (QLabel* l : w->hiddenLabels) EXPECT_FALSE(l->isVisible());
  EXPECT_FALSE(w->posprec->isVisible());
  // The rows and the four buttons fill the window; the database box lies below it.
  EXPECT_LE(w->Command2->geometry().bottom(), w->height());
  EXPECT_LE(w->List1->geometry().right(), w->width());
  EXPECT_GE(w->database->geometry().top(), w->height());
  EXPECT_EQ(w->database->text(),
            QStringLiteral("C:\\Programmi\\Omega Research\\MyWork\\alerts11.mdb"));
}

// The load's values: the installation folder, the platform, the alerts database's remembered
// path, the rows handled and today's date.
TEST_F(InvioTest, TheLoadSetsTheWindowValues) {
  dir.write(QStringLiteral("drive_c/vendolin/vendolin_cfg4.txt"),
            "\"D:\\Trading\\alerts11.mdb\",\"x\"\r\n");
  std::unique_ptr<Invio> w = open();
  EXPECT_EQ(w->percorso, QStringLiteral("c:\\Vendolin\\"));
  EXPECT_EQ(w->tol, QStringLiteral("Jtrader"));
  EXPECT_EQ(w->database1, QStringLiteral("D:\\Trading\\alerts11.mdb"));
  EXPECT_EQ(w->numerosimboli, 15);
  EXPECT_EQ(w->data, QStringLiteral("2026/12/14"));
  EXPECT_EQ(fake.dialogs->shown().size(), 0);
}

// Without a configuration file every box the file fills is empty after the load, and the
// channels are "01" to "15"; nothing is said.
TEST_F(InvioTest, AMissingFileEmptiesTheBoxes) {
  std::unique_ptr<Invio> w = open();
  for (int n = 1; n <= kInvioRows; ++n) expectRow(*w, n, {"", twoDigits(n), "", "", "", ""});
  EXPECT_EQ(w->database1, QString());
  EXPECT_EQ(w->Text1->text(), QStringLiteral("Text1"));
  EXPECT_EQ(w->vuq, nullptr);
  EXPECT_EQ(fake.dialogs->shown().size(), 0);
}

// Every opening shows the channels "01" to "15" whatever the file holds, and each row keeps
// the room it was saved with.
TEST_F(InvioTest, TheLoadKeepsEachRowsRoomAndNumbersTheChannels) {
  const InvioConfigValues v = distinctRows();
  writeConfig(v);
  std::unique_ptr<Invio> w = open();
  for (int n = 1; n <= kInvioRows; ++n) {
    InvioConfigRow r = v[n];
    r.canale = twoDigits(n);
    expectRow(*w, n, r);
  }
}

// The load leaves in Text1 the preview of the last box that changed, built from the row as the
// file gave it; the room and key of that row are the window's.
TEST_F(InvioTest, TheLoadLeavesThePreviewOfTheLastBoxThatChanged) {
  InvioConfigValues v;
  for (int n = 1; n <= kInvioRows; ++n)
    v[n] = {QStringLiteral("%1").arg(n), QStringLiteral("c%1").arg(n), "", "", "", ""};
  v[2] = {"2", "c2", "", "", "", "0.5"};
  v[14] = {"14", "c14", "12,5", "3", "", ""};
  writeConfig(v);
  std::unique_ptr<Invio> w = open();
  EXPECT_EQ(w->Text1->text(), QStringLiteral("c14 M 2026/12/14 10.00.00     tick  pari a  euro"));
  EXPECT_EQ(w->vuq, w->VUQbox[14]);
  EXPECT_EQ(w->simbolo, QString());
}

// Saved, changed and loaded again with "Load config.": every box of every row comes back as
// typed, rooms and channels included; a new window shows the same rooms.
TEST_F(InvioTest, SaveThenLoadGivesEveryBoxBack) {
  std::unique_ptr<Invio> w = open();
  const InvioConfigValues v = distinctRows();
  for (int n = 1; n <= kInvioRows; ++n) {
    w->VUQbox[n]->setText(v[n].room);
    w->canale[n]->setText(v[n].canale);
    w->valoretick[n]->setText(v[n].valoretick);
    w->contratt[n]->setText(v[n].contratt);
    w->price[n]->setText(v[n].price);
    w->tickstop[n]->setText(v[n].tickstop);
  }
  w->Command4->click();
  EXPECT_EQ(fake.dialogs->shown().size(), 0);
  EXPECT_TRUE(TempDir::read(configFile())
                  .startsWith("\"1\",\"21\",\"12,1\",\" 1, \",\"1.21\",\"0,001 punti\"\r\n\"2\","));

  for (int n = 1; n <= kInvioRows; ++n) {
    for (QLineEdit* e : {w->VUQbox[n], w->canale[n], w->valoretick[n], w->contratt[n], w->price[n],
                         w->tickstop[n]})
      e->setText(QStringLiteral("changed"));
  }
  w->Command3->click();
  for (int n = 1; n <= kInvioRows; ++n) expectRow(*w, n, v[n]);

  std::unique_ptr<Invio> again = open();
  for (int n = 1; n <= kInvioRows; ++n) {
    EXPECT_EQ(again->VUQbox[n]->text(), v[n].room);
    EXPECT_EQ(again->canale[n]->text(), twoDigits(n));
  }
}

// A double quote typed into a saved box never reaches the file, so the record reads back whole.
TEST_F(InvioTest, ABoxTakesNoDoubleQuote) {
  std::unique_ptr<Invio> w = open();
  QTest::keyClicks(w->price[1], QStringLiteral("1\"25"));
  w->VUQbox[1]->setText(QStringLiteral("4\"\n"));
  EXPECT_EQ(w->price[1]->text(), QStringLiteral("125"));
  EXPECT_EQ(w->VUQbox[1]->text(), QStringLiteral("4"));
  ASSERT_TRUE(w->Command4_Click());
  w->price[1]->clear();
  w->Command3_Click();
  EXPECT_EQ(w->price[1]->text(), QStringLiteral("125"));
  EXPECT_EQ(w->canale[2]->text(), QStringLiteral("02"));
}

// A configuration that cannot be written is said, with the file's name.
TEST_F(InvioTest, AFailedSaveSaysSo) {
  std::unique_ptr<Invio> w = open();
  dir.write(QStringLiteral("drive_c/vendolin"), "a file where the folder should be");
  EXPECT_FALSE(w->Command4_Click());
  EXPECT_EQ(fake.dialogs->texts(),
            QStringList({QStringLiteral("Impossibile salvare la configurazione nel file "
                                        "c:\\vendolin\\vendolin_cfg_invio.txt (") +
                         dir.path() + QStringLiteral("/drive_c/vendolin/vendolin_cfg_invio.txt)")}));
}

// Typing into a row's boxes previews the row's text; the date, the room and the key become the
// window's. A target written by the window previews the exit.
TEST_F(InvioTest, PreviewsFollowTyping) {
  std::unique_ptr<Invio> w = open();
  w->Text1a[3]->setText(QStringLiteral("F4"));
  w->VUQbox[3]->setText(QStringLiteral("10"));
  w->gain[3]->setText(QStringLiteral("4"));
  w->valoretick[3]->setText(QStringLiteral("12,5"));
  fake.clock->setNow(QDateTime(QDate(2026, 12, 15), QTime(9, 5, 7)));
  QTest::keyClicks(w->contratt[3], QStringLiteral("2"));
  EXPECT_EQ(w->Text1->text(),
            QStringLiteral("03 M 2026/12/15 9.05.07  F4  4 tick  pari a 100 euro"));
  EXPECT_EQ(w->data, QStringLiteral("2026/12/15"));
  EXPECT_EQ(w->vuq, w->VUQbox[3]);
  EXPECT_EQ(w->simbolo, QStringLiteral("F4"));

  QTest::keyClicks(w->price[3], QStringLiteral("1.2500"));
  QTest::keyClicks(w->tickstop[3], QStringLiteral("0.0050"));
  EXPECT_EQ(w->Text1->text(),
            QStringLiteral(
                "03 M 2026/12/15 9.05.07 Buy/Sell 2 contratti at: 1.2500 stop at: 1,245/1,255"));

  w->target[3]->setText(QStringLiteral("1,255"));
  EXPECT_EQ(w->Text1->text(), QStringLiteral("03 M 2026/12/15 9.05.07 Buy/Sell Exit at: 1,255"));

  // Another row's change makes that row the window's.
  w->gain[7]->setText(QStringLiteral("1"));
  EXPECT_EQ(w->vuq, w->VUQbox[7]);
  EXPECT_EQ(w->simbolo, QString());
  // Boxes without a preview leave it as it was.
  const QString shown = w->Text1->text();
  w->sistema[7]->setText(QStringLiteral("messaggio"));
  w->VUQbox[7]->setText(QStringLiteral("5"));
  EXPECT_EQ(w->Text1->text(), shown);
}

// "help" opens the help page under the vendor's web address, working in "C:\"; "Cancella
// Segnali" empties the list.
TEST_F(InvioTest, HelpAndCancellaSegnali) {
  fake.services->settings.setValue(QString::fromLatin1(setting::kVendorWebAddress),
                                   QStringLiteral("http://www.example.com"));
  std::unique_ptr<Invio> w = open();
  w->Command1->click();
  EXPECT_EQ(fake.shell->opened, QStringList({"http://www.example.com/help/vendolin.htm"}));
  EXPECT_EQ(fake.shell->openedFolders, QStringList({"C:\\"}));

  w->List1->addItems({QStringLiteral("a"), QStringLiteral("b")});
  w->Command2->click();
  EXPECT_EQ(w->List1->count(), 0);
}

// "help" without a web address says which setting is missing and opens nothing.
TEST_F(InvioTest, HelpWithoutAWebAddressSaysSo) {
  std::unique_ptr<Invio> w = open();
  w->Command1->click();
  EXPECT_TRUE(fake.shell->opened.isEmpty());
  ASSERT_EQ(fake.dialogs->texts().size(), 1);
  EXPECT_TRUE(
      fake.dialogs->texts().first().contains(QString::fromLatin1(setting::kVendorWebAddress)));
}

// The procedures nothing calls: the platform warning beeps, and speaks only while no platform
// is chosen.
TEST_F(InvioTest, ThePlatformWarning) {
  std::unique_ptr<Invio> w = open();
  w->gestorevuoto();
  w->avvisopiattaforma();
  EXPECT_EQ(fake.sound->beeps, 1);
  EXPECT_EQ(fake.dialogs->shown().size(), 0);
  w->piattaforma->setEditText(QStringLiteral("Scegli la piattaforma di Trading"));
  w->avvisopiattaforma();
  EXPECT_EQ(fake.sound->beeps, 2);
  EXPECT_EQ(fake.dialogs->texts(),
            QStringList({QStringLiteral("Attenzione. Per attivare questa funzione è necessario "
                                        "aver predisposto la piattaforma di trading")}));
}

}  // namespace
}  // namespace vendolin::publisher
