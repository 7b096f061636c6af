#pragma once

#include <QList>
#include <QString>

#include <optional>

#include "common/textrecord.h"

namespace vendolin::sources {

// The Excel position server's configuration file: one record of four fields,
//   platform (text), delay (text), automatic execution (0/1), sounds (0/1).
// "Conferma ordine" is not kept.
inline constexpr auto kExcelConfigPath = "c:\\vendolin\\vendolin_cfg_excel.txt";

// The values the window saves, taken from its controls.
struct ExcelConfigValues {
  QString piattaforma;
  QString ritardo;
  bool esegui = false;
  bool sounds = false;
};

Record excelConfigRecord(const ExcelConfigValues& values);

// The fields as read, in file order; a field has no value when the file (or its data) ended
// before it, and then none after it has one either. The load empties the boxes of missing
// texts and unticks the boxes of missing ticks (`checkField`).
struct StoredExcelConfig {
  std::optional<QString> piattaforma, ritardo, esegui, sounds;
};

// Reads the fields in sequence, as the window always has (a line end separates fields as a
// comma does).
StoredExcelConfig readExcelConfig(RecordReader& reader);

}  // namespace vendolin::sources
