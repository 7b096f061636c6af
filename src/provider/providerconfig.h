#pragma once

#include <QList>
#include <QString>

#include <array>
#include <optional>

#include "common/textrecord.h"

namespace vendolin::provider {

inline constexpr int kChannels = 8;

// The provider window's configuration file: 54 records.
//   1       speed, platform, an empty text, confirmation (0/1), mobile number, SMS switch (0/1)
//   2..9    per channel: receive (0/1), channel, pad title, contracts, live-signal flag, room
//   10..17  sheet row per channel          18      speed again
//   19..26  breakeven activation level      27..34  kept profit
//   35..42  end of trading time             43..50  risk limit
//   51      alert e-mail    52  alarm delay    53  e-mail box (0/1)    54  account
inline constexpr auto kConfigPath = "c:\\vendolin_keria\\vendolin_cfg_web2.txt";

// The values the window saves, taken from its controls.
struct ProviderConfigValues {
  struct Channel {
    bool receive = false;
    QString canale, title, pezzi, posprec, room;
    QString row, activation, kept, endTime, risk;
  };
  QString speed, platform, numero;
  bool confirm = false;
  bool inviasms = false;
  std::array<Channel, kChannels + 1> channels;  // 1..8
  QString alertEmail, alarmDelay, account;
  bool emailBox = false;
};

QList<Record> providerConfigRecords(const ProviderConfigValues& values);

// The fields of a configuration file as read, in file order. A field has no value when the
// file (or the file's data) ended before it.
struct StoredProviderConfig {
  struct Channel {
    std::optional<QString> receive, canale, title, pezzi, live, room;
    std::optional<QString> row, activation, kept, endTime, risk;
  };
  std::optional<QString> speed, platform, third, confirm, numero, inviasms;
  std::array<Channel, kChannels + 1> channels;  // 1..8
  std::optional<QString> speed18, alertEmail, alarmDelay, emailBox, account;
};

// Reads the fields in sequence as the window always has; with `upToRecord` the reading stops
// after that record (the reload reads records 1 to 52 only).
StoredProviderConfig readProviderConfig(RecordReader& reader, int upToRecord = 54);

// True when the file holds a whole configuration: at least 54 records.
bool isWholeProviderConfig(const QString& localPath);

}  // namespace vendolin::provider
