#include "receivers/tsclientconfig.h"

namespace vendolin::receivers {

QList<Record> tsclientConfigRecords(const TSClientConfigValues& v) {
  QList<Record> out;
  out.append({Field::text(v.server), Field::text(v.platform), Field::flag(v.esegui),
              Field::flag(v.conferma), Field::text(v.numero), Field::flag(v.inviasms),
              Field::text(v.listaservers), Field::flag(v.inviamail), Field::text(v.emailNotifica)});
  for (int n = 1; n <= kChannelRows; ++n) {
    const TSClientConfigValues::Row& r = v.rows[n];
    out.append({Field::flag(r.execute), Field::text(r.canale), Field::text(r.simbolotol),
                Field::text(r.pezzi), Field::text(r.posprec), Field::text(r.room),
                Field::text(r.delay)});
  }
  out.append({Field::text(v.smtpserver), Field::text(v.porta), Field::text(v.smtpuser),
              Field::text(v.protectedPassword), Field::text(v.emailmittente)});
  for (int n = 1; n <= kChannelRows; ++n) out.append({Field::text(v.feedCells[n])});
  out.append({Field::text(v.workbook)});
  out.append({Field::text(v.sheet)});
  return out;
}

QList<std::optional<QString>*> tsclientConfigFields(StoredTSClientConfig& s) {
  QList<std::optional<QString>*> out = {&s.server,       &s.platform,  &s.esegui,
                                        &s.conferma,     &s.numero,    &s.inviasms,
                                        &s.listaservers, &s.inviamail, &s.emailNotifica};
  for (int n = 1; n <= kChannelRows; ++n) {
    StoredTSClientConfig::Row& r = s.rows[n];
    out += {&r.execute, &r.canale, &r.simbolotol, &r.pezzi, &r.posprec, &r.room, &r.delay};
  }
  out += {&s.smtpserver, &s.porta, &s.smtpuser, &s.password, &s.emailmittente};
  for (int n = 1; n <= kChannelRows; ++n) out.append(&s.feedCells[n]);
  out += {&s.workbook, &s.sheet};
  return out;
}

StoredTSClientConfig readTSClientConfig(RecordReader& reader) {
  StoredTSClientConfig s;
  for (std::optional<QString>* f : tsclientConfigFields(s)) *f = reader.next();
  return s;
}

}  // namespace vendolin::receivers
