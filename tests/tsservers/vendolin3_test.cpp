// The position publisher window on the doubles of the services, reading TradeStation's table
// through unixODBC with SQLite's driver: its controls, load, configuration, buttons, the
// positions its tick shows, and its trading-room files put to two local FTP servers.
#include "tsservers/vendolin3.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QPointer>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>

#include "common/textrecord.h"
#include "platform/inet.h"
#include "support/captions.h"
#include "support/fakeservices.h"
#include "support/localservers.h"
#include "support/paramnames.h"
#include "support/tempdir.h"
#include "tradestationwindow.h"
#include "tsservers/inputt.h"

namespace vendolin::tsservers {
namespace {

using test::TempDir;

class Vendolin3Test : public TradeStationWindowTest<Vendolin3> {
 protected:
  Vendolin3Test() : TradeStationWindowTest(kVendolin3Config) {}

  void writePhones(const QByteArray& bytes) {
    dir.write(QStringLiteral("drive_c/vendolin/numeri.txt"), bytes);
  }
  // A configuration with row 1 watching the strategy Trend on ES, the other rows at their
  // design texts.
  static PositionConfigValues config() {
    PositionConfigValues v =
        designConfig(QStringLiteral("QuickTrade"), QStringLiteral("3"), QStringLiteral("01"), {});
    v.rows[1].Text1a = QStringLiteral("ES");
    v.rows[1].sistema = QStringLiteral("Trend");
    v.rows[1].pezzi = QStringLiteral("1");
    return v;
  }

