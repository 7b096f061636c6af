#include "receivers/web.h"

#include <QCoreApplication>
#include <QPointer>

#include "common/textrecord.h"
#include "notifications/news.h"
#include "platform/inet.h"
#include "platform/services.h"
#include "receivers/manualbuttons.h"
#include "receivers/ordercode.h"
#include "receivers/providerftp.h"
#include "notifications/smssender.h"
#include "ui/controls.h"
#include "ui/savedbox.h"

namespace vendolin::receivers {

using ui::placeTwips;

namespace {

const QString kPlatforms[] = {QStringLiteral("Jtrader"),         QStringLiteral("Jtrainer"),
                              QStringLiteral("Strategy Runner"), QStringLiteral("GlobalFX"),
                              QStringLiteral("FXRefco"),         QStringLiteral("QuickTrade"),
                              QStringLiteral("SellaExtreme"),    QStringLiteral("RealTick"),
                              QStringLiteral("PowerDesk"),       QStringLiteral("T3")};

// Where the parts of the window lie, in twips: the settings in a band at the top, the channel
// rows below it with the board beside them, the news line at the foot.
constexpr int kLeft = 120;
constexpr int kRight = 11910;
constexpr int kTableTop = 1380;
constexpr int kBoardLeft = 5970;
constexpr int kNewsTop = 6480;
constexpr int kWidth = kRight + 120;
constexpr int kHeight = kNewsTop + 315 + 120;

}  // namespace

Web::Web(Services& services, QWidget* parent)
    : QWidget(parent),
      services_(services),
      Inet1_(std::make_unique<Inet>(services)),
      Inet2_(std::make_unique<Inet>(services)),
      Inet3_(std::make_unique<Inet>(services)),
      news_(std::make_unique<notifications::NewsRoutine>(services, *Inet3_, notifications::kTradingRoomNews)) {
  setWindowTitle(QString::fromUtf8(kCaption));
  ui::useWindowFont(this);
  setAttribute(Qt::WA_DeleteOnClose);
  resize(ui::twips(kWidth), ui::twips(kHeight));
  buildControls();
  connectHandlers();
}

Web::~Web() = default;

void Web::buildControls() {
  // ---- Settings ----
  piattaformaLabel = new QLabel(QStringLiteral("Piattaforma TOL"), this);
  placeTwips(piattaformaLabel, kLeft, 90, 1500, 255);
  piattaforma = new QComboBox(this);
  placeTwips(piattaforma, 1680, 60, 2000, 315);
  piattaforma->setEditable(true);
  piattaforma->setEditText(QStringLiteral("QuickTrade"));
  piattaforma->setEnabled(false);
  conferma = ui::checkBoxTwips(this, QStringLiteral("Conferma ordine"), 3840, 75, 1900);
  conferma->setChecked(true);

  esegui = ui::checkBoxTwips(this, QStringLiteral("Esecuzione automatica"), kLeft, 480, 2400);
  esegui->setToolTip(QStringLiteral("Se attivato esegue l'ordine automaticamente"));
  chiusura = new QCheckBox(this);
  placeTwips(chiusura, 2640, 480, 255, 285);
  chiusura->setToolTip(
      QStringLiteral("Attivare se si desidera che Vendolin esegua solamente le aperture "
                     "diposizione ed ignori le uscite."));
  Label8 = new QLabel(QStringLiteral("Solo Apertura Posizioni ?"), this);
  placeTwips(Label8, 2940, 495, 2800, 255);
  ui::setOwnFont(Label8, 8, true);

  numero = new QLineEdit(this);
  placeTwips(numero, kLeft, 885, 1500, 285);
  numero->setToolTip(QStringLiteral("Numero di cellulare su cui vengono inviati i segnali"));
  inviasms = ui::checkBoxTwips(this, QStringLiteral("Notifica via SMS"), 1740, 885, 2000);

  Command4 = ui::buttonTwips(this, QStringLiteral("Salva Configurazione"), kBoardLeft, 60, 2400);
  Command4->setToolTip(QStringLiteral("Salva la configurazione corrente"));
  Command1 = ui::buttonTwips(this, QStringLiteral("Cancella Segnali"), 8490, 60, 2000);
  Command1->setToolTip(QStringLiteral("Cancella la board dei segnali"));
  Command8 = ui::buttonTwips(this, QStringLiteral("Command8"), 10610, 60, 1300);
  Command2 = ui::buttonTwips(this, QStringLiteral("Reset"), kBoardLeft, 480, 1200);
  Command2->setVisible(false);

  Line1 = new QFrame(this);
  Line1->setFrameShape(QFrame::HLine);
  Line1->setFrameShadow(QFrame::Sunken);
  placeTwips(Line1, kLeft, 1260, kRight - kLeft, 45);

  // ---- Channel rows and the board beside them ----
  rows = buildChannelRows(this, channelTableProfile(ReceiverWindow::Web), QPoint(kLeft, kTableTop));
  Label1 = rows.heading(RowColumn::SendSms);
  Label2 = new QLabel(QStringLiteral("Segnali Ricevuti"), this);
  placeTwips(Label2, kBoardLeft, kTableTop, 2000, 255);
  List1 = ui::boardList(this);
  // What goes wrong with settings.ini is told on the board too.
  services_.addSettingsBoard(this, [this](const QString& line) { List1->addItem(line); });
  placeTwips(List1, kBoardLeft, kTableTop + 300, kRight - kBoardLeft,
             kTableTop + rows.heightTwips - (kTableTop + 300));
  List1->setToolTip(QStringLiteral("Lista dei segnali ricevuti dalla Trading Room di Vendolin."));

  // ---- The news line ----
  Text1 = new QLineEdit(this);
  placeTwips(Text1, kLeft, kNewsTop, kRight - kLeft, 315);
  Text1->setReadOnly(true);

  Timer1 = new QTimer(this);
  Timer1->setInterval(1000);
  Timer2 = new QTimer(this);
  Timer2->setInterval(2000);

  dispatcher = new OrderDispatcher(services_, ReceiverWindow::Web, this);
  dispatcher->setConfirmation(conferma);
  dispatcher->setBoard([this](const QString& line) { List1->addItem(line); });
  ManualButtonsWindow parts;
  parts.rows = &rows;
  parts.values = &values;
  parts.dispatcher = dispatcher;
  parts.List1 = List1;
  parts.esegui = esegui;
  parts.piattaforma = piattaforma;
  parts.polling = Timer1;
  manualButtons_ =
      new ManualButtons(services_, manualButtonsProfile(ReceiverWindow::Web), parts, this);
}

void Web::connectHandlers() {
  // The tick reads every box as its typing left it once ended (Enter, or leaving the box),
  // never half typed. Kept before any handler of the boxes.
  for (QLineEdit* box : findChildren<QLineEdit*>()) ui::keepCommittedText(box);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1_Timer(); });
  // A news fetch that came due inside a tick's events would hold the tick for its whole FTP
  // exchange: it waits for the next news tick.
  connect(Timer2, &QTimer::timeout, this, [this] {
    if (!tickRunning_) news();
  });
  connect(Command4, &QPushButton::clicked, this, [this] { saveConfiguration(); });
  connect(Command1, &QPushButton::clicked, List1, &QListWidget::clear);
  connect(Command2, &QPushButton::clicked, Timer2, qOverload<>(&QTimer::start));
  // Set in code as by a click: the configuration's tick shows the warning too.
  connect(esegui, &QCheckBox::toggled, this, [this] { esegui_Click(); });
  connect(piattaforma, &QComboBox::currentTextChanged, this, [this] { piattaforma_Change(); });
  // The boxes saved in the configuration hold what a record can hold (the rows' boxes are
  // saved boxes already).
  ui::useAsSavedBox(piattaforma->lineEdit());
  ui::useAsSavedBox(numero);
}

