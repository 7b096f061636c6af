#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include "platform/desktop.h"

namespace vendolin::sources {

// The alert windows that the MetaStock windows have taken. `Form1` and `MSServer` run in
// processes of their own and both look for the same alert windows; an alert window goes some
// time after it is asked to close, and meanwhile the other window may find it too. So the
// window that takes an alert notes it here, under the lock of the previous-position file and in
// the same hold as the judgement that changes the system's word: a window noted is taken by
// neither window again, and each alert is acted on once, by one window, against the word the
// other left.
//
// A note names the window (its handle and a digest of its title, so that a handle the system
// gives to a new window with another title is another window) and when it was taken. A note is
// kept while its window is listed on the desktop; once a listing made at least `kKeepTakenMs`
// after the note no longer shows the window, the window has gone and the note is dropped.

// The record's file, kept where the turns' locks are (TurnRecord: ".turns" of the data root, else
// ".turns-fallback"; never outside the data root): one line a note, "HANDLE TAKEN DIGEST", the
// handle in decimal, the time taken in milliseconds since 1970 (UTC) and the title's digest in
// 16 hexadecimal digits, ended by LF. No more than its first `kTakenAlertsMaxBytes` are read.
inline constexpr auto kTakenAlertsFile = "metastock-alerts.txt";
inline constexpr qint64 kTakenAlertsMaxBytes = 64 * 1024;
// How long a note stays at the least, whatever the desktop shows: longer than a window's look
// for its alerts takes from its listing to its judgement.
inline constexpr qint64 kKeepTakenMs = 10'000;
// The most notes kept (the newest): a record that grows beyond is no record of ours.
inline constexpr int kMaxTakenAlerts = 200;

struct TakenAlert {
  WindowHandle window = kNoWindow;
  qint64 takenMs = 0;
  QByteArray title;  // titleDigest of the window's title

  friend bool operator==(const TakenAlert&, const TakenAlert&) = default;
};
using TakenAlerts = QList<TakenAlert>;

// The digest of a window's title a note keeps: 16 hexadecimal digits.
QByteArray titleDigest(const QString& title);

// The notes of a record's bytes: its lines in order, those that are not a note left out, the
// newest `kMaxTakenAlerts` kept.
TakenAlerts readTakenAlerts(const QByteArray& bytes);
// The record's bytes.
QByteArray takenAlertsBytes(const TakenAlerts& notes);

// Whether the window (as listed: handle and title) is noted as taken.
bool isTaken(const TakenAlerts& notes, const ListedWindow& window);
// The notes still needed after a listing of the desktop begun at `listedMs`: those whose window
// it shows, and those taken less than `kKeepTakenMs` before it (or, the clock having been set
// back, less than that after it).
TakenAlerts stillTaken(const TakenAlerts& notes, const QList<ListedWindow>& listing,
                       qint64 listedMs);
// The notes with the window noted as taken at `nowMs`, the oldest dropped beyond the most kept.
TakenAlerts withTaken(TakenAlerts notes, const ListedWindow& window, qint64 nowMs);

}  // namespace vendolin::sources
