#pragma once

#include <QString>
#include <QStringList>

namespace vendolin {
class Services;
class Settings;
class Inet;
}  // namespace vendolin

namespace vendolin::notifications {

inline constexpr auto kNewsPath = "c:\\vendolin_keria\\_vendolin\\news.txt";

// Where one window's copy of the news routine finds the news: the file on the vendor's FTP
// site is `remoteBefore`, the vendor's top folder, then `remoteAfter`; it is fetched over the
// local copy `local` (a Windows path).
struct NewsFiles {
  const char* window;
  const char* local;
  const char* remoteBefore;
  const char* remoteAfter;
};
// The login, launcher and provider windows.
inline constexpr NewsFiles kKeriaNews{"Login", kNewsPath, "", "/vuq/keria/news.txt"};
// The trading-room receiver.
inline constexpr NewsFiles kTradingRoomNews{"Web", "c:\\vendolin\\_vendolin\\news.txt", "/",
                                            "/mdb-database/_vendolin/news.txt"};

// Points a transfer component at the vendor's FTP site ("FTP://" + host) with the vendor's
// login, as the settings give them.
void useVendorFtp(Services& services, Inet& component);

// The vendor's news: the file is fetched by FTP over the local copy and its first field read.
// Each window that shows the news owns one, with its own transfer component.
class NewsRoutine {
 public:
  struct Outcome {
    bool ran = false;  // false when a run of this window was still waiting
    QString previous;  // the first field of the local copy before the download
    QString current;   // the first field after it (empty when the download failed)
    bool fetched = false;  // a file arrived and `current` was read from it
    bool changed() const { return current != previous; }
  };

  NewsRoutine(Services& services, Inet& component, const NewsFiles& files = kKeriaNews);

  // Downloads the news and reads them, processing window events while the download runs.
  // A run asked for while an earlier one of the same window still waits does nothing and
  // leaves the outstanding download undisturbed.
  Outcome run();

 private:
  Services& services_;
  Inet& inet_;
  const NewsFiles& files_;
  bool running_ = false;
};

// Opens a page of the vendor's site (the vendor's web address followed by `path`) with the
// program the system associates with web pages, working folder "C:\". Without the address, or
// when nothing could open the page, the user is told.
void openVendorPage(Services& services, const QString& path);

// The vendor's contact details as captions show them: the texts that are set, trimmed, joined
// by " - "; empty when none is.
QString contactLine(const QStringList& parts);
// The vendor's web address, contact e-mail and telephone, as the settings give them, on one
// contact line.
QString vendorContactLine(const Settings& settings);

}  // namespace vendolin::notifications
