#include "tsservers/alertswatch.h"

#include <QFileInfo>

#include "platform/sharedfiles.h"
#include "common/textrecord.h"
#include "platform/services.h"
#include "tsservers/inputt.h"

namespace vendolin::tsservers {

std::optional<QString> findAlertsPath(const QString& remembered,
                                      const std::function<bool(const QString&)>& exists) {
  const QString first = remembered.isEmpty() ? kAlertsCandidates[0] : remembered;
  if (exists(first)) return first;
  for (std::size_t i = 1; i < kAlertsCandidates.size(); ++i)
    if (exists(kAlertsCandidates[i])) return kAlertsCandidates[i];
  return std::nullopt;
}

bool rememberAlertsPath(SharedFileLocks& locks, const QString& pathFile, const QString& remembered,
                        const QString& found) {
  bool holds = false;
  changeSharedFile(locks, pathFile, [&] {
    const QString now = readFirstField(pathFile).value_or(QString());
    holds = now == found;
    if (holds || now != remembered) return holds;
    holds = writeRecordsAtomically({{Field::text(found)}}, pathFile);
    return holds;
  });
  return holds;
}

QString alertsLocalPath(const DrivePaths& paths, const QString& dbase) {
  if (dbase.startsWith(u'/')) return dbase;
  return paths.toLocal(dbase);
}

QString alertsFailureText(const QString& dbase, const QString& localPath, const QString& problem) {
  QString where = dbase;
  if (!localPath.isEmpty() && localPath != dbase) where += QStringLiteral(" (") + localPath + u')';
  return QStringLiteral("Il database di Trade Station non si può leggere: ") + where +
         QStringLiteral("\nMotivo: ") + problem +
         QStringLiteral("\nLe posizioni delle strategie non vengono lette.");
}

AlertsWatch::AlertsWatch(Services& services, const QString& windowName,
                         std::function<void(const QString&)> addLine)
    : services_(services),
      database_(services.alerts->make(windowName)),
      failure_(services, QStringLiteral("database"), std::move(addLine)) {}

AlertsWatch::~AlertsWatch() = default;

QString AlertsWatch::connectString() const { return database_->connectString(); }

bool AlertsWatch::lookup() {
  const QString remembered =
      readFirstField(services_.paths.toLocal(QString::fromLatin1(kAlertsPathFile)))
          .value_or(QString());
  const std::optional<QString> found = findAlertsPath(remembered, [this](const QString& path) {
    return QFileInfo(alertsLocalPath(services_.paths, path)).isFile();
  });
  if (!found) {
    // Nothing to open: the remembered path stays for the user to correct in the dialog.
    Inputt::showShared(services_);
    return false;
  }
  dbase_ = *found;
  // Remembering the path again is a convenience: the next load finds it as this one did.
  rememberAlertsPath(services_.fileLocks,
                     services_.paths.forWriting(QString::fromLatin1(kAlertsPathFile)), remembered,
                     dbase_);
  failure_.cleared();
  if (database_->open(alertsLocalPath(services_.paths, dbase_)))
    ++opens_;
  else
    failed(database_->problem());
  return true;
}

std::optional<QList<AlertsRecord>> AlertsWatch::records() {
  AlertsRead read = database_->read();
  if (!read.ok) {
    failed(read.problem);
    return std::nullopt;
  }
  failure_.cleared();
  return std::move(read.records);
}

bool AlertsWatch::reopen() {
  if (database_->reopen()) {
    ++opens_;
    failure_.cleared();
    return true;
  }
  failed(database_->problem());
  return false;
}

void AlertsWatch::failed(const QString& problem) {
  if (failure_.told()) return;
  failure_.failed(alertsFailureText(
      dbase_, dbase_.isEmpty() ? QString() : alertsLocalPath(services_.paths, dbase_), problem));
}

}  // namespace vendolin::tsservers
