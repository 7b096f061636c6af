#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

#include "common/textrecord.h"

namespace vendolin::tsservers {

// The position publisher watches eighteen strategies, one per row (`numerosimboli`).
inline constexpr int kVendolin3Rows = 18;

// The position publisher's configuration: nineteen records, every field a text.
//   1      platform, the chosen phone number, the wait after each order (`ritardo`)
//   2..19  per row 1 to 18: room, channel, TradeStation symbol, strategy, platform symbol,
//          contracts, end time, the channel again, the wait before a buy (`delay`)
inline constexpr auto kVendolin3ConfigPath = "c:\\vendolin\\vendolin_cfg3.txt";

// The values the window saves, taken from its boxes.
struct Vendolin3ConfigValues {
  struct Row {
    QString text1, canale, Text1a, sistema, simbolotol, pezzi, ora, delay;
  };
  QString platform;
  QString numero;  // the selected phone number; empty when none is selected
  QString ritardo;
  std::array<Row, kVendolin3Rows + 1> rows;  // 1..18
};

QList<Record> vendolin3ConfigRecords(const Vendolin3ConfigValues& values);

// The fields of a configuration file as read, in file order. A field has no value when the
// file (or its data) ended before it; then every field after it has none either.
struct StoredVendolin3Config {
  struct Row {
    std::optional<QString> text1, canale, Text1a, sistema, simbolotol, pezzi, ora, canaleAgain,
        delay;
    // The channel box takes the last of its two fields that the file reached.
    std::optional<QString> channel() const { return canaleAgain ? canaleAgain : canale; }
  };
  std::optional<QString> platform, numero, ritardo;
  std::array<Row, kVendolin3Rows + 1> rows;  // 1..18
};

// Reads the fields in sequence, as the window always has (a line end separates fields as a
// comma does).
StoredVendolin3Config readVendolin3Config(RecordReader& reader);

// The phone list the SMS notification goes to: one number a record, in the order they were
// added.
inline constexpr auto kPhoneListPath = "c:\\vendolin\\numeri.txt";

// The entries of a phone list, in file order: every field of the file as read, to its end.
QStringList readPhoneList(RecordReader& reader);

}  // namespace vendolin::tsservers
