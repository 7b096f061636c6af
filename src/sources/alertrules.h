#pragma once

#include <QString>

#include <array>
#include <functional>
#include <optional>

#include "platform/desktop.h"
#include "sources/alertfiles.h"

namespace vendolin::sources {

// The four alerts MetaStock raises for a trading system, in the order the detection looks for
// them.
enum class AlertKind { Buy, Sell, BuyExit, SellExit };
inline constexpr std::array<AlertKind, 4> kAlertKinds = {AlertKind::Buy, AlertKind::Sell,
                                                         AlertKind::BuyExit, AlertKind::SellExit};

// "Buy", "Sell", "Buy Exit", "Sell Exit".
QString alertKindName(AlertKind kind);
// The system's configured title of the kind's alert window.
const QString& alertTitle(const SystemTitles& system, AlertKind kind);

// The alert window of a configured title among the desktop's windows (topmost first): the
// first whose whole title is the same, letter case ignored; none for an empty title, which
// names no alert.
WindowHandle findAlertWindow(const QList<ListedWindow>& windows, const QString& title);
// The same window as the listing gives it, with its own title.
std::optional<ListedWindow> findAlert(const QList<ListedWindow>& windows, const QString& title);

// One system's look for its alerts, kind after kind in their order. For each kind with a title
// the desktop's windows are listed anew (`listWindows`), so an alert window an earlier kind
// had closed is not taken for this kind's; the window found is handed to `found` (which takes
// it, asks it to close and acts on it). An empty title names no alert and lists nothing. False
// when `found` returned false, which ends the look.
bool lookForAlerts(const SystemTitles& system,
                   const std::function<QList<ListedWindow>()>& listWindows,
                   const std::function<bool(AlertKind, const ListedWindow&)>& found);

// The remembered positions of a system.
inline const QString kLong = QStringLiteral("Long");
inline const QString kShort = QStringLiteral("Short");
inline const QString kFlat = QStringLiteral("Flat");

enum class OrderSide { Buy, Sell };

// What an alert that the rule acts on does.
struct AlertAction {
  double contratti = 0;  // the order's quantity
  QString word;          // the system's new remembered position
  OrderSide side = OrderSide::Buy;
  QString endWord;  // the last word of the position line: "LONG", "SHORT" or "FLAT"

  friend bool operator==(const AlertAction&, const AlertAction&) = default;
};

// The rule table: an alert of the kind against the system's remembered word (compared
// exactly, letter case included) and the text of its quantity box (its leading number, with
// a point as the decimal separator; 0 when it starts with none). No value when the rule does
// not act: a Buy on "Long", a Sell on "Short", an exit that finds no position to leave.
//   Buy       anything but "Long"   2 x quantity from "Short", else quantity   "Long"   buy
//   Sell      anything but "Short"  2 x quantity from "Long", else quantity    "Short"  sell
//   Buy Exit  "Long"                quantity                                   "Flat"   sell
//   Sell Exit "Short"               quantity                                   "Flat"   buy
// A Buy or Sell against a word that is none of the three (the first alert of a system, a
// damaged file) takes the quantity, as from "Flat".
std::optional<AlertAction> judgeAlert(AlertKind kind, const QString& word,
                                      const QString& quantityText);

// The MetaStock position line: the channel, " A ", the date (yyyy/mm/dd), " ", the time of
// day, two blanks, " Posizione attuale ", "   (10000)   ", the position, a blank and the end
// word; no line end. The clients read the end word's second-to-last letter as the direction.
QString metaStockPositionLine(const QString& channel, const QString& data, const QString& time,
                              const QString& position, const QString& endWord);
// The channel of a system's line: "01", "02", "03".
QString systemChannel(int system);

}  // namespace vendolin::sources
