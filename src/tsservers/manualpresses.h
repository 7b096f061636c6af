#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

#include "drivers/pausatempo.h"
#include "tsservers/positionorder.h"
#include "tsservers/positionrows.h"
#include "serving/roomfiles.h"

class QCheckBox;
class QLineEdit;
class QListWidget;
class QTimer;

namespace vendolin {
class Services;
}

namespace vendolin::tsservers {

class PositionTick;

// The manual position buttons of a TradeStation window's row: "B" (`compra`), "S" (`vendi`),
// "F" (`Flat`), "L" (`LONG`), "S" (`SHORT`).
enum class ManualKey { Compra, Vendi, Flat, Long, Short };

// The text a press publishes: "BUY 1", "SELL -1", "Posizione Attuale FLAT", "Posizione Attuale
// LONG", "Posizione Attuale SHORT".
QString manualKeyText(ManualKey key);
// "B" and "S" execute an order of one contract; the other three only publish.
bool manualKeyTrades(ManualKey key);

// What the manual buttons of the two windows do differently.
struct ManualPressProfile {
  const char* window;
  PositionOrderProfile order;  // how "B" and "S" hand their order over
  PauseSeconds pause;          // the pause after an order
  bool buyPauses;              // "B" pauses `ritardo` after its order
  bool sellPauses;             // "S" does
};
// The publisher: whole seconds after both.
inline constexpr ManualPressProfile kManualPressVendolin3{
    "Vendolin3", kPositionOrderVendolin3Manual, PauseSeconds::Whole, true, true};
// The signal server: fractions after "B", no pause after "S".
inline constexpr ManualPressProfile kManualPressTSServer{"TSServer", kPositionOrderTSServerManual,
                                                         PauseSeconds::Fractions, true, false};

// The parts of a window its manual buttons read and write.
struct ManualPressWindow {
  PositionRows* rows = nullptr;
  ManualButtons* buttons = nullptr;
  QListWidget* List1 = nullptr;
  QCheckBox* conferma = nullptr;
  QLineEdit* ritardo = nullptr;
  QTimer* Timer3 = nullptr;
  const PositionTick* tick = nullptr;  // the date and the change the last scan left
  // The window values a press reads and writes.
  QString* tol = nullptr;  // as the last scan took it
  QString* scelta = nullptr;
  double* contratti = nullptr;
  MacroValues* lines = nullptr;
  // The room-file step of a press: the lines into the row's room files and, where the window
  // sends them, to the trading room; what fails is listed.
  std::function<void(int row, const QString& room, const QString& channel, const serving::RoomLines&)>
      publish;
};

// The manual buttons of rows 1 to 18 of one window, one implementation for both windows with a
// profile each; a child of its window. Every press builds the manual line `rigamanuale` (the
// row's channel, the last scan's date, the time, the row's TradeStation symbol, the key's text,
// and for "B" and "S" a blank and the last scan's `variazione`), lists it, writes it into the
// row's own room files (its room and channel, as the scan pads them) through the window's
// `publish`, and appends it to the manual history. "B" and "S" also switch `Timer3` off, set
// `contratti` 1, build the lines for one contract with the row's Block as symbol (`macro` when
// the row has a TradeStation symbol) and GlobalFX's flags and position 0, ask "Eseguo
// l'ordine ?" while "Conferma ordine" is ticked, hand the order over, pause as the profile says
// and switch `Timer3` on again, whatever happened. An order that does not go is listed with
// why.
class ManualPresses : public QObject {
  Q_OBJECT

 public:
  ManualPresses(Services& services, const ManualPressProfile& profile, ManualPressWindow window,
                QObject* parent);

  // A press of `key` on row `row` (1 to 18).
  void press(ManualKey key, int row);

 private:
  Services& services_;
  const ManualPressProfile& profile_;
  ManualPressWindow window_;
};

}  // namespace vendolin::tsservers
