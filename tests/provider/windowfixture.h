#pragma once

#include <QList>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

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

// A pad runner that runs each operation at once with `run` and tells the window whether it
// went (the reason of one that did not is "prova").
inline Web_keria::PadRunner padRunner(
    std::function<bool(Web_keria::PadOperation, const OrderInputs&)> run) {
  return [run](Web_keria::PadOperation op, const OrderInputs& in, DriverDone done) {
    const bool went = run(op, in);
    const QStringList why = went ? QStringList() : QStringList{QStringLiteral("prova")};
    done(DriverOutcome{went, in, why, why, {}});
  };
}

// A pad runner that records every operation into `calls`; each goes. During the first one it
// does `duringFirst` once, when given (a press on another row, a tick that comes due).
inline Web_keria::PadRunner recordingPadRunner(std::vector<PadCall>& calls,
                                               std::function<void()> duringFirst = {}) {
  auto pending = std::make_shared<std::function<void()>>(std::move(duringFirst));
  return padRunner([&calls, pending](Web_keria::PadOperation op, const OrderInputs& in) {
    calls.push_back({op, in});
    if (*pending) std::exchange(*pending, nullptr)();
    return true;
  });
}

// The inputs of a buy of the pad titled `pad` (with the account "ACC") carry the channel's
// values, as a real order (not a test run).
inline void expectBuyOf(const PadCall& call, const QString& pad, double pezzi, const QString& entry,
                        const QString& profit, const QString& stop) {
  EXPECT_EQ(call.op, Web_keria::PadOperation::Buy);
  EXPECT_EQ(call.inputs.simbolotoll, pad + QStringLiteral("(ACC)"));
  EXPECT_EQ(call.inputs.simbolotoll2, pad);
  EXPECT_EQ(call.inputs.pezzidaeseguire, OrderValue(pezzi));
  EXPECT_EQ(call.inputs.prezzoingresso, OrderValue(entry));
  EXPECT_EQ(call.inputs.profitto, OrderValue(profit));
  EXPECT_EQ(call.inputs.stoploss, OrderValue(stop));
  EXPECT_EQ(call.inputs.jump, 0);
}

// The provider window loaded on the configuration given (its pad operations run by `runner`
// when given, else driven), and polling held off so a test runs the ticks itself.
inline std::unique_ptr<Web_keria> openWindow(vendolin::test::FakeServices& fake,
                                             const ProviderConfigValues& config,
                                             Web_keria::PadRunner runner = {}) {
  writeRecordsAtomically(providerConfigRecords(config),
                         fake.services->paths.forWriting(QString::fromLatin1(kConfigPath)));
  auto w = std::make_unique<Web_keria>(*fake.services);
  w->setAttribute(Qt::WA_DeleteOnClose, false);
  if (runner) w->setPadRunner(std::move(runner));
  w->Form_Load();
  w->Timer1->stop();
  return w;
}

// The same, its pad operations recorded into `calls` instead of driven.
inline std::unique_ptr<Web_keria> openRecordedWindow(vendolin::test::FakeServices& fake,
                                                     const ProviderConfigValues& config,
                                                     std::vector<PadCall>& calls) {
  return openWindow(fake, config, recordingPadRunner(calls));
}

}  // namespace vendolin::provider::test
