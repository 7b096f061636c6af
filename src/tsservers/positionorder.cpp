#include "tsservers/positionorder.h"

#include <memory>

#include "common/textvalue.h"
#include "drivers/srunnerwindow.h"
#include "platform/services.h"
#include "ui/savedbox.h"

namespace vendolin::tsservers {

MacroBuild buildPositionLines(const PositionOrderProfile& profile, const PositionOrder& order,
                              MacroValues& lines) {
  lines.tol = order.tol;
  lines.contratti = MacroQuantity(order.contratti);
  lines.posizione = MacroQuantity(order.posizione);
  lines.simbolotoll = order.simbolotoll;
  lines.chiudi = order.chiudi ? 1 : 0;
  lines.inverti = order.inverti ? 1 : 0;
  lines.apri = order.apri ? 1 : 0;
  return buildMacroLines(profile.macros, order.builder, lines);
}

namespace {

OrderInputs driverInputs(const PositionOrder& order) {
  OrderInputs inputs;
  inputs.tol = order.tol;
  inputs.simbolotoll = order.simbolotoll;
  inputs.contratti = OrderValue(order.contratti);
  inputs.variazione = order.buy ? order.contratti : -order.contratti;
  return inputs;
}

OrderHandOver driverHandOver(const DriverOutcome& outcome) {
  if (outcome.done) return {true, {}};
  const QString reason = outcome.reasons.join(QStringLiteral("; "));
  return {false,
          reason.isEmpty()
              ? QStringLiteral("l'operazione sulla piattaforma non è arrivata alla fine")
              : reason,
          !outcome.onPlatform.isEmpty()};
}

}  // namespace

bool startsMacroPlayer(const PositionOrderProfile& profile, const QString& tol) {
  return tol != u"Jtrader" && !(profile.drivesSRunner && tol == u"Strategy Runner");
}

bool handOverPositionOrder(Services& services, const PositionOrderProfile& profile,
                           const PositionOrder& order, const MacroBuild& build,
                           OrderHandedOver done) {
  // Told during the call, unless the run waits for another run of the program.
  auto told = std::make_shared<bool>(false);
  const DriverDone driverDone = [told, done](const DriverOutcome& outcome) {
    *told = true;
    if (done) done(driverHandOver(outcome));
  };
  const OrderInputs inputs = driverInputs(order);
  if (order.tol == u"Jtrader") {
    runJTrader(services, jtraderProfile(profile.jtrader),
               order.buy ? JTraderOrder::Buy : JTraderOrder::Sell, inputs, driverDone);
    return *told;
  }
  if (profile.drivesSRunner && order.tol == u"Strategy Runner") {
    runSRunnerWindow(services, kSRunnerWindowVendolin3,
                     order.buy ? SRunnerWindowOperation::Buy : SRunnerWindowOperation::Sell, inputs,
                     driverDone);
    return *told;
  }
  const std::optional<MacroStart> start =
      startMacroInTurn(services, build, order.buy ? MacroLine::Buy : MacroLine::Sell,
                       [done](const MacroStart& later) {
                         if (done) done({later.started, later.problem});
                       });
  if (!start) return false;
  if (done) done({start->started, start->problem});
  return true;
}

namespace {
QString executedLineAfter(const QString& head, const QString& data, const QString& time,
                          const QString& sistem, double variazione, const QLocale& locale) {
  const bool buy = variazione > 0;
  return head + data + u' ' + time + (buy ? QStringLiteral("    ") : QStringLiteral("  ")) +
         sistem + QStringLiteral("  ") + (buy ? QStringLiteral("BUY") : QStringLiteral("SELL")) +
         u' ' + numberText(variazione, locale);
}
}  // namespace

QString rigaeseguito(const QString& data, const QString& time, const QString& sistem,
                     double variazione, const QLocale& locale) {
  return ui::savedBoxText(
      executedLineAfter(QStringLiteral("Eseguito "), data, time, sistem, variazione, locale));
}

QString unfinishedOrderLine(const QString& data, const QString& time, const QString& sistem,
                            double variazione, const QString& reason, const QLocale& locale) {
  return ui::savedBoxText(
      executedLineAfter(QStringLiteral("NON COMPLETATO "), data, time, sistem, variazione, locale) +
      QStringLiteral(": ") + reason);
}

QString orderNotExecutedLine(const QString& time, int row, const QString& reason) {
  return QStringLiteral("%1 Riga %2: ordine non eseguito: %3")
      .arg(time, QString::number(row), reason);
}

QString openingPositionLine(const QString& time, int row) {
  return QStringLiteral(
             "%1 Riga %2: posizione già aperta all'apertura della tabella, ordine non eseguito")
      .arg(time, QString::number(row));
}

}  // namespace vendolin::tsservers
