#include "drivers/srunnerminipad.h"

#include <algorithm>
#include <cmath>

#include "common/textvalue.h"
#include "platform/services.h"

namespace vendolin {
namespace {

// Numbers of the coordinate file that each operation reads.
constexpr int kOrderNumbers = 32;
constexpr int kButtonNumbers = 30;
constexpr int kReverseNumbers = 8;

// Pairs of the coordinate file.
constexpr int kBuyButton = 1;
constexpr int kSellButton = 2;
constexpr int kEntryField = 6;
constexpr int kStopField = 11;
constexpr int kDoubleClickPlace = 12;
constexpr int kSendButton = 13;
constexpr int kTradeOutButton = 14;
constexpr int kCancelAllButton = 15;

constexpr int kClearingPause = 10;
constexpr int kButtonPause = 100;
constexpr int kClearingRounds = 8;

const QString kKeyDelete = QStringLiteral("{DEL}");
const QString kKeyBackspace = QStringLiteral("{BACKSPACE}");
const QString kKeyEnter = QStringLiteral("{ENTER}");
const QString kKeyCut = QStringLiteral("^x");

// Where buy and sell differ; the rest of their steps is one sequence.
struct SideProfile {
  int sideButton;
  QString notFound;
  bool pauseBetweenRaises;     // a step pause between the two raise-and-show rounds
  bool sideButtonPlaced;       // the side button placed, events, clicked (else one click)
  bool pauseAfterQuantity;     // a step pause after typing the quantity
  bool spinBeforeRightClick;   // a short spin before the click 60 pixels right of pair 12
  bool pauseAfterSend;         // a step pause after the send click (else events around jump)
  bool restoreBeforeMinimize;  // raise and show the pad again before minimizing it
};

const SideProfile kBuy{.sideButton = kBuyButton,
                       .notFound = minipadNotFoundTail("- (Buy) "),
                       .pauseBetweenRaises = false,
                       .sideButtonPlaced = true,
                       .pauseAfterQuantity = false,
                       .spinBeforeRightClick = false,
                       .pauseAfterSend = false,
                       .restoreBeforeMinimize = false};
const SideProfile kSell{.sideButton = kSellButton,
                        .notFound = minipadNotFoundTail("- (Sell)"),
                        .pauseBetweenRaises = true,
                        .sideButtonPlaced = false,
                        .pauseAfterQuantity = true,
                        .spinBeforeRightClick = true,
                        .pauseAfterSend = true,
                        .restoreBeforeMinimize = true};

QString withPoints(QString text) { return text.replace(u',', u'.'); }

QString withoutLeadingBlanks(const QString& text) {
  qsizetype i = 0;
  while (i < text.size() && text.at(i) == u' ') ++i;
  return text.mid(i);
}

class MinipadRun {
 public:
  MinipadRun(DriverContext& c, double speed1) : c_(c), pace_(minipadPace(speed1)) {}

  bool order(const SideProfile& side);
  bool tradeOut();
  bool cancelAll();
  bool reverse();

 private:
  void waitR() { c_.pause(pace_.step); }
  void events() { c_.processEvents(); }
  QPointF pair(int k) const { return set_->pair(k); }
  // The place of pair k as the user reads it: its role on the pad, when it has one, and the
  // pair of the coordinate file.
  static QString pairName(int k) {
    switch (k) {
      case kBuyButton:
        return QStringLiteral("pulsante Buy (coppia 1)");
      case kSellButton:
        return QStringLiteral("pulsante Sell (coppia 2)");
      case kEntryField:
        return QStringLiteral("campo prezzo di ingresso (coppia 6)");
      case kStopField:
        return QStringLiteral("campo stop (coppia 11)");
      case kSendButton:
        return QStringLiteral("pulsante Send (coppia 13)");
      case kTradeOutButton:
        return QStringLiteral("pulsante Trade out (coppia 14)");
      case kCancelAllButton:
        return QStringLiteral("pulsante Cancel all (coppia 15)");
      default:
        return QStringLiteral("coppia %1").arg(k);
    }
  }
  bool read(int count) {
    set_ = c_.readCoordinates(QString::fromUtf8(kMinipadCoordinateFile), count);
    return set_.has_value();
  }
  // The cursor on pair k, events, then the click (none in a test run: the cursor stays on the
  // button).
  void placedClick(int k, bool test = false) {
    c_.placeCursor(pad_, pair(k), pairName(k));
    events();
    if (!test) c_.click();
  }
  // Trade-out and cancel-all read the test flag once and leave it at 0, as buy and sell do.
  bool takeTestFlag() {
    const bool test = c_.inputs().jump == 1;
    c_.inputs().jump = 0;
    return test;
  }
  // The pad with the title, or the window-not-found message with the operation's tail.
  bool findPad(const QString& title, const QString& tail) {
    pad_ = c_.findWindow(title);
    if (pad_ == kNoWindow) c_.windowNotFound(title, tail);
    return pad_ != kNoWindow;
  }
  // Ctrl+X into the pad, then the pad minimized. A test run sends no key that could act on
  // the pad: it only places the cursor and minimizes.
  void cutAndMinimize(bool test) {
    if (!test) c_.sendKeys(kKeyCut);
    events();
    waitR();
    events();
    c_.minimize(pad_);
  }
  void raiseAndShow() {
    c_.raise(pad_);
    c_.showNormal(pad_);
  }
  // Eight rounds of keys, each followed by the short clearing pause (and events).
  void clear(const QStringList& keys, bool eventsEachRound) {
    for (int i = 0; i < kClearingRounds; ++i) {
      for (const QString& k : keys) c_.sendKeys(k);
      c_.pause(kClearingPause);
      if (eventsEachRound) events();
    }
  }
  void clearKeys(const QString& key) { clear({key}, false); }

