#include "fuzzing.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "common/cp1252.h"
#include "ui/savedbox.h"

namespace vendolin::fuzz {

void fail(const char* property, const QString& detail) {
  std::fprintf(stderr, "\n*** property failed: %s\n", property);
  if (!detail.isEmpty()) std::fprintf(stderr, "*** %s\n", detail.toUtf8().constData());
  std::abort();
}

QString typedText(QByteArrayView bytes) { return QString::fromUtf8(bytes); }

QString boxText(FuzzedDataProvider& in, size_t maxBytes) {
  return ui::savedBoxText(typedText(in.ConsumeRandomLengthString(maxBytes)));
}

QString throughCp1252(const QString& text) { return fromCp1252(toCp1252(text)); }

void requireReadBack(const QList<const std::optional<QString>*>& fields,
                     const QStringList& saved) {
  FUZZ_REQUIRE(fields.size() == saved.size(), "the window reads every field it saves");
  for (qsizetype i = 0; i < fields.size(); ++i) {
    const QString want = throughCp1252(saved[i]);
    FUZZ_REQUIRE(*fields[i] == want, "a saved configuration reads back as saved",
                 QStringLiteral("field %1: saved %2, read %3")
                     .arg(i + 1)
                     .arg(shown(want), fields[i]->has_value() ? shown(**fields[i]) : "nothing"));
  }
}

void requireFieldsInSequence(const QList<const std::optional<QString>*>& fields) {
  bool ended = false;
  for (qsizetype i = 0; i < fields.size(); ++i) {
    if (!*fields[i]) ended = true;
    FUZZ_REQUIRE(!ended || !*fields[i], "no field is read after the file ended",
                 QStringLiteral("field %1").arg(i + 1));
    // A field read never holds a line break: the record ends there.
    if (*fields[i])
      FUZZ_REQUIRE(!(*fields[i])->contains(u'\n') && !(*fields[i])->contains(u'\r'),
                   "a field holds no line end", shown(**fields[i]));
  }
}

QString fileWith(const QByteArray& bytes) {
  static const int fd = [] {
    const int made = ::memfd_create("vendolin-fuzz-input", 0);
    if (made < 0) fail("an in-memory file can be made for the input");
    return made;
  }();
  if (::ftruncate(fd, 0) != 0 ||
      ::pwrite(fd, bytes.constData(), static_cast<size_t>(bytes.size()), 0) != bytes.size())
    fail("the input can be written to its in-memory file");
  return QStringLiteral("/proc/self/fd/%1").arg(fd);
}

QString regularFileWith(const QByteArray& bytes) {
  static const QString path = [] {
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/vendolin-fuzz-XXXXXX"));
    if (!folder.isValid()) fail("a temporary folder can be made for the input");
    return folder.filePath(QStringLiteral("input"));
  }();
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
    fail("the input can be written to its file");
  return path;
}

QString shown(const QString& text) {
  QString out;
  for (const QChar c : text) {
    if (c.unicode() < 0x20 || c.unicode() == 0x7F)
      out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
    else
      out += c;
  }
  return u'"' + out + u'"';
}

}  // namespace vendolin::fuzz
