#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "drivers/driverqueue.h"
#include "drivers/orderinputs.h"
#include "drivers/srunnerminipad.h"
#include "platform/failurenotice.h"
#include "platform/transfer.h"
#include "platform/turnfetches.h"
#include "provider/providerconfig.h"
#include "provider/providerrecord.h"
#include "receivers/conditionalorders.h"
#include "ui/controls.h"
#include "ui/shownafter.h"

namespace vendolin {
class Services;
class DdeTextLink;
class Inet;
namespace notifications {
class NewsRoutine;
struct SmsProfile;
}  // namespace notifications
}  // namespace vendolin

namespace vendolin::provider {

// The provider signal window: eight channel rows around the window-wide settings, the signal
// board and the data-feed alarm panel.
class Web_keria : public QWidget {
  Q_OBJECT

 public:
  static constexpr auto kCaption = "Vendolin 8.3 per KeriaTrader";
  static constexpr int kRows = 15;  // rows 9 to 15 of the long arrays are hidden
  static constexpr int kOpeningWidth = 18270;
  static constexpr int kOpeningHeight = 4605;
  static constexpr int kWideWidth = 18390;
  static constexpr int kNarrowWidth = 15135;

  explicit Web_keria(Services& services, QWidget* parent = nullptr);
  ~Web_keria() override;

  // The start-up, run once before the window is first shown.
  void Form_Load();

  // Runs one operation of a channel's Strategy Runner trading pad on the order inputs given:
  // at once, or, asked for while another driver run is going on, once that run has ended.
  // `done` is told the outcome when the operation has run. The window runs the minipad
  // driver; tests put in their own.
  using PadOperation = MinipadOperation;
  using PadRunner = std::function<void(PadOperation, const OrderInputs&, DriverDone)>;
  void setPadRunner(PadRunner runner) { padRunner_ = std::move(runner); }

  // The polling tick and what it and the feed call.
  void Timer1_Timer();
  void scrivi(const QString& event, int channel);
  void Text2_Change(int channel);
  void Text7_Change(int channel);
  // The window's order inputs as the last order decided left them (`jump` back at 0).
  const OrderInputs& lastOrder() const { return orderInputs_; }
  // Automatic operation suspended by the data-feed alarm: polling stays off, whatever else
  // runs, until "Connetti Excel".
  bool pollingSuspended() const { return pollingSuspended_; }

  // The spreadsheet feed and its watchdog.
  void connettiExcel();  // "Connetti Excel"
  void orario_Change(int channel);
  void Timer3_Timer();
  void Command28_Click();  // "Attiva allarme connessione" / "Disattiva allarme"
  void spedisciemail(const QString& text);
  // The alert request's address, every value encoded.
  QString alertAddress(const QString& text) const;
  // The address of the last alert request sent.
  const QString& lastAlert() const { return lastAlert_; }

  // Configuration.
  bool saveConfiguration();  // "Salva Configurazione"
  void defaultconfig();      // "Configurazione di default"
  void caricaconfig();       // "Carica Configurazione"
  void connetteDDE2();
  void refreshsegnali();
  void news();

  // The row buttons, each given its row, and the manual dispatch by platform.
  void Command13_Click(int row);    // "E"
  void Command3_Click(int row);     // "B"
  void Command5_Click(int row);     // "S"
  void Command9_Click(int row);     // "C"
  void Command23_Click(int row);    // "T"
  void Command27_Click(int row);    // "A"
  void Command6_Click(int row);     // "F", hidden
  void historyPage_Click(int row);  // "H"
  void eseguomanu();                // the change of the row `simbo`
  void eseguo();                    // the change of the row `simb`; nothing calls it
  // The SMS gateway's files for the text `Mex` and the number in `numero`, written but not put
  // to the gateway; the record is kept in `ultimosms` (never in `Mex`, so the next call sends
  // the same text) and the board tells of it. Nothing calls it.
  void SMS();
  // The same for the empty text of a box the window does not have, telling nothing when it
  // went; `numero` is left as typed. Nothing calls it.
  void smsdacasella();

