#include "sources/pulsantiera.h"

#include <QFile>
#include <QFileInfo>

#include "common/settings.h"
#include "common/timetext.h"
#include "platform/ddelink.h"
#include "platform/failurenotice.h"
#include "platform/pricelinks.h"
#include "platform/services.h"
#include "sources/pricealarm.h"
#include "sources/signalfiles.h"
#include "sources/signalfolder.h"
#include "serving/signalserver.h"
#include "ui/controls.h"

namespace vendolin::sources {

using ui::placeTwips;

namespace {

// The three columns and the window, in twips.
constexpr int kTop = 720;
constexpr int kLeftColumn = 120;
constexpr int kLeftWidth = 2760;
constexpr int kMiddleColumn = 3120;
constexpr int kMiddleWidth = 3480;
constexpr int kRightColumn = 6840;
constexpr int kFrameWidth = 3360;
constexpr int kFrameHeight = 7080;
constexpr int kWidth = kRightColumn + kFrameWidth + 120;
constexpr int kHeight = kTop + kFrameHeight + 120;
constexpr int kButtonHeight = 375;
constexpr int kBoxHeight = 315;

// The right-hand column's rows: label, box, design text, tooltip, top to bottom.
constexpr int kAlarmFirstRow = 720;
constexpr int kAlarmRowStep = 360;

QString setting(const Services& services, const char* key) {
  return services.settings.value(QString::fromLatin1(key));
}

}  // namespace

QString pulsantieraCaption(const QString& webAddress, const QString& email,
                           const QString& telephone) {
  QStringList parts{QString::fromUtf8(Pulsantiera::kCaption)};
  for (const QString& contact : {webAddress, email, telephone})
    if (!contact.trimmed().isEmpty()) parts.append(contact.trimmed());
  return parts.join(QStringLiteral(" - "));
}

Pulsantiera::Pulsantiera(Services& services, QWidget* parent)
    : QWidget(parent), services_(services) {
  const QString caption = pulsantieraCaption(setting(services_, setting::kVendorWebAddress),
                                             setting(services_, setting::kVendorContactEmail),
                                             setting(services_, setting::kVendorContactTelephone));
  setWindowTitle(caption);
  ui::useWindowFont(this);
  setAttribute(Qt::WA_DeleteOnClose);
  resize(ui::twips(kWidth), ui::twips(kHeight));
  buildControls();
  Label7->setText(caption);
  connectHandlers();
}

Pulsantiera::~Pulsantiera() = default;

void Pulsantiera::buildControls() {
  auto label = [this](const QString& caption, int left, int top, int width) {
    auto* l = new QLabel(caption, this);
    placeTwips(l, left, top, width, 255);
    return l;
  };
  auto button = [this](const QString& caption, int left, int top, int width) {
    auto* b = new QPushButton(caption, this);
    placeTwips(b, left, top, width, kButtonHeight);
    return b;
  };

  Label7 = new QLabel(this);
  placeTwips(Label7, kLeftColumn, 120, kWidth - 240, 480);
  Label7->setWordWrap(true);
  ui::setOwnFont(Label7, 9.75, true);

  // ---- Left: server, reception, connected users ----
  Label1 = new QLabel(QStringLiteral("Server"), this);
  placeTwips(Label1, kLeftColumn, kTop, kLeftWidth, 375);
  ui::setOwnFont(Label1, 12, true);
  Label2 = label(QStringLiteral("Ricevi segnali da TS"), kLeftColumn, 1200, kLeftWidth);
  Command7 = button(QStringLiteral("START"), kLeftColumn, 1500, 1455);
  Command7->setToolTip(QStringLiteral("Collega il TS"));
  Command8 = button(QStringLiteral("STOP"), kLeftColumn, 1935, 1455);
  Command8->setToolTip(QStringLiteral("Scollega il TS"));
  Command8->setVisible(false);
  Label3 = label(QStringLiteral("Utenti Connessi"), kLeftColumn, 2460, kLeftWidth);
  List1 = ui::boardList(this);
  placeTwips(List1, kLeftColumn, 2760, kLeftWidth, 4560);
  utente = new QLineEdit(QStringLiteral("0"), this);
  placeTwips(utente, kLeftColumn, 7440, 600, kBoxHeight);
  Command6 = button(QStringLiteral("Disconnetti Utente"), 840, 7410, 2040);
  Command6->setToolTip(
      QStringLiteral("Disconnette l'Utente indicato dal numero nella casella a lato."));
  // Never used: kept hidden as the window has always had them.
  List3 = ui::boardList(this);
  placeTwips(List3, kLeftColumn, 2760, kLeftWidth, 1200);
  List3->setVisible(false);
  Label4 = label(QStringLiteral("Messaggi ricevuti"), kLeftColumn, 2460, kLeftWidth);
  Label4->setVisible(false);

  // ---- Middle: messages and the board ----
  Label5 = label(QStringLiteral("Invia Messaggio"), kMiddleColumn, kTop, 2400);
  txtSendData = new QLineEdit(this);
  placeTwips(txtSendData, kMiddleColumn, 1020, 2400, kBoxHeight);
  Command1 = button(QStringLiteral("SEND"), 5640, 990, 960);
  Command1->setToolTip(QStringLiteral("Invia Messaggio agli utenti collegati."));
  Command2 = button(QStringLiteral("BUY"), kMiddleColumn, 1500, 1680);
  Command2->setToolTip(QStringLiteral("Invia segnale Buy  agli utenti collegati."));
  Command3 = button(QStringLiteral("SELL"), 4920, 1500, 1680);
  Command3->setToolTip(QStringLiteral("Invia segnale Sell  agli utenti collegati."));
  Command4 = button(QStringLiteral("Doppio BUY"), kMiddleColumn, 1935, 1680);
  Command5 = button(QStringLiteral("Doppio Sell"), 4920, 1935, 1680);
  Label6 = label(QStringLiteral("Segnali"), kMiddleColumn, 2520, 1200);
  Command9 = button(QStringLiteral("Cancella Board"), 4920, 2460, 1680);
  Command9->setToolTip(QStringLiteral("Elimina i segnali dalla Board sottostante"));
  List2 = ui::boardList(this);
  // What goes wrong with settings.ini is told on the board too.
  services_.addSettingsBoard(this, [this](const QString& line) { List2->addItem(line); });
  placeTwips(List2, kMiddleColumn, 2940, kMiddleWidth, 4860);

  buildAlarmColumn();

  sckServer = new serving::SignalServer(services_, serving::kSignalServerPulsantiera, this);
  for (auto& link : links_)
    link = std::make_unique<DdeTextLink>(*services_.dde, QString::fromLatin1(kPercorso));
  Timer1 = new QTimer(this);
  Timer1->setInterval(kLookEveryMs);
  folder_ = new SignalFolder(this);
}

void Pulsantiera::buildAlarmColumn() {
  Frame1 = new QGroupBox(QStringLiteral("Allarmi"), this);
  placeTwips(Frame1, kRightColumn, kTop, kFrameWidth, kFrameHeight);
  Frame1->setToolTip(
      QStringLiteral("Ricezione dei dati in real time ed esecuzione degli ordini in base a "
                     "livelli di attivazione."));

  ddesource = new QComboBox(Frame1);
  ddesource->setEditable(true);
  ddesource->setEditText(QStringLiteral("QuickTrade"));
  placeTwips(ddesource, 120, 300, 1440, kBoxHeight);
  Command13 = new QPushButton(QStringLiteral("Attiva   DDE"), Frame1);
  placeTwips(Command13, 1620, 285, 1140, 345);
  Command14 = new QPushButton(QStringLiteral("?"), Frame1);
  placeTwips(Command14, 2820, 285, 420, 345);

  int row = 0;
  auto place = [&](const QString& caption, QWidget* box, const QString& tooltip) {
    const int top = kAlarmFirstRow + row * kAlarmRowStep;
    auto* l = new QLabel(caption, Frame1);
    placeTwips(l, 120, top + 30, 1380, 255);
    alarmLabels.append(l);
    placeTwips(box, 1560, top, 1680, 285);
    if (!tooltip.isEmpty()) box->setToolTip(tooltip);
    ++row;
  };
  auto box = [&](const QString& caption, const QString& design, const QString& tooltip = {}) {
    auto* b = new QLineEdit(design, Frame1);
    place(caption, b, tooltip);
    return b;
  };
  auto combo = [&](const QString& caption) {
    auto* c = new QComboBox(Frame1);
    c->setEditable(true);
    place(caption, c, {});
    return c;
  };

  Text101 = box(QStringLiteral("Codice"), {},
                QStringLiteral("Modificare opportunamente i files DDE... che si trovano sotto "
                               "C:\\Vendolin inserendo il codice dello strumento desiderato."));
  Text102 = box(QStringLiteral("Denaro"), {});
  Text105 = box(QStringLiteral("Lettera"), {});
  Text103 = box(QStringLiteral("Prezzo"), {});
  fattore = box(QStringLiteral("Fattore"), QStringLiteral("1"),
                QStringLiteral("Fattore moltiplicativo del prezzo. "));
  Text103_1 = box(QStringLiteral("Prezzo"), {});
  Combo101 = combo(QStringLiteral("Condizione"));
  Text104 = box(QStringLiteral("Allarme"), {});
  Combo102 = combo(QStringLiteral("Azione"));
  Text1000 =
      box(QStringLiteral("Posizione"), QStringLiteral("FLAT"), QStringLiteral("Posizione attuale"));
  Text1001 = box(QStringLiteral("Carico"), QStringLiteral("0"), QStringLiteral("Prezzo di crico"));
  Text1005 = box(QStringLiteral("Profit"), QStringLiteral("100000"),
                 QStringLiteral("Prezzo obiettivo della posizione corrente"));
  Text4 = box(QStringLiteral("Stop "), QStringLiteral("0"),
              QStringLiteral("Prezzo di uscita dalla posizione corrente"));
  Text1004 = box(QStringLiteral("Profit Target"), QStringLiteral("5"),
                 QStringLiteral("Valore di Stop Loss iniziale"));
  Text1002 = box(QStringLiteral("Stop Loss"), QStringLiteral("10"),
                 QStringLiteral("Valore di Stop Loss iniziale"));
  Text1003 = box(QStringLiteral("Trailing"), QStringLiteral("5"),
                 QStringLiteral("Valore di inseguimento del Trend"));
  Command12 = new QPushButton(QStringLiteral("Azzera"), Frame1);
  placeTwips(Command12, 1560, kAlarmFirstRow + row * kAlarmRowStep + 60, 1680, kButtonHeight);
}

void Pulsantiera::connectHandlers() {
  connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
  connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
  connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });
  connect(Command4, &QPushButton::clicked, this, [this] { Command4_Click(); });
  connect(Command5, &QPushButton::clicked, this, [this] { Command5_Click(); });
  connect(Command6, &QPushButton::clicked, this, [this] { Command6_Click(); });
  connect(Command7, &QPushButton::clicked, this, [this] { Command7_Click(); });
  connect(Command8, &QPushButton::clicked, this, [this] { Command8_Click(); });
  connect(Command9, &QPushButton::clicked, this, [this] { Command9_Click(); });
  serving::showConnectionsList(*sckServer, List1);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1_Timer(); });

  // The price column. Linked boxes take each value as it comes; a typed price, factor-scaled
  // price or distance takes effect once the typing ends, so no half-typed number fires an
  // alarm or moves a stop.
  bindToText(*links_[0], Text103);
  bindToText(*links_[1], Text102);
  bindToText(*links_[2], Text105);
  connect(Command13, &QPushButton::clicked, this, [this] { Command13_Click(); });
  connect(Command14, &QPushButton::clicked, this, [this] { Command14_Click(); });
  connect(Command12, &QPushButton::clicked, this, [this] { Command12_Click(); });
  connect(ddesource, &QComboBox::editTextChanged, this, [this] { ddesource_Change(); });
  ui::onChangeOrTypingEnd(Text103, [this] { Text103_Change(); });
  ui::onChangeOrTypingEnd(Text103_1, [this] { Text103_1_Change(); });
  ui::onChangeOrTypingEnd(Text1002, [this] { Text1002_Change(); });
  ui::onChangeOrTypingEnd(Text1004, [this] { Text1004_Change(); });
  // The engine and the distances read the other boxes as they stand once their typing ended:
  // the "2" of a level "21350" typed while prices come is no level.
  for (QLineEdit* box : {Combo101->lineEdit(), Text104, Combo102->lineEdit(), Text1000, Text1001,
                         Text1005, Text4, Text1003})
    ui::keepCommittedText(box);
  // A position the user types is not the one the engine entered.
  connect(Text1000, &QLineEdit::textEdited, this, [this] { heldEntry_.reset(); });
  connect(Text1005, &QLineEdit::textEdited, this, [this] { targetSet_ = true; });
  // Reception ticks on each change of the folder, besides its look every kLookEveryMs.
  connect(folder_, &SignalFolder::changed, this, [this] {
    if (Timer1->isActive()) Timer1_Timer();
  });
}

