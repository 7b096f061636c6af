#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QWidget>

#include <array>
#include <deque>
#include <functional>

#include "drivers/driverqueue.h"
#include "macros/macrolines.h"
#include "publisher/invioconfig.h"
#include "publisher/presses.h"
#include "publisher/previews.h"
#include "ui/controls.h"

namespace vendolin {
class Inet;
class Services;
}  // namespace vendolin

namespace vendolin::publisher {

// A control of each of the fifteen rows, indexed by row 1 to 15 (row 1 at the top).
template <typename Control>
using RowControls = ui::ControlArray<Control, kInvioRows>;

// The manual publishing window: fifteen rows, one per channel of the trading room, each with
// its room and channel, the buttons that publish a position, a message, a performance or a
// priced order, and the boxes they read. On the right the execution settings, the preview of
// the text the row being edited produces and the lines published since the window opened. It
// has no timer: everything runs in its controls' events.
//
// A press of a row's button publishes one manual line: the room files of the row's room and
// channel (each room keeps its own current-line and all-channels files), the list, the upload
// to the vendor's site, the manual history; an order button then executes on JTrader while
// "Esecuzione automatica su Jtrader" is ticked, after "Eseguo l'ordine ?" while "Conferma" is.
// Presses run one at a time: one asked for while another waits for a transfer, a question or
// the pause runs after it, on the texts its row had at its click. A failed write or transfer
// is listed with the file and the reason and holds nothing else back.
class Invio : public QWidget {
  Q_OBJECT

 public:
  static constexpr auto kCaption = "Vendolin - Invio segnali su web";
  // Where the window keeps its files; the head of its macro-player lines.
  static constexpr auto kPercorso = "c:\\Vendolin\\";
  // The help page, under the vendor's web address.
  static constexpr auto kHelpPage = "/help/vendolin.htm";
  // The one platform the window executes on.
  static constexpr auto kPlatform = "Jtrader";

  explicit Invio(Services& services, QWidget* parent = nullptr);
  ~Invio() override;

  // The load, run once before the window is first shown: the alerts database's path, the
  // configuration (each row keeps the room it was saved with), the channels "01" to "15".
  void Form_Load();

  // "help": the vendor's help page.
  void Command1_Click();
  // "Cancella Segnali": empties the list of published lines.
  void Command2_Click();
  // "Load config.": the rows as the configuration file holds them, rooms and channels
  // included; a missing file empties them.
  void Command3_Click();
  // "Salva config."; false when the file could not be written (the user is told).
  bool Command4_Click();

  // The preview of row n after a change of `box`: the date and the row's room and key become
  // the window's, and Text1 shows the text the row's boxes produce now.
  void preview(int n, PreviewBox box);
  // The texts of row n that its lines are made of.
  InvioRowTexts rowTexts(int n) const;

  // The press of `button` on row n (each button of the rows calls it with its row).
  void press(PressButton button, int n);
  // "Send" of row n: the performance line into the row's performance and channel files, each
  // then uploaded.
  void Send_Click(int n);

  // Sends the files `file2`, `file4` and `file6` of the room folder of `vuq`'s room to the same
  // folder of the vendor's site (`vendor/ftp_*`, under `vendor/top_folder`), the busy picture
  // shown meanwhile; `file4` and `file6` only once a press has named them and the folder has
  // them. Failures go into List1. True when every file went.
  bool upload();
  // Bound to no control and called by nothing: the upload.
  void eseguiupload();
  // The macro-player lines of `tol` for `contratti`, with the symbol `simbolotoll` (`macro`)
  // or without (`macrosenzasimbolo`), into `macroValues`.
  MacroBuild macro();
  MacroBuild macrosenzasimbolo();
  // The JTrader buy of `contratti` on the function key `simbolo` (which becomes
  // `simbolotoll`); the sell is called by nothing. True when the driver did it all; `done`
  // tells it also of a run that waits for another window's.
  bool buy_jtrader(DriverDone done = {});
  bool sell_jtrader(DriverDone done = {});
  // Waits, window events going on, with the busy picture shown; whole seconds.
  bool PausaTempo(double seconds);

  // Bound to no control and called by nothing: does nothing.
  void gestorevuoto();
  // Bound to no control and called by nothing: beeps and, while no platform is chosen, says
  // that the function needs one.
  void avvisopiattaforma();

