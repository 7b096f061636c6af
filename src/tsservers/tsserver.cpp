#include "tsservers/tsserver.h"

#include <QPointer>

#include "common/colours.h"
#include "common/textvalue.h"
#include "drivers/pausatempo.h"
#include "notifications/news.h"
#include "macros/macrolines.h"
#include "platform/services.h"
#include "tsservers/alertswatch.h"
#include "tsservers/positionload.h"
#include "serving/currentlines.h"
#include "serving/signalserver.h"
#include "ui/controls.h"
#include "ui/savedbox.h"

namespace vendolin::tsservers {

using ui::placedTwips;
using ui::placeTwips;

namespace {

// Where the parts of the window lie, in twips: the heading across the top, the settings and
// buttons under it, the rows below them, the signal history to the right of the rows and the
// connections list at the far right.
constexpr int kLeft = 120;
constexpr int kSettingsTop = 600;
constexpr int kTableTop = 1080;
constexpr int kHistoryLeft = 6840;
constexpr int kHistoryWidth = 3900;
constexpr int kUsersLeft = 10860;
constexpr int kUsersWidth = 3060;
constexpr int kWidth = kUsersLeft + kUsersWidth + 120;
// The hidden controls lie beyond the right edge.
constexpr int kHiddenLeft = kWidth + 300;

constexpr Colour kWhite{255, 255, 255};
constexpr Colour kDarkRed{128, 0, 0};

}  // namespace

TSServer::TSServer(Services& services, QWidget* parent)
    : QWidget(parent),
      services_(services),
      watch_(std::make_unique<AlertsWatch>(services, QStringLiteral("TSServer"),
                                           [this](const QString& line) { listLine(line); })) {
  setWindowTitle(QString::fromUtf8(kCaption));
  ui::useWindowFont(this);
  setAttribute(Qt::WA_DeleteOnClose);
  buildControls();
  buildHidden();
  resize(ui::twips(kWidth), ui::twips(kTableTop + rows.heightTwips + 120));
  connectHandlers();
  // Started once the load has found the database: a tick before it would read nothing.
  Timer3 = new QTimer(this);
  PositionWindow& view = *this;
  tick_ = std::make_unique<PositionTick>(services_, *watch_, view, *Timer3, kPositionTickTSServer);
  macroLines.percorso = QString::fromLatin1(kPercorso);
  presses = new ManualPresses(
      services_, kManualPressTSServer,
      {&rows, &manual, List1, conferma, ritardo, Timer3, tick_.get(), &tol, &scelta, &contratti,
       &macroLines,
       [this](int row, const QString& room, const QString& channel, const serving::RoomLines& lines) {
         // The window sends no room files: a current line that waits is only written.
         const QPointer<QListWidget> list(List1);
         List1->addItems(roomWriteLines(
             services_.paths, tick_->timeNow(), row,
             serving::publishRoomFiles(services_, room, channel, lines, {},
                                       [list](const QString& line) {
                                         if (list) list->addItem(line);
                                       })));
       }},
      this);
  Timer1 = new QTimer(this);
  Timer1->setInterval(60000);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1_Timer(); });
}

TSServer::~TSServer() {
  // The tick goes before the timer and the rows it reads.
  tick_.reset();
}

QString TSServer::webAddress() const {
  return services_.settings.value(QString::fromLatin1(setting::kVendorWebAddress));
}

void TSServer::buildControls() {
  // ---- The heading ----
  Text3[0] = placedTwips<QLineEdit>(this, 0, 0, kWidth, 495,
                                    QStringLiteral("Server - Invio Segnali da Trade Station."));
  Text3[0]->setAlignment(Qt::AlignCenter);
  ui::setOwnFont(Text3[0], 13.5, true);

  // ---- Settings and buttons ----
  sounds = placedTwips<QCheckBox>(this, kLeft, kSettingsTop, 1500, 285,
                                  QStringLiteral("Allarmi sonori"));
  sounds->setChecked(true);
  ritardoLabel = placedTwips<QLabel>(this, 1800, kSettingsTop + 15, 1080, 255,
                                     QStringLiteral("Ritardo (sec)"));
  ritardo = placedTwips<QLineEdit>(this, 2940, kSettingsTop, 600, 285);
  ritardo->setToolTip(QStringLiteral(
      "Definisce il tempo che deve intercorrere tra l'esecuzione/invio ai client di segnali "
      "ricevuti contemporaneamente."));
  Command4 = placedTwips<QPushButton>(this, 3780, kSettingsTop - 45, 2200, 375,
                                      QStringLiteral("Salva configurazione"));
  Command4->setToolTip(QStringLiteral("Salva la configurazione impostata."));
  Command1 =
      placedTwips<QPushButton>(this, 6120, kSettingsTop - 45, 1260, 375, QStringLiteral("Help"));

  // ---- Rows ----
  rows = buildPositionRows(this, tsserverRowsProfile(webAddress()), kPositionRows,
                           QPoint(kLeft, kTableTop));

  // ---- The signal history ----
  storicoLabel = placedTwips<QLabel>(this, kHistoryLeft, kTableTop + 45, 1500, 255,
                                     QStringLiteral("Storico Segnali"));
  Command2 = placedTwips<QPushButton>(this, kHistoryLeft + kHistoryWidth - 1800, kTableTop - 30,
                                      1800, 345, QStringLiteral("Cancella segnali"));
  Command2->setToolTip(QStringLiteral("Cancella la lista dei segnali sottostante"));
  List1 = ui::boardList(this);
  // What goes wrong with settings.ini is told on the board too.
  services_.addSettingsBoard(this, [this](const QString& line) { List1->addItem(line); });
  placeTwips(List1, kHistoryLeft, kTableTop + 375, kHistoryWidth, rows.heightTwips - 375);

  // ---- The connections ----
  utentiLabel = placedTwips<QLabel>(this, kUsersLeft, kTableTop + 45, 1500, 255,
                                    QStringLiteral("Utenti Connessi"));
  List2 = ui::boardList(this);
  placeTwips(List2, kUsersLeft, kTableTop + 375, kUsersWidth, rows.heightTwips - 840);
  const int usersBottom = kTableTop + rows.heightTwips;
  Command6 = placedTwips<QPushButton>(this, kUsersLeft, usersBottom - 375, 1900, 375,
                                      QStringLiteral("Disconnetti Utente"));
  utente = placedTwips<QLineEdit>(this, kUsersLeft + 1980, usersBottom - 345, 600, 315,
                                  QStringLiteral("0"));
  sckServer = new serving::SignalServer(services_, serving::kSignalServerTSServer, this);
}

