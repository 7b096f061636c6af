#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTcpSocket>
#include <QTimer>
#include <QWidget>

#include <array>
#include <deque>
#include <memory>
#include <optional>

#include "receivers/channelrows.h"
#include "receivers/conditionalorders.h"
#include "receivers/layouts.h"
#include "receivers/orderdispatch.h"
#include "receivers/receivervalues.h"
#include "receivers/signalstream.h"
#include "receivers/tsclientconfig.h"
#include "receivers/tsclientrules.h"

namespace vendolin {
class Services;
class Inet;
class DdeTextLink;
}  // namespace vendolin

namespace vendolin::receivers {

class ManualButtons;
enum class ManualButton;

// The signal-server client: fifteen channel rows moved by the position lines a signal server
// sends over TCP, executed on the chosen platform and notified by e-mail. Its load reads the
// configuration, fetches the list of signal servers and makes the first connection; a column
// at its right mirrors the Strategy Runner positions of the rows from the linked workbook.
class TSClient : public QWidget {
  Q_OBJECT

 public:
  static constexpr auto kCaption = "Client - Ricezione ed esecuzione segnali.";
  // Where the window keeps its files; the macro lines begin with it.
  static constexpr auto kPercorso = "c:\\Vendolin\\";
  // The folder of the feed's workbook, as the DDE links look for it.
  static constexpr auto kFeedFolder = "c:\\vendolin\\";
  // The client's own copy of the remembered credentials: its first field is the user's name.
  static constexpr auto kUserNamePath = "c:\\vendolin\\_vendolin\\nomeutente.txt";
  static constexpr auto kJTraderCoordinates = "c:\\vendolin\\jtrader\\coordinate.txt";
  static constexpr auto kSRunnerCoordinates = "c:\\vendolin\\srunner\\coordinate.txt";
  // The test button's text.
  static constexpr auto kTestMailText = "Prova di invio segnale da Vendolin";

  explicit TSClient(Services& services, QWidget* parent = nullptr);
  ~TSClient() override;

  // The load, run once before the window is first shown. The watchdog, the silence timer and
  // the feed timer start when it has ended.
  void Form_Load();

  // "Salva Configurazione"; false when the file could not be written (the user is told). A
  // password that cannot be protected is not saved (the user is told) and the rest is.
  bool Command4_Click();
  // The platform box changed (typed, set or chosen from the list).
  void piattaforma_Change();
  // The hidden "Esecuzione automatica": nothing.
  void esegui_Click() {}

  // The row buttons "L", "S" and "F".
  std::optional<DispatchEnd> Command3_Click(int row);
  std::optional<DispatchEnd> Command5_Click(int row);
  std::optional<DispatchEnd> Command6_Click(int row);

  // Sends `messaggio` by e-mail (the boxes of the e-mail strip, the user's name read afresh).
  // The mail is queued and goes while the window works on; one that cannot go is told on the
  // board, a missing text or recipient in a box ("Errore").
  void spedisciemail();
  // The same with a text of the caller's own, leaving `messaggio` as it is.
  void spedisciemail(const QString& text);
  // "Test invio email ": mails "Prova di invio segnale da Vendolin", which stays in `messaggio`.
  void cmdEmail_Click();

  // The feed: links the fifteen position boxes to their cells of the workbook's sheet.
  void connetteDDE();
  // "Connetti DDE": opens the workbook with its program, then links.
  void Command11_Click();
  // The feed's tick.
  void Timer1_Timer() { connetteDDE(); }
  // A new value in row k's position box.
  void Text2_Change(int k);

  // Connects `tcpClient` to `remoteHost` on the port of `client/server_port`, read at each
  // attempt, so an edit of the setting counts at the next one.
  void connectToServer();
  // The port `client/server_port` gives now (1001 when empty). One that is no port is told
  // once until it is mended (a box after the user's action, a notice and a board line under
  // automatic work), and 1001 used meanwhile.
  quint16 serverPort();
  // The socket is looking up its host, connecting or connected.
  bool connectingOrConnected() const;
  // The connection display: the connected picture and "Disconnect" on both connect buttons, or
  // the disconnected picture and "Connect".
  void showConnection(bool connected);

