#include "platform/openfiles.h"

#include <fcntl.h>
#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <climits>

#include <limits>

namespace vendolin {

quint64 raiseOpenFilesLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  if (limit.rlim_cur < limit.rlim_max) {
    rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  return static_cast<quint64>(limit.rlim_cur);
}

void closeAboveStandardOnExec() {
#ifdef CLOSE_RANGE_CLOEXEC
  if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
#endif
  // A system without close_range's flag (Linux before 5.11): one descriptor after the other.
  rlimit limit{};
  int top = 65536;
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    top = limit.rlim_cur < rlim_t(INT_MAX) ? int(limit.rlim_cur) : INT_MAX;
  for (int fd = 3; fd < top; ++fd) {
    const int flags = ::fcntl(fd, F_GETFD);
    if (flags >= 0 && !(flags & FD_CLOEXEC)) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
  }
}

quint64 openFilesLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
    return std::numeric_limits<quint64>::max();
  return static_cast<quint64>(limit.rlim_cur);
}

qint64 openDescriptors() {
  DIR* listing = ::opendir("/proc/self/fd");
  if (!listing) return -1;
  qint64 open = 0;
  while (const dirent* entry = ::readdir(listing)) {
    if (entry->d_name[0] != '.') ++open;
  }
  ::closedir(listing);
  return open - 1;  // the listing's own
}

}  // namespace vendolin
