#include "publisher/invioconfig.h"

namespace vendolin::publisher {

QList<Record> invioConfigRecords(const InvioConfigValues& values) {
  QList<Record> out;
  for (int n = 1; n <= kInvioRows; ++n) {
    const InvioConfigRow& r = values[n];
    out.append({Field::text(r.room), Field::text(r.canale), Field::text(r.valoretick),
                Field::text(r.contratt), Field::text(r.price), Field::text(r.tickstop)});
  }
  return out;
}

StoredInvioConfig readInvioConfig(RecordReader& reader) {
  StoredInvioConfig s;
  for (int n = 1; n <= kInvioRows; ++n) {
    StoredInvioRow& r = s[n];
    for (std::optional<QString>* f :
         {&r.room, &r.canale, &r.valoretick, &r.contratt, &r.price, &r.tickstop})
      *f = reader.next();
  }
  return s;
}

}  // namespace vendolin::publisher