void Pulsantiera::Form_Load() {
  sckServer->listen();
  percorso = QString::fromLatin1(kPercorso);
  folder_->setLocalFolder(signalFolderPath(false));
}

QString Pulsantiera::signalFolderPath(bool make) const {
  const QString file = percorso + signalFileName(1);
  return QFileInfo(make ? services_.paths.forWriting(file) : services_.paths.toLocal(file))
      .absolutePath();
}

bool Pulsantiera::receiving() const { return Timer1->isActive(); }

quint32 Pulsantiera::intMax() const { return sckServer->intMax(); }

QString Pulsantiera::timeNow() const { return timeText(services_.clock->now().time()); }

// ---- Senders ----

void Pulsantiera::send(CodeSender sender) {
  const CodeValues values{servizio, segnalealtro, txtSendData->text()};
  const std::optional<QString> last =
      sckServer->sendToEach(
          [&](const QString& time) { return messaggiocodice(sender, values, time); });
  List2->addItem(last.value_or(QString()));
  if (last && emptiesSendBox(sender)) txtSendData->clear();
}

void Pulsantiera::invia() { send(CodeSender::Invia); }
void Pulsantiera::SB() { send(CodeSender::SB); }
void Pulsantiera::SS() { send(CodeSender::SS); }
void Pulsantiera::DB() { send(CodeSender::DB); }
void Pulsantiera::DS() { send(CodeSender::DS); }

