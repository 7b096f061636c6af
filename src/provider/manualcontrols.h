#pragma once

#include <QString>

#include <optional>

namespace vendolin::provider {

// What the "E" button does with the signal a row last stored: the codes are tried in the order
// L, S, T, A, and one code matches at most one branch.
struct ManualExecution {
  enum class Step {
    Nothing,     // no signal yet, code "C" or another, or an entry on a row holding a position
    Enter,       // the entry price is reached: cancel-all, then the order
    Ask,         // the market has passed the entry price: the user decides
    Unreadable,  // the entry price is no number to compare: the order is refused
    TradeOut,    // trade-out, then cancel-all, whatever the position
    Cancel,      // code "A" on a flat row: cancel-all
  };
  Step step = Step::Nothing;
  bool buy = false;  // the side of Enter, Ask and Unreadable

  friend bool operator==(const ManualExecution&, const ManualExecution&) = default;
};

// Whether a signal's entry price lets its order go at the market's last price: a buy at an
// entry at or above the last price, a sell at one at or below it.
bool entryReached(bool buy, double entry, double last);

// `position` is the row's position, `entry` the stored entry price read as a number (none when
// it reads as none), `last` the row's last price. A buy is entered at an entry at or above the
// last price, a sell at one at or below it.
ManualExecution manualExecution(const QString& code, double position, std::optional<double> entry,
                                double last);

// The path, on the provider's host, of the page with a row's signal history: rows 1 to 5 have
// one ("/signalday_ES.asp" ...); the others give an empty text.
QString historyPagePath(int row);

// The window the "A" button raises: the bare pad title `simbolotoll2` cut to one character more
// than the place (counted from 1) of the first ")" of the title with the account,
// `simbolotoll`. A bare title without ")" is always whole; one holding a ")" is cut after the
// character that follows it. A title with the account but without ")" cuts nothing.
QString raisedPadTitle(const QString& simbolotoll, const QString& simbolotoll2);

}  // namespace vendolin::provider
