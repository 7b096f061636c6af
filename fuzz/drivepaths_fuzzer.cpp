// The drive mapping of Windows paths: whatever path and base folder it is given, the local
// path stays inside the data root, under the drive's folder, with no "." or ".." left in it.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "common/drivepaths.h"
#include "fuzzing.h"

namespace vendolin::fuzz {
namespace {

// A data root with some folders and files, spelled in other cases than the program's paths.
const QString& dataRoot() {
  static QTemporaryDir dir;
  static const QString root = [] {
    if (!dir.isValid()) fail("a data root can be made");
    for (const char* file : {"drive_c/Vendolin/JTrader/coordinate.txt",
                             "drive_c/vendolin_keria/_vendolin/news.txt", "drive_D/Data/x.txt"}) {
      const QString path = dir.path() + u'/' + QString::fromLatin1(file);
      QDir().mkpath(path.section(u'/', 0, -2));
      QFile f(path);
      if (!f.open(QIODevice::WriteOnly)) fail("a data root can be made");
    }
    return dir.path();
  }();
  return root;
}

void mapsInsideTheRoot(const QString& windowsPath, const QString& base) {
  const DrivePaths paths(dataRoot());
  const QString local = paths.toLocal(windowsPath, base);
  const QString detail = shown(windowsPath) + QStringLiteral(" from ") + shown(base) +
                         QStringLiteral(" gave ") + shown(local);
  const QString root = paths.dataRoot();
  FUZZ_REQUIRE(local.startsWith(root + QStringLiteral("/drive_")),
               "a mapped path lies in a drive's folder of the data root", detail);
  const QStringList components = local.mid(root.size() + 1).split(u'/');
  const QString drive = components.first();
  FUZZ_REQUIRE(drive.size() == 7 && drive.at(6).isLetter(), "the drive's folder is one letter",
               detail);
  for (const QString& c : components)
    FUZZ_REQUIRE(!c.isEmpty() && c != u"." && c != u"..", "no empty, \".\" or \"..\" component",
                 detail);
  // The file system stops a name at its first NUL: what it opens is still inside the root.
  QString opened = QFile::decodeName(QFile::encodeName(local).split('\0').first());
  opened = QDir::cleanPath(opened);
  FUZZ_REQUIRE(opened == root || opened.startsWith(root + u'/'),
               "a mapped path never leaves the data root", detail);
}

}  // namespace
}  // namespace vendolin::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vendolin::fuzz;
  // A path, or a base folder, a line feed and a path taken relative to it.
  const QString input = typedText(inputBytes(data, size));
  const qsizetype feed = input.indexOf(u'\n');
  const QString base = feed < 0 ? QStringLiteral("c:\\") : input.left(feed);
  const QString path = feed < 0 ? input : input.mid(feed + 1);
  mapsInsideTheRoot(path, base);
  mapsInsideTheRoot(path, QStringLiteral("c:\\vendolin\\"));
  return 0;
}
