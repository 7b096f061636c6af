// The configuration files of the TradeStation windows, for each window's layout: any bytes
// read as the file, and every configuration a window can save read back as saved.

#include "fuzzing.h"
#include "tsservers/positionconfig.h"

namespace vendolin::fuzz {
namespace {

using tsservers::ConfigBox;
using tsservers::ConfigSetting;
using tsservers::kPositionRows;
using tsservers::PositionConfigLayout;
using tsservers::PositionConfigValues;
using tsservers::StoredPositionConfig;

const PositionConfigLayout* const kLayouts[] = {&tsservers::kVendolin3Config,
                                                &tsservers::kTSServerConfig};

// Each box holds the last of its fields that the file reached, the fields taken in sequence
// as a plain reader of the same bytes gives them; a box none of whose fields was reached has
// no value. No value holds a line end.
void readAnyFile(const QByteArray& bytes) {
  for (const PositionConfigLayout* layout : kLayouts) {
    std::optional<RecordReader> reader = RecordReader::open(fileWith(bytes));
    std::optional<RecordReader> plain = RecordReader::open(fileWith(bytes));
    FUZZ_REQUIRE(reader && plain, "the configuration file opens");
    const StoredPositionConfig read = tsservers::readPositionConfig(*layout, *reader);

    StoredPositionConfig expected;
    const auto take = [&plain](std::optional<QString>& box) {
      if (std::optional<QString> f = plain->next()) box = f;
    };
    for (ConfigSetting s : layout->settings) take(expected[s]);
    for (int r = 1; r <= kPositionRows; ++r)
      for (ConfigBox box : layout->row) take(expected.rows[r][box]);

    const auto check = [&](const std::optional<QString>& got, const std::optional<QString>& want,
                           const QString& where) {
      FUZZ_REQUIRE(got == want, "a box holds the last of its fields the file reached",
                   QString::fromLatin1(layout->window) + u' ' + where);
      FUZZ_REQUIRE(!got || (!got->contains(u'\n') && !got->contains(u'\r')),
                   "a box holds no line end", shown(*got));
    };
    for (ConfigSetting s : {ConfigSetting::Platform, ConfigSetting::Numero, ConfigSetting::Ritardo})
      check(read[s], expected[s], QStringLiteral("setting %1").arg(static_cast<int>(s)));
    for (int r = 1; r <= kPositionRows; ++r)
      for (ConfigBox box :
           {ConfigBox::Text1, ConfigBox::Canale, ConfigBox::Text1a, ConfigBox::Sistema,
            ConfigBox::Simbolotol, ConfigBox::Pezzi, ConfigBox::Ora, ConfigBox::Delay})
        check(read.rows[r][box], expected.rows[r][box],
              QStringLiteral("row %1 box %2").arg(r).arg(static_cast<int>(box)));
  }
}

// A configuration as a window saves it from its boxes reads back box by box, and nothing
// follows it.
void savedConfigReadsBack(FuzzedDataProvider& in) {
  const PositionConfigLayout& layout = *kLayouts[in.ConsumeBool() ? 1 : 0];
  PositionConfigValues v;
  for (ConfigSetting s : layout.settings) v[s] = boxText(in, 24);
  for (int r = 1; r <= kPositionRows; ++r)
    for (ConfigBox box : layout.row) v.rows[r][box] = boxText(in, 24);

  std::optional<RecordReader> reader =
      RecordReader::open(fileWith(recordBytes(tsservers::positionConfigRecords(layout, v))));
  FUZZ_REQUIRE(reader.has_value(), "the configuration file opens");
  const StoredPositionConfig read = tsservers::readPositionConfig(layout, *reader);
  FUZZ_REQUIRE(reader->atEnd(), "nothing follows the saved configuration");
  for (ConfigSetting s : layout.settings)
    FUZZ_REQUIRE(read[s] == throughCp1252(v[s]), "a saved setting reads back as saved",
                 shown(v[s]));
  for (int r = 1; r <= kPositionRows; ++r)
    for (ConfigBox box : layout.row)
      FUZZ_REQUIRE(read.rows[r][box] == throughCp1252(v.rows[r][box]),
                   "a saved box reads back as saved", shown(v.rows[r][box]));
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