std::optional<DispatchEnd> Web::pressButton(ManualButton button, int row) {
  return manualButtons_->press(button, row);
}

std::optional<DispatchEnd> Web::Command3_Click(int row) {
  return pressButton(ManualButton::Long, row);
}
std::optional<DispatchEnd> Web::Command5_Click(int row) {
  return pressButton(ManualButton::Short, row);
}
std::optional<DispatchEnd> Web::Command6_Click(int row) {
  return pressButton(ManualButton::Flat, row);
}

void Web::piattaforma_Change() {
  const bool strategyRunner = piattaforma->currentText() == u"Strategy Runner";
  chiusura->setVisible(strategyRunner);
  Label8->setVisible(strategyRunner);
}

QString Web::jtraderWarning() const {
  return QStringLiteral(
             "Attenzione!  Affichè gli ordini possano essere eseguiti da Vendolin su JTrader è "
             "necessario che la finestra Window 1 di Jtrader sia attiva. Si ricorda inoltre che "
             "Jtrader e Vendolin vanno configurati come descritto nella ducumentazione "
             "disponibile sul sito ") +
         services_.settings.value(QString::fromLatin1(setting::kVendorWebAddress)) + u'.';
}

void Web::esegui_Click() {
  services_.dialogs->message(jtraderWarning(), QStringLiteral("Vendolin"));
}

void Web::Form_Load() {
  values.numerosimboli = kChannelRows;
  dispatcher->scelta = QStringLiteral("6");
  // A missing or unreadable file reads as an empty one: every control it fills is emptied.
  RecordReader reader =
      RecordReader::open(services_.paths.toLocal(QString::fromLatin1(kWebConfigPath)))
          .value_or(RecordReader(QString()));
  applyStoredConfig(readWebConfig(reader));
  values.percorso = QString::fromLatin1(kPercorso);
  // The list is filled under the text the configuration gave; the box stays locked.
  const QString platform = piattaforma->currentText();
  piattaforma->clear();
  for (const QString& p : kPlatforms) piattaforma->addItem(p);
  piattaforma->setEditText(platform);
  values.tol = piattaforma->currentText();
  Timer2->start();
}

