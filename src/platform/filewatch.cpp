#include "platform/filewatch.h"

#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>

#include <cstring>

#include <sys/inotify.h>
#include <unistd.h>

namespace vendolin {

FileWatch::FileWatch(const QString& path, int quietMs, std::function<void()> changed,
                     QObject* parent)
    : QObject(parent), changed_(std::move(changed)) {
  const QFileInfo file(path);
  name_ = QFile::encodeName(file.fileName());
  quiet_.setSingleShot(true);
  quiet_.setInterval(quietMs);
  connect(&quiet_, &QTimer::timeout, this, [this] {
    if (changed_) changed_();
  });
  inotify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (inotify_ < 0) return;
  // Every way the file's content can change under its name: written and closed, written in
  // place (an editor that keeps it open between writes), renamed onto it or away, made,
  // removed.
  watch_ = ::inotify_add_watch(
      inotify_, QFile::encodeName(file.absolutePath()).constData(),
      IN_CLOSE_WRITE | IN_MODIFY | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_DELETE |
          IN_MOVE_SELF | IN_DELETE_SELF | IN_ONLYDIR);
  if (watch_ < 0) return;
  notifier_ = std::make_unique<QSocketNotifier>(inotify_, QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { readEvents(); });
}

FileWatch::~FileWatch() {
  notifier_.reset();
  if (inotify_ >= 0) ::close(inotify_);
}

void FileWatch::readEvents() {
  alignas(inotify_event) char buffer[4096];
  bool ours = false;
  for (;;) {
    const ssize_t n = ::read(inotify_, buffer, sizeof buffer);
    if (n <= 0) break;
    for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
      inotify_event event{};
      std::memcpy(&event, buffer + at, sizeof event);
      const char* name = buffer + at + sizeof(inotify_event);
      if (event.mask & (IN_MOVE_SELF | IN_DELETE_SELF | IN_IGNORED)) {
        lost_ = true;
        ours = true;
      }
      // Events lost (too many at once) may have been the file's.
      if ((event.mask & IN_Q_OVERFLOW) ||
          (event.len > 0 &&
           name_ == QByteArray(name, static_cast<qsizetype>(::strnlen(name, event.len)))))
        ours = true;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
    }
  }
  if (ours) quiet_.start();
}

}  // namespace vendolin
