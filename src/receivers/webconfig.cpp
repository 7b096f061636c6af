#include "receivers/webconfig.h"

namespace vendolin::receivers {

QList<Record> webConfigRecords(const WebConfigValues& v) {
  QList<Record> out;
  out.append({Field::text(v.platform), Field::flag(v.esegui), Field::flag(v.conferma),
              Field::text(v.numero), Field::flag(v.inviasms)});
  for (int n = 1; n <= kChannelRows; ++n) {
    const WebConfigValues::Row& r = v.rows[n];
    out.append({Field::flag(r.receive), Field::text(r.canale), Field::text(r.simbolotol),
                Field::text(r.pezzi), Field::text(r.posprec), Field::text(r.room)});
  }
  return out;
}

StoredWebConfig readWebConfig(RecordReader& reader) {
  StoredWebConfig s;
  for (std::optional<QString>* f : {&s.platform, &s.esegui, &s.conferma, &s.numero, &s.inviasms})
    *f = reader.next();
  for (int n = 1; n <= kChannelRows; ++n) {
    StoredWebConfig::Row& r = s.rows[n];
    for (std::optional<QString>* f :
         {&r.receive, &r.canale, &r.simbolotol, &r.pezzi, &r.posprec, &r.room})
      *f = reader.next();
  }
  return s;
}

}  // namespace vendolin::receivers
