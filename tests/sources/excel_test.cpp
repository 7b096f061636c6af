// The Excel position server on the DDE double and real clients on 127.0.0.1: the load, the
// change of a position, typing, the configuration, the layout and the disconnect button.
#include "sources/excel.h"

#include <QDir>
#include <QFocusEvent>
#include <QTest>

#include <gtest/gtest.h>

#include "common/cp1252.h"
#include "platform/ddelink.h"
#include "support/captions.h"
#include "support/fakeservices.h"
#include "support/paramnames.h"
#include "support/serverclient.h"
#include "support/tempdir.h"
#include "serving/signalserver.h"

namespace vendolin::sources {
namespace {

using test::ServerClient;

const QString kTopic = QString::fromLatin1(Excel::kTopic);
const QByteArray kGreeting("Connessione OK");

// The line row r sends at the fake clock's time.
QString lineOf(int r, const QString& cell, const QString& end) {
  return QStringLiteral("%1 A 14/12/2026 10.00.00 Posizione attuale (")
             .arg(r + 1, 2, 10, QLatin1Char('0')) +
         cell + QStringLiteral(") ") + end;
}

class ExcelTest : public ::testing::Test {
 protected:
  ExcelTest() {
    QLocale::setDefault(QLocale(QStringLiteral("it_IT")));
    fake.services->settings.setValue(QString::fromLatin1(setting::kServerPort),
                                     QStringLiteral("0"));
  }
  ~ExcelTest() override { QLocale::setDefault(QLocale::c()); }

  // The sheet is served (the workbook open in the spreadsheet).
  void serveSheet() { fake.dde->serve(kTopic); }
  // A cell of the sheet, by its sheet row and column.
  void cell(int row, int column, const QString& text) {
    fake.dde->setValue(kTopic, QStringLiteral("R%1C%2").arg(row).arg(column), text);
  }
  void position(int r, const QString& text) { cell(kExcelFirstSheetRow + r, 4, text); }

  std::unique_ptr<Excel> open() {
    auto w = std::make_unique<Excel>(*fake.services);
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    w->Form_Load();
    return w;
  }

  std::unique_ptr<ServerClient> connectClient(Excel& w) {
    const quint32 expected = w.sckServer->intMax() + 1;
    auto client = std::make_unique<ServerClient>(w.sckServer->serverPort());
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.sckServer->intMax() == expected; }, 10000));
    EXPECT_TRUE(client->waitForBytes(kGreeting.size()));
    return client;
  }

  static QByteArray greetingAnd(const QStringList& lines) {
    QByteArray expected = kGreeting;
    for (const QString& l : lines) expected += toCp1252(l);
    return expected;
  }
  // What a client holds once the greeting and `lines` could have arrived, and a moment later
  // (so a line too many shows).
  static QByteArray heldAfterAMoment(ServerClient& client, const QStringList& lines) {
    client.waitForBytes(greetingAnd(lines).size());
    QTest::qWait(50);
    return client.received;
  }

  static QStringList listed(const QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out.append(list->item(i)->text());
    return out;
  }

  QString sound() const {
    return fake.services->paths.toLocal(QStringLiteral("c:\\vendolin\\buy.wav"));
  }

  test::TempDir dir;
  test::FakeServices fake{dir.path()};
};

// --- Load -----------------------------------------------------------------------------------

