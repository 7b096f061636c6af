#pragma once

#include <QByteArray>
#include <QString>
#include <QTime>

namespace vendolin::receivers {

// The local signal file "ts.txt" of a window's installation folder: plain text (Windows-1252)
// whose first two characters are an order code, "SB" buy, "SS" sell, "DB" buy of twice the
// quantity, "DS" sell of twice the quantity; the rest is not read. An analysis program writes
// it; the windows' test writes "SB1000".

// The order code of a signal file's content: its first two characters, fewer when the file is
// shorter.
QString orderCode(const QByteArray& content);

// The line a window writes for each reading of its signal file: the code, one blank and the
// time of day ("SB 10.32.07"; " 10.32.07" when there was no code).
QString orderCodeRecord(const QString& code, const QTime& time);

}  // namespace vendolin::receivers
