#include "receivers/tsclient.h"

#include <QCoreApplication>
#include <QFile>
#include <QNetworkInterface>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QSignalBlocker>

#include "common/textrecord.h"
#include "notifications/news.h"
#include "macros/macrolines.h"
#include "platform/ddelink.h"
#include "platform/failurenotice.h"
#include "platform/inet.h"
#include "platform/services.h"
#include "platform/transfer.h"
#include "receivers/manualbuttons.h"
#include "ui/controls.h"
#include "ui/savedbox.h"

namespace vendolin::receivers {

using ui::placeTwips;

namespace {

const QString kConnectTip =
    QStringLiteral("Si connette al Server specificato dal numero di IP nella casella a lato");

// Where the parts of the window lie, in twips: the settings, the connection and the e-mail
// strip in a band at the top; below it the channel rows, the feed column beside them and the
// boards at the right.
constexpr int kLeft = 120;
constexpr int kRight = 13800;
constexpr int kTableTop = 1800;
constexpr int kCellLeft = 5460;
constexpr int kCellWidth = 1020;
constexpr int kBoxLeft = 6540;
constexpr int kBoxWidth = 600;
constexpr int kBoardLeft = 7260;
constexpr int kFeedFoot = 6840;
constexpr int kWidth = kRight + 120;
constexpr int kHeight = kFeedFoot + 600 + 375 + 120;

// The pictures of the connection: a round light, green when connected, red when not.
QPixmap connectionLight(const QColor& colour) {
  QPixmap p(20, 20);
  p.fill(Qt::transparent);
  QPainter painter(&p);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(Qt::darkGray, 1));
  painter.setBrush(colour);
  painter.drawEllipse(QRectF(2.5, 2.5, 15, 15));
  return p;
}

// Fills a box's list anew and leaves the box's text as it was, with no entry chosen; the box's
// handlers do not run.
void fillKeepingText(QComboBox* box, const QStringList& items) {
  const QSignalBlocker block(box);
  const QString text = box->currentText();
  box->clear();
  box->addItems(items);
  box->setCurrentIndex(-1);
  box->setEditText(text);
}

}  // namespace

TSClient::TSClient(Services& services, QWidget* parent)
    : QWidget(parent), services_(services), Inet1_(std::make_unique<Inet>(services)) {
  setWindowTitle(QString::fromUtf8(kCaption));
  ui::useWindowFont(this);
  setAttribute(Qt::WA_DeleteOnClose);
  resize(ui::twips(kWidth), ui::twips(kHeight));
  buildControls();
  connectHandlers();
}

TSClient::~TSClient() {
  // The socket goes with the window's children and tells its end: nothing of the window may
  // hear it by then.
  tcpClient->disconnect(this);
}

