#pragma once

#include <QString>

#include <array>
#include <optional>

#include "platform/ddelink.h"

namespace vendolin {

// The price sources a window can follow by DDE (the trading platforms' own DDE servers) and the
// three prices it follows of an instrument: last price, best bid and best ask.

// Where one price lies: the link's topic ("Application|Topic") and item.
struct PriceLinkTarget {
  QString topic;
  QString item;

  friend bool operator==(const PriceLinkTarget&, const PriceLinkTarget&) = default;
};

// Last price, best bid, best ask.
using PriceLinkTargets = std::array<PriceLinkTarget, 3>;

// The three prices of the instrument `code` on `source`, "QuickTrade", "SellaExtreme" or "T3"
// (compared exactly); no value for any other source.
//   QuickTrade    "IWDDE|STOCK_PRICE" code?StockPrice, "IWDDE|BOOK" code?bidPrice1 and
//                 code?askPrice1
//   SellaExtreme  "DDEXT|DR" and the code itself, for all three
//   T3            "T3_DDE_SERVER|T3_DDE_QUOTE_TOPIC", code@last_price, code@best_bid1,
//                 code@best_ask1
std::optional<PriceLinkTargets> priceSourceLinks(const QString& source, const QString& code);

// Sets one box's link as a box's link properties are set: mode None, topic, item, then `mode`.
// False when an Automatic link could not be made (no price will come).
bool setPriceLink(DdeTextLink& link, const PriceLinkTarget& target, LinkMode mode);

// The links of the three price boxes of a window, in the same order; null for a box the window
// does not have.
using PriceLinks = std::array<DdeTextLink*, 3>;

// `impostalinkdde`: links the three price boxes to the instrument `code` of `source`, each link
// in turn set as a box's link is: mode None, topic, item, mode Automatic. For each link, whether
// it was made (false for a missing box, and for a server that does not answer: no price will
// come); no value, and nothing set, for a source that is none of the three. The links must
// outlive the call (a value a link delivers runs its box's change handler).
std::optional<std::array<bool, 3>> impostalinkdde(const QString& source, const QString& code,
                                                  const PriceLinks& links);

}  // namespace vendolin
