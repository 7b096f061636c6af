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

#include "publisher/invioconfig.h"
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
  QLineEdit* vuq = nullptr;  // the room box of the row last previewed
  QString simbolo;           // the key of the row last previewed

 private:
  void buildControls();
  void buildRow(int n);
  void connectHandlers();
  // Sets every row's six boxes from the configuration file; a missing file or a short one
  // empties what it does not reach.
  void readConfiguration();
  InvioConfigValues currentConfig() const;

  Services& services_;
};

}  // namespace vendolin::publisher