TEST_F(ExcelTest, TheLoadLinksTheRowsAndHandlesEachPositionThatIsNotEmptyOnce) {
  serveSheet();
  cell(4, 2, QStringLiteral("ES 03-27\r\n"));
  cell(4, 3, QStringLiteral("2"));
  cell(4, 4, QStringLiteral("1"));
  cell(4, 5, QStringLiteral("5012,25"));
  cell(4, 6, QStringLiteral("AB"));
  cell(7, 4, QStringLiteral("-1"));
  ASSERT_TRUE(writeRecordsAtomically(
      {excelConfigRecord({QStringLiteral("Jtrader"), QString(), false, true})},
      fake.services->paths.forWriting(QString::fromLatin1(kExcelConfigPath))));
  auto w = open();

  EXPECT_EQ(fake.shell->opened, QStringList{QStringLiteral("C:\\vendolin\\vendolin.xls")});
  EXPECT_EQ(fake.shell->openedFolders, QStringList{QStringLiteral("C:\\")});
  EXPECT_TRUE(w->sckServer->isListening());
  EXPECT_EQ(w->percorso, QStringLiteral("c:\\vendolin\\"));
  EXPECT_EQ(w->numerosimboli, 10);

  // Each row's eight boxes, linked in order of their sheet columns.
  ASSERT_EQ(fake.dde->requests.size(), 80);
  QStringList firstRow;
  for (int k = 0; k < 8; ++k) {
    const test::FakeDdeLink::Request& q = fake.dde->requests[k];
    EXPECT_EQ(q.topic, kTopic);
    EXPECT_EQ(q.installationFolder, QStringLiteral("c:\\vendolin\\"));
    EXPECT_TRUE(q.made);
    firstRow.append(q.item);
  }
  EXPECT_EQ(firstRow,
            (QStringList{"R4C2", "R4C3", "R4C4", "R4C5", "R4C6", "R4C7", "R4C8", "R4C9"}));
  EXPECT_EQ(fake.dde->requests.last().item, QStringLiteral("R13C9"));
  EXPECT_EQ(fake.dde->liveLinks(), 80);

  // A cell's line end is dropped, never a character of its text.
  EXPECT_EQ(w->simbolo[0]->text(), QStringLiteral("ES 03-27"));
  EXPECT_EQ(w->Text105[0]->text(), QStringLiteral("2"));
  EXPECT_EQ(w->Text101[0]->text(), QStringLiteral("5012,25"));
  EXPECT_EQ(w->Text102[0]->text(), QStringLiteral("AB"));

  // Rows 0 and 3 changed from empty: each listed once, sounded (the configuration ticks
  // "Allarmi sonori" before the rows are linked), sent to nobody.
  EXPECT_EQ(listed(w->List1), (QStringList{lineOf(0, "1", "1 LONG"), lineOf(3, "-1", "-1 SHORT")}));
  EXPECT_EQ(fake.sound->played, (QStringList{sound(), sound()}));
  EXPECT_EQ(w->sckServer->intMax(), 0u);
  EXPECT_EQ(w->Text106[0]->text(), QStringLiteral("1"));
  EXPECT_EQ(w->Text106[3]->text(), QStringLiteral("-1"));
  EXPECT_EQ(w->Text106[1]->text(), QString());
  EXPECT_EQ(fake.dialogs->texts(), QStringList());
}

// A sheet nobody serves (no workbook, no sheet "Foglio1"): the boxes stay unlinked and the
// user is told once that no position will go out.
TEST_F(ExcelTest, ASheetThatCannotBeLinkedIsToldOnce) {
  auto w = open();
  EXPECT_EQ(fake.dde->liveLinks(), 0);
  ASSERT_EQ(fake.dialogs->texts().size(), 1);
  EXPECT_TRUE(fake.dialogs->texts().first().startsWith(
      QStringLiteral("Attenzione: impossibile leggere il foglio Foglio1 della cartella di lavoro "
                     "C:\\vendolin\\vendolin.xls (") +
      fake.services->paths.toLocal(QStringLiteral("C:\\vendolin\\vendolin.xls")) +
      QStringLiteral("): le posizioni non verranno inviate ai client.")));
  EXPECT_EQ(w->List1->count(), 0);
}

// --- A change of position -------------------------------------------------------------------

struct HandlerCase {
  const char* name;
  bool conferma;
  int answer;
  bool sounds;
  bool sent;
};

class ExcelHandlerTable : public ExcelTest, public ::testing::WithParamInterface<HandlerCase> {};

TEST_P(ExcelHandlerTable, AChangeFromTheSheetIsAskedSoundedSentAndListed) {
  const HandlerCase& c = GetParam();
  serveSheet();
  position(0, QStringLiteral("0"));
  auto w = open();
  auto client = connectClient(*w);
  w->List1->clear();
  fake.sound->played.clear();
  w->conferma->setChecked(c.conferma);
  w->sounds->setChecked(c.sounds);
  fake.dialogs->answerYesNo(c.answer);

  position(0, QStringLiteral("1"));
  const QString line = lineOf(0, "1", "1 LONG");
  const QStringList lines = c.sent ? QStringList{line} : QStringList();
  EXPECT_EQ(heldAfterAMoment(*client, lines), greetingAnd(lines));
  EXPECT_EQ(listed(w->List1), lines);
  EXPECT_EQ(fake.dialogs->texts(),
            c.conferma ? QStringList{QStringLiteral("Eseguo l'ordine ?")} : QStringList());
  EXPECT_EQ(fake.sound->played, c.sent && c.sounds ? QStringList{sound()} : QStringList());
  EXPECT_EQ(w->scelta, QString::number(c.conferma ? c.answer : kAnswerYes));
  EXPECT_EQ(w->Text106[0]->text(), QStringLiteral("1"));
}