void TSClient::buildControls() {
  using ui::placedTwips;
  auto box = [this](const QString& text, int left, int top, int width) {
    return placedTwips<QLineEdit>(this, left, top, width, 285, text);
  };
  auto combo = [this](const QString& text, int left, int top, int width) {
    auto* c = placedTwips<QComboBox>(this, left, top, width, 315);
    c->setEditable(true);
    c->setInsertPolicy(QComboBox::NoInsert);
    c->setEditText(text);
    return c;
  };

  // ---- Platform, options and the buttons of the window ----
  piattaformaLabel = ui::labelTwips(this, QStringLiteral("Piattaforma TOL"), kLeft, 90, 1500);
  piattaforma = combo(QStringLiteral("Jtrader"), 1680, 60, 2000);
  conferma = ui::checkBoxTwips(this, QStringLiteral("Conferma ordine"), 3840, 75, 1900);
  conferma->setChecked(true);
  Command4 = ui::buttonTwips(this, QStringLiteral("Salva Configurazione"), kBoardLeft, 60, 2200);
  Command4->setToolTip(QStringLiteral("Salva la configurazione corrente"));
  Command1 = ui::buttonTwips(this, QStringLiteral("Cancella Segnali"), 9580, 60, 2000);
  Command1->setToolTip(QStringLiteral("Cancella la board dei segnali"));
  cmdEmail = ui::buttonTwips(this, QStringLiteral("Test invio email "), 11700, 60, 2100);

  chiusura = ui::checkBoxTwips(this, QString(), kLeft, 480, 255);
  chiusura->setToolTip(
      QStringLiteral("Attivare se si desidera che Vendolin esegua solamente le aperture delle "
                     "posizioni ed ignori le uscite."));
  Label3 = ui::labelTwips(this, QStringLiteral("No chiusura posizioni "), 420, 495, 2500);
  Label3->setToolTip(QStringLiteral(
      "Attivare se si desidera che Vendolin esegua solamente i segnali di ingresso ed ignori le "
      "uscite (la chiusura della posizione sarà quindi a cura dell'utente).."));
  // Shown for Strategy Runner only, by the platform handler.
  chiusura->setVisible(false);
  Label3->setVisible(false);

  // ---- The connection ----
  listaservers = combo(QStringLiteral("Seleziona Signal Server"), 3000, 480, 2500);
  listaservers->setToolTip(QStringLiteral("Selezionare il Signal server a cui connettersi"));
  Command7 = ui::buttonTwips(this, QStringLiteral("Connect"), 5580, 450, 1100);
  Command7->setToolTip(kConnectTip);
  Command12 = ui::buttonTwips(this, QStringLiteral("stop"), 6760, 450, 700);
  Image1 = new QLabel(this);
  Image1->setPixmap(connectionLight(QColor(0, 200, 0)));
  placeTwips(Image1, 7580, 465, 330, 330);
  Image2 = new QLabel(this);
  Image2->setPixmap(connectionLight(QColor(220, 0, 0)));
  placeTwips(Image2, 7580, 465, 330, 330);
  Image2->setVisible(false);
  gapreconnect = new QLineEdit(QStringLiteral("4"), this);
  placeTwips(gapreconnect, 8040, 480, 450, 315);
  gapreconnect->setToolTip(QStringLiteral(
      "Riconnette al server se dall'ultimo segnale è trascorso un lasso di tempo superiore al "
      "valore indicato (min)"));

  // ---- The e-mail strip ----
  inviamail = ui::checkBoxTwips(this, QStringLiteral("Invio segnali via e-mail"), kLeft, 900, 2600);
  emailNotificaLabel = ui::labelTwips(this, QStringLiteral("e-mail destinatario"), 2820, 915, 1680);
  email_notifica = box(QStringLiteral("Inserisci email destinatario"), 4560, 900, 2800);
  emailmittenteLabel = ui::labelTwips(this, QStringLiteral("e-mail mittente "), 7480, 915, 1500);
  emailmittente = box(QStringLiteral("Inserisci email del mittente"), 9040, 900, 2800);
  smtpserverLabel = ui::labelTwips(this, QStringLiteral("Server Smtp"), kLeft, 1305, 1140);
  smtpserver = box(QString(), 1320, 1290, 2260);
  portaLabel = ui::labelTwips(this, QStringLiteral("Porta"), 3700, 1305, 540);
  porta = box(QString(), 4300, 1290, 700);
  smtpuserLabel = ui::labelTwips(this, QStringLiteral("User"), 5120, 1305, 480);
  smtpuser = box(QString(), 5660, 1290, 1800);
  smtppassLabel = ui::labelTwips(this, QStringLiteral("Password"), 7580, 1305, 900);
  smtppass = box(QString(), 8540, 1290, 1800);
  smtppass->setEchoMode(QLineEdit::Password);

  Line1 = new QFrame(this);
  Line1->setFrameShape(QFrame::HLine);
  Line1->setFrameShadow(QFrame::Sunken);
  placeTwips(Line1, kLeft, 1680, kRight - kLeft, 45);

  // ---- Hidden controls ----
  server = box(QString(), kLeft, 480, 1000);
  server->setVisible(false);
  esegui = ui::checkBoxTwips(this, QStringLiteral("Esecuzione automatica"), kLeft, 900, 2400);
  esegui->setChecked(true);
  esegui->setVisible(false);
  numero = box(QStringLiteral("12345"), kLeft, 1290, 1500);
  numero->setVisible(false);
  inviasms = ui::checkBoxTwips(this, QStringLiteral("Notifica via SMS"), 1740, 1290, 2000);
  inviasms->setVisible(false);
  cmdConnect = ui::buttonTwips(this, QStringLiteral("Connect"), 5580, 450, 1100);
  cmdConnect->setToolTip(kConnectTip);
  cmdConnect->setVisible(false);
  Command2 = ui::buttonTwips(this, QStringLiteral("Reset"), 6760, 450, 700);
  Command2->setVisible(false);
  Command8 = ui::buttonTwips(this, QStringLiteral("Command8"), kBoardLeft, 480, 1300);
  Command8->setVisible(false);
  Command9 = ui::buttonTwips(this, QStringLiteral("Command9"), 8640, 480, 1300);
  Command9->setVisible(false);
  Command10 = ui::buttonTwips(this, QStringLiteral("Command10"), 10020, 480, 1300);
  Command10->setVisible(false);

  // ---- Channel rows, the feed column and the boards ----
  rows = buildChannelRows(this, channelTableProfile(ReceiverWindow::TSClient),
                          QPoint(kLeft, kTableTop));
  rows.Command3[1]->setToolTip(QStringLiteral("Invia segnale Long"));
  rows.Command6[1]->setToolTip(QStringLiteral("Invia segnale Flat"));
  Label1 = ui::labelTwips(this, QStringLiteral(" SMS"), kCellLeft, kTableTop, 480);
  Label1->setVisible(false);
  for (int k = 1; k <= kChannelRows; ++k) {
    const int top = rowTopTwips(kTableTop, k);
    posiz[k] = box(QString(), kCellLeft, top, kCellWidth);
    posiz[k]->setVisible(false);
    Text1[k] = box(feedCellDesign(k), kCellLeft, top, kCellWidth);
    Text2[k] = box(QString(), kBoxLeft, top, kBoxWidth);
  }
  Label4 = ui::labelTwips(this, QStringLiteral("File"), kCellLeft, kFeedFoot, kCellWidth);
  Label5 = ui::labelTwips(this, QStringLiteral("Foglio"), kBoxLeft, kFeedFoot, kBoxWidth);
  Text3 = box(QStringLiteral("AAA_SR.xls"), kCellLeft, kFeedFoot + 270, kCellWidth);
  Text4 = box(QStringLiteral("feed"), kBoxLeft, kFeedFoot + 270, kBoxWidth);
  Command11 = ui::buttonTwips(this, QStringLiteral("Connetti DDE"), kCellLeft, kFeedFoot + 600,
                              kBoxLeft + kBoxWidth - kCellLeft);

  Line12 = new QFrame(this);
  Line12->setFrameShape(QFrame::VLine);
  Line12->setFrameShadow(QFrame::Sunken);
  placeTwips(Line12, kBoardLeft - 75, kTableTop, 45, kHeight - 120 - kTableTop);

  Label2 = ui::labelTwips(this, QStringLiteral("Segnali Ricevuti"), kBoardLeft, kTableTop, 2000);
  List1 = ui::boardList(this);
  // What goes wrong with settings.ini is told on the board too.
  services_.addSettingsBoard(this, [this](const QString& line) { List1->addItem(line); });
  placeTwips(List1, kBoardLeft, kTableTop + 300, kRight - kBoardLeft, 3060);
  List1->setToolTip(QStringLiteral("Lista dei segnali ricevuti dalla Trading Room di Vendolin."));
  List2 = ui::boardList(this);
  placeTwips(List2, kBoardLeft, kTableTop + 3420, kRight - kBoardLeft, 1260);
  List2->setToolTip(QStringLiteral(
      "Lista segnali dal canale 15 (il canale 15 è un canale di test per la verifica del "
      "corretto funzionamento del sistema di trasmissione/ricezione  dei segnali: in caso di "
      "corretto funzionamento si riceverà un segnale ogni minuto - o ad intervalli maggiori, ma "
      "comunque regolari)."));
  txtOutput = box(QString(), kBoardLeft, kTableTop + 4740, kRight - kBoardLeft);

  Timer1 = new QTimer(this);
  Timer1->setInterval(5000);
  Timer2 = new QTimer(this);
  Timer2->setInterval(4000);
  Timer3 = new QTimer(this);
  Timer3->setInterval(10000);
  tcpClient = new QTcpSocket(this);
  streamQuiet_ = new QTimer(this);
  streamQuiet_->setSingleShot(true);
  streamQuiet_->setTimerType(Qt::PreciseTimer);
  connectLimit_ = new QTimer(this);
  connectLimit_->setSingleShot(true);

  dispatcher = new OrderDispatcher(services_, ReceiverWindow::TSClient, this);
  dispatcher->setConfirmation(conferma);
  dispatcher->setBoard([this](const QString& line) { List1->addItem(line); });
  dispatcher->setSilenceTimer(Timer3);
  ManualButtonsWindow parts;
  parts.rows = &rows;
  parts.values = &values;
  parts.dispatcher = dispatcher;
  parts.List1 = List1;
  parts.piattaforma = piattaforma;
  parts.notify = [this](const QString& text) { notifyPress(text); };
  manualButtons_ =
      new ManualButtons(services_, manualButtonsProfile(ReceiverWindow::TSClient), parts, this);
}

