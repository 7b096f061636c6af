#include "serving/roomupload.h"

#include <QFileInfo>

#include "common/timetext.h"
#include "platform/inet.h"
#include "platform/services.h"
#include "serving/roomfiles.h"

namespace vendolin::serving {
namespace {

// The FTP reply of a refused login.
constexpr long kLoginRefused = 530;

RoomSite roomSite(Services& services, QString what, const char* hostKey, const char* userKey,
                  const char* passwordKey) {
  const Settings& settings = services.settings;
  return {std::move(what),
          hostKey,
          settings.value(QString::fromLatin1(hostKey)).trimmed(),
          settings.value(QString::fromLatin1(userKey)),
          services.secretSetting(QString::fromLatin1(passwordKey)),
          settings.value(QString::fromLatin1(setting::kVendorTopFolder))};
}

}  // namespace

RoomSite vendorRoomSite(Services& services) {
  return roomSite(services, QStringLiteral("Host FTP del sito del fornitore"),
                  setting::kVendorFtpHost, setting::kVendorFtpUser, setting::kVendorFtpPassword);
}

RoomSite brokerRoomSite(Services& services) {
  return roomSite(services, QStringLiteral("Host FTP del broker"), setting::kBrokerFtpHost,
                  setting::kBrokerFtpUser, setting::kBrokerFtpPassword);
}

RoomUploadOutcome uploadRoomFiles(Services& services, Inet& component, const RoomSite& site,
                                  const QList<RoomFile>& files, MissingRoomFile missing) {
  RoomUploadOutcome out;
  const auto now = [&services] { return timeText(services.clock->now().time()); };
  if (site.host.isEmpty()) {
    if (!files.isEmpty())
      out.failures.append(now() + u' ' + missingSettingText(services, site.what, site.hostKey));
    return out;
  }
  const QString address = QStringLiteral("FTP://") + site.host;
  // The failure that ended the site's sends, and how many files it left unsent.
  struct Ended {
    qsizetype line = -1;
    QString time, file, reason;
  } ended;
  int notSent = 0;
  for (const RoomFile& f : files) {
    const QString local = roomLocalPath(f.vuq, f.name);
    if (!isRoomFolderName(f.vuq) || !isPlainFileName(f.name)) {
      out.failures.append(uploadFailedLine(now(), local, site.host,
                                           QStringLiteral("nome di file non valido")));
      continue;
    }
    const QString shown = services.paths.shownPath(local);
    if (!QFileInfo(services.paths.toLocal(local)).isFile()) {
      if (missing == MissingRoomFile::Report)
        out.failures.append(
            uploadFailedLine(now(), shown, site.host, QStringLiteral("file non trovato")));
      continue;
    }
    if (ended.line >= 0) {
      ++notSent;
      continue;
    }
    // The site's login is set once the component is free, for each file: a handler that ran
    // during a wait may have used the component for another site.
    while (component.StillExecuting())
      if (!component.waitWhileExecuting()) {
        out.gone = true;
        return out;
      }
    component.setURL(address);
    component.setUserName(site.user);
    component.setPassword(site.password);
    const Inet::Outcome sent =
        component.executeAndWait({}, roomPutCommand(site.siteFolder, f.vuq, f.name));
    if (sent.gone) {
      out.gone = true;
      return out;
    }
    if (sent.ok) {
      ++out.sent;
      continue;
    }
    const QString time = now();
    out.failures.append(uploadFailedLine(time, shown, site.host, sent.error));
    if (!sent.started || sent.siteUnreachable || sent.responseCode == kLoginRefused)
      ended = {out.failures.size() - 1, time, shown, sent.error};
  }
  if (notSent > 0)
    out.failures[ended.line] =
        uploadFailedLine(ended.time, ended.file, site.host, ended.reason, notSent);
  return out;
}

}  // namespace vendolin::serving