INSTANTIATE_TEST_SUITE_P(Settings, ExcelHandlerTable,
                         ::testing::Values(HandlerCase{"unasked", false, kAnswerNo, true, true},
                                           HandlerCase{"unasked_silent", false, kAnswerNo, false,
                                                       true},
                                           HandlerCase{"yes", true, kAnswerYes, true, true},
                                           HandlerCase{"yes_silent", true, kAnswerYes, false, true},
                                           HandlerCase{"no", true, kAnswerNo, true, false},
                                           HandlerCase{"no_silent", true, kAnswerNo, false, false}),
                         test::ByName());

// A position the clients cannot read whole is not sent: the list says why.
TEST_F(ExcelTest, APositionThatIsNotWholeIsListedAsNotSent) {
  serveSheet();
  auto w = open();
  auto client = connectClient(*w);
  position(9, QStringLiteral("0,5"));
  EXPECT_EQ(heldAfterAMoment(*client, {}), kGreeting);
  EXPECT_EQ(listed(w->List1), QStringList{lineOf(9, "0,5",
                                                 "0,5 - NON INVIATA: la posizione non è un numero "
                                                 "intero di contratti")});
  position(9, QStringLiteral("2"));
  EXPECT_EQ(heldAfterAMoment(*client, {lineOf(9, "2", "2 ")}), greetingAnd({lineOf(9, "2", "2 ")}));
}

// A newer change of the row that comes while "Eseguo l'ordine ?" is open goes out; the change
// it overtook does not follow it, so the clients end on the row's position.
TEST_F(ExcelTest, AChangeOvertakenWhileItsQuestionIsOpenSendsNothing) {
  serveSheet();
  position(0, QStringLiteral("0"));
  auto w = open();
  auto client = connectClient(*w);
  w->List1->clear();
  w->conferma->setChecked(true);
  fake.dialogs->answerYesNo(kAnswerYes);  // the newer change
  fake.dialogs->answerYesNo(kAnswerYes);  // the first one
  bool changed = false;
  fake.dialogs->observer = [&](const QString&) {
    if (std::exchange(changed, true)) return;
    position(0, QStringLiteral("-1"));
  };
  position(0, QStringLiteral("1"));
  fake.dialogs->observer = nullptr;

  const QString newer = lineOf(0, "-1", "-1 SHORT");
  EXPECT_EQ(fake.dialogs->texts().size(), 2);
  EXPECT_EQ(heldAfterAMoment(*client, {newer}), greetingAnd({newer}));
  EXPECT_EQ(listed(w->List1), QStringList{newer});
  EXPECT_EQ(w->Text106[0]->text(), QStringLiteral("-1"));
}

// A position typed goes out once, when the typing ends: never the "-" alone as FLAT.
class ExcelTypingTable : public ExcelTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(ExcelTypingTable, ATypedPositionGoesOutOnceWhenTheTypingEnds) {
  serveSheet();
  auto w = open();
  auto client = connectClient(*w);
  QLineEdit* box = w->Text104[2];
  QTest::keyClicks(box, QStringLiteral("-1"));
  EXPECT_EQ(box->text(), QStringLiteral("-1"));
  EXPECT_EQ(heldAfterAMoment(*client, {}), kGreeting);
  EXPECT_EQ(w->List1->count(), 0);

  auto endTyping = [&] {
    if (std::string_view(GetParam()) == "enter") {
      QTest::keyClick(box, Qt::Key_Return);
    } else {
      QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
      QCoreApplication::sendEvent(box, &out);
    }
  };
  endTyping();
  const QString line = lineOf(2, "-1", "-1 SHORT");
  EXPECT_EQ(heldAfterAMoment(*client, {line}), greetingAnd({line}));
  EXPECT_EQ(listed(w->List1), QStringList{line});
  EXPECT_EQ(w->Text106[2]->text(), QStringLiteral("-1"));
  endTyping();  // nothing typed since
  EXPECT_EQ(heldAfterAMoment(*client, {line}), greetingAnd({line}));

  // The sheet's value replaces the typed one at once.
  position(2, QStringLiteral("0"));
  const QString flat = lineOf(2, "0", "0 FLAT");
  EXPECT_EQ(heldAfterAMoment(*client, {line, flat}), greetingAnd({line, flat}));
}

INSTANTIATE_TEST_SUITE_P(Endings, ExcelTypingTable, ::testing::Values("enter", "leaving_the_box"),
                         [](const ::testing::TestParamInfo<const char*>& p) {
                           return std::string(p.param);
                         });

