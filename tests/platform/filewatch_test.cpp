// The watch of one file by its folder: each way the file can change under its name is told,
// once, after the quiet time; another file of the folder is not; the folder moved away ends it.
#include "platform/filewatch.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>

#include "support/eventwait.h"
#include "support/paramnames.h"
#include "support/tempdir.h"

namespace vendolin {
namespace {

struct WatchCase {
  const char* name;
  std::function<void(const QString& folder)> change;
  bool told;
  bool stillWatching;
};

void write(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

class FileWatchTest : public ::testing::TestWithParam<WatchCase> {};

TEST_P(FileWatchTest, TellsTheChangesOfItsFileOnly) {
  const WatchCase& c = GetParam();
  test::TempDir dir;
  const QString folder = dir.path() + QStringLiteral("/sub");
  ASSERT_TRUE(QDir().mkpath(folder));
  write(folder + QStringLiteral("/words.txt"), "one");
  int told = 0;
  FileWatch watch(folder + QStringLiteral("/words.txt"), 20, [&] { ++told; });
  ASSERT_TRUE(watch.watching());
  c.change(folder);
  test::runEventsFor(300);
  EXPECT_EQ(told, c.told ? 1 : 0);
  EXPECT_EQ(watch.watching(), c.stillWatching);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, FileWatchTest,
    ::testing::Values(
        WatchCase{"written_in_place",
                  [](const QString& f) { write(f + QStringLiteral("/words.txt"), "two"); }, true,
                  true},
        WatchCase{"renamed_over",
                  [](const QString& f) {
                    write(f + QStringLiteral("/new.txt"), "two");
                    QFile::remove(f + QStringLiteral("/words.txt"));
                    QFile::rename(f + QStringLiteral("/new.txt"), f + QStringLiteral("/words.txt"));
                  },
                  true, true},
        WatchCase{"removed",
                  [](const QString& f) { QFile::remove(f + QStringLiteral("/words.txt")); }, true,
                  true},
        WatchCase{"another_file",
                  [](const QString& f) { write(f + QStringLiteral("/other.txt"), "x"); }, false,
                  true},
        WatchCase{"folder_moved_away",
                  [](const QString& f) {
                    QDir().rename(f, f + QStringLiteral(".old"));
                    QDir().mkpath(f);
                  },
                  true, false},
        WatchCase{"folder_removed",
                  [](const QString& f) { QDir(f).removeRecursively(); }, true, false}),
    test::ByName());

}  // namespace
}  // namespace vendolin
