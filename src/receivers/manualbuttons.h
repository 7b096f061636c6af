#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

#include "receivers/channelrows.h"
#include "receivers/orderdispatch.h"

class QCheckBox;
class QComboBox;
class QListWidget;
class QTimer;
class QWidget;

namespace vendolin {
class Services;
}

namespace vendolin::receivers {

struct ReceiverValues;

// The "L", "S" and "F" buttons of a row: long, short and flat by hand.
enum class ManualButton { Long, Short, Flat };

// The direction a button sets: +1, -1, 0.
double manualDirection(ManualButton button);
// The board text of a press: "Manuale. Ch:", the row's channel box, " Posizione attuale " and
// "LONG", "SHORT" or "FLAT".
QString manualBoardLine(const QString& canale, ManualButton button);
// The sound of a press: "c:\vendolin\buy.wav" ("L", "F") or "c:\vendolin\sell.wav" ("S").
QString manualSound(ManualButton button);

// What the buttons of one window do differently from the other's.
struct ManualButtonsProfile {
  const char* window;
  // The box that lets a press execute its change: the window's "Esecuzione automatica"
  // (`esegui`), or the row's own `Check1`.
  enum class Gate { WindowEsegui, RowCheck1 } gate;
  // The platform `tol` is taken from the platform box at each press; else it stays as the
  // window's load or last polling tick set it.
  bool takesPlatform;
  // "L" holds the polling timer off while it runs and switches it on at its end, whether or
  // not an order went: the first "L" starts the polling.
  bool longStartsPolling;
  // Every press hands its board text to the window's notification (`ManualButtonsWindow::
  // notify`), before anything is executed.
  bool notifiesEachPress;
  // "F" with the platform "Strategy Runner" presses the Trade-out button of the row's order
  // window and ends there, whatever the gate says: no sound, no `eseguomanu`.
  bool flatTradesOutOnStrategyRunner;
};

const ManualButtonsProfile& manualButtonsProfile(ReceiverWindow window);

// The parts of a window its buttons read and write.
struct ManualButtonsWindow {
  ChannelRows* rows = nullptr;
  ReceiverValues* values = nullptr;
  OrderDispatcher* dispatcher = nullptr;
  QListWidget* List1 = nullptr;
  QCheckBox* esegui = nullptr;       // the gate WindowEsegui
  QComboBox* piattaforma = nullptr;  // takesPlatform
  QTimer* polling = nullptr;         // longStartsPolling
  // notifiesEachPress: the window's notification of a press's text (the e-mail of TSClient).
  std::function<void(const QString& text)> notify;
};

// The buttons of the fifteen rows of one window, one implementation for both windows with a
// profile each. A press on row r: the beep; `scelta` preset to "6"; the row moved to the
// button's position (`posprec` rewritten at once, "F" writing "0"; the order's quantity is the
// row's contracts); the row's symbol taken; the board line added; where the profile says so,
// the window notified of the press and, for "F" on Strategy Runner, the trade-out. Then, when
// the profile's gate is ticked, the button's sound and the manual dispatch `eseguomanu` of the
// change. A child of its window.
class ManualButtons : public QObject {
  Q_OBJECT

 public:
  ManualButtons(Services& services, const ManualButtonsProfile& profile,
                ManualButtonsWindow window, QWidget* parent);

  // A press of `button` on `row`. How the dispatch (or the trade-out) ended; no value when
  // none was asked for (the gate unticked) or the window went away meanwhile.
  std::optional<DispatchEnd> press(ManualButton button, int row);

 private:
  Services& services_;
  const ManualButtonsProfile& profile_;
  ManualButtonsWindow window_;
};

}  // namespace vendolin::receivers
