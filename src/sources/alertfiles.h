#pragma once

#include <QString>

#include <array>

#include "common/textrecord.h"

namespace vendolin::sources {

// The two files the MetaStock alert sources share under the installation folder.
//
// Alert-title file: three records, one per trading system in the order 1, 2, 3, each of six
// quoted texts: the full titles of the Buy, Sell, Buy Exit and Sell Exit alert windows, the
// system's key and its quantity. The alert-title window writes it; the source windows read it
// when they load and at every detection tick.
inline const QString kAlertTitlesFile = QStringLiteral("c:\\vendolin\\vendolin_signals.txt");
// Previous-position file: one record of three quoted words, the remembered positions of the
// systems 1, 2, 3 ("Long", "Short", "Flat", or empty before a system has one).
inline const QString kPreviousPositionsFile =
    QStringLiteral("c:\\vendolin\\vendolin_prevsignal.txt");

// The trading systems watched, one per row of the windows (index 0, 1, 2).
inline constexpr int kSystems = 3;

// One system's record of the alert-title file, `titolisistema`.
struct SystemTitles {
  QString titolobuy;       // full title of the Buy alert window
  QString titolosell;      // of the Sell alert window
  QString titolobuyexit;   // of the Buy Exit alert window
  QString titolosellexit;  // of the Sell Exit alert window
  QString chiave;          // the key handed to the order step (on JTrader a function key)
  QString quantita;        // the quantity, as typed

  static constexpr int kFields = 6;
  // The fields in the record's order, 0 to 5.
  QString& field(int index);
  const QString& field(int index) const;

  friend bool operator==(const SystemTitles&, const SystemTitles&) = default;
};
using AlertTitles = std::array<SystemTitles, kSystems>;

// The remembered positions `posizioniprec` of the three systems.
using PreviousPositions = std::array<QString, kSystems>;

// Reads the fields of the file's text one after the other into the systems in order (the six
// of system 1, then those of system 2, then system 3), as the program always has: each field
// read replaces its value; the text ending early leaves the value of every field not read as
// it was. Returns how many fields were read (0 to 18).
int readAlertTitles(const QString& content, AlertTitles& titles);
// The file's three records.
QList<Record> alertTitlesRecords(const AlertTitles& titles);

// The same for the previous-position file: its words, up to three, replace those of the
// systems in order; returns how many were read.
int readPreviousPositions(const QString& content, PreviousPositions& words);
// The file's one record.
Record previousPositionsRecord(const PreviousPositions& words);

// The files on disk (local paths). A load that cannot open the file reads nothing and returns
// -1; a save writes the whole file through a temporary one renamed over it, so a reader never
// sees half a file, and returns false when it could not.
int loadAlertTitles(const QString& localPath, AlertTitles& titles);
bool saveAlertTitles(const QString& localPath, const AlertTitles& titles);
int loadPreviousPositions(const QString& localPath, PreviousPositions& words);
bool savePreviousPositions(const QString& localPath, const PreviousPositions& words);

// Whether the file holds the text as it is: its code page (Windows-1252) has no place for
// some characters, which would come back as "?".
bool fitsAlertFile(const QString& text);

}  // namespace vendolin::sources
