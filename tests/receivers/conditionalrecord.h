#pragma once

#include "receivers/conditionalorders.h"

namespace vendolin::receivers::test {

// The record of the launcher's and the provider's conditional order for a rising entry to buy
// 2 at 100, first stop 10 away, trailing 5, as texts.
inline ConditionalOrderRecord risingBuyRecord() {
  ConditionalOrderRecord r;
  r.condizione = QStringLiteral(">=");
  r.prezzoallarme = QStringLiteral("100");
  r.ultimoprezzo = QStringLiteral("100");
  r.statoposizione = QStringLiteral("FLAT");
  r.azione = QStringLiteral("BUY");
  r.distanzastop = QStringLiteral("10");
  r.distanzatrailing = QStringLiteral("5");
  r.quantitaordine = QStringLiteral("2");
  return r;
}

// The same without a stop distance: the stop is the price, so one call buys and sells again.
inline ConditionalOrderRecord buyAndStopRecord() {
  ConditionalOrderRecord r = risingBuyRecord();
  r.distanzastop.clear();
  return r;
}

}  // namespace vendolin::receivers::test
