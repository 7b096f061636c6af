#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

#include "common/textrecord.h"
#include "tsservers/positionwatch.h"

namespace vendolin::tsservers {

// The boxes a TradeStation window's configuration holds. The first record holds settings, each
// of the next eighteen the boxes of one row, every field a text.
enum class ConfigSetting {
  Platform,  // `piattaforma`
  Numero,    // the phone number chosen in the phone list (empty when none is)
  Ritardo,   // `ritardo`
};
enum class ConfigBox {
  Text1,       // room
  Canale,      // channel
  Text1a,      // TradeStation symbol
  Sistema,     // strategy
  Simbolotol,  // platform symbol ("Block")
  Pezzi,       // contracts
  Ora,         // end time
  Delay,       // the wait before a buy
};

// One window's configuration file: where it lies and which box each field holds, in file
// order. A box may stand in more than one field of a record: the save writes it in each, the
// load takes the last one the file reached.
struct PositionConfigLayout {
  const char* window;
  const char* path;                     // as the load names it
  const char* savePath;                 // as the save names it
  std::vector<ConfigSetting> settings;  // record 1
  std::vector<ConfigBox> row;           // records 2 to 19, rows 1 to 18
};

// The position publisher: platform, phone number, `ritardo`; per row room, channel, symbol,
// strategy, block, contracts, end time, the channel again, delay.
extern const PositionConfigLayout kVendolin3Config;
// The signal server: platform, `ritardo`; per row room, symbol, strategy, block, contracts, end
// time, channel. Its save spells the file "vendolin_cfg_Server.txt": the same file, names
// being matched without regard to letter case, and a new file keeps the save's spelling.
extern const PositionConfigLayout kTSServerConfig;

// The texts a window saves, taken from its boxes; a box the layout does not hold is not saved.
struct PositionConfigValues {
  struct Row {
    QString text1, canale, Text1a, sistema, simbolotol, pezzi, ora, delay;
    QString& operator[](ConfigBox box);
    const QString& operator[](ConfigBox box) const;
  };
  QString platform, numero, ritardo;
  std::array<Row, kPositionRows + 1> rows;  // 1..18

  QString& operator[](ConfigSetting setting);
  const QString& operator[](ConfigSetting setting) const;
};

// The nineteen records of the layout.
QList<Record> positionConfigRecords(const PositionConfigLayout& layout,
                                    const PositionConfigValues& values);

// The fields of a configuration file as read, by box. A box has no value when the file (or its
// data) ended before every field of it; it then empties its control, as a missing file
// empties them all.
struct StoredPositionConfig {
  struct Row {
    std::optional<QString> text1, canale, Text1a, sistema, simbolotol, pezzi, ora, delay;
    std::optional<QString>& operator[](ConfigBox box);
    const std::optional<QString>& operator[](ConfigBox box) const;
  };
  std::optional<QString> platform, numero, ritardo;
  std::array<Row, kPositionRows + 1> rows;  // 1..18

  std::optional<QString>& operator[](ConfigSetting setting);
  const std::optional<QString>& operator[](ConfigSetting setting) const;
};

// Reads the fields in sequence, as the windows always have (a line end separates fields as a
// comma does), each into the box the layout gives it.
StoredPositionConfig readPositionConfig(const PositionConfigLayout& layout, RecordReader& reader);

}  // namespace vendolin::tsservers
