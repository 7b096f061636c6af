#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>
#include <utility>

#include "common/colours.h"

class QCheckBox;
class QComboBox;
class QFont;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QWidget;

namespace vendolin::ui {

// Window geometry is given in twips, as the windows were drawn; 15 twips make one pixel.
inline constexpr int kTwipsPerPixel = 15;
inline constexpr int twips(int t) { return (t + kTwipsPerPixel / 2) / kTwipsPerPixel; }

// Places a control at a position and size given in twips.
void placeTwips(QWidget* w, int left, int top, int width, int height);

// A new control on `parent`, made with `args` before the parent (a caption or a text), placed
// in twips.
template <typename Control, typename... Args>
Control* placedTwips(QWidget* parent, int left, int top, int width, int height, Args&&... args) {
  auto* c = new Control(std::forward<Args>(args)..., parent);
  placeTwips(c, left, top, width, height);
  return c;
}

// A check box, a command button or a label at the height the windows were drawn with (285, 375
// and 255 twips), placed in twips.
QCheckBox* checkBoxTwips(QWidget* parent, const QString& caption, int left, int top, int width);
QPushButton* buttonTwips(QWidget* parent, const QString& caption, int left, int top, int width);
QLabel* labelTwips(QWidget* parent, const QString& caption, int left, int top, int width);

// A list of lines (a window's board or history) on `parent`. Each line is measured once: the
// list is laid out again at each line added, and measuring every line's text anew each time
// would cost more the longer the list grows.
QListWidget* boardList(QWidget* parent);

// The windows of this process draw nothing for `milliseconds` (a later call holds them longer):
// a program this process has just started takes the processor and the display first, and the
// windows then draw what changed meanwhile at once. Windows that drew nothing already are left
// as they are; called from another thread than the windows', it does nothing.
void holdRepaints(int milliseconds);

// Runs `handler` on each change of the box's text that the program or a DDE link makes, at once,
// and on a change the user types once the typing ends (Enter, or leaving the box), so a
// half-typed number never takes effect. The handler runs while `box` lives.
void onChangeOrTypingEnd(QLineEdit* box, std::function<void()> handler);

// Keeps the box's committed text: what the program or a DDE link last wrote, or what the user
// typed once the typing ended (Enter, or leaving the box). While the user types, the committed
// text is the one before, so work that reads the box never takes a half-typed number.
// onChangeOrTypingEnd keeps it for its box too.
void keepCommittedText(QLineEdit* box);
// The committed text of a box that keeps it; the text as it stands for any other box.
QString committedText(const QLineEdit* box);
// Whether the user is typing into the box: what it shows is not yet its committed text.
bool typing(const QLineEdit* box);

// Inserts names into a box's list at `position` and leaves the box's text as it was, with no
// entry chosen; the box's handlers do not run.
void addKeepingText(QComboBox* box, int position, const QStringList& names);

// The windows were drawn for an 8-point font (the launcher for 9.75 points); geometry in twips
// fits it.
void useWindowFont(QWidget* window, double pointSize = 8);

// Back colour of a box or button; the system's window background when `c.systemBackground`.
void setBackColour(QWidget* w, const Colour& c);
Colour backColour(const QWidget* w);

// Text colour of a label, box or button.
void setForeColour(QWidget* w, const Colour& c);
Colour foreColour(const QWidget* w);

// A caption drawn larger or bold rather than in the window's font: the window's family at
// `pointSize`. Kept with the control, so that tests can tell a font given on purpose from one
// lost to a style (ownFont).
void setOwnFont(QWidget* w, double pointSize, bool bold);
// The font given by setOwnFont; none for a control that shows the window's font.
std::optional<QFont> ownFont(const QWidget* w);

// The grid of a window's table of rows (channel rows, watched strategies), in twips: a line of
// headings, then a row of boxes every `kRowPitch`, columns `kColumnGap` apart.
namespace rowtable {
inline constexpr int kHeadingHeight = 255;
inline constexpr int kRowHeight = 285;
inline constexpr int kRowPitch = 315;
inline constexpr int kColumnGap = 60;
// The top of row `row`'s boxes (1 the first) in a table whose headings' top is `tableTop`.
inline constexpr int rowTop(int tableTop, int row) {
  return tableTop + kHeadingHeight + (row - 1) * kRowPitch + (kRowPitch - kRowHeight);
}
}  // namespace rowtable

// A control array indexed from 1 like the original (index 0 unused).
template <typename T, std::size_t Last>
using ControlArray = std::array<T*, Last + 1>;

}  // namespace vendolin::ui