// The change sets the values the executing members read, and the members run on the window's
// own profiles (nothing calls them).
TEST_F(ExcelTest, TheChangeSetsTheValuesOfTheMembersThatNothingCalls) {
  serveSheet();
  cell(4, 2, QStringLiteral("F2"));
  cell(4, 3, QStringLiteral("3"));
  position(0, QStringLiteral("0"));
  auto w = open();
  w->piattaforma->setEditText(QStringLiteral("SellaExtreme"));
  position(0, QStringLiteral("2"));
  EXPECT_EQ(w->tol, QStringLiteral("SellaExtreme"));
  EXPECT_EQ(w->simbolotoll, QStringLiteral("F2"));
  EXPECT_EQ(w->variazione, 2);
  EXPECT_EQ(w->contratti, OrderValue(6.0));

  cell(4, 3, QStringLiteral("tre"));  // no number: the quantity stays
  position(0, QStringLiteral("1"));
  EXPECT_EQ(w->variazione, -1);
  EXPECT_EQ(w->contratti, OrderValue(6.0));

  w->contratti = OrderValue(1.0);
  const int beeps = fake.sound->beeps;
  const MacroBuild build = w->macro();
  EXPECT_TRUE(build.ready(MacroLine::Buy));
  EXPECT_EQ(w->macroValues.Buy,
            QStringLiteral("c:\\vendolin\\Meproc.exe /MXEc:\\vendolin\\Extreme\\EXSB.mxe /EN "
                           "/VN2:1 /VT2:vendolinc /VT3:F2"));
  EXPECT_EQ(fake.sound->beeps, beeps + 1);
  // No coordinate file, no "Window 1": the drivers say they did not do it.
  EXPECT_FALSE(w->buy_srunner());
  EXPECT_FALSE(w->sell_jtrader());
  EXPECT_TRUE(w->PausaTempo(0));
}

// --- Configuration --------------------------------------------------------------------------

TEST_F(ExcelTest, TheFourSettingsAreSavedAndRestoredButNotTheConfirmation) {
  serveSheet();
  {
    auto w = open();
    w->piattaforma->setEditText(QStringLiteral("Strategy Runner"));
    w->ritardo->setText(QStringLiteral("2"));
    w->esegui->setChecked(true);
    w->sounds->setChecked(false);
    w->conferma->setChecked(true);
    EXPECT_TRUE(w->Command1_Click());
  }
  EXPECT_EQ(
      test::TempDir::read(fake.services->paths.toLocal(QString::fromLatin1(kExcelConfigPath))),
      QByteArray("\"Strategy Runner\",\"2\",1,0\r\n"));
  auto w = open();
  EXPECT_EQ(w->piattaforma->currentText(), QStringLiteral("Strategy Runner"));
  EXPECT_EQ(w->ritardo->text(), QStringLiteral("2"));
  EXPECT_TRUE(w->esegui->isChecked());
  EXPECT_FALSE(w->sounds->isChecked());
  EXPECT_FALSE(w->conferma->isChecked());
  EXPECT_EQ(w->piattaforma->count(), 12);
}

TEST_F(ExcelTest, AMissingFileEmptiesTheTextsAndUnticksTheBoxes) {
  serveSheet();
  Excel designed(*fake.services);
  EXPECT_EQ(designed.piattaforma->currentText(), QStringLiteral("Jtrader"));
  EXPECT_TRUE(designed.sounds->isChecked());
  auto w = open();
  EXPECT_EQ(w->piattaforma->currentText(), QString());
  EXPECT_EQ(w->ritardo->text(), QString());
  EXPECT_FALSE(w->esegui->isChecked());
  EXPECT_FALSE(w->sounds->isChecked());
}

TEST_F(ExcelTest, ASaveThatFailsIsTold) {
  serveSheet();
  auto w = open();
  // A folder where the file should be: it cannot be written.
  ASSERT_TRUE(
      QDir().mkpath(fake.services->paths.forWriting(QString::fromLatin1(kExcelConfigPath))));
  EXPECT_FALSE(w->Command1_Click());
  ASSERT_EQ(fake.dialogs->texts().size(), 1);
  EXPECT_TRUE(fake.dialogs->texts().first().contains(QStringLiteral("vendolin_cfg_excel.txt")));
}

// --- Layout and buttons ---------------------------------------------------------------------

