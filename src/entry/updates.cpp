#include "entry/updates.h"

#include "common/cp1252.h"
#include "common/textrecord.h"
#include "common/textvalue.h"
#include "platform/services.h"

namespace vendolin::entry {

void updatemanu(Services& services) {
  startUpdater(services, QStringLiteral("Aggiornamento Software - Disattivare il firewall (se "
                                        "attivo) e permere OK per proseguire."));
}

void startUpdater(Services& services, const QString& notice) {
  services.dialogs->message(notice);
  services.shell->start(QStringLiteral("c:\\vendolin_keria\\_vendolin\\vendolin_keria_update.exe"),
                        WindowStyle::MinimizedFocus);
  services.shell->quit();
}

QString versionField(const QByteArray& content) {
  RecordReader reader(fromCp1252(content));
  return reader.next().value_or(QString());
}

double versionNumber(const QString& version) { return textValue(version); }

bool newerVersion(const QString& stored, const QString& vendor) {
  return versionNumber(stored) < versionNumber(vendor);
}

QString statoconnessione(std::int16_t code) {
  static const char* const kTexts[] = {
      "No state information is available.",
      "Looking up the IP address for the remote server.",
      "Found the IP address for the remote server.",
      "Connecting to the remote server.",
      "Connected to the remote server.",
      "Requesting information from the remote server.",
      "The request was sent successfully to the remote server.",
      "Receiving a response from the remote server.",
      "The response was received successfully from the remote server.",
      "Disconnecting from the remote server.",
      "Disconnected from the remote server.",
      "An error has occurred while communicating with the remote server.",
      "The request was completed, all data has been received.",
  };
  if (code >= 0 && code < static_cast<int>(std::size(kTexts)))
    return QString::fromLatin1(kTexts[code]);
  return QStringLiteral("Unknown state: ") + QString::number(code);
}

QString confrontaaggiornamenti(QList<UpdateItem>* items, const QStringList& lines) {
  if (items)
    for (UpdateItem& item : *items) item.selected = false;
  for (const QString& line : lines) {
    QStringList fields = line.split(u',');
    for (qsizetype i = 0; i < qMin<qsizetype>(5, fields.size()); ++i)
      fields[i] = fields[i].trimmed();
    const QString& name = fields[0];
    if (!items || name.isEmpty()) continue;
    // A field the line does not have.
    const auto field = [&fields](qsizetype n) -> std::optional<QString> {
      if (n > fields.size()) return std::nullopt;
      return fields[n - 1];
    };
    UpdateItem* item = nullptr;
    for (UpdateItem& existing : *items)
      if (existing.name == name) item = &existing;
    const bool known = item != nullptr;
    if (!known) {
      items->append(UpdateItem{name, {}, {}, {}, {}, QStringLiteral("New file"), true});
      item = &items->last();
    }
    for (int v = 0; v < 4; ++v)
      if (const std::optional<QString> f = field(v + 2)) item->vendor[v] = *f;
    if (!known) continue;
    const std::optional<QString> date = field(2);
    const std::optional<QString> version = field(3);
    if (date && item->localDate < *date) {
      item->selected = true;
      item->status = QStringLiteral("Newer date");
    } else if (version && item->localVersion < *version) {
      item->selected = true;
      item->status = QStringLiteral("Newer version");
    }
  }
  qsizetype selected = 0;
  if (items)
    for (const UpdateItem& item : *items) selected += item.selected ? 1 : 0;
  if (selected == 0) return QStringLiteral("No updates are needed.");
  if (selected == 1) return QStringLiteral("One file should be updated.");
  return QString::number(selected) + QStringLiteral(" files should be updated.");
}

}  // namespace vendolin::entry