  // ---- The connection to the signal server and its messages ----
  static constexpr auto kTryConnectSound = "c:\\vendolin\\tryconnect.wav";
  static constexpr auto kDisconnectSound = "c:\\vendolin\\disconnect.wav";
  static constexpr auto kConnectSound = "c:\\vendolin\\connect.wav";
  static constexpr auto kPositionSound = "c:\\vendolin\\buy.wav";
  // The JTrader window the silence timer keeps in front.
  static constexpr auto kJTraderMainWindow = "Window 1";

  // "Connect" arms the watchdog, whose next tick connects; "Disconnect" closes the connection
  // and keeps it closed (the watchdog off, the silence timer not reconnecting) until "Connect".
  // Both then set the host of the next connection: the chosen list entry's address, else the
  // text typed in the box.
  void Command7_Click();
  // The hidden twin of "Connect": its host is the hidden box `server` ("vendolin" names the
  // default server of the settings).
  void cmdConnect_Click();
  // "stop": the watchdog off; the connection stays as it is.
  void Command12_Click();
  // Hidden "Reset": the watchdog on.
  void Command2_Click();
  // Hidden: sends the user's name and a test text to the server.
  void Command8_Click();
  // Hidden: a QuickTrade buy on the window values; true when it went.
  bool Command9_Click();
  // Connects to the server the box names with the connected display, unless a connection is
  // being made or is up.
  void connetti();
  // The connection watchdog (every 4 s): shows the connection's state, tells a lost one (board,
  // sound, one mail per loss) and starts a new attempt when none is under way.
  void Timer2_Timer();
  // The silence timer (every 10 s): reconnects after `gapreconnect` minutes without a message
  // (unless the user disconnected), and keeps JTrader's "Window 1" in front on "Jtrader".
  void Timer3_Timer();
  // Bytes arrived on `tcpClient`: split into messages, handled one at a time in arrival order.
  void tcpClient_DataArrival();
  // Messages received and not handled yet (they wait for the one being handled).
  int messagesWaiting() const { return static_cast<int>(waiting_.size()); }

  // The time of the last message, as lines carry it; empty until the first one.
  QString oraarrivosegnale;

  // ---- Procedures of the window that nothing in it calls ----
  // The conditional order `ordinecondizionato` (conditionalorders.h): `tol` from the platform
  // box, the lines of `macro`, JTrader's driver on "Jtrader"; a failed order ends the call.
  void ordinicondizionati();
  // Would divide one item by another into a third; the window has none of the three.
  void calcolarapporto() {}
  // `auto` (a word C++ keeps for itself): the order code of "c:\Vendolin\ts.txt"
  // (ordercode.h); its record is added to `List2`.
  void auto_();
  // The layouts (layouts.h). The window has no layout option, so `vistaridotta` does nothing
  // and `vistacompleta` only beeps.
  void vistaestesa();
  void vistaridotta() {}
  void vistacompleta();
  void evidenziatest();
  void avvisofiledde();
  bool apriprogrammi();
  // The hidden test of the trading-room download: fifteen passes over rows 1 to 15, each with
  // the channel and the room empty, so each fetches the same file "C_.txt" of the vendor's
  // room folder "VUQ/VUQ"; a pass whose download fails is skipped. A line read shows its
  // position value (positionLetterValue) in a box, sets `contratti` to the row's contracts and
  // `posizione` to them times the value, becomes the row's `segnaleprecedente` and goes on the
  // board as "Room:" + room + " Ch:" + line. A file that cannot be read ends the test.
  void Command10_Click();
  // The download of `address` into the local file `localFile` (a path of this computer): true
  // exactly when the whole file arrived.
  bool scaricafile(const QString& address, const QString& localFile);

