#include "serving/currentlines.h"

#include <QMetaObject>

#include <sys/eventfd.h>
#include <unistd.h>

#include "common/timetext.h"
#include "platform/services.h"
#include "platform/sharedfiles.h"

namespace vendolin::serving {

CurrentLines& CurrentLines::of(Services& services) {
  if (!services.currentLines) services.currentLines = std::make_shared<CurrentLines>(services);
  return *std::static_pointer_cast<CurrentLines>(services.currentLines);
}

CurrentLines::CurrentLines(Services& services)
    : services_(services), stopFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

CurrentLines::~CurrentLines() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  if (stopFd_ >= 0) {
    const quint64 one = 1;
    (void)::write(stopFd_, &one, sizeof one);
  }
  if (thread_.joinable()) thread_.join();
  if (stopFd_ >= 0) ::close(stopFd_);
}

bool CurrentLines::keeps(const QString& windowsPath) const {
  return entries_.find(windowsPath) != entries_.end();
}

void CurrentLines::keep(const QString& windowsPath, const QString& line, const ChangeStamp& stamp,
                        std::function<void(const LateLine&)> done) {
  const quint64 generation = ++generations_;
  Entry entry{generation, std::move(done),
              services_.handOvers.hold(QStringLiteral("la riga corrente del file ") +
                                       services_.paths.shownPath(windowsPath))};
  std::function<void(const LateLine&)> replaced;
  if (const auto it = entries_.find(windowsPath); it != entries_.end())
    replaced = std::move(it->second.done);
  entries_[windowsPath] = std::move(entry);
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    jobs_[windowsPath] = Job{services_.paths.forWriting(windowsPath), line, stamp, generation};
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
  }
  wake_.notify_one();
  if (replaced) replaced({windowsPath, LateLine::Outcome::Superseded});
}

void CurrentLines::run() {
  QString last;  // the file tried last: the others come first next time
  for (;;) {
    QString windowsPath;
    Job job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
      if (stop_) return;
      auto it = jobs_.upper_bound(last);
      if (it == jobs_.end()) it = jobs_.begin();
      windowsPath = it->first;
      job = it->second;
    }
    last = windowsPath;
    SharedFileLocks::Hold hold = services_.fileLocks.hold(job.localPath, kTryMs, stopFd_);
    if (!hold) continue;  // held on, or the thread is to stop: asked again
    LateLine::Outcome outcome = LateLine::Outcome::Written;
    if (!hold.markLatest(job.stamp))
      outcome = LateLine::Outcome::Superseded;
    else if (!writeCurrentLine(job.line, job.localPath))
      outcome = LateLine::Outcome::Unwritten;
    hold.release();
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      const auto it = jobs_.find(windowsPath);
      if (it != jobs_.end() && it->second.generation == job.generation) jobs_.erase(it);
    }
    QMetaObject::invokeMethod(
        this,
        [this, windowsPath, generation = job.generation, outcome] {
          finished(windowsPath, generation, outcome);
        },
        Qt::QueuedConnection);
  }
}

void CurrentLines::finished(const QString& windowsPath, quint64 generation,
                            LateLine::Outcome outcome) {
  const auto it = entries_.find(windowsPath);
  // A later line of this process took its place meanwhile: that one is written next.
  if (it == entries_.end() || it->second.generation != generation) return;
  Entry entry = std::move(it->second);
  entries_.erase(it);
  // The file was free: what told it held goes.
  services_.sharedFileFree(services_.paths.shownPath(windowsPath));
  if (entry.done) entry.done({windowsPath, outcome});
  entry.hold.release();
}

QString lateLineText(const DrivePaths& paths, const QString& time, const LateLine& late) {
  const QString file = paths.shownPath(late.windowsPath);
  switch (late.outcome) {
    case LateLine::Outcome::Written:
      return time + QStringLiteral(" Riga corrente scritta nel file %1, ora libero").arg(file);
    case LateLine::Outcome::Superseded:
      return time +
             QStringLiteral(" Riga corrente non scritta nel file %1: vi è già una riga "
                            "pubblicata dopo")
                 .arg(file);
    case LateLine::Outcome::Unwritten:
      break;
  }
  return unwrittenLine(paths, time, late.windowsPath);
}

RoomWriteOutcome publishRoomFiles(Services& services, const QString& room, const QString& channel,
                                  const RoomLines& lines,
                                  const std::function<QList<LateSite>()>& sites,
                                  std::function<void(const QString&)> addLine) {
  RoomWriteOutcome written =
      writeRoomFiles(services.paths, services.fileLocks, room, channel, lines);
  if (written.waiting.isEmpty()) return written;
  const QString shown = services.paths.shownPath(written.waiting);
  // The window's list says it for each press (roomWriteLines); the notice once for the program.
  services.tellSharedFileBusy(
      shown,
      QStringLiteral("Attenzione: la riga corrente del canale %1 resta in attesa: ").arg(channel) +
          sharedFileBusyText(shown, written.holder) +
          QStringLiteral(". I lettori della sala vedono la riga precedente finché il file non si "
                         "libera; la riga sarà scritta e inviata appena possibile."),
      {});
  const RoomFile file{written.vuq, written.names.currentLine};
  CurrentLines::of(services).keep(
      written.waiting, lines.currentLine, written.stamp,
      [&services, file, sites = sites ? sites() : QList<LateSite>{}, addLine = std::move(addLine)](
          const LateLine& late) {
        const auto now = [&services] { return timeText(services.clock->now().time()); };
        if (addLine) addLine(lateLineText(services.paths, now(), late));
        if (late.outcome != LateLine::Outcome::Written) return;
        // What the file holds now goes to the sites the window sends its room files to.
        for (const LateSite& s : sites) {
          const RoomUploadOutcome sent = uploadRoomFiles(services, s.component.data(), s.site,
                                                         {file}, MissingRoomFile::Report);
          if (!sent.gone && addLine)
            for (const QString& line : sent.failures) addLine(line);
        }
      });
  return written;
}

}  // namespace vendolin::serving
