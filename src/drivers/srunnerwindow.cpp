#include "drivers/srunnerwindow.h"

#include <cmath>
#include <optional>

#include "common/textvalue.h"
#include "platform/services.h"

namespace vendolin {
namespace {

const QString kNotFoundTail = QStringLiteral("  non trovata !!!");

// The steps of one copy, on one run.
class Steps {
 public:
  Steps(DriverContext& c, const SRunnerWindowProfile& p) : c_(c), p_(p) {}

  // The copy's numbers of the coordinate file; nothing when the user was told it cannot give
  // them.
  std::optional<CoordinateSet> coordinates() {
    return c_.readCoordinates(kSRunnerWindowCoordinateFile, p_.coordinateCount);
  }

  // The window titled `simbolotoll`, or nothing when there is none (the user is told where the
  // copy says so).
  WindowHandle window() {
    const QString& title = c_.inputs().simbolotoll;
    const WindowHandle w = c_.findWindow(title);
    if (w != kNoWindow) return w;
    if (p_.tellsMissingWindow) {
      c_.windowNotFound(title, kNotFoundTail);
    } else {
      c_.refuse(QStringLiteral("window not found: %1").arg(title), windowNotFoundReason(title));
    }
    return kNoWindow;
  }

  // Brings the window up. A minimized window is always shown in its normal state, so it is on
  // the screen before the first click.
  void bringUp(WindowHandle w, int settleMs) {
    c_.processEvents();
    c_.raise(w);
    if (p_.showsOnlyMinimized)
      c_.showIfMinimized(w);
    else
      c_.showNormal(w);
    c_.pause(settleMs);
    c_.processEvents();
  }

  // The point as the user reads it: its role and its pair of the coordinate file.
  static QString pointName(SRunnerWindowPoint point) {
    static const char* const kNames[] = {"",
                                         "campo quantità",
                                         "pulsante Buy",
                                         "pulsante Sell",
                                         "pulsante Trade out",
                                         "pulsante Reverse",
                                         "pulsante Cancel all"};
    const int k = static_cast<int>(point);
    return QStringLiteral("%1 (coppia %2)").arg(QString::fromUtf8(kNames[k])).arg(k);
  }

  static SRunnerWindowPoint sideButton(bool buy) {
    return buy ? SRunnerWindowPoint::BuyButton : SRunnerWindowPoint::SellButton;
  }

  // Points at the point and clicks it, events processed between; `settleMs` waits before them.
  void press(WindowHandle w, const CoordinateSet& set, SRunnerWindowPoint point, int settleMs = 0) {
    const QPointF offset = set.pair(static_cast<int>(point)) + QPointF(0, p_.yOffset);
    c_.placeCursor(w, offset, pointName(point));
    c_.pause(settleMs);
    c_.processEvents();
    c_.click();
    c_.pause(100);
    c_.processEvents();
  }

  void clearField() {
    for (int pass = 0; pass < p_.clearPasses; ++pass) {
      c_.sendKeys(QStringLiteral("{DEL}"));
      c_.sendKeys(QStringLiteral("{BACKSPACE}"));
      c_.pause(p_.clearWaitMs);
      c_.processEvents();
    }
  }

  QString quantity() const {
    const OrderInputs& in = c_.inputs();
    switch (p_.quantity) {
      case SRunnerWindowQuantity::ChangeSize:
        return numberText(std::abs(in.variazione));
      case SRunnerWindowQuantity::Contratti:
        return in.contratti.text();
    }
    return {};
  }

  // Trade-out, reverse, cancel-all: one button.
  bool oneButton(SRunnerWindowPoint button) {
    const std::optional<CoordinateSet> set = coordinates();
    if (!set) return false;
    const WindowHandle w = window();
    if (w == kNoWindow) return false;
    c_.setFinalStep(pointName(button));
    bringUp(w, 0);
    press(w, *set, button);
    c_.finalStepDone();
    return true;
  }

  bool order(bool buy) {
    const int settleMs = buy ? 0 : p_.sellSettleMs;
    const std::optional<CoordinateSet> set = coordinates();
    if (!set) return false;
    const WindowHandle w = window();
    if (w == kNoWindow) return false;
    const SRunnerWindowPoint side = sideButton(buy);
    c_.setFinalStep(pointName(side));
    bringUp(w, settleMs);
    press(w, *set, SRunnerWindowPoint::Quantity);
    clearField();
    c_.type(quantity());
    c_.pause(p_.typedWaitMs);
    c_.processEvents();
    press(w, *set, side, settleMs);
    c_.finalStepDone();
    return true;
  }

 private:
  DriverContext& c_;
  const SRunnerWindowProfile& p_;
};

// The cancel-all that a buy or a sell runs first, on the order's own run: a click of it that
// cannot land ends the order there, before its quantity and its Buy or Sell. False when the
// coordinate file was refused or the window was not found: the order, which would look for the
// same file and title at once, then ends without telling the user twice.
bool cancelAllFirst(DriverContext& c, const SRunnerWindowProfile& p) {
  Steps steps(c, p);
  const std::optional<CoordinateSet> set = steps.coordinates();
  if (!set) return false;
  const WindowHandle w = steps.window();
  if (w == kNoWindow) return false;
  steps.bringUp(w, 0);
  steps.press(w, *set, SRunnerWindowPoint::CancelAllButton);
  return true;
}

}  // namespace

bool hasOperation(const SRunnerWindowProfile& profile, SRunnerWindowOperation operation) {
  switch (operation) {
    case SRunnerWindowOperation::Buy:
    case SRunnerWindowOperation::Sell:
      return true;
    case SRunnerWindowOperation::TradeOut:
    case SRunnerWindowOperation::Reverse:
    case SRunnerWindowOperation::CancelAll:
      return profile.oneButtonOperations;
  }
  return false;
}

bool srunnerWindowSteps(DriverContext& context, const SRunnerWindowProfile& profile,
                        SRunnerWindowOperation operation) {
  if (!hasOperation(profile, operation)) {
    context.refuse(
        QStringLiteral("%1 has no such Strategy Runner operation").arg(profile.window),
        QStringLiteral("operazione non prevista sulla finestra Strategy Runner di %1")
            .arg(profile.window));
    return false;
  }
  Steps steps(context, profile);
  switch (operation) {
    case SRunnerWindowOperation::Buy:
    case SRunnerWindowOperation::Sell:
      if (profile.cancelAllFirst) {
        // The order's final step is its Buy or Sell, which a cancel-all that stops leaves
        // unpressed.
        context.setFinalStep(
            Steps::pointName(Steps::sideButton(operation == SRunnerWindowOperation::Buy)));
        if (!cancelAllFirst(context, profile)) return false;
        context.processEvents();
      }
      return steps.order(operation == SRunnerWindowOperation::Buy);
    case SRunnerWindowOperation::TradeOut:
      return steps.oneButton(SRunnerWindowPoint::TradeOutButton);
    case SRunnerWindowOperation::Reverse:
      return steps.oneButton(SRunnerWindowPoint::ReverseButton);
    case SRunnerWindowOperation::CancelAll:
      return steps.oneButton(SRunnerWindowPoint::CancelAllButton);
  }
  return false;
}

bool runSRunnerWindow(Services& services, const SRunnerWindowProfile& profile,
                      SRunnerWindowOperation operation, const OrderInputs& inputs,
                      DriverDone done) {
  return DriverQueue::of(services).runDone(
      inputs,
      // A queued run outlives this call: it keeps its own copy of the profile.
      [profile, operation](DriverContext& c) { return srunnerWindowSteps(c, profile, operation); },
      std::move(done));
}

}  // namespace vendolin
