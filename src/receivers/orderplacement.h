#pragma once

#include <QString>

#include <optional>

#include "drivers/jtrader.h"
#include "macros/macrolines.h"

namespace vendolin {
class Services;
}

namespace vendolin::receivers {

// The order routines several windows carry besides their signal handling (the conditional
// orders, the order code of the local signal file) place their orders the same way in every
// window: the window's builder `macro` fills the macro lines, then a buy or sell goes to the
// window's JTrader driver when the platform is "Jtrader" and the window has one, and every
// other order starts its macro line minimized, without waiting. What differs is said by the
// window's `OrderPlacement`.

struct OrderPlacement {
  const char* window;  // as the program names it
  // The window's `macro`, called before each order; none: the window builds no lines, so the
  // lines it would start are empty and start nothing.
  std::optional<MacroVariant> macros;
  // The copy of the JTrader driver that takes a buy or sell on "Jtrader"; none: every order
  // goes through the macro lines.
  std::optional<JTraderWindow> jtrader;
};

inline constexpr OrderPlacement kOrderPlacementWeb{"Web", MacroVariant::Web, JTraderWindow::Web};
inline constexpr OrderPlacement kOrderPlacementTSClient{"TSClient", MacroVariant::TSClient,
                                                        JTraderWindow::TSClient};
// The launcher has no JTrader driver: all its orders go through its lines.
inline constexpr OrderPlacement kOrderPlacementClient{"Client", MacroVariant::Client, std::nullopt};
// The provider window has no builder: only JTrader takes its orders.
inline constexpr OrderPlacement kOrderPlacementWeb_keria{"Web_keria", std::nullopt,
                                                         JTraderWindow::Web_keria};

// The window values an order routine reads and leaves: the platform and the quantity it sets,
// what the window's last signal or button left for the lines and the drivers, and the window's
// macro lines (`percorso` and `Buy`, `Sell`, `DBuy`, `DSell`, which a build rewrites for the
// platform's row and which outlive the call). A window copies its values in before a routine
// and takes `tol`, `contratti` and the lines back after it.
struct OrderWindowValues {
  QString tol;
  OrderValue contratti = 0.0;  // a number, or the text of a box or a field as it stands
  double posizione = 0;
  double variazione = 0;
  int chiudi = 0;
  int inverti = 0;
  int apri = 0;
  QString simbolotoll;
  MacroValues lines;
};

// The window's `macro` on its values: the lines of the platform's row are rewritten and each
// line is reported. A window without a builder reports every line as missing for `tol`.
MacroBuild buildOrderLines(const OrderPlacement& placement, OrderWindowValues& values);

// How handing one order over went.
enum class Placed {
  Done,    // the driver went through, or the macro line started
  Queued,  // the driver run or the start waits for the desktop's turn; it goes when that comes
  Failed,  // nothing was placed; the user has been told why
};

enum class OrderLine { Buy, Sell, DBuy, DSell };

// Hands one order over on the window's platform: a buy or sell on "Jtrader" (compared exactly)
// to the window's JTrader driver, through the driver queue, on the window's values;
// any other order to its macro line of `build`, started minimized without waiting. A line that
// cannot start is told to the user here, with why; a driver tells its own failures.
Placed placeOrder(Services& services, const OrderPlacement& placement,
                  const OrderWindowValues& values, const MacroBuild& build, OrderLine line);

// The text the platform box shows until a platform is chosen.
inline const QString kPlatformPlaceholder = QStringLiteral("Scegli la piattaforma di Trading");

// The warning of the functions that need a platform, shown (OK button) when the platform box
// shows the placeholder; true when it was shown.
bool warnWhenNoPlatform(Services& services, const QString& platformBox);

}  // namespace vendolin::receivers
