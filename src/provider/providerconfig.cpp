#include "provider/providerconfig.h"

namespace vendolin::provider {

QList<Record> providerConfigRecords(const ProviderConfigValues& v) {
  QList<Record> out;
  out.append({Field::text(v.speed), Field::text(v.platform), Field::text(QString()),
              Field::flag(v.confirm), Field::text(v.numero), Field::flag(v.inviasms)});
  for (int n = 1; n <= kChannels; ++n) {
    const auto& c = v.channels[n];
    out.append({Field::flag(c.receive), Field::text(c.canale), Field::text(c.title),
                Field::text(c.pezzi), Field::text(c.posprec), Field::text(c.room)});
  }
  using Member = QString ProviderConfigValues::Channel::*;
  auto perChannel = [&](Member m) {
    for (int n = 1; n <= kChannels; ++n) out.append({Field::text(v.channels[n].*m)});
  };
  perChannel(&ProviderConfigValues::Channel::row);
  out.append({Field::text(v.speed)});
  perChannel(&ProviderConfigValues::Channel::activation);
  perChannel(&ProviderConfigValues::Channel::kept);
  perChannel(&ProviderConfigValues::Channel::endTime);
  perChannel(&ProviderConfigValues::Channel::risk);
  out.append({Field::text(v.alertEmail)});
  out.append({Field::text(v.alarmDelay)});
  out.append({Field::flag(v.emailBox)});
  out.append({Field::text(v.account)});
  return out;
}

StoredProviderConfig readProviderConfig(RecordReader& r, int upToRecord) {
  StoredProviderConfig s;
  int record = 0;
  // Each record is taken as its fields in sequence; the reading stops at `upToRecord`.
  auto take = [&](std::initializer_list<std::optional<QString>*> fields) {
    if (++record > upToRecord) return;
    for (std::optional<QString>* f : fields) *f = r.next();
  };
  take({&s.speed, &s.platform, &s.third, &s.confirm, &s.numero, &s.inviasms});
  for (int n = 1; n <= kChannels; ++n) {
    auto& c = s.channels[n];
    take({&c.receive, &c.canale, &c.title, &c.pezzi, &c.live, &c.room});
  }
  using Member = std::optional<QString> StoredProviderConfig::Channel::*;
  auto perChannel = [&](Member m) {
    for (int n = 1; n <= kChannels; ++n) take({&(s.channels[n].*m)});
  };
  perChannel(&StoredProviderConfig::Channel::row);
  take({&s.speed18});
  perChannel(&StoredProviderConfig::Channel::activation);
  perChannel(&StoredProviderConfig::Channel::kept);
  perChannel(&StoredProviderConfig::Channel::endTime);
  perChannel(&StoredProviderConfig::Channel::risk);
  take({&s.alertEmail});
  take({&s.alarmDelay});
  take({&s.emailBox});
  take({&s.account});
  return s;
}

bool isWholeProviderConfig(const QString& localPath) {
  std::optional<RecordReader> reader = RecordReader::open(localPath);
  if (!reader) return false;
  int records = 0;
  while (records < 54 && reader->nextRecord()) ++records;
  return records == 54;
}

}  // namespace vendolin::provider
