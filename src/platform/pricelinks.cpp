#include "platform/pricelinks.h"

#include "platform/ddelink.h"

namespace vendolin {

std::optional<PriceLinkTargets> priceSourceLinks(const QString& source, const QString& code) {
  if (source == u"QuickTrade") {
    const QString book = QStringLiteral("IWDDE|BOOK");
    return PriceLinkTargets{
        {{QStringLiteral("IWDDE|STOCK_PRICE"), code + QStringLiteral("?StockPrice")},
         {book, code + QStringLiteral("?bidPrice1")},
         {book, code + QStringLiteral("?askPrice1")}}};
  }
  if (source == u"SellaExtreme") {
    const PriceLinkTarget each{QStringLiteral("DDEXT|DR"), code};
    return PriceLinkTargets{{each, each, each}};
  }
  if (source == u"T3") {
    const QString quote = QStringLiteral("T3_DDE_SERVER|T3_DDE_QUOTE_TOPIC");
    return PriceLinkTargets{{{quote, code + QStringLiteral("@last_price")},
                             {quote, code + QStringLiteral("@best_bid1")},
                             {quote, code + QStringLiteral("@best_ask1")}}};
  }
  return std::nullopt;
}

std::optional<std::array<bool, 3>> impostalinkdde(const QString& source, const QString& code,
                                                  const PriceLinks& links) {
  const std::optional<PriceLinkTargets> targets = priceSourceLinks(source, code);
  if (!targets) return std::nullopt;
  std::array<bool, 3> made{};
  for (std::size_t i = 0; i < links.size(); ++i) {
    DdeTextLink* link = links[i];
    if (!link) continue;
    link->setMode(LinkMode::None);
    link->setTopic((*targets)[i].topic);
    link->setItem((*targets)[i].item);
    made[i] = link->setMode(LinkMode::Automatic);
  }
  return made;
}

}  // namespace vendolin
