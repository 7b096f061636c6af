#include "receivers/orderplacement.h"

#include <memory>

#include "platform/services.h"

namespace vendolin::receivers {

MacroBuild buildOrderLines(const OrderPlacement& placement, OrderWindowValues& values) {
  MacroValues& lines = values.lines;
  lines.tol = values.tol;
  lines.contratti = values.contratti.isNumber() ? MacroQuantity(values.contratti.number())
                                                : MacroQuantity::fromText(values.contratti.text());
  lines.posizione = MacroQuantity(values.posizione);
  lines.simbolotoll = values.simbolotoll;
  lines.chiudi = values.chiudi;
  lines.inverti = values.inverti;
  lines.apri = values.apri;
  if (placement.macros) return buildMacroLines(*placement.macros, MacroBuilder::Macro, lines);
  MacroBuild none;
  for (MacroBuild::Line& line : none.lines)
    line.problem = QStringLiteral("Nessuna macro per la piattaforma \"%1\"").arg(values.tol);
  return none;
}

Placed placeOrder(Services& services, const OrderPlacement& placement,
                  const OrderWindowValues& values, const MacroBuild& build, OrderLine line) {
  const bool single = line == OrderLine::Buy || line == OrderLine::Sell;
  if (single && placement.jtrader && values.tol == u"Jtrader") {
    OrderInputs inputs;
    inputs.tol = values.tol;
    inputs.simbolotoll = values.simbolotoll;
    inputs.contratti = values.contratti;
    inputs.variazione = values.variazione;
    // The run tells its outcome when it has run: now, or after a run it waits for.
    auto went = std::make_shared<std::optional<bool>>();
    runJTrader(services, jtraderProfile(*placement.jtrader),
               line == OrderLine::Buy ? JTraderOrder::Buy : JTraderOrder::Sell, inputs,
               [went](const DriverOutcome& outcome) { *went = outcome.done; });
    if (!went->has_value()) return Placed::Queued;
    return **went ? Placed::Done : Placed::Failed;
  }
  static constexpr MacroLine kLines[] = {MacroLine::Buy, MacroLine::Sell, MacroLine::DBuy,
                                         MacroLine::DSell};
  const auto notStarted = [](const MacroStart& start) {
    return start.problem + QStringLiteral("\nL'ordine non è stato eseguito.");
  };
  // A start that waits for its turn tells its failure when it comes, without holding anything
  // under automatic work.
  const std::optional<MacroStart> start = startMacroInTurn(
      services, build, kLines[static_cast<int>(line)],
      [&services, notStarted](const MacroStart& later) {
        if (!later.started)
          services.dialogs->tell(QString::fromLatin1(kDriverNoticeKind), notStarted(later));
      });
  if (!start) return Placed::Queued;
  if (start->started) return Placed::Done;
  services.dialogs->message(notStarted(*start));
  return Placed::Failed;
}

bool warnWhenNoPlatform(Services& services, const QString& platformBox) {
  if (platformBox != kPlatformPlaceholder) return false;
  services.dialogs->message(
      QStringLiteral("Attenzione. Per attivare questa funzione è necessario aver predisposto la "
                     "piattaforma di trading"));
  return true;
}

}  // namespace vendolin::receivers
