// The provider window's configuration file: any bytes read as the file, and every
// configuration the window can save read back as saved.

#include "common/cp1252.h"
#include "fuzzing.h"
#include "provider/providerconfig.h"

namespace vendolin::fuzz {
namespace {

using provider::kChannels;
using provider::ProviderConfigValues;
using provider::StoredProviderConfig;

// The fields of a read configuration in file order.
QList<const std::optional<QString>*> fieldsInOrder(const StoredProviderConfig& s) {
  QList<const std::optional<QString>*> out = {&s.speed,   &s.platform, &s.third,
                                              &s.confirm, &s.numero,   &s.inviasms};
  for (int n = 1; n <= kChannels; ++n) {
    const auto& c = s.channels[n];
    out += {&c.receive, &c.canale, &c.title, &c.pezzi, &c.live, &c.room};
  }
  using Member = std::optional<QString> StoredProviderConfig::Channel::*;
  auto perChannel = [&](Member m) {
    for (int n = 1; n <= kChannels; ++n) out.append(&(s.channels[n].*m));
  };
  perChannel(&StoredProviderConfig::Channel::row);
  out.append(&s.speed18);
  perChannel(&StoredProviderConfig::Channel::activation);
  perChannel(&StoredProviderConfig::Channel::kept);
  perChannel(&StoredProviderConfig::Channel::endTime);
  perChannel(&StoredProviderConfig::Channel::risk);
  out += {&s.alertEmail, &s.alarmDelay, &s.emailBox, &s.account};
  return out;
}

// How many fields the first `records` records hold: six in each of records 1 to 9, one after.
int fieldsOfRecords(int records) { return 6 * std::min(records, 9) + std::max(records - 9, 0); }

void readAnyFile(const QByteArray& bytes) {
  const QString path = fileWith(bytes);
  std::optional<RecordReader> whole = RecordReader::open(path);
  std::optional<RecordReader> reload = RecordReader::open(path);
  FUZZ_REQUIRE(whole && reload, "the configuration file opens");
  const StoredProviderConfig read = provider::readProviderConfig(*whole);
  const StoredProviderConfig reread = provider::readProviderConfig(*reload, 52);

  const auto fields = fieldsInOrder(read);
  const auto refields = fieldsInOrder(reread);
  FUZZ_REQUIRE(fields.size() == fieldsOfRecords(54), "54 records hold the fields the window reads");
  bool ended = false;
  for (qsizetype i = 0; i < fields.size(); ++i) {
    // The file's fields are taken in sequence: once one is missing, so are all after it.
    if (!*fields[i]) ended = true;
    FUZZ_REQUIRE(!ended || !*fields[i], "no field is read after the file ended",
                 QStringLiteral("field %1").arg(i + 1));
    // The reload reads the same fields up to record 52, and none after it.
    if (i < fieldsOfRecords(52))
      FUZZ_REQUIRE(*refields[i] == *fields[i], "the reload reads records 1 to 52 as the load does",
                   QStringLiteral("field %1").arg(i + 1));
    else
      FUZZ_REQUIRE(!*refields[i], "the reload stops after record 52",
                   QStringLiteral("field %1").arg(i + 1));
  }
  for (const auto* f : fields) {
    const std::optional<bool> box = checkField(*f);
    FUZZ_REQUIRE(
        !*f ? box == false
            : (box.has_value() == (f->value().trimmed() == u"0" || f->value().trimmed() == u"1")),
        "a check box takes 0 and 1, unticks for a missing field, and stays for any other text",
        f->has_value() ? shown(**f) : QStringLiteral("missing"));
  }
  // Counting the records ends too, whatever the file holds.
  provider::isWholeProviderConfig(path);
}

// A configuration as the window saves it from its boxes, read back field by field.
void savedConfigReadsBack(FuzzedDataProvider& in) {
  ProviderConfigValues v;
  auto text = [&in] { return boxText(in, 24); };
  v.speed = text();
  v.platform = text();
  v.numero = text();
  v.confirm = in.ConsumeBool();
  v.inviasms = in.ConsumeBool();
  for (int n = 1; n <= kChannels; ++n) {
    auto& c = v.channels[n];
    c.receive = in.ConsumeBool();
    for (QString* box : {&c.canale, &c.title, &c.pezzi, &c.posprec, &c.room, &c.row, &c.activation,
                         &c.kept, &c.endTime, &c.risk})
      *box = text();
  }
  v.alertEmail = text();
  v.alarmDelay = text();
  v.account = text();
  v.emailBox = in.ConsumeBool();

  const auto flag = [](bool ticked) { return ticked ? QStringLiteral("1") : QStringLiteral("0"); };
  QStringList expected = {v.speed,         v.platform, QString(),
                          flag(v.confirm), v.numero,   flag(v.inviasms)};
  for (int n = 1; n <= kChannels; ++n) {
    const auto& c = v.channels[n];
    expected += {flag(c.receive), c.canale, c.title, c.pezzi, c.posprec, c.room};
  }
  using Member = QString ProviderConfigValues::Channel::*;
  auto perChannel = [&](Member m) {
    for (int n = 1; n <= kChannels; ++n) expected.append(v.channels[n].*m);
  };
  perChannel(&ProviderConfigValues::Channel::row);
  expected.append(v.speed);
  perChannel(&ProviderConfigValues::Channel::activation);
  perChannel(&ProviderConfigValues::Channel::kept);
  perChannel(&ProviderConfigValues::Channel::endTime);
  perChannel(&ProviderConfigValues::Channel::risk);
  expected += {v.alertEmail, v.alarmDelay, flag(v.emailBox), v.account};

  const QString path = fileWith(recordBytes(provider::providerConfigRecords(v)));
  FUZZ_REQUIRE(provider::isWholeProviderConfig(path), "a saved configuration is whole");
  std::optional<RecordReader> reader = RecordReader::open(path);
  FUZZ_REQUIRE(reader.has_value(), "the configuration file opens");
  const StoredProviderConfig read = provider::readProviderConfig(*reader);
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