  // The procedures nothing in the window calls.
  // The conditional order on `ordinecondizionato` (receivers/conditionalorders.h): the window's
  // platform list gives `tol`, orders on "Jtrader" go to JTrader's driver and no other platform
  // takes one (the outcome says so); a failed order is skipped. The window has no record of its
  // own: called without one, the record is empty and no rule applies. Sets `tol` and the
  // quantity of the window's order inputs when a rule fires.
  receivers::ConditionalOrderOutcome ordinicondizionati(
      receivers::ConditionalOrderRecord ordinecondizionato = {});
  // The quote divided by the divisor, as the system writes numbers; none for a divisor of 0 or
  // empty (the window has no boxes for them: called without them, there is no result).
  std::optional<QString> calcolarapporto(const QString& quotazione = {},
                                         const QString& divisore = {});
  // The first channel's pad title box 3000 twips wide.
  void allargasimbolo();

  // ---- Controls (names as the window has always had them) ----
  template <typename T>
  using Row8 = ui::ControlArray<T, 8>;
  template <typename T>
  using Row15 = ui::ControlArray<T, kRows>;

  // Per channel.
  Row15<QCheckBox> Check1{};
  Row8<QCheckBox> Check2{};
  Row15<QLineEdit> Canale{};
  Row15<QLineEdit> pezzi{};
  Row15<QLineEdit> simbolotol{};
  Row15<QLineEdit> room{};
  Row8<QLineEdit> Text10{};
  Row8<QLineEdit> Text1{};
  Row8<QLineEdit> Text2{};
  Row8<QLineEdit> orario{};
  Row8<QLineEdit> Text3{};
  Row8<QLineEdit> Text11{};
  Row8<QLineEdit> Text7{};
  Row8<QLineEdit> Text8{};
  Row8<QLineEdit> Text9{};
  Row8<QCheckBox> Check3{};
  Row8<QLineEdit> Text12{};
  Row8<QLineEdit> Text13{};
  Row8<QLineEdit> Text16{};
  Row8<QLineEdit> Text14{};
  Row8<QLineEdit> Text15{};
  Row15<QLineEdit> posprec{};
  Row8<QLineEdit> posvecchia{};
  Row15<QLineEdit> segnaleprecedente{};
  Row8<QLineEdit> Text17{};
  Row8<QLineEdit> Text18{};
  Row8<QLineEdit> delay{};
  Row15<QLineEdit> posiz{};
  Row15<QCheckBox> sendsms{};
  // Row buttons.
  Row15<QPushButton> Command3{};    // "B" (rows 9-15 "L", hidden)
  Row15<QPushButton> Command5{};    // "S"
  Row15<QPushButton> Command6{};    // "F", hidden
  Row8<QPushButton> Command9{};     // "C"
  Row8<QPushButton> Command23{};    // "T"
  Row8<QPushButton> Command27{};    // "A"
  Row8<QPushButton> Command13{};    // "E"
  Row8<QPushButton> historyPage{};  // "H": Command15 to Command22

  // Window-wide.
  QCheckBox* conferma = nullptr;
  QPushButton* Command24 = nullptr;  // "Conferma ordine" indicator
  QCheckBox* Check4 = nullptr;
  QPushButton* Command25 = nullptr;  // "Allarmi sonori" indicator
  QComboBox* piattaforma = nullptr;
  QLineEdit* account = nullptr;
  QLineEdit* speed2 = nullptr;
  QLabel* speed3 = nullptr;
  QListWidget* List1 = nullptr;
  QLineEdit* Text21 = nullptr;
  QLineEdit* Text19 = nullptr;
  QLineEdit* Text20 = nullptr;
  QCheckBox* Check5 = nullptr;
  QCheckBox* Check7 = nullptr;
  QLineEdit* Text6 = nullptr;
  QLineEdit* Text4 = nullptr;
  QLineEdit* numero = nullptr;
  QCheckBox* inviasms = nullptr;
  QCheckBox* esegui = nullptr;
  QCheckBox* chiusura = nullptr;
  QCheckBox* Check6 = nullptr;
  QLineEdit* Text5 = nullptr;
  QPushButton* Command1 = nullptr;   // "Cancella Board Segnali"
  QPushButton* Command2 = nullptr;   // "Reset", hidden
  QPushButton* Command4 = nullptr;   // "Salva Configurazione"
  QPushButton* Command7 = nullptr;   // "Configurazione di default"
  QPushButton* Command8 = nullptr;   // "Refresh Segnali"
  QPushButton* Command10 = nullptr;  // "Coordinate"
  QPushButton* Command11 = nullptr;  // "Connetti Excel"
  QPushButton* Command12 = nullptr;  // "Storico Segnali Ricevuti"
  QPushButton* Command14 = nullptr;  // "Carica Configurazione", hidden
  QPushButton* Command26 = nullptr;  // "Storico Ordini Eseguiti"
  QPushButton* Command28 = nullptr;  // "Attiva allarme connessione"
  QPushButton* Command29 = nullptr;  // ">>"
  QPushButton* Command30 = nullptr;  // "<<"
  QTimer* Timer1 = nullptr;          // polling, 3000 ms
  QTimer* Timer2 = nullptr;          // 60000 ms, does nothing
  QTimer* Timer3 = nullptr;          // data-feed watchdog, 5000 ms