  // ---- Controls (names as the window has always had them) ----
  QLineEdit* Text3 = nullptr;  // the banner
  // Column titles over the rows, left to right.
  std::array<QLabel*, 11> headings{};
  RowControls<QLineEdit> VUQbox;      // "Room", "10" at start
  RowControls<QLineEdit> canale;      // "Can", "01" to "15"
  RowControls<QPushButton> compra;    // "B", status buy
  RowControls<QPushButton> vendi;     // "S", status sell
  RowControls<QPushButton> Flat;      // "F", status flat
  RowControls<QLineEdit> sistema;     // "Messaggio"
  RowControls<QPushButton> Mex;       // "M"
  RowControls<QLineEdit> gain;        // "Gain Tick"
  RowControls<QPushButton> Send;      // "Send"
  RowControls<QLineEdit> valoretick;  // "Val Tick"
  RowControls<QLineEdit> contratt;    // "Contratti"
  RowControls<QPushButton> buyy;      // "B", priced buy
  RowControls<QLineEdit> price;       // "Prezzo in"
  RowControls<QPushButton> selll;     // "S", priced sell
  RowControls<QLineEdit> tickstop;    // "Stop (punti)"
  RowControls<QPushButton> exit;      // "E", exit at the target
  RowControls<QLineEdit> target;      // "Target"
  RowControls<QLineEdit> Text1a;      // "Key"; hidden on rows 14 and 15
  // Hidden on every row.
  RowControls<QPushButton> LONGG;  // "L"
  RowControls<QPushButton> SHORT;  // "S"
  RowControls<QLineEdit> pos;
  RowControls<QLineEdit> ora;  // "22.30"
  RowControls<QLineEdit> posizioneprecedente;
  RowControls<QLineEdit> pezzi;
  RowControls<QLineEdit> Text2a;
  RowControls<QLineEdit> simbolotol;  // "F2", "F3", "F4" on rows 1 to 3
  // The lines between the groups room-channel-status, message, performance and priced order.
  QFrame* Line1 = nullptr;
  QFrame* Line2 = nullptr;
  QFrame* Line3 = nullptr;

  QCheckBox* esegui = nullptr;       // "Esecuzione automatica su Jtrader", unticked
  QCheckBox* conferma = nullptr;     // "Conferma", ticked
  QLineEdit* Text1 = nullptr;        // the preview, "Text1" until the first
  QLabel* Label1 = nullptr;          // "Storico Segnali"
  QListWidget* List1 = nullptr;      // the lines published since the window opened
  QLabel* Image1 = nullptr;          // idle
  QLabel* Image2 = nullptr;          // busy, on the same spot; hidden while idle
  QPushButton* Command3 = nullptr;   // "Load config."
  QPushButton* Command4 = nullptr;   // "Salva config."
  QPushButton* Command1 = nullptr;   // "help"
  QPushButton* Command2 = nullptr;   // "Cancella Segnali"
  QComboBox* piattaforma = nullptr;  // hidden; its text is `tol`
  Inet* Inet1 = nullptr;             // the FTP uploads
  // Hidden and read by nothing.
  QLineEdit* posprec = nullptr;
  std::array<QLabel*, 6> hiddenLabels{};
  // Below the window's area at its opening size; read by nothing.
  QLineEdit* database = nullptr;

  // ---- Window values ----
  QString percorso;
  QString tol;
  QString database1;  // the alerts database's remembered path, kept and unused
  int numerosimboli = 0;
  QString data;              // today as yyyy/mm/dd, as the load or the last preview left it
  QLineEdit* vuq = nullptr;  // the room box of the row last previewed or pressed
  QString simbolo;           // the key of the row last previewed or pressed
  // Left by the last press: the quantity, the key handed to the macro or the driver, "6" or
  // the answer of "Eseguo l'ordine ?", and the room files: `file2` the channel file (or the
  // performance file) with `file3` its Windows path, `file4` the current-line file, `file6`
  // the all-channels file.
  QString contratti;
  QString simbolotoll;
  QString scelta;
  QString file2, file3, file4, file6;
  MacroValues macroValues;  // `macro`'s lines: Buy, Sell, DBuy, DSell

 private:
  // A press as it was clicked: its row's texts then, and the line they made.
  struct Click {
    int row = 0;
    QString room;
    InvioRowTexts texts;
    ManualPress press;
    QString data;
    QString tol;
    QString line;
  };
  // How a sending of room files ended.
  enum class Sent { All, NotAll, Gone };

  // Runs `job` now, or after the press or "Send" that is running.
  void runInTurn(std::function<void()> job);
  void publishPress(const Click& click);
  void publishPerformance(const Click& click);
  // "Eseguo l'ordine ?" when asked for, the order and the pause; false when the window went.
  bool executeOrder(const Click& click);
  // Sends `channelFile`, then `file4` and `file6` when the room folder has them.
  Sent sendRoomFiles(const QString& roomFolder, const QString& channelFile);
  void setBusy(bool busy);
  QString timeNow() const;
  MacroBuild macroLines(MacroBuilder builder);
  OrderInputs orderInputs() const;

  void buildControls();
  void buildRow(int n);
  void connectHandlers();
  // Sets every row's six boxes from the configuration file; a missing file or a short one
  // empties what it does not reach.
  void readConfiguration();
  InvioConfigValues currentConfig() const;

  Services& services_;
  // The presses and "Send"s waiting for the one running.
  std::deque<std::function<void()>> waiting_;
  bool running_ = false;
  int busy_ = 0;  // uploads and pauses under way; the busy picture shows while any is
  // Each row's last priced press.
  std::array<PricedSide, kInvioRows + 1> lastPriced_{};
};

}  // namespace vendolin::publisher
