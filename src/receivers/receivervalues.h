#pragma once

#include <QPointer>
#include <QString>

#include <optional>

#include "receivers/conditionalorders.h"
#include "receivers/ordercode.h"
#include "receivers/orderdispatch.h"
#include "receivers/orderplacement.h"
#include "receivers/positions.h"

namespace vendolin::receivers {

// The window values a receiver's roads leave for its dispatch, under the names both windows
// have always used. (`scelta`, the last answer, is kept by the window's dispatcher.)
struct ReceiverValues {
  int numerosimboli = 0;  // rows handled by every loop of the window
  QString tol;            // the platform
  QString percorso;       // the installation folder
  int simb = 0;           // the row of an automatic road
  int simbo = 0;          // the row of a pressed button
  QString channel;        // the polled row's channel as two characters, or empty
  double contratti = 0;   // the quantity of the next order
  double posizione = 0;   // the target position
  double variazione = 0;  // target minus previous position
  int chiudi = 0;
  int inverti = 0;
  int apri = 0;
  QString simbolo;            // the row's symbol
  QString simbolotoll;        // what the drivers and the macro lines take as symbol or title
  QString segnaleinterotrim;  // the text of the last line read

  // The change and flags a road worked out, with the quantity it orders.
  void take(const RowMove& move);
  // The order the dispatch is called with: these values for `row`, whose channel box holds
  // `canale`.
  DispatchOrder order(int row, const QString& canale) const;
  // The values an order routine works on (orderplacement.h), with the window's macro lines.
  OrderWindowValues orderValues(const MacroValues& lines) const;
  // What an order routine left: the platform and the quantity.
  void takeOrderValues(const OrderWindowValues& v);
};

// Runs an order routine (conditionalorders.h, ordercode.h) of a receiver window on copies of
// its values and of its dispatcher's macro lines, and gives the window what the routine left,
// unless the window went away meanwhile (a driver run lets window events go on). False then.
template <typename Routine>
bool runOrderRoutine(QObject* window, ReceiverValues& values, OrderDispatcher& dispatcher,
                     Routine&& routine) {
  const QPointer<QObject> alive(window);
  OrderWindowValues v = values.orderValues(dispatcher.macroValues());
  routine(v);
  if (!alive) return false;
  values.takeOrderValues(v);
  dispatcher.setMacroValues(v.lines);
  return true;
}

// `ordinicondizionati` of a receiver window `w` (its `ordinecondizionato`, `piattaforma`,
// `values` and `dispatcher`), run on copies that the window takes back while it lives.
template <typename Window>
void receiverOrdinicondizionati(Window& w, Services& services,
                                const ConditionalOrderProfile& profile) {
  ConditionalOrder order = w.ordinecondizionato;
  const QString platform = w.piattaforma->currentText();
  if (runOrderRoutine(&w, w.values, *w.dispatcher, [&](OrderWindowValues& v) {
        ordinicondizionati(services, profile, order, platform, v, &w);
      }))
    w.ordinecondizionato = order;
}

// `auto` of a receiver window `w`: the record it writes where its copy writes it, none when
// the window went away meanwhile.
template <typename Window>
std::optional<QString> receiverAuto(Window& w, Services& services,
                                    const OrderCodeProfile& profile) {
  OrderCodeOutcome out;
  const QString platform = w.piattaforma->currentText();
  if (!runOrderRoutine(&w, w.values, *w.dispatcher, [&](OrderWindowValues& v) {
        out = runOrderCode(services, profile, platform, v);
      }))
    return std::nullopt;
  return out.record;
}

}  // namespace vendolin::receivers
