#include "platform/openfiles.h"

#include <dirent.h>
#include <sys/resource.h>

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
