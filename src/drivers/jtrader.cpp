#include "drivers/jtrader.h"

#include <QRegularExpression>

#include <array>
#include <cmath>
#include <cstddef>

#include "drivers/drivercontext.h"

namespace vendolin {
namespace {

const QString kWindowTitle = QStringLiteral("Window 1");
const QString kTicketTitle = QStringLiteral("Trade (1)");
const QString kNotFoundTail = QStringLiteral("  non trovata !!!");
constexpr double kBuiltInBuyY = 375;
constexpr double kBuiltInSellY = 355;
// Where "Window 1" is clicked to take the keyboard, and the ticket's buttons across.
constexpr QPointF kWindowFocusPoint(160, 20);
constexpr double kBuyX = 170;
constexpr double kFirstSellX = 344;
// The second sell click lies this much lower than the first, at the buy button's x.
constexpr double kSecondSellDrop = 20;
constexpr int kStepPauseMs = 100;

// JTrader's instrument keys are the function keys; the name is pressed whole, never cut.
bool isFunctionKeyName(const QString& name) {
  static const QRegularExpression kName(
      QRegularExpression::anchoredPattern(QStringLiteral("[Ff]([1-9]|1[0-9]|2[0-4])")));
  return kName.match(name).hasMatch();
}

void wait(DriverContext& c, int milliseconds) {
  if (milliseconds > 0) c.pause(milliseconds);
}

// Clicking at an offset of a window: the client origin taken, events, the cursor moved there,
// events, the press and release. A copy's pauses come after taking the origin and after moving;
// `eventsBeforeClick` false presses at once once the cursor is there.
void clickAt(DriverContext& c, WindowHandle window, QPointF offset, const QString& what,
             int afterOriginMs, int afterCursorMs, bool eventsBeforeClick = true) {
  const std::optional<QPoint> point = c.pointAt(window, offset);
  wait(c, afterOriginMs);
  c.processEvents();
  c.placeCursorAt(window, point, what);
  wait(c, afterCursorMs);
  if (eventsBeforeClick) c.processEvents();
  c.click();
}

QString quantityText(const OrderInputs& inputs, JTraderProfile::Quantity quantity) {
  if (quantity == JTraderProfile::Quantity::SizeOfChange)
    return OrderValue(std::abs(inputs.variazione)).text();
  return inputs.contratti.text();
}

bool enterOrder(DriverContext& c, const JTraderProfile& profile, JTraderOrder order) {
  const JTraderPauses& pauses = order == JTraderOrder::Buy ? profile.buyPauses : profile.sellPauses;
  const QString key = c.inputs().simbolotoll;
  if (!isFunctionKeyName(key)) {
    const QString text = QStringLiteral(
                             "Attenzione: il tasto funzione di JTrader \"%1\" non è valido: va "
                             "indicato da F1 a F24. L'ordine non è stato eseguito.")
                             .arg(key);
    c.refuseAndTell(text);
    return false;
  }
  double buyY = kBuiltInBuyY;
  double sellY = kBuiltInSellY;
  if (!profile.coordinateFile.isEmpty()) {
    const std::optional<CoordinateSet> heights = c.readCoordinates(profile.coordinateFile, 2);
    if (!heights) return false;
    buyY = heights->number(1);
    sellY = heights->number(2);
  }
  // Without "Window 1" there is no window to press the key in: the order stops before anything,
  // even before a ticket left open is closed.
  if (c.findWindow(kWindowTitle) == kNoWindow) {
    c.windowNotFound(kWindowTitle, kNotFoundTail);
    return false;
  }
  wait(c, pauses.beforeStart);
  const QString buyButton = QStringLiteral("pulsante di acquisto (%1,%2)").arg(kBuyX).arg(buyY);
  const QString secondSell =
      QStringLiteral("secondo clic di vendita (%1,%2)").arg(kBuyX).arg(sellY + kSecondSellDrop);
  c.setFinalStep(QStringLiteral("finestra \"%1\": %2")
                     .arg(kTicketTitle, order == JTraderOrder::Buy ? buyButton : secondSell));

  // A ticket left open by an earlier order is asked to close: the key opens a fresh one.
  const WindowHandle leftOpen = c.findWindow(kTicketTitle);
  wait(c, pauses.afterFindingTicket);
  c.processEvents();
  // A ticket asked to close may take a while to go: until then it is not the fresh one.
  WindowHandle closing = kNoWindow;
  if (leftOpen != kNoWindow) {
    if (c.postCloseRequest(leftOpen)) closing = leftOpen;
    wait(c, pauses.afterClosingTicket);
    c.processEvents();
  }

  WindowHandle window = kNoWindow;
  for (int pass = 0; pass < profile.windowPasses; ++pass) {
    window = c.findWindow(kWindowTitle);
    if (window == kNoWindow) {
      c.windowNotFound(kWindowTitle, kNotFoundTail);
      return false;
    }
    wait(c, pauses.afterFindingWindow);
    c.processEvents();
    c.raise(window);
    wait(c, pauses.afterRaisingWindow);
    c.showNormal(window);
    wait(c, pauses.afterShowingWindow);
    c.processEvents();
  }

  // The click gives "Window 1" the keyboard for the instrument's key.
  clickAt(c, window, kWindowFocusPoint, QStringLiteral("punto 160,20 (per dargli la tastiera)"),
          pauses.afterWindowOrigin, pauses.afterWindowCursor);
  c.pause(kStepPauseMs);
  c.processEvents();

  c.sendKeys(QStringLiteral("{%1}").arg(key), true);
  c.pause(kStepPauseMs);
  c.processEvents();
  // The quantity goes into the ticket the key opened, which JTrader opens at its own pace;
  // without one nothing is typed.
  if (c.waitForWindow(kTicketTitle, closing) == kNoWindow) {
    c.windowNotFound(kTicketTitle, kNotFoundTail);
    return false;
  }
  if (profile.deleteBeforeQuantity) {
    c.sendKeys(QStringLiteral("{DEL}"));
    c.pause(kStepPauseMs);
    c.processEvents();
  }
  c.type(quantityText(c.inputs(), profile.quantity));
  c.pause(kStepPauseMs);
  c.processEvents();

  const WindowHandle ticket = c.waitForWindow(kTicketTitle, closing);
  if (ticket == kNoWindow) {
    c.windowNotFound(kTicketTitle, kNotFoundTail);
    return false;
  }
  c.raise(ticket);
  wait(c, pauses.afterRaisingTicket);
  if (order == JTraderOrder::Buy) {
    clickAt(c, ticket, {kBuyX, buyY}, buyButton, pauses.afterTicketOrigin, 0, false);
    c.finalStepDone();
    c.processEvents();
  } else {
    clickAt(c, ticket, {kFirstSellX, sellY},
            QStringLiteral("primo clic di vendita (%1,%2)").arg(kFirstSellX).arg(sellY), 0,
            pauses.afterFirstSellCursor);
    c.pause(kStepPauseMs);
    c.processEvents();
    // The origin is taken afresh: the same point, unless the ticket moved meanwhile.
    c.placeCursor(ticket, {kBuyX, sellY + kSecondSellDrop}, secondSell);
    c.click();
    c.finalStepDone();
    wait(c, pauses.afterSecondSellClick);
    c.processEvents();
  }
  return true;
}

JTraderProfile builtIn(const QString& window, JTraderPauses buyPauses = {},
                       JTraderPauses sellPauses = {}) {
  JTraderProfile p;
  p.window = window;
  p.buyPauses = buyPauses;
  p.sellPauses = sellPauses;
  return p;
}

// The MetaStock sources' copies wait before they start, and their sell at most steps.
JTraderProfile metaStockSource(const QString& window) {
  const JTraderPauses sell{.beforeStart = 100,
                           .afterFindingTicket = 100,
                           .afterClosingTicket = 1000,
                           .afterFindingWindow = 100,
                           .afterShowingWindow = 100,
                           .afterWindowOrigin = 100,
                           .afterWindowCursor = 100,
                           .afterRaisingTicket = 100,
                           .afterFirstSellCursor = 100,
                           .afterSecondSellClick = 100};
  return builtIn(window, {.beforeStart = 100}, sell);
}

}  // namespace

const JTraderProfile& jtraderProfile(JTraderWindow window) {
  static const std::array<JTraderProfile, 9> kProfiles = [] {
    JTraderProfile tsClient = builtIn(QStringLiteral("TSClient"), {.afterTicketOrigin = 100});
    tsClient.coordinateFile = QStringLiteral("c:\\vendolin\\jtrader\\coordinate.txt");
    tsClient.quantity = JTraderProfile::Quantity::SizeOfChange;
    tsClient.deleteBeforeQuantity = false;
    const JTraderPauses vendolin3Buy{.beforeStart = 100,
                                     .afterFindingWindow = 100,
                                     .afterRaisingWindow = 100,
                                     .afterShowingWindow = 100};
    const JTraderPauses vendolin3Sell{
        .beforeStart = 100, .afterRaisingWindow = 100, .afterShowingWindow = 100};
    const JTraderPauses serverBuy{.afterFindingWindow = 100, .afterShowingWindow = 100};
    const JTraderPauses serverSell{.afterShowingWindow = 100};
    JTraderProfile excel =
        builtIn(QStringLiteral("Excel"), {.afterFindingTicket = 500}, {.beforeStart = 500});
    excel.windowPasses = 2;
    // In the order of JTraderWindow.
    return std::array{
        builtIn(QStringLiteral("Web_keria")),
        tsClient,
        builtIn(QStringLiteral("Web")),
        builtIn(QStringLiteral("Vendolin3"), vendolin3Buy, vendolin3Sell),
        builtIn(QStringLiteral("TSServer"), serverBuy, serverSell),
        builtIn(QStringLiteral("Invio"), serverBuy, serverSell),
        metaStockSource(QStringLiteral("Form1")),
        metaStockSource(QStringLiteral("MSServer")),
        excel,
    };
  }();
  return kProfiles.at(static_cast<std::size_t>(window));
}

bool runJTrader(Services& services, const JTraderProfile& profile, JTraderOrder order,
                const OrderInputs& inputs, DriverDone done) {
  auto steps = [profile, order](DriverContext& c) { return enterOrder(c, profile, order); };
  return DriverQueue::of(services).runDone(inputs, steps, std::move(done));
}

}  // namespace vendolin
