#pragma once

#include <QList>

#include <memory>
#include <vector>

#include "common/textrecord.h"
#include "provider/web_keria.h"
#include "support/fakeservices.h"

namespace vendolin::provider::test {

// One pad operation the window asked for, with the inputs it was given.
struct PadCall {
  Web_keria::PadOperation op;
  OrderInputs inputs;
};

inline QList<Web_keria::PadOperation> opsOf(const std::vector<PadCall>& calls) {
  QList<Web_keria::PadOperation> out;
  for (const PadCall& c : calls) out.append(c.op);
  return out;
}

// The provider window loaded on the configuration given, its pad operations recorded into
// `calls` instead of driven, and polling held off so a test runs the ticks itself.
inline std::unique_ptr<Web_keria> openRecordedWindow(vendolin::test::FakeServices& fake,
                                                     const ProviderConfigValues& config,
                                                     std::vector<PadCall>& calls) {
  writeRecordsAtomically(providerConfigRecords(config),
                         fake.services->paths.forWriting(QString::fromLatin1(kConfigPath)));
  auto w = std::make_unique<Web_keria>(*fake.services);
  w->setAttribute(Qt::WA_DeleteOnClose, false);
  w->setPadRunner([&calls](Web_keria::PadOperation op, const OrderInputs& in) {
    calls.push_back({op, in});
    return true;
  });
  w->Form_Load();
  w->Timer1->stop();
  return w;
}

}  // namespace vendolin::provider::test
