#pragma once

#include <QList>
#include <QString>

#include <array>
#include <optional>

#include "common/textrecord.h"
#include "receivers/channelrows.h"

namespace vendolin::receivers {

// The signal-server client's configuration file: thirty-four records.
//   1       server address, platform, automatic execution (0/1), confirmation (0/1), mobile
//           number, SMS (0/1), signal server, e-mail notification (0/1), e-mail recipient
//   2..16   per row 1 to 15: execution tick (0/1), channel, symbol, contracts, position, room,
//           delay
//   17      SMTP server, port, account, password (in its protected form), e-mail sender
//   18..32  per row 1 to 15: the spreadsheet cell of the row's Strategy Runner position
//   33, 34  the feed's workbook, the feed's sheet
// Contracts are written as text; the position is written and, at load, read and dropped.
inline constexpr auto kTSClientConfigPath = "c:\\vendolin\\vendolin_cfg_client.txt";

// The values the window saves, taken from its controls. The password is the protected form
// the window made of the password box; never the password itself.
struct TSClientConfigValues {
  struct Row {
    bool execute = false;
    QString canale, simbolotol, pezzi, posprec, room, delay;
  };
  QString server;
  QString platform;
  bool esegui = false;
  bool conferma = false;
  QString numero;
  bool inviasms = false;
  QString listaservers;
  bool inviamail = false;
  QString emailNotifica;
  std::array<Row, kChannelRows + 1> rows;  // 1..15
  QString smtpserver, porta, smtpuser, protectedPassword, emailmittente;
  std::array<QString, kChannelRows + 1> feedCells;  // 1..15
  QString workbook;
  QString sheet;
};

QList<Record> tsclientConfigRecords(const TSClientConfigValues& values);

// The fields of a configuration file as read, in file order. A field has no value when the
// file (or its data) ended before it; then every field after it has none either.
struct StoredTSClientConfig {
  struct Row {
    std::optional<QString> execute, canale, simbolotol, pezzi, posprec, room, delay;
  };
  std::optional<QString> server, platform, esegui, conferma, numero, inviasms, listaservers,
      inviamail, emailNotifica;
  std::array<Row, kChannelRows + 1> rows;  // 1..15
  std::optional<QString> smtpserver, porta, smtpuser, password, emailmittente;
  std::array<std::optional<QString>, kChannelRows + 1> feedCells;  // 1..15
  std::optional<QString> workbook, sheet;
};

// Reads the fields in sequence, as the window always has (a line end separates fields as a
// comma does).
StoredTSClientConfig readTSClientConfig(RecordReader& reader);

// Every field of a read configuration in file order: nine, seven per row, five, fifteen cells,
// the workbook and the sheet (the readers and the fuzz target walk them alike).
QList<std::optional<QString>*> tsclientConfigFields(StoredTSClientConfig& s);

}  // namespace vendolin::receivers