void TSServer::buildHidden() {
  const auto hidden = [](auto* w) {
    w->setVisible(false);
    return w;
  };
  // ---- The publisher's settings ----
  int top = kSettingsTop;
  piattaformaLabel = hidden(
      placedTwips<QLabel>(this, kHiddenLeft, top, 1380, 255, QStringLiteral("Piattaforma TOL")));
  piattaforma = hidden(placedTwips<QComboBox>(this, kHiddenLeft + 1440, top - 30, 2000, 315));
  piattaforma->setEditable(true);
  piattaforma->setInsertPolicy(QComboBox::NoInsert);
  piattaforma->setEditText(QStringLiteral("Jtrader"));
  top += 360;
  esegui = hidden(placedTwips<QCheckBox>(this, kHiddenLeft, top, 2300, 285,
                                         QStringLiteral("Esecuzione automatica")));
  conferma = hidden(placedTwips<QCheckBox>(this, kHiddenLeft + 2400, top, 1900, 285,
                                           QStringLiteral("Conferma ordine")));
  top += 360;
  viaftp =
      hidden(placedTwips<QCheckBox>(this, kHiddenLeft, top, 1000, 285, QStringLiteral("Invio ?")));
  vuqLabel =
      hidden(placedTwips<QLabel>(this, kHiddenLeft + 1100, top, 500, 255, QStringLiteral("Room")));
  vuqtext =
      hidden(placedTwips<QLineEdit>(this, kHiddenLeft + 1640, top, 450, 285, QStringLiteral("01")));
  // The bar that covered the room and channel columns of the publisher.
  Text3[1] = hidden(placedTwips<QLineEdit>(this, kHiddenLeft, kTableTop, 450, rows.heightTwips));
  for (QLineEdit* banner : Text3) {
    banner->setReadOnly(true);
    banner->setFocusPolicy(Qt::NoFocus);
    ui::setForeColour(banner, kWhite);
    ui::setBackColour(banner, kDarkRed);
  }

  // ---- The manual buttons, a column of rows ----
  const int manualLeft = kHiddenLeft + 600;
  manual = buildManualButtons(this, QPoint(manualLeft, kTableTop));
  for (int r = 1; r <= kPositionRows; ++r) {
    const int rowTop = ui::rowtable::rowTop(kTableTop, r);
    posprec[r] = hidden(placedTwips<QLineEdit>(this, manualLeft + 1440, rowTop, 600, 285));
    Image3[r] = hidden(placedTwips<QLabel>(this, manualLeft + 2160, rowTop, 240, 240));
    Image4[r] = hidden(placedTwips<QLabel>(this, manualLeft + 2160, rowTop, 240, 240));
  }
  posizioneTotaleLabel =
      hidden(placedTwips<QLabel>(this, manualLeft + 1440, kTableTop + rows.heightTwips, 1400, 255,
                                 QStringLiteral("Posizione Totale")));
}

void TSServer::connectHandlers() {
  serving::showConnectionsList(*sckServer, List2);
  connect(Command4, &QPushButton::clicked, this, [this] { Command4_Click(); });
  connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
  connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
  connect(Command6, &QPushButton::clicked, this, [this] { Command6_Click(); });
  // The settings saved in the configuration hold what a record can hold (the rows' boxes are
  // saved boxes already).
  ui::useAsSavedBox(piattaforma->lineEdit());
  ui::useAsSavedBox(ritardo);
}