  // The boxes of row r that the configuration fills.
  QList<QLineEdit*> savedBoxes(int r) const {
    const PositionRows& rows = w->rows;
    return {rows.text1[r],      rows.canale[r], rows.Text1a[r], rows.sistema[r],
            rows.simbolotol[r], rows.pezzi[r],  rows.ora[r],    rows.delay[r]};
  }
};

// ---- Controls ----

TEST_F(Vendolin3Test, CaptionHeadingAndDesignValues) {
  setting(setting::kVendorContactEmail, QStringLiteral("info@example.com"));
  setting(setting::kVendorContactTelephone, QStringLiteral("06 123456"));
  Vendolin3 v(*fake.services);
  EXPECT_EQ(v.windowTitle(), QStringLiteral("http://www.example.com - info@example.com - 06 123456"));
  EXPECT_EQ(v.Text3[0]->text(), QStringLiteral("Vendolin - Automazione Segnali TradeStation"));
  for (QLineEdit* banner : v.Text3) {
    EXPECT_EQ(ui::backColour(banner), colour::kActiveTitleBar);
    EXPECT_EQ(ui::foreColour(banner), (Colour{255, 255, 255}));
  }
  EXPECT_EQ(ui::ownFont(v.Text3[0])->pointSizeF(), 13.5);
  EXPECT_TRUE(ui::ownFont(v.Text3[0])->bold());

  EXPECT_EQ(v.piattaforma->currentText(), QStringLiteral("Jtrader"));
  EXPECT_EQ(v.piattaforma->count(), 0);
  EXPECT_FALSE(v.esegui->isChecked());
  EXPECT_FALSE(v.conferma->isChecked());
  EXPECT_TRUE(v.sounds->isChecked());
  EXPECT_FALSE(v.viaftp->isChecked());
  EXPECT_EQ(v.ritardo->text(), QString());
  EXPECT_EQ(v.Timer3->interval(), 3001);
  EXPECT_FALSE(v.Timer3->isActive());  // from the end of the load
  EXPECT_EQ(v.ritardoLabel->toolTip(), v.soundsLabel->toolTip());
  EXPECT_EQ(v.Command4->toolTip(), QStringLiteral("Salva la configurazione impostata."));
  EXPECT_EQ(v.Command2->text(), QStringLiteral("Cancella segnali"));
  EXPECT_EQ(v.impostaroom->text(), QStringLiteral("Imposta  Room"));

  for (int r : {1, 3, 4, 18}) {
    SCOPED_TRACE(r);
    const QString two = QStringLiteral("%1").arg(r, 2, 10, QChar(u'0'));
    EXPECT_EQ(v.rows.text1[r]->text(), QStringLiteral("01"));
    EXPECT_EQ(v.rows.canale[r]->text(), two);
    EXPECT_EQ(v.rows.Text1a[r]->text(), QStringLiteral("SIMBOLO"));
    EXPECT_EQ(v.rows.simbolotol[r]->text(), r <= 3 ? QStringLiteral("F%1").arg(r + 1) : QString());
    EXPECT_EQ(v.rows.ora[r]->text(), QStringLiteral("22.30"));
    EXPECT_EQ(v.rows.pos[r]->text(), r <= 2 ? QString() : QStringLiteral(" "));
    EXPECT_EQ(v.rows.file[r]->text(), two + QStringLiteral(".txt"));
    EXPECT_TRUE(v.rows.file[r]->isHidden());
    EXPECT_TRUE(v.rows.posizioneprecedente[r]->isHidden());
    EXPECT_TRUE(v.rows.posizioneprecedente[r]->text().isEmpty());
    // Room and channel lie under the bar until publishing is ticked.
    EXPECT_TRUE(v.rows.text1[r]->isHidden());
    EXPECT_TRUE(v.rows.canale[r]->isHidden());
    // Row 1 carries the tooltips; the Exe tooltip is every row's.
    EXPECT_EQ(v.rows.Text1a[r]->toolTip().isEmpty(), r != 1);
    EXPECT_FALSE(v.rows.sendsms[r]->toolTip().isEmpty());
  }
  EXPECT_EQ(v.rows.sistema[1]->toolTip(),
            QStringLiteral("Inserire il codice identiificativo del titolo. L'impostazione "
                           "dipende dalla piattorfa di trading che si intende utilizzare. Per la "
                           "configurazione si rimanda all'istruzioni disponibili sul sito "
                           "http://www.example.com."));
  // Hidden at design, and nothing here shows them.
  for (QWidget* hidden : std::initializer_list<QWidget*>{
           v.vuqtext, v.impostaroom, v.pubblica, v.Command6, v.Label11, v.Label2, v.inviasms,
           v.numero, v.inserisci, v.Command3, v.Command5, v.smsLabel, v.manual.manualeLabel,
           v.manual.compra[1], v.manual.SHORT[18], v.Image3[0], v.Image4[18], v.posprec[1]})
    EXPECT_TRUE(hidden->isHidden()) << hidden->metaObject()->className();
  EXPECT_EQ(v.inserisci->text(), QStringLiteral("Inserisci numero"));
  EXPECT_NE(v.Inet1, nullptr);
  EXPECT_NE(v.Inet3, nullptr);
}

TEST_F(Vendolin3Test, WithoutContactSettingsTheCaptionIsTheHeading) {
  setting(setting::kVendorWebAddress, QString());
  Vendolin3 v(*fake.services);
  EXPECT_EQ(v.windowTitle(), QString::fromUtf8(Vendolin3::kCaption));
}

TEST_F(Vendolin3Test, EveryCaptionShowsWholeAtTheWindowsFont) {
  writeConfig(config());
  open();
  EXPECT_TRUE(test::captionFaults(*w).isEmpty())
      << "publishing unticked: " << test::captionFaults(*w).join(u'\n').toStdString();
  w->viaftp->setChecked(true);
  EXPECT_TRUE(test::captionFaults(*w).isEmpty())
      << "publishing ticked: " << test::captionFaults(*w).join(u'\n').toStdString();
}

// ---- Load ----

// In the load's order: the reminder first, then the configuration, the phone list (the saved
// number chosen), the platform list under the saved platform, the database, and the tick.
TEST_F(Vendolin3Test, TheLoadReadsEverythingInOrder) {
  PositionConfigValues v = config();
  v.numero = QStringLiteral("3471234567");
  writeConfig(v);
  writePhones("\"3331234567\"\r\n\"3471234567\"\r\n\"Inserisci numero\"\r\n");
  open();
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loadShown,
            QStringList{QStringLiteral(
                "Si ricorda che le istruzioni per la configurazione di Vendolin sono "
                "disponibili sul sito http://www.example.com. Per maggiori informazioni "
                "premere il pulsante Help")});
  EXPECT_EQ(w->tol, QStringLiteral("Jtrader"));  // the box's text before the file was read
  EXPECT_EQ(w->percorso, QStringLiteral("c:\\Vendolin\\"));
  EXPECT_EQ(w->numerosimboli, 18);
  EXPECT_EQ(w->piattaforma->currentText(), QStringLiteral("QuickTrade"));
  QStringList platforms;
  for (int k = 0; k < w->piattaforma->count(); ++k) platforms.append(w->piattaforma->itemText(k));
  EXPECT_EQ(platforms, (QStringList{"FXRefco", "GlobalFX", "Jtrader", "Jtrainer", "QuickTrade",
                                    "RealTick", "PowerDesk", "SellaExtreme", "Strategy Runner",
                                    "T3", "Visualtrader", "Tol_Generic"}));
  EXPECT_EQ(w->ritardo->text(), QStringLiteral("3"));
  EXPECT_EQ(w->i, 3);
  ASSERT_EQ(w->numero->count(), 3);
  EXPECT_EQ(w->numero->item(2)->text(), QStringLiteral("Inserisci numero"));
  ASSERT_EQ(w->numero->selectedItems().size(), 1);
  EXPECT_EQ(w->numero->selectedItems().first()->text(), QStringLiteral("3471234567"));
  EXPECT_TRUE(timerRanAfterLoad);
}

// No configuration file: every box the file fills is empty, design texts included; the
// platform is GlobalFX and the wait 8. No phone list: an empty one.
TEST_F(Vendolin3Test, AMissingFileEmptiesEveryLoadedBox) {
  open();
  ASSERT_TRUE(loaded);
  EXPECT_EQ(w->piattaforma->currentText(), QStringLiteral("GlobalFX"));
  EXPECT_EQ(w->ritardo->text(), QStringLiteral("8"));
  EXPECT_EQ(w->numero->count(), 0);
  EXPECT_EQ(w->i, 0);
  for (int r = 1; r <= kPositionRows; ++r) {
    SCOPED_TRACE(r);
    for (QLineEdit* box : savedBoxes(r)) EXPECT_EQ(box->text(), QString());
  }
  // "Ricarica Configurazione" with no file empties the platform and the wait too.
  w->Command7->click();
  EXPECT_EQ(w->piattaforma->currentText(), QString());
  EXPECT_EQ(w->ritardo->text(), QString());
}

// A file of fewer than nineteen records leaves the rows it does not reach empty.
TEST_F(Vendolin3Test, AShortFileEmptiesTheRowsItLacks) {
  dir.write(QStringLiteral("drive_c/vendolin/vendolin_cfg3.txt"),
            "\"T3\",\"\",\"4\"\r\n"
            "\"02\",\"07\",\"FIB\",\"Swing\",\"FIB\",\"1\",\"17.30\",\"09\",\"2\"\r\n");
  open();
  EXPECT_EQ(w->piattaforma->currentText(), QStringLiteral("T3"));
  EXPECT_EQ(w->rows.canale[1]->text(), QStringLiteral("09"));
  EXPECT_EQ(w->rows.delay[1]->text(), QStringLiteral("2"));
  EXPECT_EQ(w->rows.Text1a[2]->text(), QString());
  EXPECT_EQ(w->rows.ora[18]->text(), QString());
}

struct DefaultCase {
  const char* name;
  QString platform, ritardo;       // as saved
  QString loadedPlatform, loadedRitardo;  // as the load shows them
};

class Vendolin3Defaults : public Vendolin3Test,
                          public ::testing::WithParamInterface<DefaultCase> {};

// The load puts GlobalFX into an empty platform and 8 into a wait worth 0; "Ricarica
// Configurazione" shows the saved texts.
TEST_P(Vendolin3Defaults, TheLoadDefaultsAndTheReloadShowsTheFile) {
  const DefaultCase& c = GetParam();
  PositionConfigValues v = config();
  v.platform = c.platform;
  v.ritardo = c.ritardo;
  writeConfig(v);
  open();
  EXPECT_EQ(w->piattaforma->currentText(), c.loadedPlatform);
  EXPECT_EQ(w->ritardo->text(), c.loadedRitardo);
  w->Command7->click();
  EXPECT_EQ(w->piattaforma->currentText(), c.platform);
  EXPECT_EQ(w->ritardo->text(), c.ritardo);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Vendolin3Defaults,
    ::testing::Values(DefaultCase{"RitardoZero", "Jtrader", "0", "Jtrader", "8"},
                      DefaultCase{"RitardoNotANumber", "Jtrader", "x", "Jtrader", "8"},
                      DefaultCase{"RitardoEmpty", "Jtrader", "", "Jtrader", "8"},
                      DefaultCase{"RitardoKept", "Jtrader", "2,5", "Jtrader", "2,5"},
                      DefaultCase{"EmptyPlatform", "", "5", "GlobalFX", "5"}),
    test::ByName());

// ---- Configuration ----

// Every saved box comes back as saved after "Ricarica Configurazione", the phone number
// chosen again; the file holds what the boxes held.
TEST_F(Vendolin3Test, SaveThenReloadGivesEverySavedBoxBack) {
  writePhones("\"3331234567\"\r\n\"3471234567\"\r\n");
  writeConfig(config());
  open();
  w->piattaforma->setEditText(QStringLiteral("Strategy Runner"));
  w->ritardo->setText(QStringLiteral("6"));
  w->numero->setCurrentRow(1);
  for (int r = 1; r <= kPositionRows; ++r) {
    const QString n = QString::number(r);
    w->rows.text1[r]->setText(QStringLiteral("R") + n);
    w->rows.canale[r]->setText(QStringLiteral("C") + n);
    w->rows.Text1a[r]->setText(QStringLiteral("S") + n);
    w->rows.sistema[r]->setText(QStringLiteral("Sys, ") + n);
    w->rows.simbolotol[r]->setText(QStringLiteral("B") + n);
    w->rows.pezzi[r]->setText(n);
    w->rows.ora[r]->setText(QStringLiteral("21.%1").arg(r + 10));
    w->rows.delay[r]->setText(QStringLiteral("d") + n);
  }
  ASSERT_TRUE(w->saveConfiguration());
  const QList<PositionConfigValues::Row> saved = [&] {
    QList<PositionConfigValues::Row> out;
    for (int r = 1; r <= kPositionRows; ++r)
      out.append({w->rows.text1[r]->text(), w->rows.canale[r]->text(), w->rows.Text1a[r]->text(),
                  w->rows.sistema[r]->text(), w->rows.simbolotol[r]->text(),
                  w->rows.pezzi[r]->text(), w->rows.ora[r]->text(), w->rows.delay[r]->text()});
    return out;
  }();

  // Everything changed, then read back.
  w->piattaforma->setEditText(QStringLiteral("T3"));
  w->ritardo->clear();
  w->numero->setCurrentRow(0);
  for (int r = 1; r <= kPositionRows; ++r)
    for (QLineEdit* box : savedBoxes(r)) box->setText(QStringLiteral("changed"));
  w->Command7->click();
  EXPECT_EQ(w->piattaforma->currentText(), QStringLiteral("Strategy Runner"));
  EXPECT_EQ(w->ritardo->text(), QStringLiteral("6"));
  ASSERT_EQ(w->numero->selectedItems().size(), 1);
  EXPECT_EQ(w->numero->selectedItems().first()->text(), QStringLiteral("3471234567"));
  for (int r = 1; r <= kPositionRows; ++r) {
    SCOPED_TRACE(r);
    const PositionConfigValues::Row& s = saved[r - 1];
    EXPECT_EQ(w->rows.text1[r]->text(), s.text1);
    EXPECT_EQ(w->rows.canale[r]->text(), s.canale);
    EXPECT_EQ(w->rows.Text1a[r]->text(), s.Text1a);
    EXPECT_EQ(w->rows.sistema[r]->text(), s.sistema);
    EXPECT_EQ(w->rows.simbolotol[r]->text(), s.simbolotol);
    EXPECT_EQ(w->rows.pezzi[r]->text(), s.pezzi);
    EXPECT_EQ(w->rows.ora[r]->text(), s.ora);
    EXPECT_EQ(w->rows.delay[r]->text(), s.delay);
  }
  const QByteArray file = TempDir::read(local(kVendolin3Config.path));
  EXPECT_TRUE(file.startsWith("\"Strategy Runner\",\"3471234567\",\"6\"\r\n"
                              "\"R1\",\"C1\",\"S1\",\"Sys, 1\",\"B1\",\"1\",\"21.11\",\"C1\","
                              "\"d1\"\r\n"))
      << file.left(120).toStdString();
  EXPECT_EQ(file.count("\r\n"), 19);

  // With no entry chosen the number is saved empty, and the reload chooses none.
  w->numero->clearSelection();
  ASSERT_TRUE(w->saveConfiguration());
  w->numero->setCurrentRow(0);
  w->Command7->click();
  EXPECT_TRUE(w->numero->selectedItems().isEmpty());
}

// The load chooses the saved number once the phone list holds it, so that a save straight
// after the load keeps it.
TEST_F(Vendolin3Test, ASaveAfterTheLoadKeepsThePhoneNumber) {
  PositionConfigValues v = config();
  v.numero = QStringLiteral("3471234567");
  writeConfig(v);
  writePhones("\"3331234567\"\r\n\"3471234567\"\r\n");
  open();
  ASSERT_TRUE(w->saveConfiguration());
  EXPECT_TRUE(TempDir::read(local(kVendolin3Config.path))
                  .startsWith("\"QuickTrade\",\"3471234567\",\"3\"\r\n"));
}

// Row 5's channel "5" is saved as typed, in both channel fields; the tick pads the box.
TEST_F(Vendolin3Test, AOneDigitChannelIsSavedAsTypedAndPaddedByTheScan) {
  writeConfig(config());
  open();
  w->rows.canale[5]->setText(QStringLiteral("5"));
  w->rows.text1[5]->setText(QStringLiteral("4"));
  ASSERT_TRUE(w->saveConfiguration());
  const QList<QByteArray> records = TempDir::read(local(kVendolin3Config.path)).split('\n');
  ASSERT_GT(records.size(), 5);
  EXPECT_EQ(records[5], "\"4\",\"5\",\"SIMBOLO\",\"\",\"\",\"\",\"22.30\",\"5\",\"\"\r");
  tick();
  EXPECT_EQ(w->rows.canale[5]->text(), QStringLiteral("05"));
  EXPECT_EQ(w->rows.text1[5]->text(), QStringLiteral("04"));
}

TEST_F(Vendolin3Test, AFailedSaveIsTold) {
  open();
  ASSERT_TRUE(QDir().mkpath(local(kVendolin3Config.path)));  // a folder where the file should be
  EXPECT_FALSE(w->saveConfiguration());
  EXPECT_EQ(fake.dialogs->texts(),
            QStringList{QStringLiteral("Impossibile salvare la configurazione nel file "
                                       "c:\\vendolin\\vendolin_cfg3.txt (") +
                        local(kVendolin3Config.path) + u')'});
}

// ---- Buttons ----

// Ticked, "Invio ?" shows the publishing controls and the room and channel boxes instead of
// the bar; unticked, it hides them all again.
TEST_F(Vendolin3Test, PublishingShowsItsControlsWhileTicked) {
  open();
  const QList<QWidget*> publishing = {w->vuqtext,     w->Label11,  w->Label2,
                                      w->impostaroom, w->Command6, w->pubblica};
  w->show();
  w->viaftp->setChecked(true);
  for (QWidget* c : publishing) EXPECT_TRUE(c->isVisible());
  EXPECT_FALSE(w->Text3[1]->isVisible());
  for (int r = 1; r <= kPositionRows; ++r) {
    EXPECT_TRUE(w->rows.text1[r]->isVisible());
    EXPECT_TRUE(w->rows.canale[r]->isVisible());
    EXPECT_FALSE(w->rows.file[r]->isVisible());  // the File heading shows, its column never
  }
  w->viaftp->setChecked(false);
  for (QWidget* c : publishing) EXPECT_FALSE(c->isVisible());
  EXPECT_TRUE(w->Text3[1]->isVisible());
  for (int r = 1; r <= kPositionRows; ++r) {
    EXPECT_FALSE(w->rows.text1[r]->isVisible());
    EXPECT_FALSE(w->rows.canale[r]->isVisible());
  }
  EXPECT_EQ(fake.dialogs->texts(), QStringList());
}

// "Imposta  Room" puts the room into every row's Room box; nothing is saved.
TEST_F(Vendolin3Test, ImpostaRoomFillsEveryRoomBox) {
  writeConfig(config());
  open();
  const QByteArray before = TempDir::read(local(kVendolin3Config.path));
  w->viaftp->setChecked(true);
  w->vuqtext->setText(QStringLiteral("04"));
  w->impostaroom->click();
  for (int r = 1; r <= kPositionRows; ++r) {
    EXPECT_EQ(w->rows.text1[r]->text(), QStringLiteral("04"));
    EXPECT_FALSE(w->rows.text1[r]->isHidden());
  }
  EXPECT_EQ(TempDir::read(local(kVendolin3Config.path)), before);
}

// Ticking or unticking "Esecuzione automatica" warns about JTrader's window; the box keeps
// its new value.
TEST_F(Vendolin3Test, TheExecutionBoxWarnsOnTickAndUntick) {
  open();
  const QString warning = QStringLiteral(
      "Attenzione Affichè gli ordini possano essere eseguiti da Vendolin su JTrader è "
      "necessario che la finestra Window 1 di Jtrader sia attiva. Si ricorda inoltre che "
      "Jtrader va configurato come descritto nella ducumentazione di sponibile sul sito "
      "http://www.example.com.");
  w->esegui->setChecked(true);
  EXPECT_TRUE(w->esegui->isChecked());
  w->esegui->setChecked(false);
  EXPECT_FALSE(w->esegui->isChecked());
  EXPECT_EQ(fake.dialogs->texts(), (QStringList{warning, warning}));
}

// The platform reminder nothing calls: a beep, and the message only for the design's prompt.
TEST_F(Vendolin3Test, ThePlatformReminderBeepsAndWarnsOnlyForThePrompt) {
  open();
  w->avvisopiattaforma();
  EXPECT_EQ(fake.sound->beeps, 1);
  EXPECT_EQ(fake.dialogs->texts(), QStringList());
  w->piattaforma->setEditText(QStringLiteral("Scegli la piattaforma di Trading"));
  w->avvisopiattaforma();
  EXPECT_EQ(fake.sound->beeps, 2);
  EXPECT_EQ(fake.dialogs->texts(),
            QStringList{QStringLiteral("Attenzione. Per attivare questa funzione è necessario "
                                       "aver predisposto la piattaforma di trading")});
}

// ---- The positions the tick shows ----

// Long in green with its size, short in red, no record flat on the window's colour, past the
// end time flat on the desktop's colour.
TEST_F(Vendolin3Test, TheTickShowsEachWatchedRowsPosition) {
  PositionConfigValues v = config();
  const auto watch = [&v](int r, const char* system, const char* symbol, const char* pezzi,
                          const char* ora) {
    v.rows[r].Text1a = QString::fromLatin1(symbol);
    v.rows[r].sistema = QString::fromLatin1(system);
    v.rows[r].pezzi = QString::fromLatin1(pezzi);
    v.rows[r].ora = QString::fromLatin1(ora);
  };
  watch(1, "Trend", "ES", "1", "22.30");
  watch(2, "Swing", "NQ", "2", "22.30");
  watch(3, "Break", "YM", "1", "22.30");  // no record
  watch(4, "Late", "FDAX", "1", "10.30");  // past its end time at 10.30.05
  writeConfig(v);
  table->add(QStringLiteral("TrendFollow"), QStringLiteral("ES"), 4500, QStringLiteral("Long 2"));
  table->add(QStringLiteral("Swing"), QStringLiteral("NQ"), 17000, QStringLiteral("Short 1"));
  table->add(QStringLiteral("Late"), QStringLiteral("FDAX"), 21000, QStringLiteral("Long 1"));
  open();
  ASSERT_TRUE(loaded);
  tick();

  const auto& rows = w->rows;
  EXPECT_EQ(rows.Text2a[1]->text(), QStringLiteral("LONG"));
  EXPECT_EQ(rows.pos[1]->text(), QStringLiteral("2"));
  EXPECT_EQ(rows.prezzoin[1]->text(), QStringLiteral("4500"));
  EXPECT_EQ(ui::backColour(rows.Text2a[1]), colour::kGreen);
  EXPECT_EQ(ui::backColour(rows.pos[1]), colour::kGreen);
  EXPECT_EQ(rows.posizioneprecedente[1]->text(), QStringLiteral("2"));

  EXPECT_EQ(rows.Text2a[2]->text(), QStringLiteral("SHORT"));
  EXPECT_EQ(rows.pos[2]->text(), QStringLiteral("2"));  // 2 contracts a unit, without sign
  EXPECT_EQ(ui::backColour(rows.Text2a[2]), colour::kRed);
  EXPECT_EQ(rows.posizioneprecedente[2]->text(), QStringLiteral("-2"));

  EXPECT_EQ(rows.Text2a[3]->text(), QStringLiteral("FLAT"));
  EXPECT_EQ(rows.pos[3]->text(), QStringLiteral("0"));
  EXPECT_EQ(ui::backColour(rows.Text2a[3]), colour::kWindowBackground);

  EXPECT_EQ(rows.Text2a[4]->text(), QStringLiteral("FLAT"));
  EXPECT_EQ(ui::backColour(rows.Text2a[4]), colour::kDesktop);
  EXPECT_EQ(ui::backColour(rows.ora[4]), colour::kDesktop);

  EXPECT_EQ(rows.Text2a[5]->text(), QStringLiteral("FLAT"));  // not in use
  EXPECT_EQ(ui::backColour(rows.Text2a[5]), colour::kWindowBackground);

  // The strategy goes flat: the row shows it at the next tick.
  table->clear();
  tick();
  EXPECT_EQ(rows.Text2a[1]->text(), QStringLiteral("FLAT"));
  EXPECT_EQ(ui::backColour(rows.Text2a[1]), colour::kWindowBackground);
  EXPECT_EQ(rows.prezzoin[1]->text(), QString());
  EXPECT_EQ(rows.posizioneprecedente[1]->text(), QStringLiteral("0"));

  // Two lines in the list for each change, and nothing executed ("Esecuzione automatica" is
  // unticked): the executed log, which every tick opens, stays empty.
  EXPECT_EQ(w->List1->count(), 8);
  EXPECT_EQ(TempDir::read(local(kExecutedLog)), QByteArray());
  EXPECT_TRUE(QFile::exists(local(kExecutedLog)));
  EXPECT_EQ(fake.dialogs->texts(), QStringList());
}

// ---- The database ----

// No database anywhere: the path dialog shows and the window closes itself.
TEST_F(Vendolin3Test, WithoutADatabaseTheDialogShowsAndTheWindowCloses) {
  dir.write(QStringLiteral("drive_c/vendolin/vendolin_cfg4.txt"), "\"C:\\Nowhere\\alerts11.mdb\"\r\n");
  QPointer<Vendolin3> v = new Vendolin3(*fake.services);
  EXPECT_FALSE(v->Form_Load());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(v.isNull());
  Inputt* dialog = Inputt::shared(*fake.services);
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(dialog->Text1->text(), QStringLiteral("C:\\Nowhere\\alerts11.mdb"));
}

// ---- Trading-room publishing ----

// The window with the vendor's site and a broker's host served by pyftpdlib on 127.0.0.1, each
// logging the files it receives, the room folders ready on both.
class Vendolin3PublishTest : public Vendolin3Test {
 protected:
  void SetUp() override {
    for (const TempDir* site : {&vendorSite, &brokerSite})
      for (const char* room : {"vuq04", "vuq05", "vuq"})
        ASSERT_TRUE(QDir().mkpath(site->file(QStringLiteral("top/vuq/") + QLatin1String(room))));
    vendor = test::serveVendorSite(fake.services->settings, vendorSite.path(),
                                   logs.file(QStringLiteral("vendor.jsonl")));
    ASSERT_TRUE(vendor);
    broker = test::LocalServer::ftp(brokerSite.path(), QStringLiteral("broker"),
                                    QStringLiteral("bpw"), 0, logs.file(QStringLiteral("broker.jsonl")));
    ASSERT_TRUE(broker);
    setting(setting::kBrokerFtpHost, brokerHost());
    setting(setting::kBrokerFtpUser, QStringLiteral("broker"));
    setting(setting::kBrokerFtpPassword, QStringLiteral("bpw"));
  }

