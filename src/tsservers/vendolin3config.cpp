#include "tsservers/vendolin3config.h"

namespace vendolin::tsservers {

QList<Record> vendolin3ConfigRecords(const Vendolin3ConfigValues& v) {
  QList<Record> out;
  out.append({Field::text(v.platform), Field::text(v.numero), Field::text(v.ritardo)});
  for (int r = 1; r <= kVendolin3Rows; ++r) {
    const Vendolin3ConfigValues::Row& row = v.rows[r];
    out.append({Field::text(row.text1), Field::text(row.canale), Field::text(row.Text1a),
                Field::text(row.sistema), Field::text(row.simbolotol), Field::text(row.pezzi),
                Field::text(row.ora), Field::text(row.canale), Field::text(row.delay)});
  }
  return out;
}

StoredVendolin3Config readVendolin3Config(RecordReader& reader) {
  StoredVendolin3Config s;
  for (std::optional<QString>* f : {&s.platform, &s.numero, &s.ritardo}) *f = reader.next();
  for (int r = 1; r <= kVendolin3Rows; ++r) {
    StoredVendolin3Config::Row& row = s.rows[r];
    for (std::optional<QString>* f : {&row.text1, &row.canale, &row.Text1a, &row.sistema,
                                      &row.simbolotol, &row.pezzi, &row.ora, &row.canaleAgain,
                                      &row.delay})
      *f = reader.next();
  }
  return s;
}

QStringList readPhoneList(RecordReader& reader) {
  QStringList out;
  while (std::optional<QString> entry = reader.next()) out.append(*entry);
  return out;
}

}  // namespace vendolin::tsservers