void TSClient::connectHandlers() {
  for (int k = 1; k <= kChannelRows; ++k) {
    feedLinks_[k] = std::make_unique<DdeTextLink>(*services_.dde, QString::fromLatin1(kFeedFolder));
    feedLinks_[k]->setReceiver([this, k](const QString& value) { feedValue(k, value); });
    connect(Text2[k], &QLineEdit::textChanged, this, [this, k] { Text2_Change(k); });
  }
  connect(Timer1, &QTimer::timeout, this, [this] {
    const Dialogs::AutomaticWork automatic(*services_.dialogs);
    Timer1_Timer();
  });
  connectConnectionHandlers();
  connect(Command11, &QPushButton::clicked, this, [this] { Command11_Click(); });
  connect(Command10, &QPushButton::clicked, this, [this] { Command10_Click(); });
  connect(Command4, &QPushButton::clicked, this, [this] { Command4_Click(); });
  connect(Command1, &QPushButton::clicked, List1, &QListWidget::clear);
  connect(cmdEmail, &QPushButton::clicked, this, [this] { cmdEmail_Click(); });
  connect(esegui, &QCheckBox::toggled, this, [this] { esegui_Click(); });
  // Typed, set by the load or chosen from the list: the platform's state follows its text.
  connect(piattaforma, &QComboBox::currentTextChanged, this, [this] { piattaforma_Change(); });
  // The boxes saved in the configuration hold what a record can hold (the rows' boxes are
  // saved boxes already). The password is saved in its protected form.
  for (QLineEdit* saved :
       {server, piattaforma->lineEdit(), numero, listaservers->lineEdit(), email_notifica,
        smtpserver, porta, smtpuser, emailmittente, Text3, Text4})
    ui::useAsSavedBox(saved);
  for (int k = 1; k <= kChannelRows; ++k) ui::useAsSavedBox(Text1[k]);
}