  QString vendorHost() const { return QStringLiteral("127.0.0.1:%1").arg(vendor->port()); }
  QString brokerHost() const { return QStringLiteral("127.0.0.1:%1").arg(broker->port()); }
  QList<test::FtpReceived> vendorReceived() const {
    return test::ftpReceived(logs.file(QStringLiteral("vendor.jsonl")));
  }
  QList<test::FtpReceived> brokerReceived() const {
    return test::ftpReceived(logs.file(QStringLiteral("broker.jsonl")));
  }
  // A file of a room folder here ("vuq04/01.txt").
  QByteArray roomFile(const QString& relative) const {
    return TempDir::read(dir.file(QStringLiteral("drive_c/vendolin/") + relative));
  }
  // What a site should have received of `files` ("vuq04/01.txt"): each as it is here.
  QList<test::FtpReceived> asSent(const QStringList& files) const {
    QList<test::FtpReceived> out;
    for (const QString& f : files) out.append({QStringLiteral("top/vuq/") + f, roomFile(f)});
    return out;
  }
  QStringList list() const {
    QStringList lines;
    for (int k = 0; k < w->List1->count(); ++k) lines.append(w->List1->item(k)->text());
    return lines;
  }
  // The lines of the list that tell what went wrong (after the time of day), without the lines
  // of the changes (after their channel).
  QStringList told() const {
    return list().filter(QRegularExpression(QStringLiteral("^10\\.30\\.05 ")));
  }
  // A watched row: its room and channel, its strategy and symbol, and the strategy's record in
  // the table (price and position).
  struct Watched {
    int row;
    const char* room;
    const char* channel;
    const char* system;
    const char* symbol;
    int price;
    const char* position;
  };
  // The window loaded with these rows watched and their records in the table, "Invio ?" ticked.
  void openWatching(std::initializer_list<Watched> watched,
                    PositionConfigValues v = config()) {
    for (const Watched& r : watched) {
      PositionConfigValues::Row& row = v.rows[r.row];
      row.text1 = QString::fromLatin1(r.room);
      row.canale = QString::fromLatin1(r.channel);
      row.sistema = QString::fromLatin1(r.system);
      row.Text1a = QString::fromLatin1(r.symbol);
      row.pezzi = QStringLiteral("1");
      table->add(QString::fromLatin1(r.system), QString::fromLatin1(r.symbol), r.price,
                 QString::fromLatin1(r.position));
    }
    writeConfig(v);
    open();
    ASSERT_TRUE(loaded);
    w->viaftp->setChecked(true);
  }
  static int records(const QByteArray& bytes) { return static_cast<int>(bytes.count("\r\n")); }

