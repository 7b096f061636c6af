#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace vendolin {
class Inet;
class Services;
}  // namespace vendolin

namespace vendolin::serving {

// An FTP site the room files go to, as the settings give it.
struct RoomSite {
  QString what;         // the site as a missing setting names it, in Italian
  const char* hostKey;  // the setting of its host
  QString host;         // "host" or "host:port"
  QString user;
  QString password;
  QString siteFolder;   // the folder above "vuq" (the vendor's top folder, on both sites)
};
// The vendor's site: `vendor/ftp_host`, `vendor/ftp_user`, `vendor/ftp_password`, under
// `vendor/top_folder`.
RoomSite vendorRoomSite(Services& services);
// The broker's host: `broker/ftp_host`, `broker/ftp_user`, `broker/ftp_password`, with the
// same remote paths (the vendor's top folder included).
RoomSite brokerRoomSite(Services& services);

// A file of a room folder: the folder's name ("vuq04") and the file's.
struct RoomFile {
  QString vuq;
  QString name;
  friend bool operator==(const RoomFile&, const RoomFile&) = default;
};

// What to do with a file that is not there on this computer: say so (a file the caller means
// to send), or pass it over (a file that may never have been written).
enum class MissingRoomFile { Report, PassOver };

struct RoomUploadOutcome {
  QStringList failures;  // lines for the window's signal list, each after the time of day
  int sent = 0;
  // The window's component went away (its window with it) before the upload ended: the files
  // went on with the process's, the failures were told in a notice, and the caller touches
  // nothing of its window.
  bool gone = false;
};

// Sends `files` one after the other from the room folders here to the same folders on `site`
// ("PUT  c:\vendolin\vuq04\01.txt \top\vuq\vuq04\01.txt"), each once the component is free and
// each awaited, window events going on meanwhile. Every failure is a line: a file that cannot
// be named, is not there (as `missing` says) or did not arrive, with the site's host and the
// reason. A site that cannot be reached, refuses the login or cannot be addressed gets none of
// the remaining files; another failure ends only its file. A site without a host gets nothing,
// and the line says which setting to set.
//
// The upload is handed over to the process (Services::handOvers): `component` is the window's
// own, and when it goes with its window (or is null: the window has gone already) the files go
// on with the process's component (handOverComponent), the file under way sent again.
RoomUploadOutcome uploadRoomFiles(Services& services, Inet* component, const RoomSite& site,
                                  const QList<RoomFile>& files, MissingRoomFile missing);

}  // namespace vendolin::serving
