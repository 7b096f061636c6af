#include "sources/alertfiles.h"

#include <QFile>

#include <utility>

#include "common/cp1252.h"

namespace vendolin::sources {

QString& SystemTitles::field(int index) {
  return const_cast<QString&>(std::as_const(*this).field(index));
}

const QString& SystemTitles::field(int index) const {
  switch (index) {
    case 0:
      return titolobuy;
    case 1:
      return titolosell;
    case 2:
      return titolobuyexit;
    case 3:
      return titolosellexit;
    case 4:
      return chiave;
    default:
      return quantita;
  }
}

int readAlertTitles(const QString& content, AlertTitles& titles) {
  RecordReader reader(content);
  int read = 0;
  for (SystemTitles& system : titles) {
    for (int f = 0; f < SystemTitles::kFields; ++f) {
      std::optional<QString> value = reader.next();
      if (!value) return read;
      system.field(f) = std::move(*value);
      ++read;
    }
  }
  return read;
}

QList<Record> alertTitlesRecords(const AlertTitles& titles) {
  QList<Record> records;
  for (const SystemTitles& system : titles) {
    Record r;
    for (int f = 0; f < SystemTitles::kFields; ++f) r.append(Field::text(system.field(f)));
    records.append(r);
  }
  return records;
}

int readPreviousPositions(const QString& content, PreviousPositions& words) {
  RecordReader reader(content);
  int read = 0;
  for (QString& word : words) {
    std::optional<QString> value = reader.next();
    if (!value) break;
    word = std::move(*value);
    ++read;
  }
  return read;
}

Record previousPositionsRecord(const PreviousPositions& words) {
  Record r;
  for (const QString& word : words) r.append(Field::text(word));
  return r;
}

namespace {

// The text of a file, or none when it cannot be opened.
std::optional<QString> fileText(const QString& localPath) {
  QFile file(localPath);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  return fromCp1252(file.readAll());
}

}  // namespace

int loadAlertTitles(const QString& localPath, AlertTitles& titles) {
  const std::optional<QString> text = fileText(localPath);
  return text ? readAlertTitles(*text, titles) : -1;
}

bool saveAlertTitles(const QString& localPath, const AlertTitles& titles) {
  return writeRecordsAtomically(alertTitlesRecords(titles), localPath);
}

int loadPreviousPositions(const QString& localPath, PreviousPositions& words) {
  const std::optional<QString> text = fileText(localPath);
  return text ? readPreviousPositions(*text, words) : -1;
}

bool savePreviousPositions(const QString& localPath, const PreviousPositions& words) {
  return writeRecordsAtomically({previousPositionsRecord(words)}, localPath);
}

bool fitsAlertFile(const QString& text) { return fromCp1252(toCp1252(text)) == text; }

}  // namespace vendolin::sources
