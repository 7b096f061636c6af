#include "drivers/quicktrade.h"

#include <cmath>

#include "drivers/drivercontext.h"
#include "drivers/srunnerminipad.h"

namespace vendolin {
namespace {

const QString kTitle = QStringLiteral("Quick Trade - QuickTrade_Vendolin.rdx");
constexpr int kPoints = 6;
// Every point's y is used this much higher.
constexpr double kRaise = 24;
constexpr int kClearPasses = 8;
constexpr int kClearPauseMs = 20;
constexpr int kClickPauseMs = 100;
constexpr int kBeforeQuantityMs = 400;
constexpr int kBeforeLastMs = 400;
constexpr int kSellSettleMs = 200;

// Point k as the user reads it: its number in the coordinate file and what it is for.
QString pointName(int k) {
  switch (k) {
    case 1:
      return QStringLiteral("punto 1 (campo simbolo)");
    case 3:
      return QStringLiteral("punto 3 (campo quantità)");
    case 6:
      return QStringLiteral("punto 6 (ultima azione dell'ordine)");
    default:
      return QStringLiteral("punto %1").arg(k);
  }
}

// Places the cursor on point k of the window; events run once it is there.
void pointAt(DriverContext& c, WindowHandle window, const CoordinateSet& points, int k) {
  const QPointF p = points.pair(k);
  c.placeCursor(window, {p.x(), p.y() - kRaise}, pointName(k));
  c.processEvents();
}

void clearField(DriverContext& c, bool withPauses) {
  for (int pass = 0; pass < kClearPasses; ++pass) {
    c.sendKeys(QStringLiteral("{DEL}"));
    c.sendKeys(QStringLiteral("{BACKSPACE}"));
    if (withPauses) c.pause(kClearPauseMs);
    c.processEvents();
  }
}

bool enterOrder(DriverContext& c, const QuickTradeProfile& profile, QuickTradeOrder order) {
  const bool buy = order == QuickTradeOrder::Buy;
  c.processEvents();
  const std::optional<CoordinateSet> points =
      c.readCoordinates(quickTradeCoordinateFile(profile, order), 2 * kPoints);
  if (!points) return false;
  const WindowHandle window = c.findWindow(kTitle);
  if (window == kNoWindow) {
    c.windowNotFound(kTitle, profile.notFoundTail);
    return false;
  }
  c.setFinalStep(pointName(6));
  c.processEvents();
  c.raise(window);
  c.showNormal(window);
  c.processEvents();

  // The symbol.
  pointAt(c, window, *points, 1);
  c.click();
  c.pause(kClickPauseMs);
  c.processEvents();
  clearField(c, buy);
  if (!c.inputs().simbolotoll.isEmpty()) c.type(c.inputs().simbolotoll);
  pointAt(c, window, *points, 2);
  c.click();
  c.raise(window);
  c.showNormal(window);

  // The quantity.
  pointAt(c, window, *points, 3);
  c.click();
  clearField(c, !buy);
  const OrderValue quantity(std::abs(c.inputs().variazione));
  if (profile.keepsQuantity) c.inputs().pezzidaeseguire = quantity;
  c.processEvents();
  c.pause(kBeforeQuantityMs);
  c.type(quantity.text());

  pointAt(c, window, *points, 4);
  for (int i = 0; i < 4; ++i) {
    c.click();
    c.pause(kClickPauseMs);
    c.processEvents();
  }
  pointAt(c, window, *points, 5);
  c.click();
  if (buy) {
    c.pause(kClickPauseMs);
    c.processEvents();
    c.processEvents();
  } else {
    c.click();
    c.pause(kClickPauseMs);
    c.processEvents();
    c.pause(kSellSettleMs);
    c.processEvents();
  }
  pointAt(c, window, *points, 6);
  c.pause(kBeforeLastMs);
  for (int i = 0; i < 3; ++i) {
    c.click();
    c.finalStepDone();
    c.processEvents();
  }
  return true;
}

}  // namespace

const QuickTradeProfile& quickTradeProfile(QuickTradeWindow window) {
  static const QuickTradeProfile kWebKeria{QStringLiteral("Web_keria"),
                                           QStringLiteral("c:\\vendolin_keria\\"),
                                           minipadNotFoundTail(), true};
  static const QuickTradeProfile kTSClient{QStringLiteral("TSClient"),
                                           QStringLiteral("c:\\vendolin\\"),
                                           QStringLiteral("  non trovata !!!"), false};
  return window == QuickTradeWindow::Web_keria ? kWebKeria : kTSClient;
}

QString quickTradeCoordinateFile(const QuickTradeProfile& profile, QuickTradeOrder order) {
  return profile.installationFolder + (order == QuickTradeOrder::Buy
                                           ? QStringLiteral("quicktrade\\coordinate_buy.txt")
                                           : QStringLiteral("quicktrade\\coordinate_sell.txt"));
}

bool runQuickTrade(Services& services, const QuickTradeProfile& profile, QuickTradeOrder order,
                   const OrderInputs& inputs, DriverDone done) {
  auto steps = [profile, order](DriverContext& c) { return enterOrder(c, profile, order); };
  return DriverQueue::of(services).runDone(inputs, steps, std::move(done));
}

}  // namespace vendolin