  // ---- Window-level variables ----
  int numerosimboli = 0;
  QString tol;
  QString scelta;
  int simb = 0;
  int simbo = 0;
  int flag = 0;
  double speed1 = 0;
  double tempolimite = 0;
  QString messaggio;
  QString Mex;        // the text of SMS
  QString ultimosms;  // the record the SMS writers last wrote to the gateway's files
  QString channel;
  // Per channel (1 to 8): the last downloaded record and the values of the last processed one.
  std::array<ProviderRecord, 9> ultimoletto;
  std::array<QString, 9> codicesegnale;
  std::array<QString, 9> ingressosegnale;
  std::array<QString, 9> profittosegnale;
  std::array<QString, 9> stopsegnale;
  // The title of the last "F" row, and the text its executed-signals line ends with.
  QString simbolo;
  QString segnaleinterotrim;

  // Where the window keeps its files.
  static constexpr auto kPercorso = "c:\\vendolin_keria\\";
  // The history of the orders the window executed ("Storico Ordini Eseguiti").
  static constexpr auto kExecutedHistory = "c:\\vendolin_keria\\vendolin_segnalieseguiti.txt";
  // The sound of a new signal.
  static constexpr auto kSignalSound = "c:\\vendolin_keria\\buy.wav";
  // The workbook the data feed comes from, in kPercorso.
  static constexpr auto kFeedWorkbook = "AAA_SR.xls";

 private:
  // The address of channel n's file as its boxes give it; none without the provider's address.
  std::optional<QString> channelAddress(int n) const;
  // The receiving channels' files from channel `first` on.
  QList<TurnFetches::Row> channelFiles(int first);
  // Channel n's record as the provider holds it at its turn; none when it did not come.
  std::optional<ProviderRecord> recordAtTurn(int n, TurnFetches& fetches);
  void channelStep(int n, const QDateTime& now, TurnFetches& fetches);
  void closingStep(int n);
  // False when the window went away while events ran.
  bool newRecord(int n, const ProviderRecord& record);
  void rulesAfterNewRecord(int n, const ProviderRecord& record);
  void endOfDayRule(int n, int minute, const QDate& today);
  void validityRule(int n, int minute);
  void dispatchEntry(int n, const ProviderRecord& record, bool buy, const OrderInputs& order);
  // The last price of channel n as price checks read it.
  double lastPrice(int n) const;
  // An entry refused: the signal is over, the history says why, the display turns light blue.
  void refuseEntry(int n, const QString& history);
  // Waits the channel's delay, then cancels the pad's pending orders and enters the order,
  // both on `order`; the history tells how it went. False when the window went away.
  bool enterOrder(int n, bool buy, const QString& history, const OrderInputs& order);
  bool confirmed();
  // The dispatch gate: past the first tick, the channel executes, its pad and the account set.
  bool dispatchGate(int n) const;
  // The signal's risk is not below the channel's limit (past the first tick).
  bool riskRefused(int n, const ProviderRecord& record) const;
  // Whether a new record's order would go at once: a flat channel, the risk below its limit,
  // the gate open, no question, no delay, and a trade-out or an entry the market reached.
  bool entersAtOnce(int n, const ProviderRecord& record) const;
  void pause(double seconds);
  // The pause before an order: what a channel's step holds is shown before any wait.
  void pauseShown(double seconds);
  // Polling switched on again, unless the data-feed alarm suspended it.
  void resumePolling();