void Web::applyStoredConfig(const StoredWebConfig& s) {
  auto text = [](QLineEdit* e, const std::optional<QString>& f) {
    e->setText(f.value_or(QString()));
  };
  auto tick = [](QCheckBox* b, const std::optional<QString>& f) {
    if (const std::optional<bool> v = checkField(f)) b->setChecked(*v);
  };
  const QString platform = s.platform.value_or(QString());
  piattaforma->setEditText(platform.isEmpty() ? QStringLiteral("GlobalFX") : platform);
  piattaforma_Change();
  tick(esegui, s.esegui);
  tick(conferma, s.conferma);
  text(numero, s.numero);
  tick(inviasms, s.inviasms);
  // A short file leaves the rows it does not reach empty, as a missing file leaves them all.
  for (int n = 1; n <= kChannelRows; ++n) {
    const StoredWebConfig::Row& r = s.rows[n];
    tick(rows.Check1[n], r.receive);
    text(rows.Canale[n], r.canale);
    text(rows.simbolotol[n], r.simbolotol);
    text(rows.pezzi[n], r.pezzi);
    // Every row starts flat, whatever was saved.
    rows.posprec[n]->setText(QStringLiteral("0"));
    text(rows.room[n], r.room);
  }
}

WebConfigValues Web::currentConfig() const {
  WebConfigValues v;
  v.platform = piattaforma->currentText();
  v.esegui = esegui->isChecked();
  v.conferma = conferma->isChecked();
  v.numero = numero->text();
  v.inviasms = inviasms->isChecked();
  for (int n = 1; n <= kChannelRows; ++n) {
    WebConfigValues::Row& r = v.rows[n];
    r.receive = rows.Check1[n]->isChecked();
    r.canale = rows.Canale[n]->text();
    r.simbolotol = rows.simbolotol[n]->text();
    r.pezzi = rows.pezzi[n]->text();
    r.posprec = rows.posprec[n]->text();
    r.room = rows.room[n]->text();
  }
  return v;
}

bool Web::saveConfiguration() {
  return saveConfigurationOrTell(services_, webConfigRecords(currentConfig()),
                                 QString::fromLatin1(kWebConfigPath));
}

void Web::news() {
  QPointer<Web> self(this);
  const notifications::NewsRoutine::Outcome o = news_->run();
  // A fetch that brought no file leaves the line as it was, without a beep.
  if (!self || !o.ran || !o.fetched) return;
  if (o.current != Text1->text()) services_.sound->beep();
  Text1->setText(o.current);
}

bool Web::pumpEvents() {
  QPointer<Web> self(this);
  QCoreApplication::processEvents();
  return !self.isNull();
}

void Web::SMS() {
  const QPointer<Web> self(this);
  const notifications::SmsOutcome sent = notifications::runSms(services_, notifications::kSmsWeb, Inet2_.get(), Mex, numero->text());
  if (self && !sent.boardLine.isEmpty()) List1->addItem(sent.boardLine);
}

void Web::smsdacasella() {
  const QPointer<Web> self(this);
  const notifications::SmsOutcome sent =
      notifications::runSms(services_, notifications::kSmsdacasellaWeb, Inet1_.get(), QString(), numero->text());
  if (self && !sent.boardLine.isEmpty()) List1->addItem(sent.boardLine);
}

void Web::ordinicondizionati() { receiverOrdinicondizionati(*this, services_, kConditionalWeb); }

void Web::auto_() {
  if (const std::optional<QString> record = receiverAuto(*this, services_, kOrderCodeWeb))
    Text1->setText(*record);
}

void Web::segnaleprova() {
  writeTestOrderCode(services_, kOrderCodeWeb, piattaforma->currentText());
}

LayoutControls Web::layoutControls() const {
  LayoutControls c;
  c.board = List1;
  c.testBox = Text1;
  c.Command8 = Command8;
  c.Line1 = Line1;
  return c;
}

void Web::vistaestesa() { receivers::vistaestesa(layoutControls()); }

void Web::evidenziatest() { receivers::evidenziatest(layoutControls()); }

void Web::vistacompleta() {
  services_.sound->beep();
  warnWhenNoPlatform(services_, piattaforma->currentText());
}

void Web::vistamedia() {
  Command8->setVisible(true);
  Line1->setVisible(false);
}

void Web::avvisofiledde() { receivers::avvisofiledde(services_); }

bool Web::apriprogrammi() { return receivers::apriprogrammi(services_); }

bool Web::provaftp() { return receivers::provaftp(services_, *Inet1_); }

}  // namespace vendolin::receivers