std::optional<DispatchEnd> TSClient::pressButton(ManualButton button, int row) {
  return manualButtons_->press(button, row);
}

std::optional<DispatchEnd> TSClient::Command3_Click(int row) {
  return pressButton(ManualButton::Long, row);
}
std::optional<DispatchEnd> TSClient::Command5_Click(int row) {
  return pressButton(ManualButton::Short, row);
}
std::optional<DispatchEnd> TSClient::Command6_Click(int row) {
  return pressButton(ManualButton::Flat, row);
}

void TSClient::Form_Load() {
  QPointer<TSClient> self(this);
  loading_ = true;
  // 1. The window values and the socket's first host; its port is read at each attempt, and
  // one that is no port is told now.
  values.percorso = QString::fromLatin1(kPercorso);
  remoteHost =
      services_.settings.value(QString::fromLatin1(setting::kClientDefaultServer)).trimmed();
  values.numerosimboli = kChannelRows;
  dispatcher->scelta = QStringLiteral("6");
  serverPort();
  if (!self || !pumpEvents()) return;

  // 2 to 5. The configuration; a missing or unreadable file reads as an empty one, so every
  // control it fills is emptied.
  RecordReader reader =
      RecordReader::open(services_.paths.toLocal(QString::fromLatin1(kTSClientConfigPath)))
          .value_or(RecordReader(QString()));
  applyStoredConfig(readTSClientConfig(reader));

  // 6. The channels are the row numbers.
  for (int k = 1; k <= kChannelRows; ++k) rows.Canale[k]->setText(QString::number(k));

  // 7. The platform list, under the text the configuration gave.
  values.percorso = QString::fromLatin1(kPercorso);
  fillKeepingText(piattaforma, tradingPlatforms());

  // 8 to 10. The signal servers.
  if (!fetchServerList()) return;

  // 11. The user's name.
  readUserName();

  // 12 to 14. The first connection, to the server the configuration names, with the display
  // set as connected; the watchdog, the silence timer and the feed start only now, so none of
  // them runs before the load has ended (a watchdog tick during the server list's wait would
  // connect to the default address).
  loading_ = false;
  connetti();
  Timer2->start();
  Timer3->start();
  Timer1->start();
  pumpEvents();
}

