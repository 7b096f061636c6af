#pragma once

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <array>
#include <memory>
#include <optional>

#include "sources/alarmboxes.h"
#include "sources/codemessage.h"

namespace vendolin {
class DdeTextLink;
class Services;
namespace serving {
class SignalServer;
}
}  // namespace vendolin

namespace vendolin::sources {

class SignalFolder;

// The window's caption and title: the product and its version, then the vendor's web address,
// contact e-mail and telephone, those that are set, joined by " - ".
QString pulsantieraCaption(const QString& webAddress, const QString& email,
                           const QString& telephone);

// The button panel: a signal server of its own that sends code messages to every client
// connected to it, from its four order buttons and its free text, from the signal files
// TradeStation's strategies write while reception is started, and from the price-alarm engine
// of its right-hand column. It executes no orders, writes no log and keeps no configuration.
class Pulsantiera : public QWidget {
  Q_OBJECT

 public:
  static constexpr auto kCaption = "Vendolin 8.3 - Pulsantiera";
  // Where the signal files lie.
  static constexpr auto kPercorso = "c:\\vendolin\\";
  // How often a started reception looks at the folder besides the changes it is told of (a
  // folder that could not be watched, a change the system did not report).
  static constexpr int kLookEveryMs = 250;

  explicit Pulsantiera(Services& services, QWidget* parent = nullptr);
  ~Pulsantiera() override;

  // The load: listening, `percorso`. Every box keeps its design text; reception is stopped.
  void Form_Load();

  // ---- Public procedures ----
  // `invia`: "0", `servizio`, `segnalealtro`, a blank and the time to every client; the
  // price-alarm engine sets `servizio` and `segnalealtro` first.
  void invia();
  // The order codes of a signal file: NN, a blank, the code, a blank and the time.
  void SB();
  void SS();
  void DB();
  void DS();
  // `auto` (a keyword in C++): the sender of `segnale`, or `invia` for any other code.
  void auto_();

  // ---- Event handlers ----
  void Command1_Click();  // "SEND"
  void Command2_Click();  // "BUY"
  void Command3_Click();  // "SELL"
  void Command4_Click();  // "Doppio BUY"
  void Command5_Click();  // "Doppio Sell"
  void Command6_Click();  // "Disconnetti Utente"
  void Command7_Click();  // "START"
  void Command8_Click();  // "STOP"
  void Command9_Click();  // "Cancella Board"
  // The reception tick: every signal file present, lowest number first, each once: read, the
  // text rules, `auto`, delete.
  void Timer1_Timer();
  // "Attiva   DDE": the code from the source's instrument file, then the price, bid and ask
  // links of the source (QuickTrade's price from the spreadsheet).
  void Command13_Click();
  // A price source's name typed into `ddesource` relinks the three boxes to it
  // (`impostalinkdde`).
  void ddesource_Change();
  void Command14_Click();  // "?"
  // A new raw price: the scaled price, which runs the engine.
  void Text103_Change();
  // A new scaled price: the price-alarm engine, its boxes written and its orders sent through
  // `invia` with `servizio` "1".
  void Text103_1_Change();
  void Text1002_Change();  // the stop-loss distance sets the stop
  void Text1004_Change();  // the target distance sets the target
  void Command12_Click();  // "Azzera"

  // Reception is started ("STOP" shows).
  bool receiving() const;
  // Client connections accepted since the load.
  quint32 intMax() const;
  // The reception's folder; tests put their own file remover in place through it.
  SignalFolder& signalFolder() { return *folder_; }
  // The DDE links of the price boxes: 0 the price `Text103`, 1 the bid `Text102`, 2 the ask
  // `Text105`.
  const DdeTextLink& priceLink(std::size_t box) const { return *links_.at(box); }

  // ---- Window values ----
  QString percorso;
  // Number of the signal file being handled (1 to 50), or "1" from the alarm engine.
  QString servizio;
  QString segnale;       // code of the signal file being handled
  QString segnalealtro;  // its text, or the engine's order text

  // ---- Controls: title ----
  QLabel* Label7 = nullptr;  // the product, its version and the vendor's contacts

