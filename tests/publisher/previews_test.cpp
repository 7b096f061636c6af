// The texts a row of the manual publishing window produces: the performance line and the
// previews of the price, stop and target.
#include "publisher/previews.h"

#include <gtest/gtest.h>

#include "support/paramnames.h"

namespace vendolin::publisher {
namespace {

const QString kHead = QStringLiteral("03 M 2026/12/14 9.05.07");

struct PreviewCase {
  const char* name;
  const char* locale;
  PreviewBox box;
  // Row 3 with the key F4; the boxes the case sets.
  const char* gain;
  const char* valoretick;
  const char* contratt;
  const char* price;
  const char* tickstop;
  const char* target;
  // What follows the channel, " M ", the date and the time.
  const char* after;
};

const PreviewCase kCases[] = {
    {"contracts", "it_IT", PreviewBox::Contratt, "4", "12,5", "2", "", "", "",
     "  F4  4 tick  pari a 100 euro"},
    {"gain", "it_IT", PreviewBox::Gain, "4", "12,5", "2", "", "", "",
     "  F4  4 tick  pari a 100 euro"},
    {"fraction", "it_IT", PreviewBox::Valoretick, "5", "12,5", "1", "", "", "",
     "  F4  5 tick  pari a 62,5 euro"},
    {"negative_gain", "it_IT", PreviewBox::Gain, "-3", "10", "3", "", "", "",
     "  F4  -3 tick  pari a -90 euro"},
    {"point_tick_value_under_a_decimal_comma", "it_IT", PreviewBox::Valoretick, "4", "12.5", "2",
     "", "", "", "  F4  4 tick  pari a 1000 euro"},
    {"point_tick_value_under_a_decimal_point", "en_US", PreviewBox::Valoretick, "4", "12.5", "2",
     "", "", "", "  F4  4 tick  pari a 100 euro"},
    {"empty_gain", "it_IT", PreviewBox::Contratt, "", "12,5", "2", "", "", "",
     "  F4   tick  pari a  euro"},
    {"empty_tick_value", "it_IT", PreviewBox::Gain, "4", "", "2", "", "", "",
     "  F4  4 tick  pari a  euro"},
    {"word_tick_value", "it_IT", PreviewBox::Valoretick, "4", "dieci", "2", "", "", "",
     "  F4  4 tick  pari a  euro"},
    {"empty_contracts", "it_IT", PreviewBox::Contratt, "4", "12,5", "", "", "", "",
     "  F4  4 tick  pari a 0 euro"},
    {"contracts_read_by_their_numeric_value", "it_IT", PreviewBox::Contratt, "4", "12,5", "2,9", "",
     "", "", "  F4  4 tick  pari a 100 euro"},
    {"amount_too_large_for_a_number", "it_IT", PreviewBox::Gain, "1E300", "1E300", "1", "", "", "",
     "  F4  1E300 tick  pari a  euro"},
    {"price", "it_IT", PreviewBox::Price, "", "", "2", "1.2500", "0.0050", "",
     " Sell/Buy 2 contratti at: 1.2500 stop at: 1,245"},
    {"stop", "it_IT", PreviewBox::Tickstop, "", "", "2", "1.2500", "0.0050", "",
     " Buy/Sell 2 contratti at: 1.2500 stop at: 1,245/1,255"},
    {"stop_under_a_decimal_point", "en_US", PreviewBox::Tickstop, "", "", "2", "1.2500", "0.0050",
     "", " Buy/Sell 2 contratti at: 1.2500 stop at: 1.245/1.255"},
    {"price_typed_with_a_comma", "it_IT", PreviewBox::Price, "", "", "2", "1,25", "0.0050", "",
     " Sell/Buy 2 contratti at: 1,25 stop at: 0,995"},
    {"stop_with_a_price_typed_with_a_comma", "it_IT", PreviewBox::Tickstop, "", "", "2", "1,25",
     "0.0050", "", " Buy/Sell 2 contratti at: 1,25 stop at: 0,995/1,005"},
    {"empty_price_and_stop", "it_IT", PreviewBox::Tickstop, "", "", "", "", "", "",
     " Buy/Sell  contratti at:  stop at: 0/0"},
    {"target", "it_IT", PreviewBox::Target, "", "", "2", "1.2500", "0.0050", "1,255",
     " Buy/Sell Exit at: 1,255"},
};

class PreviewTest : public ::testing::TestWithParam<PreviewCase> {};

TEST_P(PreviewTest, ShowsTheRowsText) {
  const PreviewCase& c = GetParam();
  InvioRowTexts row;
  row.canale = QStringLiteral("03");
  row.key = QStringLiteral("F4");
  row.gain = QString::fromUtf8(c.gain);
  row.valoretick = QString::fromUtf8(c.valoretick);
  row.contratt = QString::fromUtf8(c.contratt);
  row.price = QString::fromUtf8(c.price);
  row.tickstop = QString::fromUtf8(c.tickstop);
  row.target = QString::fromUtf8(c.target);
  const QLocale locale(QString::fromLatin1(c.locale));
  EXPECT_EQ(
      previewText(c.box, row, QStringLiteral("2026/12/14"), QStringLiteral("9.05.07"), locale),
      kHead + QString::fromUtf8(c.after));
}

INSTANTIATE_TEST_SUITE_P(Cases, PreviewTest, ::testing::ValuesIn(kCases), test::ByName());

// The performance preview is the performance line the row's "Send" publishes, and its amount
// stands alone too.
TEST(PerformanceLineTest, IsThePreviewOfTheContractsGainAndTickValue) {
  const QLocale italian(QStringLiteral("it_IT"));
  InvioRowTexts row;
  row.canale = QStringLiteral("02");
  row.key = QStringLiteral("F3");
  row.gain = QStringLiteral("6");
  row.valoretick = QStringLiteral("10");
  row.contratt = QStringLiteral("3");
  const QString data = QStringLiteral("2026/12/14");
  const QString time = QStringLiteral("14.30.00");
  EXPECT_EQ(rigaperformance(row, data, time, italian),
            QStringLiteral("02 M 2026/12/14 14.30.00  F3  6 tick  pari a 180 euro"));
  EXPECT_EQ(performanceAmount(row, italian), QStringLiteral("180"));
  for (PreviewBox box : {PreviewBox::Contratt, PreviewBox::Gain, PreviewBox::Valoretick})
    EXPECT_EQ(previewText(box, row, data, time, italian),
              rigaperformance(row, data, time, italian));
}

}  // namespace
}  // namespace vendolin::publisher