void TSClient::applyStoredConfig(const StoredTSClientConfig& s) {
  auto text = [](QLineEdit* e, const std::optional<QString>& f) {
    e->setText(f.value_or(QString()));
  };
  auto tick = [](QCheckBox* b, const std::optional<QString>& f) {
    if (const std::optional<bool> v = checkField(f)) b->setChecked(*v);
  };
  text(server, s.server);
  piattaforma->setEditText(s.platform.value_or(QString()));  // runs the platform handler
  esegui->setChecked(true);                                  // whatever was saved
  tick(conferma, s.conferma);
  text(numero, s.numero);
  tick(inviasms, s.inviasms);
  listaservers->setEditText(s.listaservers.value_or(QString()));
  tick(inviamail, s.inviamail);
  text(email_notifica, s.emailNotifica);
  for (int k = 1; k <= kChannelRows; ++k) {
    const StoredTSClientConfig::Row& r = s.rows[k];
    tick(rows.Check1[k], r.execute);
    text(rows.Canale[k], r.canale);
    text(rows.simbolotol[k], r.simbolotol);
    text(rows.pezzi[k], r.pezzi);
    rows.posprec[k]->setText(QStringLiteral("0"));  // every row starts flat
    text(rows.room[k], r.room);
    text(rows.delay[k], r.delay);
  }
  text(smtpserver, s.smtpserver);
  text(porta, s.porta);
  text(smtpuser, s.smtpuser);
  // A field in the protected form opens with this user's key; any other is the password itself
  // (it is saved protected at the next save).
  smtppass->setText(services_.secrets->unprotect(s.password.value_or(QString())));
  text(emailmittente, s.emailmittente);
  for (int k = 1; k <= kChannelRows; ++k) text(Text1[k], s.feedCells[k]);
  text(Text3, s.workbook);
  text(Text4, s.sheet);
}

TSClientConfigValues TSClient::currentConfig(const QString& protectedPassword) const {
  TSClientConfigValues v;
  v.server = server->text();
  v.platform = piattaforma->currentText();
  v.esegui = esegui->isChecked();
  v.conferma = conferma->isChecked();
  v.numero = numero->text();
  v.inviasms = inviasms->isChecked();
  v.listaservers = listaservers->currentText();
  v.inviamail = inviamail->isChecked();
  v.emailNotifica = email_notifica->text();
  for (int k = 1; k <= kChannelRows; ++k) {
    TSClientConfigValues::Row& r = v.rows[k];
    r.execute = rows.Check1[k]->isChecked();
    r.canale = rows.Canale[k]->text();
    r.simbolotol = rows.simbolotol[k]->text();
    r.pezzi = rows.pezzi[k]->text();
    r.posprec = rows.posprec[k]->text();
    r.room = rows.room[k]->text();
    r.delay = rows.delay[k]->text();
    v.feedCells[k] = Text1[k]->text();
  }
  v.smtpserver = smtpserver->text();
  v.porta = porta->text();
  v.smtpuser = smtpuser->text();
  v.protectedPassword = protectedPassword;
  v.emailmittente = emailmittente->text();
  v.workbook = Text3->text();
  v.sheet = Text4->text();
  return v;
}

bool TSClient::Command4_Click() {
  // The password is never written in clear: when it cannot be protected it is not written.
  const QString password = smtppass->text();
  std::optional<QString> sealed;
  if (!password.isEmpty()) sealed = services_.secrets->protect(password);
  const bool passwordLost = !password.isEmpty() && !sealed;
  // The file holds the protected password and the mail account: the user's alone.
  const bool saved = saveConfigurationOrTell(
      services_, tsclientConfigRecords(currentConfig(sealed.value_or(QString()))),
      QString::fromLatin1(kTSClientConfigPath), NewFileAccess::OwnerOnly);
  if (passwordLost)
    services_.dialogs->message(
        QStringLiteral("Impossibile proteggere la password: la password non è stata memorizzata."));
  return saved;
}

void TSClient::piattaforma_Change() {
  const PlatformHandling h = platformHandling(piattaforma->currentText());
  // During the load the watchdog waits for the load's end, which starts it.
  if (!loading_) {
    // After "Disconnect" the connection stays closed until "Connect".
    if (h.watchdog && !disconnectedByUser_)
      Timer2->start();
    else
      Timer2->stop();
  }
  // The first two numbers of the platform's coordinate file; a missing file empties them.
  auto offsets = [this](const char* windowsPath) {
    RecordReader r = RecordReader::open(services_.paths.toLocal(QString::fromLatin1(windowsPath)))
                         .value_or(RecordReader(QString()));
    const QString first = r.next().value_or(QString());
    return std::make_pair(first, r.next().value_or(QString()));
  };
  if (h.offsets == PlatformHandling::Offsets::JTrader) {
    std::tie(buyyy, sellyyy) = offsets(kJTraderCoordinates);
  } else if (h.offsets == PlatformHandling::Offsets::SRunner) {
    buyyy = offsets(kSRunnerCoordinates).first;
  }
  chiusura->setVisible(h.showsChiusura);
  Label3->setVisible(h.showsChiusura);
}

