#include "sources/takenalerts.h"

#include <QCryptographicHash>

#include <algorithm>
#include <optional>

namespace vendolin::sources {
namespace {

constexpr qsizetype kDigestLength = 16;

bool isDigest(QByteArrayView text) {
  return text.size() == kDigestLength && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

bool isDecimal(QByteArrayView text, bool signedValue) {
  if (signedValue && text.startsWith('-')) text = text.sliced(1);
  return !text.isEmpty() && text.size() <= 19 &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool sameWindow(const TakenAlert& note, const ListedWindow& window, const QByteArray& digest) {
  return note.window == window.window && note.title == digest;
}

}  // namespace

QByteArray titleDigest(const QString& title) {
  return QCryptographicHash::hash(title.toUtf8(), QCryptographicHash::Sha256)
      .toHex()
      .left(kDigestLength);
}

TakenAlerts readTakenAlerts(const QByteArray& bytes) {
  TakenAlerts notes;
  for (const QByteArray& line : bytes.split('\n')) {
    const QList<QByteArray> fields = line.split(' ');
    if (fields.size() != 3 || !isDecimal(fields[0], false) || !isDecimal(fields[1], true) ||
        !isDigest(fields[2]))
      continue;
    bool handleOk = false;
    bool timeOk = false;
    TakenAlert note;
    note.window = fields[0].toULongLong(&handleOk);
    note.takenMs = fields[1].toLongLong(&timeOk);
    note.title = fields[2];
    if (!handleOk || !timeOk || note.window == kNoWindow) continue;
    notes.append(note);
  }
  if (notes.size() > kMaxTakenAlerts) notes.remove(0, notes.size() - kMaxTakenAlerts);
  return notes;
}

QByteArray takenAlertsBytes(const TakenAlerts& notes) {
  QByteArray out;
  for (const TakenAlert& note : notes)
    out += QByteArray::number(note.window) + ' ' + QByteArray::number(note.takenMs) + ' ' +
           note.title + '\n';
  return out;
}

bool isTaken(const TakenAlerts& notes, const ListedWindow& window) {
  // The title is digested only for a note of the same handle, and once.
  std::optional<QByteArray> digest;
  return std::any_of(notes.cbegin(), notes.cend(), [&](const TakenAlert& note) {
    if (note.window != window.window) return false;
    if (!digest) digest = titleDigest(window.title);
    return sameWindow(note, window, *digest);
  });
}

TakenAlerts stillTaken(const TakenAlerts& notes, const QList<ListedWindow>& listing,
                       qint64 listedMs) {
  TakenAlerts kept;
  // No note, nothing to look for: the titles are digested only for the windows a note names.
  if (notes.isEmpty()) return kept;
  for (const TakenAlert& note : notes) {
    // A time too far from the listing's for the difference to be held is far enough.
    qint64 age = 0;
    const bool far = __builtin_sub_overflow(listedMs, note.takenMs, &age);
    const bool recent = !far && age < kKeepTakenMs && age > -kKeepTakenMs;
    if (recent || std::any_of(listing.cbegin(), listing.cend(), [&](const ListedWindow& w) {
          return w.window == note.window && titleDigest(w.title) == note.title;
        }))
      kept.append(note);
  }
  return kept;
}

TakenAlerts withTaken(TakenAlerts notes, const ListedWindow& window, qint64 nowMs) {
  notes.append({window.window, nowMs, titleDigest(window.title)});
  if (notes.size() > kMaxTakenAlerts) notes.remove(0, notes.size() - kMaxTakenAlerts);
  return notes;
}

}  // namespace vendolin::sources
