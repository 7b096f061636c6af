#include "common/regularfile.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "common/systemerror.h"

namespace vendolin {

RegularFileRead readRegularFileHead(const QString& localPath, qint64 maxBytes) {
  const int fd = ::open(QFile::encodeName(localPath).constData(),
                        O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    if (error == ELOOP)
      return {std::nullopt, QStringLiteral("è un collegamento simbolico, che non viene seguito")};
    return {std::nullopt, systemErrorText(error), error == ENOENT};
  }
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    return {std::nullopt, QStringLiteral("non è un file normale")};
  }
  RegularFileHead head;
  head.size = status.st_size;
  head.modified = QDateTime::fromMSecsSinceEpoch(
      qint64(status.st_mtim.tv_sec) * 1000 + status.st_mtim.tv_nsec / 1'000'000);
  head.bytes.resize(maxBytes);
  qint64 got = 0;
  while (got < maxBytes) {
    const ssize_t n = ::read(fd, head.bytes.data() + got, size_t(maxBytes - got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      return {std::nullopt, systemErrorText(error)};
    }
    if (n == 0) break;
    got += n;
  }
  ::close(fd);
  head.bytes.truncate(got);
  return {head, {}};
}

FileStamp fileStampOf(const QString& localPath, bool followLink) {
  struct stat st {};
  const QByteArray path = QFile::encodeName(localPath);
  if ((followLink ? ::stat(path.constData(), &st) : ::lstat(path.constData(), &st)) != 0) return {};
  return fileStampOf(st);
}

FileStamp fileStampOf(const struct stat& st) {
  return {true,
          unsigned(st.st_mode & S_IFMT),
          quint64(st.st_dev),
          quint64(st.st_ino),
          qint64(st.st_size),
          qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
          qint64(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec};
}

bool sameAsRead(const FileStamp& now, const FileStamp& read, qint64 readNs) {
  return now.exists && now == read &&
         readNs - std::max(read.modifiedNs, read.changedNs) >= kStampSettledNs;
}

}  // namespace vendolin
