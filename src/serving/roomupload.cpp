#include "serving/roomupload.h"

#include <QFileInfo>
#include <QPointer>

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

RoomUploadOutcome uploadRoomFiles(Services& services, Inet* windowComponent, const RoomSite& site,
                                  const QList<RoomFile>& files, MissingRoomFile missing) {
  RoomUploadOutcome out;
  const HandOvers::Hold hold =
      services.handOvers.hold(QStringLiteral("l'invio dei file della sala a ") + site.host);
  const QPointer<Inet> own(windowComponent);
  // The window's component while it lives, then the process's.
  const auto component = [&]() -> Inet& {
    if (own) return *own;
    out.gone = true;
    return handOverComponent(services);
  };
  // A window that went tells nothing: the failures are told in a notice.
  const auto told = [&services, &out] {
    if (out.gone && !out.failures.isEmpty())
      services.dialogs->notice(QStringLiteral("invio file"), out.failures.join(u'\n'));
    return out;
  };
  const auto now = [&services] { return timeText(services.clock->now().time()); };
  if (site.host.isEmpty()) {
    if (!files.isEmpty())
      out.failures.append(now() + u' ' + missingSettingText(services, site.what, site.hostKey));
    if (!own) out.gone = true;
    return told();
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
    Inet::Outcome sent;
    do {
      // The site's login is set once the component is free, for each file: a handler that
      // ran during a wait may have used the component for another site. A component that goes
      // meanwhile leaves the file to the process's.
      Inet& c = component();
      bool free = true;
      while (free && c.StillExecuting()) free = c.waitWhileExecuting();
      if (!free) {
        sent.gone = true;
        continue;
      }
      c.setURL(address);
      c.setUserName(site.user);
      c.setPassword(site.password);
      sent = c.executeAndWait({}, roomPutCommand(site.siteFolder, f.vuq, f.name));
    } while (sent.gone);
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
  if (!own) out.gone = true;
  return told();
}

}  // namespace vendolin::serving
