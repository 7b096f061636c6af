#include "sources/excel.h"

#include <QFileInfo>
#include <QPointer>

#include <cmath>

#include "common/colours.h"
#include "common/textvalue.h"
#include "drivers/jtrader.h"
#include "drivers/pausatempo.h"
#include "drivers/srunnerwindow.h"
#include "notifications/news.h"
#include "macros/macrolines.h"
#include "platform/services.h"
#include "serving/signalserver.h"
#include "ui/controls.h"
#include "ui/savedbox.h"

namespace vendolin::sources {

using ui::placedTwips;
using ui::placeTwips;

namespace {

const QString kDelayTip = QStringLiteral(
    "Definisce il tempo che si desidera far passare tra l'esecuzione di segnali ricevuti "
    "contemporaneamente.");

// Where the parts of the window lie, in twips: the banner across the top, the settings at the
// left with the rows under them, the two lists at the right. The window's design width ends
// before the column "Pezzi".
constexpr int kWidth = 10140;
constexpr int kHeight = 6060;
constexpr int kTitlesTop = 2280;
constexpr int kFirstRowTop = 2550;
constexpr int kRowStep = 330;
constexpr int kListsLeft = 4560;

// The columns of the rows, left to right, with their titles.
struct Column {
  const char* title;
  Excel::Rows<QLineEdit> Excel::*boxes;  // none for "Exe", whose rows are check boxes
  int left;
  int width;
  bool hidden;
  bool rightAligned;
};
constexpr Column kColumns[] = {
    {"Exe", nullptr, 120, 420, false, false},
    {"Simbolo", &Excel::simbolo, 600, 1300, false, false},
    {"Posizione", &Excel::Text104, 1960, 1100, false, true},
    {"Prezzo", &Excel::Text101, 3120, 1320, false, true},
    {"Pezzi", &Excel::Text105, kWidth + 160, 900, false, true},
    {"Pos Prec", &Excel::Text106, kWidth + 1120, 900, true, false},
    {"Profit Target", &Excel::Text102, kWidth + 2080, 1100, true, true},
    {"Stop Loss", &Excel::Text103, kWidth + 3240, 1000, true, true},
    {"Condizione", &Excel::Text107, kWidth + 4300, 1100, true, false},
    {"Prezzo Attiv", &Excel::Text108, kWidth + 5460, 1100, true, false},
};
static_assert(std::size(kColumns) == std::tuple_size_v<decltype(Excel::titles)>);

// The linked boxes of a row in the order their links are made, with their sheet columns.
struct LinkedBox {
  Excel::Rows<QLineEdit> Excel::*boxes;
  int sheetColumn;
};
constexpr LinkedBox kLinkOrder[] = {
    {&Excel::simbolo, 2}, {&Excel::Text105, 3}, {&Excel::Text104, 4}, {&Excel::Text101, 5},
    {&Excel::Text102, 6}, {&Excel::Text103, 7}, {&Excel::Text107, 8}, {&Excel::Text108, 9},
};

}  // namespace

Excel::Excel(Services& services, QWidget* parent)
    : QWidget(parent),
      services_(services),
      unreadable_(services, QStringLiteral("cartella di lavoro"),
                  [this](const QString& line) { List1->addItem(line); }) {
  setWindowTitle(QString::fromUtf8(kCaption));
  ui::useWindowFont(this);
  setAttribute(Qt::WA_DeleteOnClose);
  resize(ui::twips(kWidth), ui::twips(kHeight));
  buildControls();
  connectHandlers();
}

Excel::~Excel() = default;

void Excel::buildControls() {
  const QString web = services_.settings.value(QString::fromLatin1(setting::kVendorWebAddress));
  const QString site = web.isEmpty() ? QStringLiteral("del fornitore") : web;

  // ---- Banner ----
  // The banner's text ended with a line end, which a one-line box does not show.
  Text3 = new QLineEdit(QStringLiteral("Vendolin - Server Automazione Segnali Excel"), this);
  placeTwips(Text3, 0, 0, kWidth, 435);
  Text3->setReadOnly(true);
  Text3->setFocusPolicy(Qt::NoFocus);
  ui::setOwnFont(Text3, 12, true);
  ui::setForeColour(Text3, Colour{255, 255, 255});
  ui::setBackColour(Text3, colour::kActiveTitleBar);

  // ---- Settings ----
  piattaformaLabel =
      placedTwips<QLabel>(this, 120, 600, 1400, 255, QStringLiteral("Piattaforma TOL"));
  piattaforma = new QComboBox(this);
  placeTwips(piattaforma, 1560, 570, 2040, 315);
  piattaforma->setEditable(true);
  piattaforma->setEditText(QStringLiteral("Jtrader"));
  piattaforma->setToolTip(
      QStringLiteral("Selezionare le piattaforma di trading con cui si opera."));
  esegui = new QCheckBox(QStringLiteral("Esecuzione automatica"), this);
  placeTwips(esegui, 120, 990, 2300, 285);
  esegui->setToolTip(QStringLiteral("Attivare per far eseguire i segnali ad Vendolin"));
  conferma = new QCheckBox(QStringLiteral("Conferma ordine"), this);
  placeTwips(conferma, 120, 1380, 2300, 285);
  conferma->setToolTip(QStringLiteral("Se attivato chiede conferma prima di eseguire l'ordine"));
  sounds = new QCheckBox(this);
  placeTwips(sounds, 120, 1800, 255, 285);
  sounds->setChecked(true);
  soundsLabel = placedTwips<QLabel>(this, 420, 1815, 1400, 255, QStringLiteral("Allarmi sonori"));
  soundsLabel->setToolTip(kDelayTip);
  ritardoLabel = placedTwips<QLabel>(this, 2520, 1815, 1100, 255, QStringLiteral("Ritardo (sec)"));
  ritardoLabel->setToolTip(kDelayTip);
  ritardo = new QLineEdit(this);
  placeTwips(ritardo, 3660, 1785, 700, 315);
  ritardo->setToolTip(
      QStringLiteral("Tempo in sec tra l'esecuzione di segnali ricevuti contemporaneamente "
                     "(evita la sovrapposizione temporale delle operazioni)"));
  Command1 =
      placedTwips<QPushButton>(this, 2520, 960, 1840, 375, QStringLiteral("Salva Configurazione"));
  Command18 = placedTwips<QPushButton>(this, 2520, 1350, 1840, 375, QStringLiteral("Help"));
  Command18->setToolTip(QStringLiteral("La documentazione è disponibile sul sito ") + site);

  // ---- Rows ----
  for (std::size_t c = 0; c < std::size(kColumns); ++c) {
    const Column& col = kColumns[c];
    titles[c] = placedTwips<QLabel>(this, col.left, kTitlesTop, col.width, 255,
                                    QString::fromUtf8(col.title));
    titles[c]->setVisible(!col.hidden);
  }
  for (int r = 0; r < kExcelRows; ++r) {
    const int top = kFirstRowTop + r * kRowStep;
    exe[r] = new QCheckBox(this);
    placeTwips(exe[r], 210, top, 255, 285);
    for (const Column& col : kColumns) {
      if (!col.boxes) continue;
      auto* box = new QLineEdit(this);
      placeTwips(box, col.left, top, col.width, 300);
      if (col.rightAligned) box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      box->setVisible(!col.hidden);
      (this->*col.boxes)[r] = box;
    }
  }
  simbolo[0]->setToolTip(
      QStringLiteral("Inserire il codice identiificativo del titolo. L'impostazione dipende "
                     "dalla piattorfa di trading che si intende utilizzare. Le istruzioni sono "
                     "disponibili sul sito ") +
      site + u'.');

  // ---- Lists ----
  List1Label =
      placedTwips<QLabel>(this, kListsLeft, 540, 2000, 255, QStringLiteral("Segnali Inviati"));
  List1 = ui::boardList(this);
  // What goes wrong with settings.ini is told on the board too.
  services_.addSettingsBoard(this, [this](const QString& line) { List1->addItem(line); });
  placeTwips(List1, kListsLeft, 800, kWidth - 120 - kListsLeft, 2600);
  Command2 = placedTwips<QPushButton>(this, kListsLeft, 3480, 1900, 375,
                                      QStringLiteral("Cancella segnali"));
  Command2->setToolTip(QStringLiteral("Cancella la lista dei segnali sottostante"));
  List2Label =
      placedTwips<QLabel>(this, kListsLeft, 3990, 2000, 255, QStringLiteral("Utenti Connessi"));
  List2 = ui::boardList(this);
  placeTwips(List2, kListsLeft, 4250, kWidth - 120 - kListsLeft, 1200);
  Command6 = placedTwips<QPushButton>(this, kListsLeft, 5520, 1900, 375,
                                      QStringLiteral("Disconnetti Utenti"));
  utente = new QLineEdit(QStringLiteral("0"), this);
  placeTwips(utente, kListsLeft + 1980, 5550, 600, 315);
  utente->setToolTip(QStringLiteral(
      "Numero dell'utente da disconnettere: il numero che segue l'indirizzo in \"Utenti "
      "Connessi\"."));

  sckServer = new serving::SignalServer(services_, serving::kSignalServerExcel, this);
  for (auto& row : links_)
    for (auto& link : row)
      link = std::make_unique<DdeTextLink>(*services_.dde, QString::fromLatin1(kPercorso));
}

void Excel::connectHandlers() {
  serving::showConnectionsList(*sckServer, List2);
  connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
  connect(Command18, &QPushButton::clicked, this, [this] { Command18_Click(); });
  connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
  connect(Command6, &QPushButton::clicked, this, [this] { Command6_Click(); });
  ui::useAsSavedBox(piattaforma->lineEdit());
  ui::useAsSavedBox(ritardo);

  // Every link of the sheet hears of a save that cannot be read; it is told once.
  const auto trouble = [this](bool failing) {
    if (!failing) {
      unreadable_.cleared();
      return;
    }
    unreadable_.failed(
        QStringLiteral("Attenzione: la cartella di lavoro %1 è cambiata ma non si riesce a "
                       "leggerla: le nuove posizioni non vengono inviate ai client. Verrà letta "
                       "di nuovo a ogni controllo.")
            .arg(services_.paths.shownPath(QString::fromLatin1(kWorkbook))));
  };
  for (int r = 0; r < kExcelRows; ++r) {
    for (std::size_t k = 0; k < std::size(kLinkOrder); ++k) {
      bindToText(*links_[r][k], (this->*kLinkOrder[k].boxes)[r]);
      links_[r][k]->setTroubleReceiver(trouble);
    }
    // A value from the sheet, or set by the program, goes at once; typing waits for its end,
    // so a half-typed position never reaches the clients.
    ui::onChangeOrTypingEnd(Text104[r], [this, r] { Text104_Change(r); });
  }
}

void Excel::Form_Load() {
  // The workbook, with the program the system opens it with; the window does not wait for it.
  // One that is not there is told by the links below.
  const QString book = QString::fromLatin1(kWorkbook);
  openOrTell(services_, book, QStringLiteral("C:\\"), WhenMissing::Quiet);
  sckServer->listen();
  percorso = QString::fromLatin1(kPercorso);
  macroValues.percorso = percorso;
  piattaforma->clear();
  piattaforma->addItems(tradingPlatforms());

  // A missing or unreadable file reads as an empty one: the texts are emptied, the ticks off.
  RecordReader reader =
      RecordReader::open(services_.paths.toLocal(QString::fromLatin1(kExcelConfigPath)))
          .value_or(RecordReader(QString()));
  const StoredExcelConfig stored = readExcelConfig(reader);
  piattaforma->setEditText(stored.piattaforma.value_or(QString()));
  ritardo->setText(stored.ritardo.value_or(QString()));
  if (const std::optional<bool> v = checkField(stored.esegui)) esegui->setChecked(*v);
  if (const std::optional<bool> v = checkField(stored.sounds)) sounds->setChecked(*v);
  numerosimboli = kExcelRows;

  // Each position link delivers the cell's text as it is made: a text that is not empty is a
  // change, handled at once (no client is connected yet, so it is only listed).
  QPointer<Excel> self(this);
  int failed = 0;
  for (int r = 0; r < numerosimboli; ++r) {
    failed += linkRow(r);
    if (!self) return;
  }
  if (failed > 0) {
    services_.dialogs->message(
        QStringLiteral("Attenzione: impossibile leggere il foglio Foglio1 della cartella di "
                       "lavoro %1: le posizioni non verranno inviate ai client. Salvare la "
                       "cartella di lavoro in formato .xls con il foglio Foglio1 e riaprire "
                       "questa finestra.")
            .arg(services_.paths.shownPath(book)));
  }
}

int Excel::linkRow(int r) {
  int failed = 0;
  for (std::size_t k = 0; k < std::size(kLinkOrder); ++k) {
    QLineEdit* box = (this->*kLinkOrder[k].boxes)[r];
    DdeTextLink& link = *links_[r][k];
    link.setMode(LinkMode::None);
    link.setTopic(QString::fromLatin1(kTopic));
    link.setItem(
        QStringLiteral("R%1C%2").arg(kExcelFirstSheetRow + r).arg(kLinkOrder[k].sheetColumn));
    if (!link.setMode(LinkMode::Automatic)) ++failed;
    // Only the first text is trimmed; the position keeps it as it came.
    if (box != Text104[r]) box->setText(withoutCellLineEnd(box->text()));
  }
  Text106[r]->setText(Text104[r]->text());
  return failed;
}

void Excel::Text104_Change(int r) {
  QPointer<Excel> self(this);
  const quint64 change = ++changes_[r];
  const QString position = Text104[r]->text();
  scelta = QStringLiteral("6");
  tol = piattaforma->currentText();
  simbolotoll = simbolo[r]->text();
  variazione = excelPositionValue(position) - excelPositionValue(Text106[r]->text());
  if (const std::optional<double> pezzi = localeValue(Text105[r]->text()))
    contratti = OrderValue(std::abs(variazione * *pezzi));
  if (conferma->isChecked()) {
    scelta = QString::number(services_.dialogs->askYesNo(QStringLiteral("Eseguo l'ordine ?")));
    if (!self) return;
    // A newer change of the row came while the question was open, and was handled: this
    // one's position is no longer the row's.
    if (changes_[r] != change) return;
  }
  if (scelta == QString::number(kAnswerYes)) {
    if (sounds->isChecked())
      services_.sound->play(services_.paths.toLocal(QString::fromLatin1(kChangeSound)));
    invia(r);
  }
  Text106[r]->setText(position);
}

void Excel::invia(int r) {
  const QDateTime now = services_.clock->now();
  const ExcelPositionLine line = excelPositionLine(r, Text104[r]->text(), now.date(), now.time());
  Mex = line.text;
  if (line.sendable) sckServer->sendToAll(Mex);
  List1->addItem(listedLine(line));
}

OrderInputs Excel::orderInputs() const {
  OrderInputs inputs;
  inputs.tol = tol;
  inputs.simbolotoll = simbolotoll;
  inputs.contratti = contratti;
  inputs.variazione = variazione;
  return inputs;
}

MacroBuild Excel::macro() {
  macroValues.tol = tol;
  macroValues.percorso = percorso;
  macroValues.simbolotoll = simbolotoll;
  macroValues.contratti = contratti.isNumber() ? MacroQuantity(contratti.number())
                                               : MacroQuantity::fromText(contratti.text());
  const MacroBuild build = buildMacroLines(MacroVariant::Excel, MacroBuilder::Macro, macroValues);
  if (build.beep) services_.sound->beep();
  return build;
}

bool Excel::buy_jtrader() {
  return runJTrader(services_, jtraderProfile(JTraderWindow::Excel), JTraderOrder::Buy,
                    orderInputs());
}

bool Excel::sell_jtrader() {
  return runJTrader(services_, jtraderProfile(JTraderWindow::Excel), JTraderOrder::Sell,
                    orderInputs());
}

bool Excel::sell_srunner() {
  return runSRunnerWindow(services_, kSRunnerWindowExcel, SRunnerWindowOperation::Sell,
                          orderInputs());
}

bool Excel::buy_srunner() {
  return runSRunnerWindow(services_, kSRunnerWindowExcel, SRunnerWindowOperation::Buy,
                          orderInputs());
}

bool Excel::PausaTempo(double seconds) {
  return vendolin::PausaTempo(services_, PauseSeconds::Fractions)(seconds);
}

bool Excel::Command1_Click() {
  ExcelConfigValues v;
  v.piattaforma = piattaforma->currentText();
  v.ritardo = ritardo->text();
  v.esegui = esegui->isChecked();
  v.sounds = sounds->isChecked();
  return saveConfigurationOrTell(services_, {excelConfigRecord(v)},
                                 QString::fromLatin1(kExcelConfigPath));
}

void Excel::Command18_Click() {
  notifications::openVendorPage(services_, QStringLiteral("/help/vendolin.htm"));
}

void Excel::Command2_Click() { List1->clear(); }

void Excel::Command6_Click() { sckServer->disconnettiUtente(utente->text()); }

}  // namespace vendolin::sources