  // ---- Orders ----
  // One driver run of an order: a pad operation, after a fixed pause and events when given.
  struct PadStep {
    PadOperation op;
    int pauseBeforeMs = 0;
    bool eventsBefore = false;
  };
  // How an order ended: every step went, or the steps that went, the one that did not and
  // what its driver said.
  struct OrderResult {
    bool done = true;
    QList<PadOperation> went;
    std::optional<PadOperation> failed;
    bool failedTouched = false;  // the run that failed did something on the pad first
    QStringList why;
  };
  using OrderDone = std::function<void(const OrderResult&)>;
  struct RunningOrder;
  // The order inputs of channel n as an order is decided: `values` with the row's pad titles
  // and the platform. They become the window's order inputs too (with `jump` at 0); the order
  // itself keeps the copy returned, whatever runs meanwhile.
  OrderInputs takeOrder(int n, OrderInputs values);
  // Runs the steps in turn on the one copy `order`, each only when the one before it went (no
  // new order while old pending ones may stand, no cancel-all that would drop the stop of a
  // position not traded out), and tells `done` how it ended.
  void runOrder(const OrderInputs& order, QList<PadStep> steps, OrderDone done = {});
  static void runNextStep(const std::shared_ptr<RunningOrder>& running);
  // An order of channel n whose history line is written once its drivers have told how it
  // went: `history` when every step went, else what did not and why.
  void placeOrder(int n, const OrderInputs& order, QList<PadStep> steps, const QString& history);
  // The cells of channel n that the executed-order history writes (last price, position, open
  // profit), and the history's line written with them.
  struct HistoryValues {
    QString last, position, openProfit;
  };
  HistoryValues historyValues(int n) const;
  static void writeHistory(Services& services, const QString& event, const HistoryValues& values);

  // The lenient number of a box, as the rules read cells and boxes.
  static double value(const QLineEdit* box);
  // A number of a cell as the system shows it (prices, profits), else read leniently.
  static double shownCell(const QLineEdit* box);
  bool pumpEvents();
  void connectManualControls();
  void testOrder(int row, bool buy);
  void testOnPad(PadOperation op, int row, OrderInputs values);
  void dispatchByPlatform(int row);

  // The SMS writers: one copy of the program's SMS sender, with its profile.
  void writeSms(const notifications::SmsProfile& profile);

  void buildControls();
  void connectHandlers();
  void applyStoredConfig(const StoredProviderConfig& s, bool reload);
  ProviderConfigValues currentConfig() const;
  void recolourIndicator(QCheckBox* box, QPushButton* indicator);
  // Opens a document with its program; the user is told what could not be opened (with
  // `quietWhenMissing`, nothing is said of a document that is not there).
  void openDocument(const QString& windowsPath, bool quietWhenMissing = false);

  // The five feed boxes of a channel row, each with its DDE link, in linking order.
  struct FeedLink {
    QLineEdit* box;
    int column;
    std::unique_ptr<DdeTextLink> link;
  };
  std::array<std::array<FeedLink, 5>, 9> feed_;

  Services& services_;
  std::unique_ptr<Inet> Inet1_;  // alert request
  std::unique_ptr<Inet> Inet3_;  // default configuration
  std::unique_ptr<Inet> Inet4_;  // news
  std::unique_ptr<notifications::NewsRoutine> news_;
  PadRunner padRunner_;
  // The pace of the window's own pad runner: `speed1` as an order's step last read it.
  std::shared_ptr<double> padSpeed_ = std::make_shared<double>(0);
  QString lastAlert_;
  // The provider's address is missing: told once, in the board and a notice, until it is set.
  LastingFailure providerHostMissing_{services_, QStringLiteral("impostazioni"),
                                      [this](const QString& line) { List1->addItem(line); }};
  OrderInputs orderInputs_;
  // Channel files are downloaded into a folder of this window's own.
  QTemporaryDir channelFiles_;
  bool pollingSuspended_ = false;
  // A tick is running; one that comes due meanwhile does not run inside it.
  bool tickRunning_ = false;
  // What a channel's step shows of a new record (its board line, its display and colours, its
  // live-signal marker) is held while an order that goes at once starts, and shown after it;
  // before anything that waits (the question, the delay) and at the step's end in any case.
  ui::HeldShowing shown_;
  // Counts "Refresh Segnali" and "Connetti Excel": a tick during which polling restarted from
  // its first tick leaves its remaining channels to that first tick.
  int refreshes_ = 0;
  // The end-of-day rule fired on the day given and replaced the end time given by "2359".
  struct EndOfDay {
    QString endTime;
    QDate day;
  };
  std::array<std::optional<EndOfDay>, 9> endOfDay_{};
  // The age of each channel's live signal at the last validity check.
  std::array<std::optional<double>, 9> validityAge_{};
  // A position was seen on the channel since its live signal arrived.
  std::array<bool, 9> positionSeen_{};
};

}  // namespace vendolin::provider
