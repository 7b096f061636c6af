// The provider window's procedures that nothing in the window calls: the conditional order,
// the quotient and the wider pad title box. (The SMS writers are with the configuration.)
#include <QPointer>

#include "provider/web_keria.h"
#include "receivers/conditionalorders.h"

namespace vendolin::provider {

receivers::ConditionalOrderOutcome Web_keria::ordinicondizionati(
    receivers::ConditionalOrderRecord ordinecondizionato) {
  const QPointer<Web_keria> self(this);
  receivers::OrderWindowValues v;
  v.tol = tol;
  v.contratti = orderInputs_.contratti;
  v.variazione = orderInputs_.variazione;
  v.simbolotoll = orderInputs_.simbolotoll;
  const OrderValue contratti = v.contratti;
  receivers::ConditionalOrderOutcome out = receivers::ordinicondizionati(
      services_, receivers::kConditionalWeb_keria, std::move(ordinecondizionato),
      piattaforma->currentText(), v, this);
  if (!self) return out;
  // A rule that fired set the platform and the quantity; otherwise both stay as they were.
  if (v.tol != tol || v.contratti != contratti) {
    tol = v.tol;
    orderInputs_.contratti = v.contratti;
  }
  return out;
}

std::optional<QString> Web_keria::calcolarapporto(const QString& quotazione,
                                                  const QString& divisore) {
  return receivers::calcolarapporto(quotazione, divisore);
}

void Web_keria::allargasimbolo() {
  simbolotol[1]->resize(ui::twips(3000), simbolotol[1]->height());
}

}  // namespace vendolin::provider
