#include "sources/excelconfig.h"

namespace vendolin::sources {

Record excelConfigRecord(const ExcelConfigValues& v) {
  return {Field::text(v.piattaforma), Field::text(v.ritardo), Field::flag(v.esegui),
          Field::flag(v.sounds)};
}

StoredExcelConfig readExcelConfig(RecordReader& reader) {
  StoredExcelConfig s;
  for (std::optional<QString>* f : {&s.piattaforma, &s.ritardo, &s.esegui, &s.sounds})
    *f = reader.next();
  return s;
}

}  // namespace vendolin::sources