bool TSServer::Form_Load() {
  esegui->setChecked(true);
  rows.sendsms[1]->setChecked(true);
  rows.sendsms[2]->setChecked(true);
  // A port that cannot be listened on is told; the window works on without clients.
  const QPointer<TSServer> self(this);
  sckServer->listen();
  if (!self) return false;
  percorso = QString::fromLatin1(kPercorso);
  tol = piattaforma->currentText();
  numerosimboli = kPositionRows;
  vuq = QString::fromLatin1(kVuq);
  for (int r = 1; r <= numerosimboli; ++r) {
    rows.text1[r]->setText(vuq);
    rows.pezzi[r]->setText(QStringLiteral("1"));
  }

  // A missing or short file empties the boxes it does not reach, the room "04" included; the
  // contracts are never taken from the file.
  const StoredPositionConfig stored = readPositionConfigFile(services_, kTSServerConfig);
  piattaforma->setEditText(stored.platform.value_or(QString()));
  ritardo->setText(stored.ritardo.value_or(QString()));
  rows.applyConfig(kTSServerConfig, stored);
  for (int r = 1; r <= numerosimboli; ++r) rows.pezzi[r]->setText(QStringLiteral("1"));
  settleLoadedSettings(*piattaforma, *ritardo);

  i = static_cast<int>(phoneListAtLoad(services_).size());
  // The signal server offers every platform but "Tol_Generic".
  QStringList platforms = tradingPlatforms();
  platforms.removeAll(QStringLiteral("Tol_Generic"));
  ui::addKeepingText(piattaforma, piattaforma->count(), platforms);

  if (!watch_->lookup()) {
    // The path dialog shows; the user opens the window again once the path is saved. The
    // port is let go at once, for the window opened next.
    if (!self) return false;
    sckServer->close();
    close();
    return false;
  }
  if (!self) return false;
  Timer3->start();
  return true;
}

void TSServer::Timer3_Timer() { tick_->run(); }

void TSServer::Timer1_Timer() {
  watch_->reopen();
  Timer3->start();
}

bool TSServer::Command4_Click() {
  PositionConfigValues v;
  v.platform = piattaforma->currentText();
  v.ritardo = ritardo->text();
  rows.collectConfig(kTSServerConfig, v);
  return saveConfigurationOrTell(services_, positionConfigRecords(kTSServerConfig, v),
                                 QString::fromLatin1(kTSServerConfig.savePath));
}

QString TSServer::helpText() {
  return QStringLiteral(
      "Nella prima colonna (Simbolo TS) inserire i simboli dei titoli così come riportati nel "
      "Global Server di TradeStation. Nella seconda colonna (Sistema) riportare il nome della "
      "strategia (sono sufficienti le prime lettere). Nella terza colonna  colonna (Block) "
      "inserire i simboli (o per Jtrader il tasto funzione del caso - es. f1, F2 etc...). Nella "
      "quarta colonna (Ora Fine) inserire l'orario di fine operatività (es: immettendo il valore "
      "19.50 tutte le posizioni di quel sistema verrano chiuse alle ore 19:50 e segnali "
      "successivi verranno ignorati).  Nella quinta colonna (Pezzi) inserire il numero di "
      "contratti da acquistare/vendere. Nella sesta colonna (posizione) appariranno le "
      "posizioni dei sistemi così come rilevati dal Tracking center di Trade Station. ");
}

void TSServer::Command1_Click() {
  const QPointer<TSServer> self(this);
  services_.dialogs->message(helpText());
  if (!self) return;
  notifications::openVendorPage(services_, QStringLiteral("/help/vendolin.htm"));
}

void TSServer::Command2_Click() { List1->clear(); }

void TSServer::Command6_Click() { sckServer->disconnettiUtente(utente->text()); }

void TSServer::invia() {
  if (const std::optional<QString> sent =
          sckServer->sendToEach([](const QString& time) { return QStringLiteral("0 ") + time; }))
    Mex = *sent;
  List1->addItem(Mex);
}

void TSServer::scanStarts() { tol = piattaforma->currentText(); }

void TSServer::changeSteps(const PositionChange& change) {
  // `Timer3` is off from here to the end of the tick.
  List1->addItem(rigalistasegnale(change, tick_->timeNow()));
  const QString message = rigaposizione(change, tick_->timeNow());
  List1->addItem(message);
  // The received log's lines are built now, each with the time read anew.
  const QString signalLine = rigasegnale(change, tick_->timeNow());
  const QString positionLine = rigaposizione(change, tick_->timeNow());

  sckServer->sendToAll(message);
  if (sounds->isChecked())
    services_.sound->play(services_.paths.toLocal(QString::fromLatin1(kChangeSound)));
  // Changes found together reach the clients at least this far apart; the window's events,
  // new clients among them, go on meanwhile.
  const QPointer<TSServer> self(this);
  PausaTempo(services_, PauseSeconds::Fractions)(textValue(ritardo->text()));
  if (!self) return;
  tick_->logReceived(signalLine);
  if (!self) return;  // a log that cannot be written is told in a box
  tick_->logReceived(positionLine);
}

}  // namespace vendolin::tsservers
