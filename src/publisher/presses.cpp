#include "publisher/presses.h"

#include "common/textvalue.h"

namespace vendolin::publisher {
namespace {

// What a press leaves in `contratti`.
enum class Quantity { Contratt, One, MinusOne, Unchanged };
// How the button's text is made.
enum class Text { Fixed, PricedBuy, PricedSell, Exit, Message };

struct PressRule {
  PressButton button;
  bool isOrder;
  Quantity quantity;
  Text text;
  const char* fixed;  // the text of a Fixed press
  PressOrder order;
};

// clang-format off
constexpr PressRule kRules[] = {
    {PressButton::buyy,   true,  Quantity::Contratt,  Text::PricedBuy,  nullptr, PressOrder::JTraderBuy},
    {PressButton::selll,  true,  Quantity::Contratt,  Text::PricedSell, nullptr, PressOrder::MacroSell},
    {PressButton::exit,   true,  Quantity::Contratt,  Text::Exit,       nullptr, PressOrder::MacroSell},
    {PressButton::compra, true,  Quantity::One,       Text::Fixed,      "BUY 1 : Posizione attuale LONG",    PressOrder::MacroBuy},
    {PressButton::vendi,  true,  Quantity::One,       Text::Fixed,      "SELL -1 : Posizione attuale SHORT", PressOrder::MacroSell},
    {PressButton::Flat,   false, Quantity::MinusOne,  Text::Fixed,      "Posizione Attuale FLAT",  PressOrder::None},
    {PressButton::LONGG,  false, Quantity::MinusOne,  Text::Fixed,      "Posizione Attuale LONG",  PressOrder::None},
    {PressButton::SHORT,  false, Quantity::MinusOne,  Text::Fixed,      "Posizione Attuale SHORT", PressOrder::None},
    {PressButton::Mex,    false, Quantity::Unchanged, Text::Message,    nullptr, PressOrder::None},
};
// clang-format on

const PressRule& ruleOf(PressButton button) {
  for (const PressRule& r : kRules)
    if (r.button == button) return r;
  return kRules[0];
}

// "BUY 2 contratti at: 1.2500  stop at: 1,245": the side, the contracts and the price as typed,
// the stop price as a number text.
QString pricedText(const char* side, const InvioRowTexts& row, double stopPrice,
                   const QLocale& locale) {
  return QString::fromLatin1(side) + row.contratt + QStringLiteral(" contratti at: ") + row.price +
         QStringLiteral("  stop at: ") + numberText(stopPrice, locale);
}

}  // namespace

ManualPress manualPress(PressButton button, const InvioRowTexts& row, PricedSide lastPriced,
                        const QLocale& locale) {
  const PressRule& rule = ruleOf(button);
  ManualPress p;
  p.isOrder = rule.isOrder;
  p.order = rule.order;
  switch (rule.quantity) {
    case Quantity::Contratt:
      p.contratti = row.contratt;
      break;
    case Quantity::One:
      p.contratti = QStringLiteral("1");
      break;
    case Quantity::MinusOne:
      p.contratti = QStringLiteral("-1");
      break;
    case Quantity::Unchanged:
      break;
  }
  const double price = textValue(row.price);
  const double stop = textValue(row.tickstop);
  switch (rule.text) {
    case Text::Fixed:
      p.text = QString::fromLatin1(rule.fixed);
      break;
    case Text::PricedBuy:
      p.text = pricedText("BUY ", row, price - stop, locale);
      p.target = numberText(price + stop, locale);
      break;
    case Text::PricedSell:
      p.text = pricedText("Sell ", row, price + stop, locale);
      p.target = numberText(price - stop, locale);
      break;
    case Text::Exit:
      p.text = QStringLiteral("Exit at: ") + row.target;
      // The exit closes the row's position: a short is bought back.
      if (lastPriced == PricedSide::Sell) p.order = PressOrder::MacroBuy;
      break;
    case Text::Message:
      p.text = row.sistema;
      break;
  }
  return p;
}

PricedSide pricedSideAfter(PressButton button, PricedSide before) {
  switch (button) {
    case PressButton::buyy:
      return PricedSide::Buy;
    case PressButton::selll:
      return PricedSide::Sell;
    default:
      return before;
  }
}

QString orderNotPlacedLine(const QString& time, int row, const QString& reason) {
  QString line = QStringLiteral("%1 Ordine della riga %2 non eseguito").arg(time).arg(row);
  if (!reason.isEmpty()) line += QStringLiteral(": ") + reason;
  return line;
}

}  // namespace vendolin::publisher
