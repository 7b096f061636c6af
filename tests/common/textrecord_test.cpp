#include "common/textrecord.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryFile>

#include <unistd.h>

#include <gtest/gtest.h>

#include "common/cp1252.h"
#include "support/paramnames.h"
#include "support/tempdir.h"

namespace vendolin {
namespace {

using test::TempDir;

TEST(TextRecordTest, WritesTextsQuotedNumbersAndFlagsBare) {
  const QList<Record> records = {
      {Field::text(QStringLiteral("Strategy Runner")), Field::text(QStringLiteral("a, b ")),
       Field::flag(true), Field::flag(false), Field::number(12.5), Field::number(-3)},
      {Field::text(QString())}};
  EXPECT_EQ(recordBytes(records),
            QByteArray("\"Strategy Runner\",\"a, b \",1,0,12.5,-3\r\n\"\"\r\n"));
}

TEST(TextRecordTest, RoundTripKeepsCommasBlanksAndAccents) {
  TempDir dir;
  const QString path = dir.file(QStringLiteral("cfg.txt"));
  const QList<Record> records = {
      {Field::text(QStringLiteral("  è, così  ")), Field::flag(true), Field::number(8500.5)},
      {Field::text(QStringLiteral("")), Field::text(QStringLiteral("120"))}};
  ASSERT_TRUE(writeRecordsAtomically(records, path));
  EXPECT_EQ(TempDir::read(path).count("\r\n"), 2);
  EXPECT_TRUE(TempDir::read(path).contains(toCp1252(QStringLiteral("è"))));

  std::optional<RecordReader> reader = RecordReader::open(path);
  ASSERT_TRUE(reader);
  EXPECT_EQ(reader->next(), QStringLiteral("  è, così  "));
  EXPECT_EQ(reader->next(), QStringLiteral("1"));
  EXPECT_EQ(reader->next(), QStringLiteral("8500.5"));
  EXPECT_EQ(reader->nextRecord(), QStringList({QString(), QStringLiteral("120")}));
  EXPECT_TRUE(reader->atEnd());
  EXPECT_EQ(reader->next(), std::nullopt);  // a missing record
  EXPECT_EQ(reader->nextRecord(), std::nullopt);
}

struct ReadCase {
  const char* content;
  QStringList fields;
};

class RecordReaderTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(RecordReaderTest, ReadsFieldsInSequence) {
  RecordReader reader(QString::fromUtf8(GetParam().content));
  QStringList got;
  while (std::optional<QString> f = reader.next()) got.append(*f);
  EXPECT_EQ(got, GetParam().fields) << GetParam().content;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecordReaderTest,
    ::testing::Values(ReadCase{"", {}}, ReadCase{"\"a\",1,0\r\n\"b\"\r\n", {"a", "1", "0", "b"}},
                      ReadCase{"\"a\",1\n\"b\"\n", {"a", "1", "b"}},  // LF-only files
                      ReadCase{"\"a\",1\r\"b\"", {"a", "1", "b"}},
                      ReadCase{"  unquoted text , 12 \r\n", {"unquoted text", "12"}},
                      ReadCase{"news, with comma\r\n", {"news", "with comma"}},
                      ReadCase{"\"quoted, comma\" tail,next\r\n", {"quoted, comma", "next"}},
                      ReadCase{"\"a\",\r\n\"b\"\r\n", {"a", "", "b"}},
                      ReadCase{"\"unterminated\r\n\"b\"\r\n", {"unterminated", "b"}},
                      ReadCase{"\r\n\r\n\"after blanks\"\r\n", {"after blanks"}},
                      ReadCase{",,\r\n", {"", "", ""}}),
    test::ByPlaceAndText<&ReadCase::content>());

TEST(TextRecordTest, NextRecordTakesTheRestOfTheLine) {
  RecordReader reader(QStringLiteral("\"a\",\"b\",\"c\"\r\n1,2\r\n"));
  EXPECT_EQ(reader.next(), QStringLiteral("a"));
  EXPECT_EQ(reader.nextRecord(), QStringList({"b", "c"}));
  EXPECT_EQ(reader.nextRecord(), QStringList({"1", "2"}));
  EXPECT_EQ(reader.nextRecord(), std::nullopt);
}

TEST(TextRecordTest, AtEndExactlyWhenNoFieldFollows) {
  // Blanks and line ends alone hold no field; any other character, even one that looks blank
  // (vertical tab, form feed, no-break space), is an empty field of its own.
  struct Case {
    const char16_t* content;
    bool atEnd;
  };
  for (const Case& c : {Case{u"", true}, Case{u" \t\r\n \r\n", true}, Case{u",", false},
                        Case{u"\v", false}, Case{u"\f\r\n", false}, Case{u"\u00a0", false}}) {
    RecordReader reader(QString::fromUtf16(c.content));
    EXPECT_EQ(reader.atEnd(), c.atEnd) << QString::fromUtf16(c.content).toStdString();
    EXPECT_EQ(reader.next().has_value(), !c.atEnd) << QString::fromUtf16(c.content).toStdString();
  }
}

TEST(TextRecordTest, FirstFieldOfAFile) {
  TempDir dir;
  EXPECT_EQ(readFirstField(dir.file(QStringLiteral("missing.txt"))), std::nullopt);
  EXPECT_EQ(readFirstField(dir.write(QStringLiteral("n1.txt"), "\"Mercati chiusi, oggi\"\r\n")),
            QStringLiteral("Mercati chiusi, oggi"));
  EXPECT_EQ(readFirstField(dir.write(QStringLiteral("n2.txt"), "Mercati chiusi, oggi\r\n")),
            QStringLiteral("Mercati chiusi"));
  EXPECT_EQ(readFirstField(dir.write(QStringLiteral("n3.txt"), "")), std::nullopt);
}

TEST(TextRecordTest, CheckFields) {
  EXPECT_EQ(checkField(QStringLiteral("1")), true);
  EXPECT_EQ(checkField(QStringLiteral("0")), false);
  EXPECT_EQ(checkField(std::nullopt), false);                 // nothing to fill from: unticked
  EXPECT_EQ(checkField(QStringLiteral("sì")), std::nullopt);  // text: the box keeps its state
  EXPECT_EQ(checkField(QString()), std::nullopt);
}

TEST(TextRecordTest, AppendAddsOneFlushedLineEach) {
  TempDir dir;
  const QString path = dir.file(QStringLiteral("history.txt"));
  ASSERT_TRUE(appendRecord({Field::text(QStringLiteral("9.00.00  Canale: 01    x"))}, path));
  ASSERT_TRUE(appendRecord({Field::text(QStringLiteral("second"))}, path));
  EXPECT_EQ(TempDir::read(path), QByteArray("\"9.00.00  Canale: 01    x\"\r\n\"second\"\r\n"));
  EXPECT_FALSE(appendRecord({Field::text(QStringLiteral("x"))},
                            dir.file(QStringLiteral("no/such/folder.txt"))));
}

TEST(TextRecordTest, FailedRewriteKeepsTheOldFile) {
  TempDir dir;
  const QString path = dir.write(QStringLiteral("cfg.txt"), "\"old\"\r\n");
  EXPECT_FALSE(writeRecordsAtomically({{Field::text(QStringLiteral("new"))}},
                                      dir.file(QStringLiteral("missing/cfg.txt"))));
  ASSERT_TRUE(writeRecordsAtomically({{Field::text(QStringLiteral("new"))}}, path));
  EXPECT_EQ(TempDir::read(path), QByteArray("\"new\"\r\n"));
}

// A rewrite keeps what the file was to the user: its permissions, and the file a link names
// (the link stays a link).
TEST(TextRecordTest, ARewriteKeepsPermissionsAndFollowsALink) {
  TempDir dir;
  const QString path = dir.write(QStringLiteral("cfg.txt"), "\"old\"\r\n");
  const auto shared = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
  ASSERT_TRUE(QFile::setPermissions(path, shared));
  const QString link = dir.file(QStringLiteral("link.txt"));
  ASSERT_TRUE(QFile::link(path, link));
  ASSERT_TRUE(writeRecordsAtomically({{Field::text(QStringLiteral("new"))}}, link));
  EXPECT_TRUE(QFileInfo(link).isSymLink());
  EXPECT_EQ(TempDir::read(path), QByteArray("\"new\"\r\n"));
  // Owner, group and others (the "user" bits of Qt's flags depend on who runs the test).
  const auto bits = [](QFile::Permissions p) { return p.toInt() & 0x7077; };
  EXPECT_EQ(bits(QFile::permissions(path)), bits(shared));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::System).size(), 2);
}