void Pulsantiera::auto_() { send(senderForCode(segnale)); }

void Pulsantiera::Command1_Click() { send(CodeSender::Send); }
void Pulsantiera::Command2_Click() { send(CodeSender::Buy); }
void Pulsantiera::Command3_Click() { send(CodeSender::Sell); }
void Pulsantiera::Command4_Click() { send(CodeSender::DoubleBuy); }
void Pulsantiera::Command5_Click() { send(CodeSender::DoubleSell); }

void Pulsantiera::Command6_Click() { sckServer->disconnettiUtente(utente->text()); }

void Pulsantiera::Command9_Click() { List2->clear(); }

// ---- Reception ----

void Pulsantiera::Command7_Click() {
  // The folder is made when it is missing, so that its changes can be watched.
  folder_->setLocalFolder(signalFolderPath(true));
  const QStringList problems = folder_->discardAll();
  folder_->watch(true);
  Timer1->start();
  Command8->setVisible(true);
  Command7->setVisible(false);
  for (const QString& problem : problems) services_.dialogs->message(problem);
}

void Pulsantiera::Command8_Click() {
  Timer1->stop();
  folder_->watch(false);
  Command7->setVisible(true);
  Command8->setVisible(false);
}

void Pulsantiera::applyTextRules() {
  const AlarmBoxWrites writes = textRules(segnalealtro);
  // A position a signal file sets is not the one the engine entered: its entry is not known.
  if (writes.Text1000) heldEntry_.reset();
  writeAlarmBoxes(writes);
}

