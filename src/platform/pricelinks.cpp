#include "platform/pricelinks.h"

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

bool setPriceLink(DdeTextLink& link, const PriceLinkTarget& target, LinkMode mode) {
  link.setMode(LinkMode::None);
  link.setTopic(target.topic);
  link.setItem(target.item);
  return link.setMode(mode);
}

std::optional<std::array<bool, 3>> impostalinkdde(const QString& source, const QString& code,
                                                  const PriceLinks& links) {
  const std::optional<PriceLinkTargets> targets = priceSourceLinks(source, code);
  if (!targets) return std::nullopt;
  std::array<bool, 3> made{};
  for (std::size_t i = 0; i < links.size(); ++i)
    if (links[i]) made[i] = setPriceLink(*links[i], (*targets)[i], LinkMode::Automatic);
  return made;
}

}  // namespace vendolin
