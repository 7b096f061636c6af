#include "tsservers/vendolin3.h"

#include <QPointer>

#include "common/colours.h"
#include "common/textrecord.h"
#include "notifications/news.h"
#include "macros/macrolines.h"
#include "platform/inet.h"
#include "platform/services.h"
#include "tsservers/alertswatch.h"
#include "tsservers/positionload.h"
#include "ui/controls.h"
#include "ui/savedbox.h"

namespace vendolin::tsservers {

using ui::placeTwips;
using ui::placedTwips;

namespace {

const QString kDelayTip = QStringLiteral(
    "Definisce il tempo che si desidera far passare tra l'esecuzione di segnali ricevuti "
    "contemporaneamente.");

// Where the parts of the window lie, in twips: the heading across the top, two bands of
// settings, the rows below them with the signal history to their right.
constexpr int kLeft = 120;
constexpr int kBandA = 600;
constexpr int kBandB = 1020;
constexpr int kTableTop = 1500;
constexpr int kHistoryLeft = 10860;
constexpr int kHistoryWidth = 3540;
constexpr int kWidth = kHistoryLeft + kHistoryWidth + 120;
// The hidden controls lie beyond the right edge.
constexpr int kHiddenLeft = kWidth + 300;

constexpr Colour kWhite{255, 255, 255};

}  // namespace

Vendolin3::Vendolin3(Services& services, QWidget* parent)
    : QWidget(parent),
      Inet1(std::make_unique<Inet>(services)),
      Inet2(std::make_unique<Inet>(services)),
      Inet3(std::make_unique<Inet>(services)),
      services_(services),
      watch_(std::make_unique<AlertsWatch>(services, QStringLiteral("Vendolin3"),
                                           [this](const QString& line) { listLine(line); })) {
  const QString contacts = notifications::vendorContactLine(services_.settings);
  setWindowTitle(contacts.isEmpty() ? QString::fromUtf8(kCaption) : contacts);
  ui::useWindowFont(this);
  setAttribute(Qt::WA_DeleteOnClose);
  buildControls();
  buildHidden();
  resize(ui::twips(kWidth), ui::twips(kTableTop + rows.heightTwips + 120));
  connectHandlers();
  buildPublishing();
  connectSms();
  // Enabled once the load has found the database: a tick before it would read nothing.
  Timer3 = new QTimer(this);
  PositionWindow& view = *this;
  tick_ = std::make_unique<PositionTick>(services_, *watch_, view, *Timer3,
                                         kPositionTickVendolin3);
  macroLines.percorso = QString::fromLatin1(kPercorso);
  presses = new ManualPresses(
      services_, kManualPressVendolin3,
      {&rows, &manual, List1, conferma, ritardo, Timer3, tick_.get(), &tol, &scelta, &contratti,
       &macroLines,
       [this](int row, const QString& room, const QString& channel, const serving::RoomLines& lines) {
         publishRoomLines(row, room, channel, lines);
       }},
      this);
}

Vendolin3::~Vendolin3() {
  // The tick goes before the timer and the rows it reads.
  tick_.reset();
}

QString Vendolin3::webAddress() const {
  return services_.settings.value(QString::fromLatin1(setting::kVendorWebAddress));
}

void Vendolin3::buildControls() {
  // ---- The heading ----
  Text3[0] = placedTwips<QLineEdit>(this, 0, 0, kWidth, 495, QString::fromUtf8(kCaption));
  Text3[0]->setAlignment(Qt::AlignCenter);
  ui::setOwnFont(Text3[0], 13.5, true);

  // ---- Settings ----
  piattaformaLabel =
      ui::labelTwips(this, QStringLiteral("Piattaforma TOL"), kLeft, kBandA + 30, 1380);
  piattaforma = placedTwips<QComboBox>(this, 1560, kBandA, 2000, 315);
  piattaforma->setEditable(true);
  piattaforma->setInsertPolicy(QComboBox::NoInsert);
  piattaforma->setEditText(QStringLiteral("Jtrader"));
  piattaforma->setToolTip(
      QStringLiteral("Selezionare le piattaforma di trading con cui si opera."));
  esegui =
      ui::checkBoxTwips(this, QStringLiteral("Esecuzione automatica"), 3720, kBandA + 15, 2300);
  esegui->setToolTip(QStringLiteral("Attivare per far eseguire i segnali ad Vendolin"));
  conferma = ui::checkBoxTwips(this, QStringLiteral("Conferma ordine"), 6120, kBandA + 15, 1900);
  conferma->setToolTip(
      QStringLiteral("Se attivato chiede conferma prima di eseguire l'ordine"));
  Command7 =
      ui::buttonTwips(this, QStringLiteral("Ricarica Configurazione"), 8160, kBandA - 30, 2500);
  Command4 =
      ui::buttonTwips(this, QStringLiteral("Salva configurazione"), 10800, kBandA - 30, 2200);
  Command4->setToolTip(QStringLiteral("Salva la configurazione impostata."));
  Command1 = ui::buttonTwips(this, QStringLiteral("Help"), 13140, kBandA - 30, 1260);

  ritardoLabel = ui::labelTwips(this, QStringLiteral("Ritardo (sec)"), kLeft, kBandB + 15, 1080);
  ritardoLabel->setToolTip(kDelayTip);
  ritardo = placedTwips<QLineEdit>(this, 1260, kBandB, 600, 285);
  ritardo->setToolTip(QStringLiteral(
      "Definisce il tempo che deve intercorrere tra l'esecuzione di segnali ricevuti "
      "contemporaneamente."));
  soundsLabel = ui::labelTwips(this, QStringLiteral("Allarmi sonori"), 2040, kBandB + 15, 1260);
  soundsLabel->setToolTip(kDelayTip);
  sounds = ui::checkBoxTwips(this, QString(), 3330, kBandB, 255);
  sounds->setChecked(true);
  viaftp = ui::checkBoxTwips(this, QStringLiteral("Invio ?"), 3720, kBandB, 1000);

  vuqtext = placedTwips<QLineEdit>(this, 4800, kBandB, 450, 285, QStringLiteral("01"));
  impostaroom = placedTwips<QPushButton>(this, 5340, kBandB - 30, 1500, 345,
                                         QStringLiteral("Imposta  Room"));
  pubblica = placedTwips<QPushButton>(this, 6960, kBandB - 30, 2300, 345,
                                      QStringLiteral("Pubblica Files segnali"));
  Command6 = placedTwips<QPushButton>(this, 9360, kBandB - 30, 1900, 345,
                                      QStringLiteral("Pubblica reports"));
  for (QWidget* w : std::initializer_list<QWidget*>{vuqtext, impostaroom, pubblica, Command6})
    w->setVisible(false);

  // ---- Rows, the bar over their room and channel, the history ----
  rows = buildPositionRows(this, vendolin3RowsProfile(webAddress()), kPositionRows,
                           QPoint(kLeft, kTableTop));
  Label11 = rows.heading(PositionColumn::Canale);
  Label2 = rows.heading(PositionColumn::File);
  const int roomLeft = rows.left[static_cast<int>(PositionColumn::Room)];
  const int canaleIndex = static_cast<int>(PositionColumn::Canale);
  const int rowsTop = ui::rowtable::rowTop(kTableTop, 1);
  Text3[1] = placedTwips<QLineEdit>(
      this, roomLeft, rowsTop, rows.left[canaleIndex] + rows.width[canaleIndex] - roomLeft,
      kTableTop + rows.heightTwips - rowsTop);
  for (QLineEdit* banner : Text3) {
    banner->setReadOnly(true);
    banner->setFocusPolicy(Qt::NoFocus);
    ui::setForeColour(banner, kWhite);
    ui::setBackColour(banner, colour::kActiveTitleBar);
  }

  storicoLabel =
      ui::labelTwips(this, QStringLiteral("Storico Segnali"), kHistoryLeft, kTableTop + 45, 1500);
  Command2 = placedTwips<QPushButton>(this, kHistoryLeft + kHistoryWidth - 1800, kTableTop - 30,
                                      1800, 345, QStringLiteral("Cancella segnali"));
  Command2->setToolTip(QStringLiteral("Cancella la lista dei segnali sottostante"));
  List1 = ui::boardList(this);
  // What goes wrong with settings.ini is told on the board too.
  services_.addSettingsBoard(this, [this](const QString& line) { List1->addItem(line); });
  placeTwips(List1, kHistoryLeft, kTableTop + 375, kHistoryWidth,
             rows.heightTwips - 375);
}

void Vendolin3::buildHidden() {
  auto hidden = [](QWidget* w) {
    w->setVisible(false);
    return w;
  };
  // ---- The SMS notification ----
  smsLabel = new QLabel(QStringLiteral("Notifica via SMS"), this);
  placeTwips(hidden(smsLabel), kHiddenLeft, kTableTop, 2000, 255);
  inviasms = new QCheckBox(this);
  placeTwips(hidden(inviasms), kHiddenLeft, kTableTop + 300, 255, 285);
  inviasms->setToolTip(
      QStringLiteral("Attivare per inviare i segnali sulla lista di cellulari qui a fianco"));
  numero = ui::boardList(this);
  placeTwips(hidden(numero), kHiddenLeft + 300, kTableTop + 300, 1700, 1500);
  inserisci = new QLineEdit(QStringLiteral("Inserisci numero"), this);
  placeTwips(hidden(inserisci), kHiddenLeft, kTableTop + 1860, 2000, 285);
  Command3 = new QPushButton(QStringLiteral("Aggiungi "), this);
  placeTwips(hidden(Command3), kHiddenLeft, kTableTop + 2220, 950, 345);
  Command3->setToolTip(
      QStringLiteral("Aggiunge un nuovo numero di celllulare alla lista qui a fianco."));
  Command5 = new QPushButton(QStringLiteral("Elimina"), this);
  placeTwips(hidden(Command5), kHiddenLeft + 1050, kTableTop + 2220, 950, 345);
  Command5->setToolTip(
      QStringLiteral("Elimina il numero di celllulare selezionato dalla lista qui a fianco."));

  // ---- The manual buttons, a column beside the rows ----
  const int manualLeft = kHiddenLeft + 2400;
  manual = buildManualButtons(this, QPoint(manualLeft, kTableTop));
  for (int r = 1; r <= kPositionRows; ++r) {
    const int top = ui::rowtable::rowTop(kTableTop, r);
    posprec[r] = new QLineEdit(this);
    placeTwips(hidden(posprec[r]), manualLeft + 1440, top, 600, 285);
  }
  posPrecLabel = new QLabel(QStringLiteral("Pos Prec"), this);
  placeTwips(hidden(posPrecLabel), manualLeft + 1440, kTableTop - 300, 900, 255);
  posizioneTotaleLabel = new QLabel(QStringLiteral("Posizione Totale"), this);
  placeTwips(hidden(posizioneTotaleLabel), manualLeft + 1440, kTableTop + rows.heightTwips, 1400,
             255);

  // ---- The transfer indicators ----
  for (std::size_t n = 0; n < Image3.size(); ++n) {
    const int top = n == 0 ? kBandB : ui::rowtable::rowTop(kTableTop, static_cast<int>(n));
    Image3[n] = new QLabel(this);
    placeTwips(hidden(Image3[n]), manualLeft + 2160, top, 240, 240);
    Image4[n] = new QLabel(this);
    placeTwips(hidden(Image4[n]), manualLeft + 2160, top, 240, 240);
  }
}

void Vendolin3::connectHandlers() {
  connect(Command4, &QPushButton::clicked, this, [this] { saveConfiguration(); });
  connect(Command7, &QPushButton::clicked, this, [this] { reloadConfiguration(); });
  connect(Command1, &QPushButton::clicked, this, [this] { help(); });
  connect(Command2, &QPushButton::clicked, List1, &QListWidget::clear);
  connect(impostaroom, &QPushButton::clicked, this, [this] { impostaroom_Click(); });
  // Set in code as by a click.
  connect(esegui, &QCheckBox::toggled, this, [this] { esegui_Click(); });
  connect(viaftp, &QCheckBox::toggled, this, [this] { viaftp_Click(); });
  // The boxes saved in the configuration hold what a record can hold (the rows' boxes are
  // saved boxes already).
  ui::useAsSavedBox(piattaforma->lineEdit());
  ui::useAsSavedBox(ritardo);
}

QString Vendolin3::reminderText() const {
  return QStringLiteral(
             "Si ricorda che le istruzioni per la configurazione di Vendolin sono disponibili "
             "sul sito ") +
         webAddress() + QStringLiteral(". Per maggiori informazioni premere il pulsante Help");
}

QString Vendolin3::jtraderWarning() const {
  return QStringLiteral(
             "Attenzione Affichè gli ordini possano essere eseguiti da Vendolin su JTrader è "
             "necessario che la finestra Window 1 di Jtrader sia attiva. Si ricorda inoltre che "
             "Jtrader va configurato come descritto nella ducumentazione di sponibile sul sito ") +
         webAddress() + u'.';
}

bool Vendolin3::Form_Load() {
  const QPointer<Vendolin3> self(this);
  services_.dialogs->message(reminderText());
  if (!self) return false;
  tol = piattaforma->currentText();
  percorso = QString::fromLatin1(kPercorso);
  numerosimboli = kPositionRows;

  const QString phone = applyStoredConfig(readPositionConfigFile(services_, kVendolin3Config));
  settleLoadedSettings(*piattaforma, *ritardo);

  const QStringList numbers = phoneListAtLoad(services_);
  numero->addItems(numbers);
  i = static_cast<int>(numbers.size());
  // The saved number is chosen again once the list holds it, so that saving after a load
  // keeps it.
  selectPhone(phone);

  ui::addKeepingText(piattaforma, piattaforma->count(), tradingPlatforms());

  if (!watch_->lookup()) {
    // The path dialog shows; the user opens the window again once the path is saved.
    close();
    return false;
  }
  Timer3->start();
  return true;
}

QString Vendolin3::applyStoredConfig(const StoredPositionConfig& s) {
  piattaforma->setEditText(s.platform.value_or(QString()));
  ritardo->setText(s.ritardo.value_or(QString()));
  // A short file leaves the rows it does not reach empty, as a missing file leaves them all.
  rows.applyConfig(kVendolin3Config, s);
  return s.numero.value_or(QString());
}

void Vendolin3::selectPhone(const QString& number) {
  numero->clearSelection();
  numero->setCurrentRow(-1);
  const QList<QListWidgetItem*> found = numero->findItems(number, Qt::MatchExactly);
  if (!found.isEmpty()) numero->setCurrentItem(found.first());
}

PositionConfigValues Vendolin3::currentConfig() const {
  PositionConfigValues v;
  v.platform = piattaforma->currentText();
  const QList<QListWidgetItem*> selected = numero->selectedItems();
  // An entry of the phone list may hold what a record cannot.
  v.numero = selected.isEmpty() ? QString() : ui::savedBoxText(selected.first()->text());
  v.ritardo = ritardo->text();
  rows.collectConfig(kVendolin3Config, v);
  return v;
}

bool Vendolin3::saveConfiguration() {
  return saveConfigurationOrTell(services_, positionConfigRecords(kVendolin3Config, currentConfig()),
                                 QString::fromLatin1(kVendolin3Config.savePath));
}

void Vendolin3::reloadConfiguration() {
  selectPhone(applyStoredConfig(readPositionConfigFile(services_, kVendolin3Config)));
}

void Vendolin3::help() {
  const QPointer<Vendolin3> self(this);
  services_.dialogs->message(QStringLiteral(
      "Nella prima colonna (Simbolo TS) inserire i simboli dei titoli così come riportati nel "
      "Global Server di TradeStation. Nella seconda colonna (Sistema) riportare il nome della "
      "strategia (sono sufficienti le prime lettere). Nella terza colonna  colonna (Block) "
      "inserire i simboli (o per Jtrader il tasto funzione del caso - es. F1, F2 etc...). Nella "
      "quarta colonna (Ora Fine) inserire l'orario di fine operatività (es: immettendo il valore "
      "19.50 tutte le posizioni di quel sistema verrano chiuse alle ore 19:50 e segnali "
      "successivi verranno ignorati).  Nella quinta colonna (Pezzi) inserire il numero di "
      "contratti da acquistare/vendere. Nella sesta colonna (posizione) appariranno le "
      "posizioni dei sistemi così come rilevati dal Tracking center di Trade Station. Attivare "
      "il fal nellacolonna Exe per fare eseguire ad Vendolin in automatico i segnali ricevuti"));
  if (!self) return;
  notifications::openVendorPage(services_, QStringLiteral("/help/vendolin.htm"));
}

void Vendolin3::esegui_Click() { services_.dialogs->message(jtraderWarning()); }

void Vendolin3::viaftp_Click() {
  const bool publishing = viaftp->isChecked();
  for (QWidget* w : std::initializer_list<QWidget*>{vuqtext, Label11, Label2, impostaroom,
                                                    Command6, pubblica})
    w->setVisible(publishing);
  Text3[1]->setVisible(!publishing);
  for (int r = 1; r <= kPositionRows; ++r) {
    rows.canale[r]->setVisible(publishing);
    rows.text1[r]->setVisible(publishing);
  }
}

void Vendolin3::impostaroom_Click() {
  for (int r = 1; r <= kPositionRows; ++r) {
    rows.text1[r]->setVisible(true);
    rows.text1[r]->setText(vuqtext->text());
  }
}

void Vendolin3::avvisopiattaforma() {
  services_.sound->beep();
  if (piattaforma->currentText() == u"Scegli la piattaforma di Trading")
    services_.dialogs->message(QStringLiteral(
        "Attenzione. Per attivare questa funzione è necessario aver predisposto la piattaforma "
        "di trading"));
}

}  // namespace vendolin::tsservers