bool TSClient::fetchServerList() {
  QPointer<TSClient> self(this);
  const QString listPath = QString::fromLatin1(kServerListPath);
  const QString local = services_.paths.forWriting(listPath);
  // Only a list fetched now is read: a copy an earlier load left is not taken for it.
  QFile::remove(local);
  notifications::useVendorFtp(services_, *Inet1_);
  const QString remote = u'/' +
                         services_.settings.value(QString::fromLatin1(setting::kVendorTopFolder)) +
                         QString::fromLatin1(kServerListRemoteTail);
  bool fetched = false;
  QString why;
  if (services_.settings.value(QString::fromLatin1(setting::kVendorFtpHost)).trimmed().isEmpty()) {
    why = missingSettingText(services_, QStringLiteral("Sito FTP del fornitore"),
                             setting::kVendorFtpHost);
  } else {
    if (Inet1_->Execute(Inet1_->URL(), QStringLiteral("get  ") + remote + u' ' + listPath)) {
      if (!Inet1_->waitWhileExecuting() || !self) return false;
      fetched = Inet1_->succeeded();
    }
    why = Inet1_->errorText();
  }

  nomiserver.fill(QString());
  indirizziserver.fill(QString());
  indirizziserver[0] = localIpAddress(QNetworkInterface::allAddresses());
  QStringList names = {QStringLiteral("Server locale")};
  RecordReader reader = RecordReader::open(local).value_or(RecordReader(QString()));
  const QList<ServerEntry> entries = readServerList(reader);
  for (int i = 1; i <= entries.size(); ++i) {
    nomiserver[i] = entries[i - 1].name;
    indirizziserver[i] = entries[i - 1].address;
    names.append(nomiserver[i]);
  }
  fillKeepingText(listaservers, names);
  QFile::remove(local);
  if (!fetched)
    List1->addItem(serverListFailedLine(
        services_.clock->now().time(), why.isEmpty() ? QStringLiteral("errore sconosciuto") : why));
  return true;
}

void TSClient::readUserName() {
  // A file that cannot be read leaves the name as it was.
  if (const std::optional<QString> name =
          readFirstField(services_.paths.toLocal(QString::fromLatin1(kUserNamePath))))
    nomeutente = *name;
}

quint16 TSClient::serverPort() {
  const QString written =
      services_.settings.value(QString::fromLatin1(setting::kClientServerPort));
  if (const std::optional<quint16> port = clientServerPort(written)) {
    badPortTold_ = false;
    return *port;
  }
  if (!badPortTold_) {
    badPortTold_ = true;
    tellFailure(services_, QStringLiteral("porta"),
                QStringLiteral("Porta del Signal Server non valida: ") + written.trimmed() +
                    QStringLiteral(" (voce %1 del file %2); si usa la porta %3.")
                        .arg(QString::fromLatin1(setting::kClientServerPort),
                             services_.settings.filePath())
                        .arg(kSignalServerPort),
                [this](const QString& line) { List1->addItem(line); });
  }
  return kSignalServerPort;
}

void TSClient::connectToServer() {
  if (tcpClient->state() != QAbstractSocket::UnconnectedState) closeConnection();
  tcpClient->connectToHost(remoteHost, serverPort());
  // Linux holds an attempt to a host that does not answer for minutes: abandoned at the
  // transfers' connect time limit, the watchdog's next tick tries again.
  connectLimit_->start(transferLimits(services_.settings).connectMs);
}

bool TSClient::connectingOrConnected() const {
  switch (tcpClient->state()) {
    case QAbstractSocket::HostLookupState:
    case QAbstractSocket::ConnectingState:
    case QAbstractSocket::ConnectedState:
      return true;
    default:
      return false;
  }
}

void TSClient::showConnection(bool connected) {
  Image1->setVisible(connected);
  Image2->setVisible(!connected);
  const QString caption = connected ? QStringLiteral("Disconnect") : QStringLiteral("Connect");
  Command7->setText(caption);
  cmdConnect->setText(caption);
}

bool TSClient::pumpEvents() {
  QPointer<TSClient> self(this);
  QCoreApplication::processEvents();
  return !self.isNull();
}

}  // namespace vendolin::receivers