void Pulsantiera::writeAlarmBoxes(const AlarmBoxWrites& w) {
  if (w.Text104) Text104->setText(*w.Text104);
  if (w.Combo101) Combo101->setEditText(*w.Combo101);
  if (w.Combo102) Combo102->setEditText(*w.Combo102);
  if (w.Text1000) Text1000->setText(*w.Text1000);
  if (w.Text1001) Text1001->setText(*w.Text1001);
  if (w.Text1005) {
    Text1005->setText(*w.Text1005);
    targetSet_ = true;
  }
  if (w.Text4) Text4->setText(*w.Text4);
}

void Pulsantiera::Timer1_Timer() {
  if (tickRunning_) return;
  const Dialogs::AutomaticWork automatic(*services_.dialogs);
  tickRunning_ = true;
  QStringList problems;
  const QList<SignalFile> files = folder_->present();
  folder_->forgetGone(files);
  // Watched before they are read: a file still being written reports its next change.
  folder_->watchFiles(files);
  for (const SignalFile& file : files) {
    const SignalFolder::Reading reading = folder_->read(file);
    if (!reading.problem.isEmpty()) problems.append(reading.problem);
    if (!reading.text) continue;
    servizio = QString::number(file.number);
    segnale = reading.text->segnale;
    segnalealtro = reading.text->segnalealtro;
    applyTextRules();
    auto_();
    const QString problem = folder_->removeDispatched(file, reading);
    if (!problem.isEmpty()) problems.append(problem);
  }
  tickRunning_ = false;
  // Each told once (the folder remembers), on the board and in a notice that holds no tick.
  for (const QString& problem : problems)
    tellAutomaticFailure(services_, QStringLiteral("file dei segnali"), problem,
                         [this](const QString& line) { List2->addItem(line); });
}