  // ---- Controls (names as the window has always had them) ----
  ChannelRows rows;
  ui::ControlArray<QLineEdit, kChannelRows> posiz;  // hidden: a row's new position
  QLineEdit* server = nullptr;                      // hidden: the hidden connect button's server
  QLabel* piattaformaLabel = nullptr;               // "Piattaforma TOL"
  QComboBox* piattaforma = nullptr;
  QCheckBox* esegui = nullptr;    // hidden, "Esecuzione automatica": ticked after the load
  QCheckBox* conferma = nullptr;  // "Conferma ordine"
  QLineEdit* numero = nullptr;    // hidden: the mobile number (nothing sends SMS here)
  QCheckBox* inviasms = nullptr;  // hidden, "Notifica via SMS"
  QCheckBox* chiusura = nullptr;  // beside Label3, Strategy Runner only
  QLabel* Label3 = nullptr;       // "No chiusura posizioni "
  QComboBox* listaservers = nullptr;
  QPushButton* Command7 = nullptr;    // "Connect" / "Disconnect"
  QPushButton* cmdConnect = nullptr;  // hidden twin of Command7
  QPushButton* Command12 = nullptr;   // "stop"
  QLabel* Image1 = nullptr;           // connected
  QLabel* Image2 = nullptr;           // disconnected
  QLineEdit* gapreconnect = nullptr;  // minutes of silence before a reconnection, "4"
  QCheckBox* inviamail = nullptr;     // "Invio segnali via e-mail"
  QLabel* emailNotificaLabel = nullptr;
  QLineEdit* email_notifica = nullptr;
  QLabel* emailmittenteLabel = nullptr;
  QLineEdit* emailmittente = nullptr;
  QLabel* smtpserverLabel = nullptr;
  QLineEdit* smtpserver = nullptr;
  QLabel* portaLabel = nullptr;
  QLineEdit* porta = nullptr;
  QLabel* smtpuserLabel = nullptr;
  QLineEdit* smtpuser = nullptr;
  QLabel* smtppassLabel = nullptr;
  QLineEdit* smtppass = nullptr;     // masked; its text is saved only in its protected form
  QPushButton* cmdEmail = nullptr;   // "Test invio email "
  QPushButton* Command4 = nullptr;   // "Salva Configurazione"
  QPushButton* Command1 = nullptr;   // "Cancella Segnali"
  QPushButton* Command2 = nullptr;   // hidden, "Reset"
  QPushButton* Command8 = nullptr;   // hidden
  QPushButton* Command9 = nullptr;   // hidden
  QPushButton* Command10 = nullptr;  // hidden
  QLabel* Label1 = nullptr;          // hidden, " SMS"
  QLabel* Label2 = nullptr;          // "Segnali Ricevuti"
  QListWidget* List1 = nullptr;      // the board
  QListWidget* List2 = nullptr;      // the server's test channel 15
  QLineEdit* txtOutput = nullptr;    // the last message
  QFrame* Line1 = nullptr;
  QFrame* Line12 = nullptr;
  // The feed column.
  ui::ControlArray<QLineEdit, kChannelRows> Text1;  // the row's cell, "R3C17" to "R17C17"
  ui::ControlArray<QLineEdit, kChannelRows> Text2;  // the row's linked position box
  QLabel* Label4 = nullptr;                         // "File"
  QLineEdit* Text3 = nullptr;                       // the workbook, "AAA_SR.xls"
  QLabel* Label5 = nullptr;                         // "Foglio"
  QLineEdit* Text4 = nullptr;                       // the sheet, "feed"
  QPushButton* Command11 = nullptr;                 // "Connetti DDE"
  QTimer* Timer1 = nullptr;                         // feed, 5000 ms
  QTimer* Timer2 = nullptr;                         // connection watchdog, 4000 ms
  QTimer* Timer3 = nullptr;                         // silence timer, 10000 ms
  QTcpSocket* tcpClient = nullptr;

