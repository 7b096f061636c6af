#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/changestamp.h"
#include "platform/handovers.h"
#include "platform/inet.h"
#include "serving/roomfiles.h"
#include "serving/roomupload.h"

namespace vendolin {
class Services;
}  // namespace vendolin

namespace vendolin::serving {

// What became of a current line that waited for its file.
struct LateLine {
  enum class Outcome {
    Written,     // the file holds it now
    Superseded,  // a line published after it took its place first
    Unwritten,   // the file could not be written
  };
  QString windowsPath;  // the current-line file
  Outcome outcome = Outcome::Written;
};

// The current lines of a process that could not be written when they were published, another
// process holding their file too long (stopped, or another program): each is kept and written
// as soon as the file's lock is free, since the trading room's receivers read that file alone.
// The latest line of a file wins: a line kept replaces the one kept before it for the same
// file, and none is written over a line published after it in any process (the stamps of
// SharedFileLocks::Hold::markLatest). Kept lines wait on a thread of the process's own, in the
// lock's queue as any waiter (SharedFileLocks), so no window waits for them; each holds its
// process (HandOvers) until it is written, so a line of a window closed meanwhile still goes.
// Nothing is looked at while nothing is kept.
class CurrentLines final : public QObject {
  Q_OBJECT

 public:
  // The process's one keeper (made at its first use, kept in the services).
  static CurrentLines& of(Services& services);
  explicit CurrentLines(Services& services);
  // Stops the thread: what is kept is dropped (the program ends; HandOvers named it).
  ~CurrentLines() override;

  // How long each try of the thread waits for the holder before it asks again.
  static constexpr int kTryMs = 2000;

  // Keeps `line` for the current-line file `windowsPath`, published at `stamp`: written once
  // the file is free, then `done` runs from the event loop. A line kept before for the same
  // file is dropped (its `done` hears Superseded).
  void keep(const QString& windowsPath, const QString& line, const ChangeStamp& stamp,
            std::function<void(const LateLine&)> done);
  // Whether a line is kept for that file.
  bool keeps(const QString& windowsPath) const;

 private:
  struct Entry {
    quint64 generation = 0;
    std::function<void(const LateLine&)> done;
    HandOvers::Hold hold;
  };
  struct Job {
    QString localPath;
    QString line;
    ChangeStamp stamp;
    quint64 generation = 0;
  };
  void run();
  void finished(const QString& windowsPath, quint64 generation, LateLine::Outcome outcome);

  Services& services_;
  std::map<QString, Entry> entries_;  // by Windows path; the event loop's
  quint64 generations_ = 0;

  // Shared with the thread.
  std::mutex mutex_;
  std::condition_variable wake_;
  std::map<QString, Job> jobs_;  // by Windows path
  bool stop_ = false;
  int stopFd_ = -1;  // readable once the thread is to stop (an eventfd)
  std::thread thread_;
};

// A site a current line written late is sent to, as the window's own upload sends it: through
// the window's component while it lives (the process's once it has gone).
struct LateSite {
  RoomSite site;
  QPointer<Inet> component;
};

// The room-file step of a publishing window (writeRoomFiles) whose current line, when it
// cannot be written now, is kept (CurrentLines) and written once the file is free: told once
// for the program in a notice meanwhile (Services::tellSharedFileBusy), and, once written, sent
// to the sites `sites` gives (what the file holds then; asked only then, since naming a site
// may read and seal its password). `addLine` gets the lines the window's list shows of the
// kept line's end (its caller guards the list); what the upload tells once the window has gone
// goes into a notice.
RoomWriteOutcome publishRoomFiles(Services& services, const QString& room, const QString& channel,
                                  const RoomLines& lines,
                                  const std::function<QList<LateSite>()>& sites,
                                  std::function<void(const QString&)> addLine);

// The list's line for a kept current line's end.
QString lateLineText(const DrivePaths& paths, const QString& time, const LateLine& late);

}  // namespace vendolin::serving
