// The manual publishing window's configuration file: any bytes read as the file, every
// configuration the window can save read back as saved, and the previews the load shows and the
// presses of the row buttons make from what it read.

#include <cmath>

#include "common/textvalue.h"
#include "fuzzing.h"
#include "publisher/invioconfig.h"
#include "publisher/presses.h"
#include "publisher/previews.h"
#include "serving/roomfiles.h"

namespace vendolin::fuzz {
namespace {

using publisher::InvioConfigValues;
using publisher::InvioRowTexts;
using publisher::kInvioRows;
using publisher::StoredInvioConfig;

QList<const std::optional<QString>*> fieldsInOrder(const StoredInvioConfig& s) {
  QList<const std::optional<QString>*> out;
  for (int n = 1; n <= kInvioRows; ++n) {
    const publisher::StoredInvioRow& r = s[n];
    out += {&r.room, &r.canale, &r.valoretick, &r.contratt, &r.price, &r.tickstop};
  }
  return out;
}

// The performance line of a row the load filled: its head and tail as the format has them, the
// gain as typed, and an amount that is empty or a finite number in the locale's form.
void requirePerformanceLine(const publisher::StoredInvioRow& r, const QString& gain,
                            const QLocale& locale) {
  InvioRowTexts row;
  row.canale = r.canale.value_or(QString());
  row.valoretick = r.valoretick.value_or(QString());
  row.contratt = r.contratt.value_or(QString());
  row.gain = gain;
  const QString data = QStringLiteral("2026/12/14");
  const QString time = QStringLiteral("9.05.07");
  const QString line = publisher::rigaperformance(row, data, time, locale);
  const QString amount = publisher::performanceAmount(row, locale);
  FUZZ_REQUIRE(line == row.canale + QStringLiteral(" M 2026/12/14 9.05.07    ") + gain +
                           QStringLiteral(" tick  pari a ") + amount + QStringLiteral(" euro"),
               "the performance line is its pieces in order", shown(line));
  if (!amount.isEmpty()) {
    const std::optional<double> back = localeValue(amount, locale);
    FUZZ_REQUIRE(back && std::isfinite(*back), "the amount is a number in the locale's form",
                 shown(amount));
  }
}

// The presses of a row the load filled: each leaves the quantity its button says, a priced
// press writes a target that reads back as a finite number of the locale, the exit closes the
// last priced side, and every manual line stays one record.
void requirePresses(const publisher::StoredInvioRow& r, const QLocale& locale) {
  using publisher::PressButton;
  InvioRowTexts row;
  row.canale = r.canale.value_or(QString());
  row.key = r.room.value_or(QString());  // other fields stand for the boxes the file does not keep
  row.contratt = r.contratt.value_or(QString());
  row.price = r.price.value_or(QString());
  row.tickstop = r.tickstop.value_or(QString());
  row.target = r.valoretick.value_or(QString());
  row.sistema = r.valoretick.value_or(QString());
  // Each button after no priced press, and the exit after a sell too.
  const std::pair<PressButton, publisher::PricedSide> presses[] = {
      {PressButton::buyy, publisher::PricedSide::None},
      {PressButton::selll, publisher::PricedSide::None},
      {PressButton::exit, publisher::PricedSide::None},
      {PressButton::exit, publisher::PricedSide::Sell},
      {PressButton::compra, publisher::PricedSide::None},
      {PressButton::vendi, publisher::PricedSide::None},
      {PressButton::Flat, publisher::PricedSide::None},
      {PressButton::LONGG, publisher::PricedSide::None},
      {PressButton::SHORT, publisher::PricedSide::None},
      {PressButton::Mex, publisher::PricedSide::None}};
  for (const auto& [b, side] : presses) {
    const publisher::ManualPress p = publisher::manualPress(b, row, side, locale);
    const bool priced = b == PressButton::buyy || b == PressButton::selll;
    std::optional<QString> quantity = QStringLiteral("-1");
    if (b == PressButton::Mex) quantity.reset();
    if (priced || b == PressButton::exit) quantity = row.contratt;
    if (b == PressButton::compra || b == PressButton::vendi) quantity = QStringLiteral("1");
    FUZZ_REQUIRE(p.contratti == quantity, "a press leaves its button's quantity",
                 shown(row.contratt));
    FUZZ_REQUIRE(p.target.has_value() == priced, "only the priced presses write the target");
    if (p.target) {
      const std::optional<double> back = localeValue(*p.target, locale);
      FUZZ_REQUIRE(back && std::isfinite(*back), "the target is a number of the locale",
                   shown(*p.target));
    }
    if (b == PressButton::exit)
      FUZZ_REQUIRE(
          p.order == (side == publisher::PricedSide::Sell ? publisher::PressOrder::MacroBuy
                                                          : publisher::PressOrder::MacroSell),
          "the exit closes the last priced side");
    const QString line = serving::rigamanuale(row.canale, QStringLiteral("2026/12/14"),
                                                QStringLiteral("9.05.07"), row.key, p.text);
    FUZZ_REQUIRE(!line.contains(u'"') && !line.contains(u'\r') && !line.contains(u'\n'),
                 "a manual line stays one record", shown(line));
  }
}

void readAnyFile(const QByteArray& bytes) {
  std::optional<RecordReader> reader = RecordReader::open(fileWith(bytes));
  FUZZ_REQUIRE(reader.has_value(), "the configuration file opens");
  const StoredInvioConfig read = publisher::readInvioConfig(*reader);
  const auto fields = fieldsInOrder(read);
  FUZZ_REQUIRE(fields.size() == 6 * kInvioRows, "fifteen records hold the fields");
  requireFieldsInSequence(fields);
  const QLocale italian(QLocale::Italian, QLocale::Italy);
  for (int n = 1; n <= kInvioRows; ++n)
    // Another field of the row stands for the gain, which the file does not keep.
    requirePerformanceLine(read[n], read[n].price.value_or(QString()), italian);
  // The presses of each distinct row (most rows of most inputs are alike).
  QStringList pressed;
  for (int n = 1; n <= kInvioRows; ++n) {
    const publisher::StoredInvioRow& r = read[n];
    const QString row =
        QStringList{r.room.value_or(QString()),       r.canale.value_or(QString()),
                    r.valoretick.value_or(QString()), r.contratt.value_or(QString()),
                    r.price.value_or(QString()),      r.tickstop.value_or(QString())}
            .join(u'\n');
    if (pressed.contains(row)) continue;
    pressed.append(row);
    requirePresses(r, italian);
  }
}

// A configuration as the window saves it from its boxes, read back field by field.
void savedConfigReadsBack(FuzzedDataProvider& in) {
  InvioConfigValues v;
  QStringList expected;
  for (int n = 1; n <= kInvioRows; ++n) {
    publisher::InvioConfigRow& r = v[n];
    for (QString* box : {&r.room, &r.canale, &r.valoretick, &r.contratt, &r.price, &r.tickstop}) {
      *box = boxText(in, 16);
      expected.append(*box);
    }
  }
  std::optional<RecordReader> reader =
      RecordReader::open(fileWith(recordBytes(publisher::invioConfigRecords(v))));
  FUZZ_REQUIRE(reader.has_value(), "the configuration file opens");
  const StoredInvioConfig read = publisher::readInvioConfig(*reader);
  requireReadBack(fieldsInOrder(read), expected);
  FUZZ_REQUIRE(reader->atEnd(), "nothing follows the saved configuration");
}

}  // namespace
}  // namespace vendolin::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vendolin::fuzz;
  readAnyFile(inputBytes(data, size));
  FuzzedDataProvider in(data, size);
  savedConfigReadsBack(in);
  return 0;
}
