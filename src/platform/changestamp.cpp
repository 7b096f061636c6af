#include "platform/changestamp.h"

#include <QFile>

#include <ctime>

namespace vendolin {
namespace {

constexpr qsizetype kMaxBootId = 64;

bool plainId(const QString& id) {
  if (id.size() > kMaxBootId) return false;
  for (const QChar c : id)
    if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
          c == u'-'))
      return false;
  return true;
}

QString bootId() {
  static const QString id = [] {
    QFile f(QStringLiteral("/proc/sys/kernel/random/boot_id"));
    if (!f.open(QIODevice::ReadOnly)) return QString();
    const QString read = QString::fromLatin1(f.read(kMaxBootId + 1)).trimmed();
    return plainId(read) ? read : QString();
  }();
  return id;
}

}  // namespace

ChangeStamp ChangeStamp::now() {
  timespec t{};
  ::clock_gettime(CLOCK_BOOTTIME, &t);
  return {bootId(), static_cast<qint64>(t.tv_sec) * 1'000'000'000 + t.tv_nsec};
}

bool ChangeStamp::after(const ChangeStamp& other) const {
  if (boot != other.boot) return boot == bootId();
  return ns > other.ns;
}

QByteArray changeStampBytes(const ChangeStamp& stamp) {
  return stamp.boot.toLatin1() + '\n' + QByteArray::number(stamp.ns) + '\n';
}

std::optional<ChangeStamp> readChangeStamp(const QByteArray& bytes) {
  const QList<QByteArray> lines = bytes.split('\n');
  if (lines.size() != 3 || !lines[2].isEmpty()) return std::nullopt;
  ChangeStamp stamp;
  stamp.boot = QString::fromLatin1(lines[0]);
  if (!plainId(stamp.boot)) return std::nullopt;
  if (lines[1].isEmpty() || lines[1].size() > 19) return std::nullopt;
  for (const char c : lines[1])
    if (c < '0' || c > '9') return std::nullopt;
  bool ok = false;
  stamp.ns = lines[1].toLongLong(&ok);
  if (!ok) return std::nullopt;
  return stamp;
}

}  // namespace vendolin