  // ---- Left: server, reception, connected users ----
  QLabel* Label1 = nullptr;         // "Server"
  QLabel* Label2 = nullptr;         // "Ricevi segnali da TS"
  QPushButton* Command7 = nullptr;  // "START"
  QPushButton* Command8 = nullptr;  // "STOP", hidden until "START"
  QLabel* Label3 = nullptr;         // "Utenti Connessi"
  QListWidget* List1 = nullptr;     // connected users
  QLineEdit* utente = nullptr;      // number of the client to disconnect
  QPushButton* Command6 = nullptr;  // "Disconnetti Utente"
  QListWidget* List3 = nullptr;     // hidden, unused
  QLabel* Label4 = nullptr;         // "Messaggi ricevuti", hidden, unused

  // ---- Middle: messages and the board ----
  QLabel* Label5 = nullptr;          // "Invia Messaggio"
  QLineEdit* txtSendData = nullptr;  // free text for "SEND"
  QPushButton* Command1 = nullptr;   // "SEND"
  QPushButton* Command2 = nullptr;   // "BUY"
  QPushButton* Command3 = nullptr;   // "SELL"
  QPushButton* Command4 = nullptr;   // "Doppio BUY"
  QPushButton* Command5 = nullptr;   // "Doppio Sell"
  QLabel* Label6 = nullptr;          // "Segnali"
  QPushButton* Command9 = nullptr;   // "Cancella Board"
  QListWidget* List2 = nullptr;      // the board: one entry per send

  // ---- Right: price source and alarms ("Allarmi") ----
  QGroupBox* Frame1 = nullptr;       // "Allarmi"
  QComboBox* ddesource = nullptr;    // price source, "QuickTrade"
  QPushButton* Command13 = nullptr;  // "Attiva   DDE"
  QPushButton* Command14 = nullptr;  // "?"
  QLineEdit* Text101 = nullptr;      // instrument code
  QLineEdit* Text102 = nullptr;      // bid
  QLineEdit* Text105 = nullptr;      // ask
  QLineEdit* Text103 = nullptr;      // raw price
  QLineEdit* fattore = nullptr;      // divisor of the raw price
  QLineEdit* Text103_1 = nullptr;    // scaled price
  QComboBox* Combo101 = nullptr;     // alarm condition ">=" or "<="
  QLineEdit* Text104 = nullptr;      // alarm level
  QComboBox* Combo102 = nullptr;     // alarm action "BUY" or "SELL"
  QLineEdit* Text1000 = nullptr;     // position
  QLineEdit* Text1001 = nullptr;     // entry price
  QLineEdit* Text1005 = nullptr;     // target price
  QLineEdit* Text4 = nullptr;        // stop price
  QLineEdit* Text1004 = nullptr;     // target distance
  QLineEdit* Text1002 = nullptr;     // stop-loss distance
  QLineEdit* Text1003 = nullptr;     // trailing value
  QPushButton* Command12 = nullptr;  // "Azzera"
  // The labels of the right-hand column, top to bottom ("Codice" to "Trailing").
  QList<QLabel*> alarmLabels;

  // The transport: listens, accepts, lists in `List1`, sends.
  serving::SignalServer* sckServer = nullptr;
  // The reception tick's timer: on while reception is started.
  QTimer* Timer1 = nullptr;

 private:
  void buildControls();
  void buildAlarmColumn();
  void connectHandlers();
  // The one send loop of the ten senders: the message built anew for each client, the last
  // one (or, with no client, an empty line) on the board.
  void send(CodeSender sender);
  // The text rules of `segnalealtro` written into the alarm boxes.
  void applyTextRules();
  void writeAlarmBoxes(const AlarmBoxWrites& writes);
  // Tells the user, once per link request, that the price of `source` will not come.
  void tellPriceLinkFailed(const QString& source, std::size_t box);
  QString timeNow() const;
  // The local folder of the signal files under `percorso`; `make` makes it when missing.
  QString signalFolderPath(bool make) const;

  Services& services_;
  SignalFolder* folder_ = nullptr;
  bool tickRunning_ = false;
  std::array<std::unique_ptr<DdeTextLink>, 3> links_;
  // The entry price of the position the engine entered and still holds; none once the
  // position was set another way (a signal file's rule, the user's typing) or by "Azzera".
  std::optional<double> heldEntry_;
  // A target was set (a "TARGET" rule, the target distance, the user's typing): until then the
  // target box's design "100000" is no target, not even of a position whose entry is not known.
  bool targetSet_ = false;
};

}  // namespace vendolin::sources
