// The DDE price links of the price sources: which topic and item each of the three prices
// takes, and the links set in turn on a window's three price boxes.
#include "platform/pricelinks.h"

#include <QLineEdit>

#include <gtest/gtest.h>

#include <memory>

#include "platform/ddelink.h"
#include "support/fakeservices.h"
#include "support/paramnames.h"

namespace vendolin {
namespace {

using test::FakeDdeLink;

struct SourceCase {
  const char* name;
  const char* source;
  PriceLinkTargets targets;
};

const SourceCase kSources[] = {
    {"QuickTrade",
     "QuickTrade",
     {{{"IWDDE|STOCK_PRICE", "FIB?StockPrice"},
       {"IWDDE|BOOK", "FIB?bidPrice1"},
       {"IWDDE|BOOK", "FIB?askPrice1"}}}},
    {"SellaExtreme",
     "SellaExtreme",
     {{{"DDEXT|DR", "FIB"}, {"DDEXT|DR", "FIB"}, {"DDEXT|DR", "FIB"}}}},
    {"T3",
     "T3",
     {{{"T3_DDE_SERVER|T3_DDE_QUOTE_TOPIC", "FIB@last_price"},
       {"T3_DDE_SERVER|T3_DDE_QUOTE_TOPIC", "FIB@best_bid1"},
       {"T3_DDE_SERVER|T3_DDE_QUOTE_TOPIC", "FIB@best_ask1"}}}},
};

// Three price boxes, each with its link to the fake servers.
struct PriceBoxes {
  explicit PriceBoxes(FakeDdeLink& server) {
    for (std::size_t i = 0; i < 3; ++i) {
      boxes[i] = std::make_unique<QLineEdit>();
      links[i] = std::make_unique<DdeTextLink>(server, QStringLiteral("c:\\vendolin\\"));
      bindToText(*links[i], boxes[i].get());
    }
  }
  PriceLinks all() const { return {links[0].get(), links[1].get(), links[2].get()}; }
  std::array<std::unique_ptr<QLineEdit>, 3> boxes;
  std::array<std::unique_ptr<DdeTextLink>, 3> links;
};

class PriceSource : public ::testing::TestWithParam<SourceCase> {};

// Each source's three prices, linked in the order last, bid, ask: the boxes show the server's
// values, and each link is told made.
TEST_P(PriceSource, LinksTheThreePrices) {
  const SourceCase& c = GetParam();
  const QString source = QString::fromLatin1(c.source);
  EXPECT_EQ(priceSourceLinks(source, QStringLiteral("FIB")), c.targets);

  FakeDdeLink server;
  const QStringList values = {"21500", "21495", "21505"};
  for (std::size_t i = 0; i < 3; ++i)
    server.setValue(c.targets[i].topic, c.targets[i].item,
                    c.targets[i] == c.targets[0] ? values[0] : values[i]);
  PriceBoxes w(server);
  EXPECT_EQ(impostalinkdde(source, QStringLiteral("FIB"), w.all()),
            (std::array<bool, 3>{true, true, true}));
  ASSERT_EQ(server.requests.size(), 3);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(server.requests[i].topic, c.targets[i].topic);
    EXPECT_EQ(server.requests[i].item, c.targets[i].item);
    EXPECT_EQ(w.links[i]->mode(), LinkMode::Automatic);
    EXPECT_EQ(w.boxes[i]->text(), c.targets[i] == c.targets[0] ? values[0] : values[i]);
  }

  // Linked again to another instrument, each link ends and is made anew.
  server.setValue(c.targets[0].topic, c.targets[0].item, QStringLiteral("21510"));
  EXPECT_TRUE(impostalinkdde(source, QStringLiteral("FIB"), w.all()).has_value());
  EXPECT_EQ(server.liveLinks(), 3);
  EXPECT_EQ(w.boxes[0]->text(), u"21510");
}

INSTANTIATE_TEST_SUITE_P(Sources, PriceSource, ::testing::ValuesIn(kSources),
                         [](const ::testing::TestParamInfo<SourceCase>& p) {
                           return test::nameFrom(p.param.name);
                         });

// Any other source text (letter case counts) sets nothing; a box the window lacks and a server
// that does not answer give links not made.
TEST(PriceLinks, OtherSourcesMissingBoxesAndSilentServers) {
  FakeDdeLink server;
  PriceBoxes w(server);
  for (const char* other : {"", "quicktrade", "T3 ", "Excel"}) {
    EXPECT_EQ(priceSourceLinks(QString::fromLatin1(other), QStringLiteral("FIB")), std::nullopt);
    EXPECT_EQ(impostalinkdde(QString::fromLatin1(other), QStringLiteral("FIB"), w.all()),
              std::nullopt);
  }
  EXPECT_TRUE(server.requests.isEmpty());

  server.serve(QStringLiteral("DDEXT|DR"));
  EXPECT_EQ(impostalinkdde(QStringLiteral("SellaExtreme"), QStringLiteral("FIB"),
                           {w.links[0].get(), nullptr, w.links[2].get()}),
            (std::array<bool, 3>{true, false, true}));
  EXPECT_EQ(server.requests.size(), 2);

  EXPECT_EQ(impostalinkdde(QStringLiteral("T3"), QStringLiteral("FIB"), w.all()),
            (std::array<bool, 3>{false, false, false}));
  for (const auto& link : w.links) {
    EXPECT_EQ(link->mode(), LinkMode::None);
    EXPECT_EQ(link->topic(), u"T3_DDE_SERVER|T3_DDE_QUOTE_TOPIC");
  }
  EXPECT_EQ(server.liveLinks(), 0);
}

}  // namespace
}  // namespace vendolin