  TempDir vendorSite;
  TempDir brokerSite;
  TempDir logs;
  std::unique_ptr<test::LocalServer> vendor;
  std::unique_ptr<test::LocalServer> broker;
};

// A change of a row in room "4", channel "01": the box shows "04", the room folder is made, and
// its three files reach both sites under "/top/vuq/vuq04/", byte for byte, in order; the
// current-line file holds one record, the position line.
TEST_F(Vendolin3PublishTest, AChangeIsPublishedToBothSites) {
  openWatching({{1, "4", "01", "Trend", "ES", 4500, "Long 1"}});
  ASSERT_FALSE(QDir(dir.file(QStringLiteral("drive_c/vendolin/vuq04"))).exists());
  tick();

  EXPECT_EQ(w->rows.text1[1]->text(), QStringLiteral("04"));
  const QStringList files = {QStringLiteral("vuq04/01.txt"), QStringLiteral("vuq04/C_01.txt"),
                             QStringLiteral("vuq04/C_T.txt")};
  EXPECT_EQ(vendorReceived(), asSent(files));
  EXPECT_EQ(brokerReceived(), asSent(files));
  const QByteArray current = roomFile(QStringLiteral("vuq04/C_01.txt"));
  EXPECT_EQ(records(current), 1);
  EXPECT_TRUE(current.startsWith("\"01 A 2026/12/14 10.30.05 ")) << current.toStdString();
  EXPECT_TRUE(current.endsWith("1 LONG\"\r\n")) << current.toStdString();
  EXPECT_EQ(roomFile(QStringLiteral("vuq04/01.txt")), roomFile(QStringLiteral("vuq04/C_T.txt")));
  EXPECT_EQ(records(roomFile(QStringLiteral("vuq04/01.txt"))), 2);
  EXPECT_TRUE(roomFile(QStringLiteral("vuq04/01.txt")).endsWith(current));

  EXPECT_EQ(w->vuq, QStringLiteral("vuq04"));
  EXPECT_EQ((QStringList{w->file2, w->file4, w->file6}),
            (QStringList{QStringLiteral("01.txt"), QStringLiteral("C_01.txt"), QStringLiteral("C_T.txt")}));
  EXPECT_EQ(w->file5, QStringLiteral("c:\\vendolin\\vuq04\\C_01.txt"));
  EXPECT_EQ(list(), (QStringList{QStringLiteral("01 A 10.30.05    BUY 1   (4500)"),
                                 QStringLiteral("01 A 10.30.05   Posizione attuale 1 LONG   (4500)")}));
  // Unticked, a change publishes nothing.
  w->viaftp->setChecked(false);
  table->setPosition(QStringLiteral("Trend"), QStringLiteral("Short 1"));
  tick();
  EXPECT_EQ(vendorReceived().size(), 3);
  EXPECT_EQ(records(roomFile(QStringLiteral("vuq04/01.txt"))), 2);
}

// One scan: two rows of room 04 and channel 01, a row on channel 02 of that room, and a row
// with an empty room. The current line of 01 is the second row's alone; the channel file and
// "C_T.txt" keep every line in order; the empty room publishes into "vuq" inside "vuq"; each
// site ends with the files as they are here.
TEST_F(Vendolin3PublishTest, OneScanOfRowsSharingRoomsAndChannels) {
  openWatching({{1, "04", "01", "Trend", "ES", 4500, "Long 1"},
                {2, "04", "01", "Swing", "NQ", 17000, "Short 1"},
                {3, "04", "02", "Break", "YM", 39000, "Long 1"},
                {4, "", "01", "Late", "FDAX", 21000, "Long 1"}});
  tick();

  const QByteArray current = roomFile(QStringLiteral("vuq04/C_01.txt"));
  EXPECT_EQ(records(current), 1);
  EXPECT_TRUE(current.contains("17000") && current.endsWith("1 SHORT\"\r\n")) << current.toStdString();
  const QByteArray channel = roomFile(QStringLiteral("vuq04/01.txt"));
  EXPECT_EQ(records(channel), 4);
  EXPECT_LT(channel.indexOf("4500"), channel.indexOf("17000"));
  EXPECT_EQ(records(roomFile(QStringLiteral("vuq04/02.txt"))), 2);
  const QByteArray room = roomFile(QStringLiteral("vuq04/C_T.txt"));
  EXPECT_EQ(room, channel + roomFile(QStringLiteral("vuq04/02.txt")));
  EXPECT_EQ(records(roomFile(QStringLiteral("vuq/C_01.txt"))), 1);
  EXPECT_TRUE(roomFile(QStringLiteral("vuq/C_01.txt")).contains("21000"));

  for (const char* f : {"vuq04/01.txt", "vuq04/C_01.txt", "vuq04/02.txt", "vuq04/C_02.txt",
                        "vuq04/C_T.txt", "vuq/01.txt", "vuq/C_01.txt", "vuq/C_T.txt"}) {
    SCOPED_TRACE(f);
    const QString remote = QStringLiteral("top/vuq/") + QLatin1String(f);
    EXPECT_EQ(TempDir::read(vendorSite.file(remote)), roomFile(QLatin1String(f)));
    EXPECT_EQ(TempDir::read(brokerSite.file(remote)), roomFile(QLatin1String(f)));
  }
  EXPECT_EQ(vendorReceived().size(), 12);
  EXPECT_EQ(list().size(), 8);
  EXPECT_EQ(told(), QStringList());
}

// Rooms and channels that would name places outside the room folders: the rows are not
// published, List1 says why, nothing is written or sent.
TEST_F(Vendolin3PublishTest, RoomsAndChannelsThatAreNotDigitsAreRefused) {
  openWatching({{1, "../x", "01", "Trend", "ES", 4500, "Long 1"},
                {2, "04", "0/1", "Swing", "NQ", 17000, "Short 1"},
                {3, "..\\..\\x", "01", "Break", "YM", 39000, "Long 1"}});
  tick();

  EXPECT_EQ(told(),
            (QStringList{
                QStringLiteral("10.30.05 Riga 1 non pubblicata: room \"../x\" non valida: servono "
                               "solo cifre, o nessuna"),
                QStringLiteral("10.30.05 Riga 2 non pubblicata: canale \"0/1\" non valido: servono "
                               "solo cifre"),
                QStringLiteral("10.30.05 Riga 3 non pubblicata: room \"..\\..\\x\" non valida: "
                               "servono solo cifre, o nessuna")}));
  QStringList written;
  for (QDirIterator it(dir.path(), QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot,
                       QDirIterator::Subdirectories);
       it.hasNext();)
    written.append(QDir(dir.path()).relativeFilePath(it.next()));
  written.sort();
  EXPECT_EQ(written, (QStringList{QStringLiteral("drive_c"), QStringLiteral("drive_c/vendolin"),
                                  QStringLiteral("drive_c/vendolin/vendolin_cfg3.txt"),
                                  QStringLiteral("drive_c/vendolin/vendolin_cfg4.txt"),
                                  QStringLiteral("drive_c/vendolin/vendolin_segnali_eseguiti.txt"),
                                  QStringLiteral("drive_c/vendolin/vendolin_segnali_ricevuti.txt"),
                                  QStringLiteral("settings.ini")}));
  EXPECT_EQ(vendorReceived(), QList<test::FtpReceived>());
  EXPECT_EQ(brokerReceived(), QList<test::FtpReceived>());
}

// A site that fails does not hold the other back, and List1 names the file, the host and the
// reason: a server that cannot be reached or refuses the login gets none of the other files
// (said once), one that refuses a file gets the next ones tried. The local files keep the
// line either way.
class Vendolin3PublishFailure;
struct PublishFailureCase {
  const char* name;
  std::function<void(Vendolin3PublishFailure&)> arrange;
  bool vendorGets;  // else the broker gets the files and the vendor's site fails
  // What List1 says: each line's beginning and end around "*" (the reason as curl words it
  // may lie between), %V the vendor's host, %B the broker's, %S the settings file.
  QStringList lines;
};

class Vendolin3PublishFailure : public Vendolin3PublishTest,
                                public ::testing::WithParamInterface<PublishFailureCase> {
 public:
  void set(const char* key, const QString& value) { setting(key, value); }
  void stopVendor() { vendor->kill(); }
  QString vendorFolder() const { return vendorSite.file(QStringLiteral("top/vuq/vuq04")); }
};

TEST_P(Vendolin3PublishFailure, TheOtherSiteStillGetsTheFiles) {
  const PublishFailureCase& c = GetParam();
  open();
  ASSERT_TRUE(loaded);
  const QString vendorHost = this->vendorHost();
  c.arrange(*this);
  EXPECT_FALSE(w->publishRoomLines(1, QStringLiteral("04"), QStringLiteral("01"),
                                   serving::manualRoomLines(QStringLiteral("01 M  2026/12/14 10.30.05  ES  "
                                                                  "Posizione Attuale LONG"))));
  const QStringList files = {QStringLiteral("vuq04/01.txt"), QStringLiteral("vuq04/C_01.txt"),
                             QStringLiteral("vuq04/C_T.txt")};
  EXPECT_EQ(c.vendorGets ? vendorReceived() : brokerReceived(), asSent(files));
  EXPECT_EQ(c.vendorGets ? brokerReceived() : vendorReceived(), QList<test::FtpReceived>());
  const QStringList shown = list();
  ASSERT_EQ(shown.size(), c.lines.size()) << shown.join(u'\n').toStdString();
  for (qsizetype k = 0; k < shown.size(); ++k) {
    const QStringList ends = QString(c.lines[k])
                                 .replace(QStringLiteral("%V"), vendorHost)
                                 .replace(QStringLiteral("%B"), brokerHost())
                                 .replace(QStringLiteral("%S"), fake.services->settings.filePath())
                                 .replace(QStringLiteral("%D"), fake.services->paths.dataRoot())
                                 .split(u'*');
    EXPECT_TRUE(shown[k].startsWith(ends.front()) && shown[k].endsWith(ends.back()))
        << shown[k].toStdString();
  }
  EXPECT_EQ(roomFile(QStringLiteral("vuq04/C_01.txt")),
            "\"01 M  2026/12/14 10.30.05  ES  Posizione Attuale LONG\"\r\n");
}

const QString kSent01 = QStringLiteral(
    "10.30.05 Invio di c:\\vendolin\\vuq04\\01.txt (%D/drive_c/vendolin/vuq04/01.txt) a ");

INSTANTIATE_TEST_SUITE_P(
    Cases, Vendolin3PublishFailure,
    ::testing::Values(
        PublishFailureCase{
            "broker_refuses_the_login",
            [](Vendolin3PublishFailure& f) {
              f.set(setting::kBrokerFtpPassword, QStringLiteral("wrong"));
            },
            true,
            {kSent01 + QStringLiteral("%B non riuscito: accesso negato: nome utente o password "
                                      "errati*(altri 2 file non inviati a questo server)")}},
        PublishFailureCase{
            "vendor_site_down",
            [](Vendolin3PublishFailure& f) { f.stopVendor(); },
            false,
            {kSent01 + QStringLiteral("%V non riuscito: connessione al server non riuscita*"
                                      "(altri 2 file non inviati a questo server)")}},
        PublishFailureCase{
            "vendor_host_not_set",
            [](Vendolin3PublishFailure& f) { f.set(setting::kVendorFtpHost, QString()); },
            false,
            {QStringLiteral("10.30.05 Host FTP del sito del fornitore non impostato: indicarlo "
                            "alla voce vendor/ftp_host del file %S*")}},
        PublishFailureCase{
            "vendor_room_folder_missing",
            [](Vendolin3PublishFailure& f) { QDir(f.vendorFolder()).removeRecursively(); },
            false,
            {kSent01 + QStringLiteral("%V non riuscito: *"),
             QStringLiteral("10.30.05 Invio di c:\\vendolin\\vuq04\\C_01.txt "
                            "(%D/drive_c/vendolin/vuq04/C_01.txt) a %V non riuscito: *"),
             QStringLiteral("10.30.05 Invio di c:\\vendolin\\vuq04\\C_T.txt "
                            "(%D/drive_c/vendolin/vuq04/C_T.txt) a %V non riuscito: *")}}),
    test::ByName{});


// "Pubblica Files segnali": each row's own files from its room's folder, once each, to the
// vendor's site alone; files never written are passed over; the busy picture shows while the
// files go, the idle one after.
TEST_F(Vendolin3PublishTest, PubblicaSendsEachRowsOwnFiles) {
  for (const auto& [room, channel] : {std::pair{"04", "01"}, std::pair{"05", "02"}})
    ASSERT_TRUE(serving::writeRoomFiles(fake.services->paths, fake.services->fileLocks,
                                        QLatin1String(room), QLatin1String(channel),
                               serving::manualRoomLines(QStringLiteral("%1 M  line").arg(QLatin1String(room))))
                    .ok());
  openWatching({{1, "04", "01", "Trend", "ES", 4500, "Long 1"},
                {2, "5", "2", "Swing", "NQ", 17000, "Short 1"},
                {3, "04", "01", "Break", "YM", 39000, "Long 1"},  // the same files as row 1
                {4, "../x", "04", "Late", "FDAX", 21000, "Long 1"}});
  EXPECT_TRUE(w->Image3[0]->isHidden());
  EXPECT_TRUE(w->Image4[0]->isHidden());
  QList<bool> busyShown;
  QObject::connect(w->Inet1.get(), &Inet::StateChanged, w.get(), [this, &busyShown] {
    busyShown.append(!w->Image4[0]->isHidden() && w->Image3[0]->isHidden());
  });
  w->pubblica->click();

  EXPECT_EQ(vendorReceived(),
            asSent({QStringLiteral("vuq04/01.txt"), QStringLiteral("vuq04/C_01.txt"),
                    QStringLiteral("vuq04/C_T.txt"), QStringLiteral("vuq05/02.txt"),
                    QStringLiteral("vuq05/C_02.txt"), QStringLiteral("vuq05/C_T.txt")}));
  EXPECT_EQ(brokerReceived(), QList<test::FtpReceived>());
  EXPECT_EQ(list(), QStringList{QStringLiteral("10.30.05 Riga 4 non pubblicata: room \"../x\" non "
                                               "valida: servono solo cifre, o nessuna")});
  ASSERT_FALSE(busyShown.isEmpty());
  EXPECT_FALSE(busyShown.contains(false));
  EXPECT_FALSE(w->Image3[0]->isHidden());
  EXPECT_TRUE(w->Image4[0]->isHidden());
  EXPECT_TRUE(test::captionFaults(*w).isEmpty()) << test::captionFaults(*w).join(u'\n').toStdString();
}

// "Pubblica reports": the names of the list in the last row's room folder, each sent from that
// folder into the same folder of the vendor's site; a name that is no file of the folder is
// refused, a missing report is said, and so is a missing list.
TEST_F(Vendolin3PublishTest, PubblicaReportsSendsTheListedFilesOfTheRoom) {
  PositionConfigValues v = config();
  v.rows[kPositionRows].text1 = QStringLiteral("4");
  dir.write(QStringLiteral("drive_c/vendolin/vuq04/vendolin_cfg_pubblica.txt"),
            "\"report1.htm\",\"..\\x\"\r\n\"report2.htm\"\r\nmissing.htm\r\n");
  dir.write(QStringLiteral("drive_c/vendolin/vuq04/report1.htm"), "<p>uno</p>");
  dir.write(QStringLiteral("drive_c/vendolin/vuq04/report2.htm"), "<p>due</p>");
  dir.write(QStringLiteral("drive_c/vendolin/x"), "outside the room");
  openWatching({}, v);
  w->Command6->click();

  EXPECT_EQ(vendorReceived(), (QList<test::FtpReceived>{
                                  {QStringLiteral("top/vuq/vuq04/report1.htm"), "<p>uno</p>"},
                                  {QStringLiteral("top/vuq/vuq04/report2.htm"), "<p>due</p>"}}));
  EXPECT_EQ(brokerReceived(), QList<test::FtpReceived>());
  EXPECT_EQ(list(),
            (QStringList{QStringLiteral("10.30.05 Report \"..\\x\" non inviato: non è un nome di "
                                        "file della cartella vuq04"),
                         QStringLiteral("10.30.05 Invio di c:\\vendolin\\vuq04\\missing.htm (") +
                             dir.file(QStringLiteral("drive_c/vendolin/vuq04/missing.htm")) +
                             QStringLiteral(") a ") + vendorHost() +
                             QStringLiteral(" non riuscito: file non trovato")}));
  EXPECT_FALSE(w->Image3[0]->isHidden());
  EXPECT_TRUE(w->Image4[0]->isHidden());

  w->List1->clear();
  w->rows.text1[kPositionRows]->setText(QStringLiteral("05"));
  w->Command6->click();
  EXPECT_EQ(list(), QStringList{QStringLiteral("10.30.05 Nessun report inviato: manca l'elenco "
                                               "c:\\vendolin\\vuq05\\vendolin_cfg_pubblica.txt (") +
                                dir.file(QStringLiteral("drive_c/vendolin/vuq05/"
                                                        "vendolin_cfg_pubblica.txt")) +
                                u')'});
  EXPECT_EQ(vendorReceived().size(), 2);
}

}  // namespace
}  // namespace vendolin::tsservers
