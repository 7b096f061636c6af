#pragma once

#include <QByteArray>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <optional>

#include "platform/ddelink.h"
#include "platform/pricelinks.h"
#include "sources/alarmboxes.h"

namespace vendolin::sources {

// The button panel's price column: the price of one instrument comes by DDE from a price
// source, is divided by a factor, and drives a level alarm, a trailing stop and the stop and
// target exits of one virtual position kept in the boxes. These are its rules as plain
// functions of the boxes' texts; the window writes what they return and sends their orders.

// ---- Price sources ----

// The instrument file of a price source, edited by the user: the code is its first
// `characters` characters, as they stand (a line end included).
struct InstrumentFile {
  QString path;  // "c:\vendolin\dde_quicktrade.txt"
  int characters = 0;
};
// "QuickTrade" (6 characters), "SellaExtreme" (6) and "T3" (20, "dde_T3.txt"), compared
// exactly; none for any other source.
std::optional<InstrumentFile> instrumentFile(const QString& source);
// The code in an instrument file's first bytes (Windows-1252): at most `characters`.
QString instrumentCode(const QByteArray& firstBytes, int characters);

// Where "Attiva   DDE" links the spreadsheet's price of QuickTrade.
inline constexpr auto kQuickTradeSheetTopic = "Excel|C:\\[AAA_SR.XLS]feed";
inline constexpr auto kQuickTradeSheetItem = "R3C17";

// One box's link as "Attiva   DDE" sets it: none leaves the box's link alone.
struct ActivationLink {
  std::optional<PriceLinkTarget> target;
  LinkMode mode = LinkMode::None;

  friend bool operator==(const ActivationLink&, const ActivationLink&) = default;
};
// The links "Attiva   DDE" makes for the price, bid and ask boxes, in that order; each target
// is the one `priceSourceLinks` gives, but QuickTrade's price:
//   QuickTrade    price from the spreadsheet (kQuickTradeSheetTopic, kQuickTradeSheetItem),
//                 bid left alone, ask automatic
//   SellaExtreme  price automatic, bid and ask set but not linked (mode None)
//   T3            price automatic, bid and ask set but not linked
// None for any other source.
std::optional<std::array<ActivationLink, 3>> activationLinks(const QString& source,
                                                             const QString& code);

// What the user is told when the price link of `source` is not made: no price will come.
QString priceLinkFailureText(const QString& source, const PriceLinkTarget& target);

// The help of "?", as the window has always shown it.
inline constexpr auto kInstrumentFilesHelp =
    "Modificare i files DDE_Sellaextreme, DDE_QuickTrade o DDE_T3 che si trovano nella "
    "cartella C:|Vendolin inserendovi i codici degli strumenti che si desidera trattare.";

// ---- Numbers ----

// The value of a price or level box: its leading number, read with either the point or the
// locale's decimal separator as the decimal one (the boxes hold the numbers the program
// writes, "2135,5" under a decimal comma, and prices typed or sent with a point). None when
// the text does not begin with a number.
std::optional<double> priceValue(QStringView text, const QLocale& locale = QLocale());

// The scaled price `Text103_1` of a raw price `Text103`: the raw price divided by `fattore`
// (read as a number under `locale`), in the system's number form. None, so that no price
// reaches the engine, when the raw price is no number, the factor is none or 0, or the result
// is not finite.
std::optional<QString> scaledPrice(const QString& Text103, const QString& fattore,
                                   const QLocale& locale = QLocale());

// ---- The engine ----

// The texts of the boxes the engine reads.
struct AlarmBoxes {
  QString Text103_1;  // scaled price P
  QString Combo101;   // alarm condition ">=" or "<="
  QString Text104;    // alarm level A
  QString Combo102;   // alarm action "BUY" or "SELL"
  QString Text1000;   // position "LONG", "SHORT" or "FLAT"
  QString Text1001;   // entry price E
  QString Text1005;   // target price TP
  QString Text4;      // stop price S
  QString Text1002;   // stop-loss distance SL
  QString Text1003;   // trailing value T
  // The entry price of the position the engine holds now, when the engine entered it; none
  // when the position came another way (a signal file's "Posizione attuale ...", the user's
  // typing) or the boxes were set back ("Azzera"): the entry box may then hold an earlier
  // position's price.
  std::optional<double> heldEntry;
};

// The order texts the engine hands to `invia` (with `servizio` "1").
inline constexpr auto kEntryBuy = " SB";
inline constexpr auto kEntrySell = " SS";
inline constexpr auto kLongStopped = " SS";
inline constexpr auto kShortStopped = "SB ";
inline constexpr auto kLongAtTarget = "SS ";
inline constexpr auto kShortAtTarget = "SB ";

// One run of the engine: the boxes whose text changes, the order texts to send, in order, and
// the entry of the position the engine holds afterwards (the price of its entry, none after an
// exit, else as it was).
struct AlarmRun {
  AlarmBoxWrites writes;
  QStringList orders;
  std::optional<double> heldEntry;

  friend bool operator==(const AlarmRun&, const AlarmRun&) = default;
};

// The boxes' texts once `writes` are made, as the window makes them.
AlarmBoxes written(AlarmBoxes boxes, const AlarmBoxWrites& writes);

// The engine, on a new scaled price. Its steps run in this order, each reading the boxes as
// the steps before it left them; positions, conditions and actions are compared exactly:
//  1. trailing stop: a LONG whose price is more than T above the stop gets the stop P - SL + T,
//     a SHORT more than T below it P + SL - T, SL read as a number under the locale (the stop
//     is left when it is none); a stop only ever tightens;
//  2. ">=" alarm: P >= A while FLAT, with a level, enters: "BUY" LONG at P, stop E - SL, " SB";
//     "SELL" SHORT at P, stop E + SL, " SS"; the alarm stays armed;
//  3. "<=" alarm: P <= A, the same entries;
//  4. a LONG at or below its stop exits with " SS";  5. a SHORT at or above it with "SB ";
//  6. a LONG at or above its target exits with "SS ", the target taken only when it lies above
//     the entry of the long the engine entered (a target typed while flat, or a short's, is no
//     target of that long); a long whose entry is not known (`heldEntry` none) takes the
//     target as typed;
//  7. a SHORT at or below its target exits with "SB ", the target taken only when it lies
//     below the entry of the short the engine entered (the design "100000" or a long's target
//     is no target of that short); a short whose entry is not known takes it as typed.
// An exit: FLAT, entry "0", alarm disarmed (condition, action, level emptied), stop "0"; the
// target is kept. So at most one exit per price, and an entry and an exit can both come of one
// price. A price that is no number runs nothing; a level that is no number arms nothing.
AlarmRun runPriceAlarm(const AlarmBoxes& boxes, const QLocale& locale = QLocale());

// The target distance `Text1004`: the target `Text1005` = E - distance for a SHORT, E + distance
// otherwise, on the side where the position takes its profit.
AlarmBoxWrites targetDistance(const QString& Text1000, const QString& Text1001,
                              const QString& Text1004, const QLocale& locale = QLocale());
// The stop-loss distance `Text1002`: the stop `Text4` = E - distance for a LONG, E + distance
// otherwise, as the entries set it.
AlarmBoxWrites stopLossDistance(const QString& Text1000, const QString& Text1001,
                                const QString& Text1002, const QLocale& locale = QLocale());
// "Azzera": alarm disarmed, FLAT, stop "0"; the entry, the target and the distances kept.
AlarmBoxWrites azzera();

}  // namespace vendolin::sources
