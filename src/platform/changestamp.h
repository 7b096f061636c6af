#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace vendolin {

// When a change of a shared file was asked for, so that the changes of one file asked for in
// several processes go in that order, whatever order their locks come in (a line published
// while another program held the file, written once it is free, never over a line published
// after it). The time since the system started (CLOCK_BOOTTIME: one clock for every process,
// which no setting of the time of day moves), with the start it counts from: a stamp of
// another start is older than any of this one.
struct ChangeStamp {
  QString boot;  // the system start's id (/proc/sys/kernel/random/boot_id); empty: unknown
  qint64 ns = 0;

  // Now.
  static ChangeStamp now();
  // Whether this stamp comes after `other`: later in the same start, or of this start when
  // `other` is of another.
  bool after(const ChangeStamp& other) const;

  friend bool operator==(const ChangeStamp&, const ChangeStamp&) = default;
};

// A stamp as the record beside a file's lock keeps it: the start's id and the nanoseconds,
// each on a line.
QByteArray changeStampBytes(const ChangeStamp& stamp);
// A stamp read back; none for bytes that are no stamp (the id: at most 64 letters, digits and
// dashes; the time: decimal digits, not negative).
std::optional<ChangeStamp> readChangeStamp(const QByteArray& bytes);

}  // namespace vendolin
