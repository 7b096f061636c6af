#pragma once

#include <QList>
#include <QString>

#include <array>
#include <optional>

#include "common/textrecord.h"

namespace vendolin::publisher {

// The manual publishing window's rows, one per channel of the trading room.
inline constexpr int kInvioRows = 15;

// The manual publishing window's configuration: fifteen records, one per row in row order,
// each six texts: room, channel, tick value, contracts, entry price, stop points. Every field
// is the box's text as typed, numbers included.
inline constexpr auto kInvioConfigPath = "c:\\vendolin\\vendolin_cfg_invio.txt";

// The six boxes of one row that the configuration keeps, in file order.
struct InvioConfigRow {
  QString room;        // VUQbox
  QString canale;      // canale
  QString valoretick;  // valoretick
  QString contratt;    // contratt
  QString price;       // price
  QString tickstop;    // tickstop
};

// The rows the window saves, taken from its boxes; index 1 to 15.
using InvioConfigValues = std::array<InvioConfigRow, kInvioRows + 1>;

QList<Record> invioConfigRecords(const InvioConfigValues& values);

// The fields of a configuration file as read, in file order. A field has no value when the
// file (or its data) ended before it; then every field after it has none either.
struct StoredInvioRow {
  std::optional<QString> room, canale, valoretick, contratt, price, tickstop;
};
using StoredInvioConfig = std::array<StoredInvioRow, kInvioRows + 1>;

// Reads the fields in sequence, as the window always has (a line end separates fields as a
// comma does).
StoredInvioConfig readInvioConfig(RecordReader& reader);

}  // namespace vendolin::publisher