  // ---- Window values ----
  ReceiverValues values;
  OrderDispatcher* dispatcher = nullptr;  // keeps `scelta`
  QString nomeutente;                     // the beginning of every mail's subject
  QString messaggio;                      // the text of the next notification
  QString messprec;                       // the last message
  // The signal servers of the list: position i of `listaservers` is entry i, 0 "Server locale"
  // (whose name stays empty).
  std::array<QString, kMaxServers + 1> nomiserver;
  std::array<QString, kMaxServers + 1> indirizziserver;
  // The socket's remote host, as the next connection takes it.
  QString remoteHost;
  // The offsets the platform handler reads from the platform's coordinate file.
  QString buyyy;
  QString sellyyy;
  // The values of `ordinicondizionati`, kept between calls; nothing in the window sets them.
  ConditionalOrder ordinecondizionato;

 private:
  std::optional<DispatchEnd> pressButton(ManualButton button, int row);
  void buildControls();
  void connectHandlers();
  void applyStoredConfig(const StoredTSClientConfig& s);
  TSClientConfigValues currentConfig(const QString& protectedPassword) const;
  // Steps 8 to 10 of the load: the server list fetched, read and deleted. False when the window
  // went away while it waited.
  bool fetchServerList();
  void readUserName();
  // The press's notification: `messaggio` := the text, mailed while "Invio segnali via
  // e-mail" is ticked.
  void notifyPress(const QString& text);
  // A value row k's link delivers: it becomes the box's text, as typing would, unless it is
  // the value the box already shows in its mirrored form (" 1.50" shown as "1.5"): relinking
  // every five seconds would otherwise mirror and mail the same value again.
  void feedValue(int k, const QString& value);
  bool pumpEvents();
  LayoutControls layoutControls() const;

  // ---- The connection and the messages ----
  void connectConnectionHandlers();
  void connectButton(QPushButton* button, bool listBox);
  // Closes the connection at once; what had arrived is taken first, and a rest the server
  // left without an end is handled as its last message (or told as cut short).
  void closeConnection();
  // "CONNESSIONE PERSA" mailed, while "Invio segnali via e-mail" is ticked.
  void mailConnectionLoss();
  void raiseJTraderWindow();
  void takeArrivals();
  // The connection has ended: a rest the server left without an end is its last message (or
  // told as cut short).
  void endStream();
  // The stream's quiet timer runs until what the stream holds is due (`restWait`), counted from
  // the last arrival; off when nothing is held.
  void scheduleStreamQuiet();
  // How long the stream has been quiet since its last arrival.
  int streamQuietSoFar() const;
  void streamQuiet();
  void handleWaitingMessages();
  void handleMessage(const QString& message);
  // The beep and the sounds of a message (its position's, or the greeting's).
  void messageSounds(const QString& message);
  // A rest cut short, or the tail of one (or a run of them in one arrival): listed and logged,
  // never executed.
  void tellIncomplete(const StreamPiece& rest);
  QString hiddenServer() const;
  QString chosenServer() const;

  SignalStream stream_;
  QTimer* streamQuiet_ = nullptr;   // the stream's quiet time before a rest is handed on
  QElapsedTimer sinceArrival_;      // since the stream's last arrival
  QTimer* connectLimit_ = nullptr;  // an attempt not connected by then is abandoned
  std::deque<StreamPiece> waiting_;
  bool handlingMessages_ = false;
  bool watchdogRunning_ = false;
  bool badPortTold_ = false;  // a port setting that is no port was told, and not mended since
  // "Disconnect" was the user's last word on the connection: nothing but "Connect" (or the
  // hidden "Reset" and `connetti`) connects again.
  bool disconnectedByUser_ = false;

  Services& services_;
  std::unique_ptr<Inet> Inet1_;  // the server list
  ManualButtons* manualButtons_ = nullptr;
  std::array<std::unique_ptr<DdeTextLink>, kChannelRows + 1> feedLinks_;
  // Per row, the last value its link delivered and the box's text once it was handled.
  struct FeedBox {
    QString received;
    QString shown;
  };
  std::array<FeedBox, kChannelRows + 1> feedBoxes_;
  // The load is running: the platform handler leaves the watchdog to the load's end.
  bool loading_ = false;
};

}  // namespace vendolin::receivers
