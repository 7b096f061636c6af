#pragma once

#include <QDir>
#include <QFile>
#include <QThread>

#include <csignal>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace vendolin::test {

// The sanitizers' type checks each need a pipe of their own: with every descriptor in use they
// report every object they look at. Tests that use every descriptor leave the sanitized build.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
#else
inline constexpr bool kSanitized = false;
#endif

// Every descriptor of this process in use (its soft limit lowered to at most 1,024 first) for as
// long as it lives or until `release`: nothing can open a file, a pipe or a socket meanwhile.
class DescriptorsUsedUp {
 public:
  DescriptorsUsedUp() {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit low = saved_;
    low.rlim_cur = std::min<rlim_t>(saved_.rlim_cur, 1024);
    ::setrlimit(RLIMIT_NOFILE, &low);
    for (int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC); fd >= 0;
         fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC))
      fillers_.push_back(fd);
  }
  ~DescriptorsUsedUp() { release(); }
  DescriptorsUsedUp(const DescriptorsUsedUp&) = delete;
  DescriptorsUsedUp& operator=(const DescriptorsUsedUp&) = delete;

  void release() {
    if (released_) return;
    released_ = true;
    for (const int fd : fillers_) ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &saved_);
  }

 private:
  rlimit saved_{};
  std::vector<int> fillers_;
  bool released_ = false;
};

// Ends the kept workbook readers this process started (SIGKILL) and waits until each has
// ended, so that the next read must start a reader anew (which fails while the descriptors are
// used up). How many it ended.
inline int endWorkbookReaders() {
  std::vector<pid_t> ended;
  const QString own = QString::number(::getpid());
  for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) continue;
    // "pid (name) state ppid ...": the name is cut to 15 characters.
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    const QList<QByteArray> after = line.mid(close + 2).split(' ');
    if (line.mid(line.indexOf('(') + 1, close - line.indexOf('(') - 1) != "vendolin-workbo" ||
        after.size() < 2 || after[1] != own.toLatin1())
      continue;
    ::kill(pid.toInt(), SIGKILL);
    ended.push_back(pid.toInt());
  }
  for (const pid_t pid : ended) {
    for (int i = 0; i < 500; ++i) {
      QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
      if (!stat.open(QIODevice::ReadOnly)) break;
      const QByteArray line = stat.readAll();
      if (line.mid(line.lastIndexOf(')') + 2, 1) == "Z") break;
      QThread::msleep(10);
    }
  }
  return int(ended.size());
}

}  // namespace vendolin::test
