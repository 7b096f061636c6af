#pragma once

#include <QPoint>
#include <QString>

#include <array>
#include <vector>

#include "tsservers/positionconfig.h"
#include "tsservers/positionwatch.h"
#include "ui/controls.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace vendolin::tsservers {

// The columns a row can show, left to right as the windows place them.
enum class PositionColumn {
  Room,        // `text1`
  Canale,      // `canale`
  Simbolo,     // `Text1a`
  Sistema,     // `sistema`
  Block,       // `simbolotol`
  OraFine,     // `ora`
  Pezzi,       // `pezzi`
  Posizione,   // `Text2a`
  Pos,         // `pos`
  PrezzoIn,    // `prezzoin`
  Exe,         // `sendsms`
  Delay,       // `delay`
  File,        // `file`, never shown
  PosPrec,     // `posizioneprecedente`, the scan's memory, never shown
};
inline constexpr int kPositionColumns = 14;

// One column: its heading above the rows (empty: none), its width in twips, and whether its
// boxes and heading show at design.
struct PositionColumnLayout {
  PositionColumn column;
  const char* heading;
  int width;
  bool boxesShown;
  bool headingShown;
};

// What one TradeStation window's rows show and say.
struct PositionRowsProfile {
  const char* window;
  std::vector<PositionColumnLayout> columns;  // left to right; a column not listed has no place
  // Tooltips of row 1's boxes; an empty text sets none. The Exe tooltip is every row's.
  QString simboloTip, sistemaTip, blockTip, oraTip, pezziTip, posizioneTip, prezzoTip, exeTip;
  QString pezziDesign;  // the text of every row's `pezzi` at design
};

// The publisher's rows; the strategy tooltip names the vendor's web address.
PositionRowsProfile vendolin3RowsProfile(const QString& webAddress);
// The signal server's rows: channel, symbol, strategy, position, price and end time show; the
// room, block, contracts ("1"), Exe, previous position and file columns are hidden. The symbol
// tooltip names the vendor's web address.
PositionRowsProfile tsserverRowsProfile(const QString& webAddress);

// The row controls, as control arrays indexed by row 1 to `count` (row 1 at the top). Every box
// whose text a configuration saves is a saved box (ui::useAsSavedBox).
struct PositionRows {
  int count = 0;
  ui::ControlArray<QLineEdit, kPositionRows> text1;       // room, "01"
  ui::ControlArray<QLineEdit, kPositionRows> canale;      // channel, "01" to "18"
  ui::ControlArray<QLineEdit, kPositionRows> Text1a;      // "SIMBOLO"
  ui::ControlArray<QLineEdit, kPositionRows> sistema;
  ui::ControlArray<QLineEdit, kPositionRows> simbolotol;  // "F2", "F3", "F4", then empty
  ui::ControlArray<QLineEdit, kPositionRows> ora;         // "22.30"
  ui::ControlArray<QLineEdit, kPositionRows> pezzi;
  ui::ControlArray<QLineEdit, kPositionRows> Text2a;      // shown position
  ui::ControlArray<QLineEdit, kPositionRows> pos;         // its size
  ui::ControlArray<QLineEdit, kPositionRows> prezzoin;
  ui::ControlArray<QCheckBox, kPositionRows> sendsms;     // "Exe"
  ui::ControlArray<QLineEdit, kPositionRows> delay;       // null where the window has none
  // Hidden: the scan's memory, and the row's file name ("01.txt" to "18.txt", locked).
  ui::ControlArray<QLineEdit, kPositionRows> posizioneprecedente;
  ui::ControlArray<QLineEdit, kPositionRows> file;

  // The heading of a column; null when it has none.
  QLabel* heading(PositionColumn column) const { return headings[static_cast<int>(column)]; }
  std::array<QLabel*, kPositionColumns> headings{};

  // Where a column lies, in twips: its left edge (-1 when it has no place) and width.
  std::array<int, kPositionColumns> left{};
  std::array<int, kPositionColumns> width{};
  // The room the table takes in the window, in twips.
  int widthTwips = 0;
  int heightTwips = 0;

  // Row r as the position scan reads it (the boxes the user types into as their typing last
  // ended), and the scan's outcome shown in its boxes.
  PositionRow read(int r) const;
  void show(int r, const PositionRow& row);

  // Row r's box that a configuration field fills; null where the window has none.
  QLineEdit* box(ConfigBox which, int r) const;
  // The boxes a configuration layout holds, as the file was read: each box its stored text, a
  // box the file did not reach emptied.
  void applyConfig(const PositionConfigLayout& layout, const StoredPositionConfig& stored);
  // The texts of the boxes the layout holds, into `values`.
  void collectConfig(const PositionConfigLayout& layout, PositionConfigValues& values) const;
};

// The manual position buttons of the TradeStation windows: "B", "S", "F", "L", "S" on each
// row under the heading "Manuale", all hidden (nothing shows them). Only the rows' own: the
// two members below the last row acted on no row.
inline constexpr int kManualButtonRows = kPositionRows;
struct ManualButtons {
  QLabel* manualeLabel = nullptr;
  ui::ControlArray<QPushButton, kManualButtonRows> compra{};
  ui::ControlArray<QPushButton, kManualButtonRows> vendi{};
  ui::ControlArray<QPushButton, kManualButtonRows> Flat{};
  ui::ControlArray<QPushButton, kManualButtonRows> LONG{};
  ui::ControlArray<QPushButton, kManualButtonRows> SHORT{};
};
// Builds them on `parent`, the heading's top left corner at `topLeft` (twips), each row of
// buttons in line with a row of the table below it.
ManualButtons buildManualButtons(QWidget* parent, QPoint topLeft);

// Builds `count` rows of one window on `parent`, the headings' top left corner at `topLeft`
// (twips).
PositionRows buildPositionRows(QWidget* parent, const PositionRowsProfile& profile, int count,
                               QPoint topLeft);

}  // namespace vendolin::tsservers
