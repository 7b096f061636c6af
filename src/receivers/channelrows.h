#pragma once

#include <QPoint>
#include <QString>

#include <array>
#include <vector>

#include "ui/controls.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace vendolin::receivers {

// The two receiver windows: the trading-room receiver and the signal-server client.
enum class ReceiverWindow { Web, TSClient };

// Each receiver window keeps fifteen channel rows (`vocecanale`): a channel tied to one
// instrument on the platform, a quantity of contracts and the position the window believes
// the user holds.
inline constexpr int kChannelRows = 15;

// The columns a row can show, in the order the windows place them.
enum class RowColumn { Manual, Check1, Room, Canale, Simbolo, Pezzi, Posprec, SendSms, Delay };
inline constexpr int kRowColumns = 9;

// One shown column: its heading above the rows and its width in twips.
struct ShownColumn {
  RowColumn column;
  const char* heading;  // empty: no heading
  int width;
};

// What one window's table shows and says differently from the other's.
struct ChannelTableProfile {
  const char* window;
  // The shown columns, left to right; a row control of a column not listed is hidden.
  std::vector<ShownColumn> columns;
  // Tooltips; an empty text sets none.
  QString check1Tip;
  QString roomTip;
  QString canaleTip;
  QString simboloHeadingTip;  // carried by the "Simbolo" heading
  QString pezziTip;
  QString posprecTip;
  bool canaleLocked;    // the channel is the row number and cannot be typed over
  int hiddenCheck1Row;  // the row whose Check1 is hidden (the server's test channel); 0: none
  bool hasDelay;        // the row's seconds to wait before an automatic order
};

const ChannelTableProfile& channelTableProfile(ReceiverWindow window);

// The row controls, as control arrays indexed by row 1 to 15 (row 1 at the top). `delay` holds
// null pointers in a window without delays. Every box whose text the configuration saves is a
// saved box (ui::useAsSavedBox).
struct ChannelRows {
  ui::ControlArray<QPushButton, kChannelRows> Command3;  // "L"
  ui::ControlArray<QPushButton, kChannelRows> Command5;  // "S"
  ui::ControlArray<QPushButton, kChannelRows> Command6;  // "F"
  ui::ControlArray<QCheckBox, kChannelRows> Check1;
  ui::ControlArray<QLineEdit, kChannelRows> room;
  ui::ControlArray<QLineEdit, kChannelRows> Canale;  // "01" to "15"
  ui::ControlArray<QLineEdit, kChannelRows> simbolotol;
  ui::ControlArray<QLineEdit, kChannelRows> pezzi;
  ui::ControlArray<QLineEdit, kChannelRows> posprec;  // "0"
  ui::ControlArray<QCheckBox, kChannelRows> sendsms;
  ui::ControlArray<QLineEdit, kChannelRows> delay;
  // Hidden: the last text read from the row's trading-room line, "Text1" at start.
  ui::ControlArray<QLineEdit, kChannelRows> segnaleprecedente;

  // The heading of a column; null when the window shows none for it.
  QLabel* heading(RowColumn column) const { return headings[static_cast<int>(column)]; }
  std::array<QLabel*, kRowColumns> headings{};

  // The room the table takes in the window, in twips.
  int widthTwips = 0;
  int heightTwips = 0;
};

// The top of row n's controls in a table whose headings' top is `tableTop` (twips), for
// controls a window lines up with its rows.
int rowTopTwips(int tableTop, int row);

// Builds the table of one window on `parent`, its headings' top left corner at `topLeft`
// (twips).
ChannelRows buildChannelRows(QWidget* parent, const ChannelTableProfile& profile, QPoint topLeft);

}  // namespace vendolin::receivers
