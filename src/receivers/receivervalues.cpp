#include "receivers/receivervalues.h"

namespace vendolin::receivers {

void ReceiverValues::take(const RowMove& move) {
  contratti = move.contratti;
  posizione = move.change.posizione;
  variazione = move.change.variazione;
  chiudi = move.change.chiudi;
  inverti = move.change.inverti;
  apri = move.change.apri;
}

DispatchOrder ReceiverValues::order(int row, const QString& canale) const {
  DispatchOrder o;
  o.row = row;
  o.canale = canale;
  o.tol = tol;
  o.simbolo = simbolo;
  o.simbolotoll = simbolotoll;
  o.contratti = contratti;
  o.posizione = posizione;
  o.variazione = variazione;
  o.chiudi = chiudi;
  o.inverti = inverti;
  o.apri = apri;
  o.segnaleinterotrim = segnaleinterotrim;
  return o;
}

OrderWindowValues ReceiverValues::orderValues(const MacroValues& lines) const {
  OrderWindowValues v;
  v.tol = tol;
  v.contratti = contratti;
  v.posizione = posizione;
  v.variazione = variazione;
  v.chiudi = chiudi;
  v.inverti = inverti;
  v.apri = apri;
  v.simbolotoll = simbolotoll;
  v.lines = lines;
  return v;
}

void ReceiverValues::takeOrderValues(const OrderWindowValues& v) {
  tol = v.tol;
  contratti = v.contratti.number();
}

}  // namespace vendolin::receivers
