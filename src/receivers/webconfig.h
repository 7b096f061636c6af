#pragma once

#include <QList>
#include <QString>

#include <array>
#include <optional>

#include "common/textrecord.h"
#include "receivers/channelrows.h"

namespace vendolin::receivers {

// The trading-room receiver's configuration file: sixteen records (not the provider window's
// file of the same name under "c:\vendolin_keria\", whose layout is another).
//   1      platform, automatic execution (0/1), confirmation (0/1), mobile number, SMS (0/1)
//   2..16  per row 1 to 15: receive (0/1), channel, symbol, contracts, position, room
// Contracts are written as text; the position is written and, at load, read and dropped.
inline constexpr auto kWebConfigPath = "c:\\vendolin\\vendolin_cfg_web2.txt";

// The values the window saves, taken from its controls.
struct WebConfigValues {
  struct Row {
    bool receive = false;
    QString canale, simbolotol, pezzi, posprec, room;
  };
  QString platform;
  bool esegui = false;
  bool conferma = false;
  QString numero;
  bool inviasms = false;
  std::array<Row, kChannelRows + 1> rows;  // 1..15
};

QList<Record> webConfigRecords(const WebConfigValues& values);

// The fields of a configuration file as read, in file order. A field has no value when the
// file (or its data) ended before it; then every field after it has none either.
struct StoredWebConfig {
  struct Row {
    std::optional<QString> receive, canale, simbolotol, pezzi, posprec, room;
  };
  std::optional<QString> platform, esegui, conferma, numero, inviasms;
  std::array<Row, kChannelRows + 1> rows;  // 1..15
};

// Reads the fields in sequence, as the window always has (a line end separates fields as a
// comma does).
StoredWebConfig readWebConfig(RecordReader& reader);

}  // namespace vendolin::receivers
