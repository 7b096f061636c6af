#pragma once

#include <QPoint>
#include <QString>

#include <array>
#include <vector>

#include "tsservers/positionwatch.h"
#include "ui/controls.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QWidget;

namespace vendolin::tsservers {

// The watched-strategy rows `rigastrategia` of a TradeStation window: eighteen at most.
inline constexpr int kMaxPositionRows = 18;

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
};
inline constexpr int kPositionColumns = 13;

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
};

// The publisher's rows; the strategy tooltip names the vendor's web address.
PositionRowsProfile vendolin3RowsProfile(const QString& webAddress);

// The row controls, as control arrays indexed by row 1 to `count` (row 1 at the top). Every box
// whose text a configuration saves is a saved box (ui::useAsSavedBox).
struct PositionRows {
  int count = 0;
  ui::ControlArray<QLineEdit, kMaxPositionRows> text1;       // room, "01"
  ui::ControlArray<QLineEdit, kMaxPositionRows> canale;      // channel, "01" to "18"
  ui::ControlArray<QLineEdit, kMaxPositionRows> Text1a;      // "SIMBOLO"
  ui::ControlArray<QLineEdit, kMaxPositionRows> sistema;
  ui::ControlArray<QLineEdit, kMaxPositionRows> simbolotol;  // "F2", "F3", "F4", then empty
  ui::ControlArray<QLineEdit, kMaxPositionRows> ora;         // "22.30"
  ui::ControlArray<QLineEdit, kMaxPositionRows> pezzi;
  ui::ControlArray<QLineEdit, kMaxPositionRows> Text2a;      // shown position
  ui::ControlArray<QLineEdit, kMaxPositionRows> pos;         // its size
  ui::ControlArray<QLineEdit, kMaxPositionRows> prezzoin;
  ui::ControlArray<QCheckBox, kMaxPositionRows> sendsms;     // "Exe"
  ui::ControlArray<QLineEdit, kMaxPositionRows> delay;       // null where the window has none
  // Hidden: the scan's memory, and the row's file name ("01.txt" to "18.txt", locked).
  ui::ControlArray<QLineEdit, kMaxPositionRows> posizioneprecedente;
  ui::ControlArray<QLineEdit, kMaxPositionRows> file;

  // The heading of a column; null when it has none.
  QLabel* heading(PositionColumn column) const { return headings[static_cast<int>(column)]; }
  std::array<QLabel*, kPositionColumns> headings{};

  // Where a column lies, in twips: its left edge (-1 when it has no place) and width.
  std::array<int, kPositionColumns> left{};
  std::array<int, kPositionColumns> width{};
  // The room the table takes in the window, in twips.
  int widthTwips = 0;
  int heightTwips = 0;

  // Row r as the position scan reads it, and the scan's outcome shown in its boxes.
  PositionRow read(int r) const;
  void show(int r, const PositionRow& row);
};

// Builds `count` rows of one window on `parent`, the headings' top left corner at `topLeft`
// (twips).
PositionRows buildPositionRows(QWidget* parent, const PositionRowsProfile& profile, int count,
                               QPoint topLeft);

}  // namespace vendolin::tsservers