// ---- Price source and alarms ----

void Pulsantiera::Command13_Click() {
  const QString source = ddesource->currentText();
  const std::optional<InstrumentFile> instrument = instrumentFile(source);
  if (!instrument) return;
  // A missing or unreadable file leaves the code as it was; the links are made all the same.
  QFile file(services_.paths.toLocal(instrument->path));
  if (file.open(QIODevice::ReadOnly))
    Text101->setText(instrumentCode(file.read(instrument->characters), instrument->characters));
  const std::optional<std::array<ActivationLink, 3>> links =
      activationLinks(source, Text101->text());
  for (std::size_t box = 0; box < links_.size(); ++box) {
    const ActivationLink& link = (*links)[box];
    if (!link.target) continue;
    const bool made = setPriceLink(*links_[box], *link.target, link.mode);
    if (!made && box == 0) tellPriceLinkFailed(source, box);
  }
}

void Pulsantiera::ddesource_Change() {
  const QString source = ddesource->currentText();
  const std::optional<std::array<bool, 3>> made =
      impostalinkdde(source, Text101->text(), {links_[0].get(), links_[1].get(), links_[2].get()});
  if (made && !(*made)[0]) tellPriceLinkFailed(source, 0);
}

void Pulsantiera::tellPriceLinkFailed(const QString& source, std::size_t box) {
  const DdeTextLink& link = *links_[box];
  services_.dialogs->message(priceLinkFailureText(source, {link.topic(), link.item()}));
}

void Pulsantiera::Command14_Click() {
  services_.dialogs->message(QString::fromUtf8(kInstrumentFilesHelp));
}

void Pulsantiera::Text103_Change() {
  if (const std::optional<QString> scaled = scaledPrice(Text103->text(), fattore->text()))
    Text103_1->setText(*scaled);
}

void Pulsantiera::Text103_1_Change() {
  using ui::committedText;
  const AlarmRun run = runPriceAlarm(
      {committedText(Text103_1), committedText(Combo101->lineEdit()), committedText(Text104),
       committedText(Combo102->lineEdit()), committedText(Text1000), committedText(Text1001),
       targetSet_ ? committedText(Text1005) : QString(), committedText(Text4),
       committedText(Text1002), committedText(Text1003), heldEntry_});
  heldEntry_ = run.heldEntry;
  writeAlarmBoxes(run.writes);
  for (const QString& order : run.orders) {
    servizio = QStringLiteral("1");
    segnalealtro = order;
    invia();
  }
}

void Pulsantiera::Text1002_Change() {
  using ui::committedText;
  writeAlarmBoxes(
      stopLossDistance(committedText(Text1000), committedText(Text1001), committedText(Text1002)));
}

void Pulsantiera::Text1004_Change() {
  using ui::committedText;
  writeAlarmBoxes(
      targetDistance(committedText(Text1000), committedText(Text1001), committedText(Text1004)));
}

void Pulsantiera::Command12_Click() {
  heldEntry_.reset();
  writeAlarmBoxes(azzera());
}

}  // namespace vendolin::sources