struct NewFileCase {
  int umask;
  NewFileAccess access;
  int mode;  // of the new file; a file that was there keeps its own (0640)
};

std::string nameOf(const ::testing::TestParamInfo<NewFileCase>& p) {
  return QStringLiteral("umask%1_%2")
      .arg(p.param.umask, 3, 8, QChar(u'0'))
      .arg(p.param.access == NewFileAccess::OwnerOnly ? "owner_only" : "ordinary")
      .toStdString();
}

class NewFileModeTest : public ::testing::TestWithParam<NewFileCase> {};

// A file a rewrite makes new is readable as any new file of the user's (read and write for
// all, less the umask), as the files appended to beside it; one that holds a password is the
// user's alone. An existing file keeps its mode whatever the umask.
TEST_P(NewFileModeTest, ANewFileGetsTheModeOfItsKind) {
  const NewFileCase& c = GetParam();
  TempDir dir;
  const test::ScopedUmask umask(c.umask);
  const QString fresh = dir.file(QStringLiteral("C_01.txt"));
  ASSERT_TRUE(writeRecordsAtomically({{Field::number(1)}}, fresh, c.access));
  EXPECT_EQ(TempDir::mode(fresh), c.mode);
  const QString bytes = dir.file(QStringLiteral("wide.txt"));
  ASSERT_TRUE(writeFileAtomically(bytes, "+39", c.access));
  EXPECT_EQ(TempDir::mode(bytes), c.mode);

  const QString kept = dir.write(QStringLiteral("kept.txt"), "\"old\"\r\n");
  ASSERT_TRUE(QFile::setPermissions(kept, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
  ASSERT_TRUE(writeRecordsAtomically({{Field::number(2)}}, kept, c.access));
  EXPECT_EQ(TempDir::mode(kept), 0640);
}

INSTANTIATE_TEST_SUITE_P(Umasks, NewFileModeTest,
                         ::testing::Values(NewFileCase{022, NewFileAccess::Ordinary, 0644},
                                           NewFileCase{027, NewFileAccess::Ordinary, 0640},
                                           NewFileCase{002, NewFileAccess::Ordinary, 0664},
                                           NewFileCase{077, NewFileAccess::Ordinary, 0600},
                                           NewFileCase{022, NewFileAccess::OwnerOnly, 0600},
                                           NewFileCase{000, NewFileAccess::OwnerOnly, 0600}),
                         nameOf);

// A save removes the temporary files that saves of its file left, killed before their rename:
// those of a process that has ended, those an earlier version left (without a process number),
// and those older than any save takes whoever made them. A temporary file of a process that
// runs is a save going on there (another window's, of a file two windows write): it stays.
TEST(TextRecordTest, ASaveRemovesTheTemporaryFilesItsFileWasLeftWith) {
  TempDir dir;
  const QString name = QStringLiteral("vendolin_cfg_web2.txt");
  const QString path = dir.write(name, "\"old\"\r\n");
  // A process that has ended: its number.
  QProcess ended;
  ended.start(QStringLiteral("true"), {});
  ASSERT_TRUE(ended.waitForFinished());
  const QString endedPid = QString::number(ended.processId());
  QProcess running;
  running.start(QStringLiteral("sleep"), {QStringLiteral("60")});
  ASSERT_TRUE(running.waitForStarted());
  const QString runningPid = QString::number(running.processId());

  // Temporary files named as a save names its own, left as a killed save leaves them.
  QStringList leftovers;
  for (const QString& owner : {endedPid + u'-', QString()}) {
    QTemporaryFile temporary(path + QStringLiteral(".vendolin-tmp-") + owner +
                             QStringLiteral("XXXXXX"));
    temporary.setAutoRemove(false);
    ASSERT_TRUE(temporary.open());
    leftovers.append(temporary.fileName());
  }
  leftovers.append(dir.write(name + QStringLiteral(".vendolin-tmp-ab12EF"), "\"older\"\r\n"));
  const QString old =
      dir.write(name + QStringLiteral(".vendolin-tmp-") + runningPid + QStringLiteral("-Old123"),
                "\"older\"\r\n");
  QFile oldFile(old);
  ASSERT_TRUE(oldFile.open(QIODevice::ReadWrite));
  ASSERT_TRUE(oldFile.setFileTime(QDateTime::currentDateTime().addSecs(-2 * 3600),
                                  QFileDevice::FileModificationTime));
  oldFile.close();
  leftovers.append(old);
  // The user's own files beside it, names that only look alike, another file's leftover, a
  // folder, a link, and the save going on in a running process stay.
  QStringList others;
  others.append(dir.write(
      name + QStringLiteral(".vendolin-tmp-") + runningPid + QStringLiteral("-Going1"), "\"half"));
  others.append(dir.write(name + QStringLiteral(".vendolin-tmp-") +
                              QString::number(::getpid()) + QStringLiteral("-Going2"),
                          "\"half"));
  for (const char* other :
       {"vendolin_cfg_web2.txt.backup", "vendolin_cfg_web2.txt.QcLXDp",
        "vendolin_cfg_web2.txt.vendolin-tmp-QcLXD", "vendolin_cfg_web2.txt.vendolin-tmp-QcLXDpq",
        "vendolin_cfg_web2.txt.vendolin-tmp-QcLX.p", "vendolin_cfg_web2.txtvendolin-tmp-QcLXDp",
        "vendolin_cfg_web2.txt.vendolin-tmp-QcLXDp.bak",
        "VENDOLIN_CFG_WEB2.TXT.vendolin-tmp-QcLXDp", "other.txt.vendolin-tmp-QcLXDp",
        "x/vendolin_cfg_web2.txt.vendolin-tmp-QcLXDp"})
    others.append(dir.write(QString::fromLatin1(other), "keep"));
  ASSERT_TRUE(QDir(dir.path()).mkdir(name + QStringLiteral(".vendolin-tmp-Folder")));
  others.append(dir.file(name + QStringLiteral(".vendolin-tmp-Folder")));
  ASSERT_TRUE(
      QFile::link(others.first(), dir.file(name + QStringLiteral(".vendolin-tmp-LinkTo"))));
  others.append(dir.file(name + QStringLiteral(".vendolin-tmp-LinkTo")));

  ASSERT_TRUE(writeRecordsAtomically({{Field::text(QStringLiteral("new"))}}, path));
  EXPECT_EQ(TempDir::read(path), QByteArray("\"new\"\r\n"));
  for (const QString& leftover : leftovers) EXPECT_FALSE(QFileInfo::exists(leftover)) << leftover.toStdString();
  for (const QString& other : others) EXPECT_TRUE(QFileInfo::exists(other)) << other.toStdString();
  running.kill();
  running.waitForFinished();
}

// The file system's side of a rewrite, seen step by step: what the temporary file and the
// file held at each step, and a step that fails when asked to.
class RecordingSync final : public FileSync {
 public:
  RecordingSync(QString target, const char* failing) : target_(std::move(target)), failing_(failing) {}

  bool syncFile(int descriptor) override {
    // The data forced to the disk is the whole new content, and the file is still the old one.
    QByteArray data(64, '\0');
    const ssize_t n = ::pread(descriptor, data.data(), size_t(data.size()), 0);
    data.truncate(n < 0 ? 0 : n);
    steps.append(QStringLiteral("sync file %1, file %2")
                     .arg(QString::fromLatin1(data), QString::fromLatin1(TempDir::read(target_))));
    return failing_ != QByteArrayView("file");
  }
  bool rename(const QString& from, const QString& to) override {
    steps.append(QStringLiteral("rename %1 to %2")
                     .arg(QFileInfo(from).fileName().left(21), QFileInfo(to).fileName()));
    return failing_ != QByteArrayView("rename") && systemFileSync().rename(from, to);
  }
  bool syncFolder(const QString& folder) override {
    steps.append(QStringLiteral("sync folder %1, file %2")
                     .arg(folder == QFileInfo(target_).absolutePath() ? QStringLiteral("of the file")
                                                                     : folder,
                          QString::fromLatin1(TempDir::read(target_))));
    return failing_ != QByteArrayView("folder");
  }

  QStringList steps;

 private:
  QString target_;
  QByteArrayView failing_;
};

// The new content is on the disk before it takes the file's name, and the name's change is on
// the disk before the save says it went: a save that says so survives a power loss. A step
// that fails fails the save; before the rename the old file stays whole and nothing is left
// beside it.
TEST(TextRecordTest, ARewriteIsForcedToTheDiskBeforeAndAfterItsRename) {
  const struct {
    const char* failing;
    bool saved;
    QByteArray after;  // the file afterwards
    int steps;
  } cases[] = {
      {"", true, "\"new\"\r\n", 3},
      {"file", false, "\"old\"\r\n", 1},
      {"rename", false, "\"old\"\r\n", 2},
      {"folder", false, "\"new\"\r\n", 3},  // in place, but not made sure of
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failing);
    TempDir dir;
    const QString path = dir.write(QStringLiteral("cfg.txt"), "\"old\"\r\n");
    RecordingSync sync(path, c.failing);
    EXPECT_EQ(writeFileAtomically(path, "\"new\"\r\n", sync), c.saved);
    const QStringList all = {QStringLiteral("sync file \"new\"\r\n, file \"old\"\r\n"),
                             QStringLiteral("rename cfg.txt.vendolin-tmp- to cfg.txt"),
                             QStringLiteral("sync folder of the file, file \"new\"\r\n")};
    EXPECT_EQ(sync.steps, all.first(c.steps));
    EXPECT_EQ(TempDir::read(path), c.after);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
              QStringList{QStringLiteral("cfg.txt")});
  }
}

// Files that a tick rewrites at every change go in place by the rename alone, whole all the
// same, and leave nothing beside them.
TEST(TextRecordTest, ARenameOnlyRewriteIsWholeToo) {
  TempDir dir;
  const QString path = dir.write(QStringLiteral("C_01.txt"), "\"old\"\r\n");
  ASSERT_TRUE(writeRecordsAtomically({{Field::text(QStringLiteral("new"))}}, path,
                                     renameOnlyFileSync()));
  EXPECT_EQ(TempDir::read(path), QByteArray("\"new\"\r\n"));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
            QStringList{QStringLiteral("C_01.txt")});
}

TEST(Cp1252Test, EuroAndQuotesRoundTrip) {
  const QString text = QStringLiteral("€ “x” àèìòù ß");
  const QByteArray bytes = toCp1252(text);
  EXPECT_EQ(bytes.at(0), '\x80');
  EXPECT_EQ(fromCp1252(bytes), text);
  EXPECT_EQ(toCp1252(QStringLiteral("日")), QByteArray("?"));
}

}  // namespace
}  // namespace vendolin