  DriverContext& c_;
  MinipadPace pace_;
  std::optional<CoordinateSet> set_;
  WindowHandle pad_ = kNoWindow;
};

bool MinipadRun::order(const SideProfile& side) {
  OrderInputs& in = c_.inputs();
  events();
  if (!read(kOrderNumbers)) {
    in.jump = 0;
    return false;
  }
  if (!findPad(minipadTitle(in.simbolotoll), side.notFound)) {
    in.jump = 0;
    return false;
  }
  // A test run sends nothing.
  if (in.jump != 1) c_.setFinalStep(pairName(kSendButton));

  events();
  raiseAndShow();
  events();
  if (side.pauseBetweenRaises) waitR();
  raiseAndShow();
  events();
  waitR();

  if (side.sideButtonPlaced) {
    placedClick(side.sideButton);
    events();
    c_.pause(pace_.afterSide);
  } else {
    c_.clickAt(pad_, pair(side.sideButton), pairName(side.sideButton));
    c_.pause(pace_.afterSide);
    events();
  }

  // Pairs 3 to 5 in turn; the last selects the quantity.
  for (int k = 3; k <= 5; ++k) {
    c_.clickAt(pad_, pair(k), pairName(k));
    events();
    waitR();
  }
  // Each clearing round takes a character on either side of the caret.
  for (int i = 0; i < kClearingRounds; ++i) {
    c_.sendKeys(kKeyDelete);
    c_.pause(kClearingPause);
    c_.sendKeys(kKeyBackspace);
    c_.pause(kClearingPause);
    events();
  }
  events();
  waitR();
  in.pezzidaeseguire = in.pezzidaeseguire.text();
  c_.type(in.pezzidaeseguire.text());
  events();
  if (side.pauseAfterQuantity) waitR();

  placedClick(kEntryField);
  waitR();
  events();
  clear({kKeyDelete, kKeyBackspace}, true);
  events();
  waitR();
  in.prezzoingresso = withPoints(in.prezzoingresso.text());
  c_.type(in.prezzoingresso.text());
  events();
  waitR();
  events();
  clearKeys(kKeyDelete);
  c_.sendKeys(kKeyEnter);
  waitR();
  events();

  // Pairs 7 to 10 in turn; the last selects the profit target.
  for (int k = 7; k <= 9; ++k) {
    placedClick(k);
    waitR();
    events();
  }
  placedClick(10);
  events();
  waitR();
  in.profitto = in.profitto.text();
  c_.type(in.profitto.text());
  waitR();
  clearKeys(kKeyDelete);
  waitR();

  placedClick(kStopField);
  events();
  waitR();
  in.stoploss = withPoints(withoutLeadingBlanks(in.stoploss.text()));
  c_.type(in.stoploss.text());
  waitR();
  clearKeys(kKeyDelete);
  waitR();
  events();
  c_.sendKeys(kKeyEnter);
  waitR();
  events();

  c_.placeCursor(pad_, pair(kDoubleClickPlace) + QPointF(60, 0),
                 QStringLiteral("60 pixel a destra della coppia 12"));
  events();
  if (side.spinBeforeRightClick) {
    c_.shortSpin();
    c_.click();
    events();
  } else {
    c_.click();
  }
  waitR();
  events();
  c_.splitClick(pad_, pair(kDoubleClickPlace), pairName(kDoubleClickPlace));
  waitR();
  events();

  c_.placeCursor(pad_, pair(kSendButton), pairName(kSendButton));
  waitR();
  events();
  waitR();
  if (in.jump != 1) {
    c_.click();
    c_.finalStepDone();
    if (side.pauseAfterSend) {
      in.jump = 0;
      waitR();
      events();
    } else {
      events();
      in.jump = 0;
      events();
    }
  }
  in.jump = 0;
  if (side.restoreBeforeMinimize) {
    raiseAndShow();
    events();
  }
  waitR();
  c_.minimize(pad_);
  return true;
}

bool MinipadRun::tradeOut() {
  OrderInputs& in = c_.inputs();
  const bool test = takeTestFlag();
  c_.beep();
  if (!read(kButtonNumbers)) return false;
  events();
  if (!findPad(in.simbolotoll2, minipadNotFoundTail("-(Trade_out) "))) return false;
  if (!test)
    c_.setFinalStep(
        QStringLiteral("finestra \"%1\": %2").arg(in.simbolotoll, pairName(kTradeOutButton)));
  events();
  raiseAndShow();
  events();
  raiseAndShow();
  events();
  placedClick(kTradeOutButton, test);
  c_.pause(kButtonPause);
  events();
  events();

  if (!findPad(in.simbolotoll, minipadNotFoundTail("- (Trade_out)"))) return false;
  events();
  waitR();
  raiseAndShow();
  events();
  c_.placeCursor(pad_, pair(kTradeOutButton), pairName(kTradeOutButton));
  events();
  waitR();
  if (!test) {
    c_.click();
    c_.finalStepDone();
  }
  events();
  events();
  waitR();
  raiseAndShow();
  events();
  waitR();
  events();
  waitR();
  cutAndMinimize(test);
  return true;
}

bool MinipadRun::cancelAll() {
  OrderInputs& in = c_.inputs();
  const bool test = takeTestFlag();
  if (!read(kButtonNumbers)) return false;
  events();
  waitR();
  events();
  if (!findPad(in.simbolotoll, minipadNotFoundTail("- (Cancel_all)"))) return false;
  events();
  waitR();
  raiseAndShow();
  events();
  waitR();
  raiseAndShow();
  events();
  if (!test) c_.setFinalStep(pairName(kCancelAllButton));
  placedClick(kCancelAllButton, test);
  if (!test) c_.finalStepDone();
  c_.pause(kButtonPause);
  events();
  cutAndMinimize(test);
  return true;
}

bool MinipadRun::reverse() {
  OrderInputs& in = c_.inputs();
  if (!read(kReverseNumbers)) return false;
  if (!findPad(in.simbolotoll2, minipadNotFoundTail("(reverse)"))) return false;
  events();
  raiseAndShow();
  events();
  const QString reverseButton = QStringLiteral("pulsante Reverse (49 pixel sopra la coppia 2)");
  c_.setFinalStep(reverseButton);
  c_.placeCursor(pad_, pair(kSellButton) - QPointF(0, 49), reverseButton);
  events();
  c_.click();
  c_.finalStepDone();
  c_.pause(kButtonPause);
  events();
  return true;
}

}  // namespace

MinipadPace minipadPace(double speed1) {
  double speed = speed1;
  if (!std::isfinite(speed) || speed <= 0) speed = kDefaultMinipadSpeed;
  speed = std::clamp(speed, 1.0, 20.0);
  const double step = 1000 / speed;
  return {static_cast<int>(roundHalfEven(step)),
          static_cast<int>(roundHalfEven(kButtonPause + step))};
}

QString minipadTitle(const QString& simbolotoll) {
  const qsizetype close = simbolotoll.indexOf(u')');
  return close < 0 ? simbolotoll : simbolotoll.left(close + 1);
}

bool minipadOperation(DriverContext& context, MinipadOperation operation, double speed1) {
  MinipadRun run(context, speed1);
  switch (operation) {
    case MinipadOperation::Buy:
      return run.order(kBuy);
    case MinipadOperation::Sell:
      return run.order(kSell);
    case MinipadOperation::TradeOut:
      return run.tradeOut();
    case MinipadOperation::CancelAll:
      return run.cancelAll();
    case MinipadOperation::Reverse:
      return run.reverse();
  }
  return false;
}

std::optional<DriverOutcome> runMinipadOutcome(Services& services, MinipadOperation operation,
                                               const OrderInputs& inputs, double speed1,
                                               DriverDone done) {
  return DriverQueue::of(services).run(
      inputs,
      [operation, speed1](DriverContext& c) { return minipadOperation(c, operation, speed1); },
      std::move(done));
}

bool runMinipad(Services& services, MinipadOperation operation, const OrderInputs& inputs,
                double speed1, DriverDone done) {
  const std::optional<DriverOutcome> outcome =
      runMinipadOutcome(services, operation, inputs, speed1, std::move(done));
  return outcome && outcome->done;
}

QString minipadNotFoundTail(const char* what) {
  return QStringLiteral("  non trovata ") + QString::fromUtf8(what) +
         QStringLiteral(
             "!!! Tale finestra va aperta manualmente ad ogni nuovo avvio di Strategy Runner.");
}

}  // namespace vendolin