TEST_F(ExcelTest, TheWindowShowsItsCaptionsWholeAndHidesWhatItHides) {
  serveSheet();
  auto w = open();
  EXPECT_EQ(w->windowTitle(), QStringLiteral(" Vendolin - Server Excel"));
  EXPECT_EQ(w->Text3->text(), QStringLiteral("Vendolin - Server Automazione Segnali Excel"));
  QStringList shownTitles, hiddenTitles;
  for (QLabel* t : w->titles) (t->isVisibleTo(w.get()) ? shownTitles : hiddenTitles) << t->text();
  EXPECT_EQ(shownTitles, (QStringList{"Exe", "Simbolo", "Posizione", "Prezzo", "Pezzi"}));
  EXPECT_EQ(hiddenTitles,
            (QStringList{"Pos Prec", "Profit Target", "Stop Loss", "Condizione", "Prezzo Attiv"}));
  for (int r = 0; r < kExcelRows; ++r) {
    for (auto* box : {w->simbolo[r], w->Text104[r], w->Text101[r], w->Text105[r]})
      EXPECT_TRUE(box->isVisibleTo(w.get()));
    for (auto* box : {w->Text106[r], w->Text102[r], w->Text103[r], w->Text107[r], w->Text108[r]})
      EXPECT_FALSE(box->isVisibleTo(w.get()));
    EXPECT_GE(w->Text105[r]->x(), w->width());  // beyond the right edge at the design size
    EXPECT_LT(w->Text101[r]->geometry().right(), w->width());
  }
  EXPECT_EQ(w->Text104[0]->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
  EXPECT_EQ(w->Command6->text(), QStringLiteral("Disconnetti Utenti"));
  EXPECT_EQ(w->utente->text(), QStringLiteral("0"));
  EXPECT_EQ(w->Command2->toolTip(), QStringLiteral("Cancella la lista dei segnali sottostante"));
  EXPECT_EQ(w->ritardoLabel->toolTip(), w->soundsLabel->toolTip());
  EXPECT_TRUE(w->simbolo[0]->toolTip().startsWith(QStringLiteral(
      "Inserire il codice identiificativo del titolo. L'impostazione dipende dalla piattorfa "
      "di trading che si intende utilizzare.")));
  QStringList platforms;
  for (int i = 0; i < w->piattaforma->count(); ++i) platforms << w->piattaforma->itemText(i);
  EXPECT_EQ(platforms, (QStringList{"FXRefco", "GlobalFX", "Jtrader", "Jtrainer", "QuickTrade",
                                    "RealTick", "PowerDesk", "SellaExtreme", "Strategy Runner",
                                    "T3", "Visualtrader", "Tol_Generic"}));
  EXPECT_EQ(test::captionFaults(*w), QStringList());
}

TEST_F(ExcelTest, ClientsAreListedAndLoggedAndOneIsDisconnectedByItsNumber) {
  serveSheet();
  auto w = open();
  auto one = connectClient(*w);
  auto two = connectClient(*w);
  EXPECT_EQ(listed(w->List2), (QStringList{"127.0.0.1 1   10.00.00", "127.0.0.1 2   10.00.00"}));
  EXPECT_EQ(test::TempDir::read(fake.services->paths.toLocal(
                QStringLiteral("c:\\vendolin\\vendolin_clientconnessi.txt"))),
            QByteArray("\"127.0.0.1 1   10.00.00\"\r\n\"127.0.0.1 2   10.00.00\"\r\n"));

  w->utente->setText(QStringLiteral("1"));
  w->Command6->click();
  EXPECT_TRUE(one->waitUntilClosed());
  EXPECT_EQ(fake.dialogs->texts(), QStringList{QStringLiteral("utente 1disconnesso")});
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return w->sckServer->clients() == std::vector<quint32>{2}; }, 10000));

  w->List1->addItem(QStringLiteral("x"));
  w->Command2->click();
  EXPECT_EQ(w->List1->count(), 0);
}

TEST_F(ExcelTest, HelpOpensTheVendorsHelpPage) {
  serveSheet();
  auto w = open();
  w->Command18->click();
  ASSERT_EQ(fake.dialogs->texts().size(), 1);  // no vendor address set
  EXPECT_TRUE(fake.dialogs->texts().first().contains(QStringLiteral("vendor/web_address")));
  fake.services->settings.setValue(QString::fromLatin1(setting::kVendorWebAddress),
                                   QStringLiteral("http://www.example.com"));
  w->Command18->click();
  EXPECT_EQ(fake.shell->opened.last(), QStringLiteral("http://www.example.com/help/vendolin.htm"));
  EXPECT_EQ(fake.shell->openedFolders.last(), QStringLiteral("C:\\"));
}

}  // namespace
}  // namespace vendolin::sources
