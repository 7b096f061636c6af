#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>

#include <optional>

#include "common/textrecord.h"

namespace vendolin::tsservers {

// The phone list the SMS notification goes to: one entry a record, in the order they were
// added.
inline constexpr auto kPhoneListPath = "c:\\vendolin\\numeri.txt";

// The entries of a phone list, in file order: every field of the file as read, to its end.
QStringList readPhoneList(RecordReader& reader);

// The phone list's numbers as the SMS gateway gets them. The gateway's record puts "+39" in
// front, so an entry is sent as the digits of an Italian number:
//   - blanks and the separators "-", "." and "/" are dropped wherever they stand;
//   - a leading "+39" or "0039" is dropped (the record writes its own "+39");
//   - what is left must be digits alone, at least one and at most kSmsNumberMaxDigits, not
//     beginning with "00".
// Anything else is no number to send to: a letter or another sign, a prefix of another
// country ("+44", "0044"), two numbers run together. A number sent reads as itself again.
std::optional<QString> smsNumber(const QString& entry);

// At most 15 digits make an international number (ITU-T E.164), two of them Italy's "39".
inline constexpr int kSmsNumberMaxDigits = 13;

// What "Elimina" leaves of the list: every entry whose number differs from that of the selected
// entry, in order. Entries that are no number compare as equal to one another, so with no
// entry selected (an empty text) every entry without a number goes.
QStringList phoneListWithout(const QStringList& entries, const QString& selected);

// The list as its file holds it: one entry a record, a single text field.
QList<Record> phoneListRecords(const QStringList& entries);

// The entries of the phone list file (a local path), in order: none when there is no file, no
// value when it is there but cannot be read.
std::optional<QStringList> readPhoneListFile(const QString& localPath);

// The signal list's lines of a batch that leaves entries out: the time, "  SMS non inviato a ",
// the entry as typed in double quotes and why; or, when no entry is left to send to, the time
// and "  SMS non inviato: " with why.
QString smsNotANumberLine(const QTime& time, const QString& entry);
QString smsNoNumberLine(const QTime& time, const QString& why);

}  // namespace vendolin::tsservers
