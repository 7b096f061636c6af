#include "tsservers/phonelist.h"

#include <QFileInfo>

#include "common/timetext.h"

namespace vendolin::tsservers {

QStringList readPhoneList(RecordReader& reader) {
  QStringList out;
  while (std::optional<QString> entry = reader.next()) out.append(*entry);
  return out;
}

std::optional<QString> smsNumber(const QString& entry) {
  QString n;
  n.reserve(entry.size());
  for (const QChar c : entry)
    if (!c.isSpace() && c != u'-' && c != u'.' && c != u'/') n.append(c);
  if (n.startsWith(u'+')) {
    if (!n.startsWith(QStringLiteral("+39"))) return std::nullopt;
    n.remove(0, 3);
  } else if (n.startsWith(QStringLiteral("0039"))) {
    n.remove(0, 4);
  }
  if (n.isEmpty() || n.size() > kSmsNumberMaxDigits || n.startsWith(QStringLiteral("00")))
    return std::nullopt;
  for (const QChar c : n)
    if (c < u'0' || c > u'9') return std::nullopt;
  return n;
}

QStringList phoneListWithout(const QStringList& entries, const QString& selected) {
  const std::optional<QString> gone = smsNumber(selected);
  QStringList kept;
  for (const QString& e : entries)
    if (smsNumber(e) != gone) kept.append(e);
  return kept;
}

QList<Record> phoneListRecords(const QStringList& entries) {
  QList<Record> out;
  out.reserve(entries.size());
  for (const QString& e : entries) out.append({Field::text(e)});
  return out;
}

std::optional<QStringList> readPhoneListFile(const QString& localPath) {
  std::optional<RecordReader> reader = RecordReader::open(localPath);
  if (!reader) {
    if (QFileInfo::exists(localPath)) return std::nullopt;
    return QStringList();
  }
  return readPhoneList(*reader);
}

QString smsNotANumberLine(const QTime& time, const QString& entry) {
  return timeText(time) + QStringLiteral("  SMS non inviato a \"") + entry +
         QStringLiteral("\": non è un numero di telefono italiano");
}

QString smsNoNumberLine(const QTime& time, const QString& why) {
  return timeText(time) + QStringLiteral("  SMS non inviato: ") + why;
}

}  // namespace vendolin::tsservers
