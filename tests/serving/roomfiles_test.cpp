// The trading-room files as plain functions: names, checks, lines, the transfer command, the
// room-file step on disk (byte for byte, as the receivers read it), the manual history and the
// reports list.
#include "serving/roomfiles.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <utility>

#include "common/drivepaths.h"
#include "platform/services.h"
#include "platform/sharedfiles.h"
#include "common/textrecord.h"
#include "receivers/positions.h"
#include "receivers/roomline.h"
#include "serving/currentlines.h"
#include "support/fakeservices.h"
#include "support/lockholder.h"
#include "support/paramnames.h"
#include "support/tempdir.h"

namespace vendolin::serving {
namespace {

using test::TempDir;

// ---- Names and checks ----

struct RoomChannelCase {
  const char* name;
  QString room;
  QString channel;
  bool taken;
};

class RoomChannelCheckTest : public ::testing::TestWithParam<RoomChannelCase> {};

TEST_P(RoomChannelCheckTest, OnlyDigitsNameRoomFiles) {
  const RoomChannelCase& c = GetParam();
  const QString fault = roomChannelFault(c.room, c.channel);
  EXPECT_EQ(fault.isEmpty(), c.taken) << fault.toStdString();
  if (!c.taken) {
    // The fault names the text refused.
    EXPECT_TRUE(fault.contains(roomFault(c.room).isEmpty() ? c.channel : c.room));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RoomChannelCheckTest,
    ::testing::Values(
        RoomChannelCase{"two_digit_room", QStringLiteral("04"), QStringLiteral("01"), true},
        RoomChannelCase{"empty_room", QString(), QStringLiteral("01"), true},
        RoomChannelCase{"three_digits", QStringLiteral("104"), QStringLiteral("123"), true},
        RoomChannelCase{"climbing_room", QStringLiteral("..\\..\\x"), QStringLiteral("01"), false},
        RoomChannelCase{"slash_room", QStringLiteral("../x"), QStringLiteral("01"), false},
        RoomChannelCase{"slash_channel", QStringLiteral("04"), QStringLiteral("0/1"), false},
        RoomChannelCase{"empty_channel", QStringLiteral("04"), QString(), false},
        RoomChannelCase{"blank_in_room", QStringLiteral("4 "), QStringLiteral("01"), false},
        RoomChannelCase{"letter_channel", QStringLiteral("04"), QStringLiteral("0A"), false},
        // A digit of another script is no digit of a folder name.
        RoomChannelCase{"arabic_indic_digit", QString(QChar(0x0664)), QStringLiteral("01"), false},
        RoomChannelCase{"drive_channel", QStringLiteral("04"), QStringLiteral("c:"), false}),
    test::ByName{});

TEST(RoomFilesTest, NamesPathsAndTheTransferCommand) {
  EXPECT_EQ(roomFolderName(QStringLiteral("04")), QStringLiteral("vuq04"));
  EXPECT_EQ(roomFolderName(QString()), QStringLiteral("vuq"));
  const RoomFileNames names = roomFileNames(QStringLiteral("01"));
  EXPECT_EQ(names.channelFile, QStringLiteral("01.txt"));
  EXPECT_EQ(names.currentLine, QStringLiteral("C_01.txt"));
  EXPECT_EQ(names.allChannels, QStringLiteral("C_T.txt"));
  EXPECT_EQ(roomLocalPath(QStringLiteral("vuq04"), QStringLiteral("01.txt")),
            QStringLiteral("c:\\vendolin\\vuq04\\01.txt"));
  EXPECT_EQ(roomRemotePath(QStringLiteral("top"), QStringLiteral("vuq04"), QStringLiteral("01.txt")),
            QStringLiteral("\\top\\vuq\\vuq04\\01.txt"));
  EXPECT_EQ(roomPutCommand(QStringLiteral("top"), QStringLiteral("vuq04"), QStringLiteral("C_T.txt")),
            QStringLiteral("PUT  c:\\vendolin\\vuq04\\C_T.txt \\top\\vuq\\vuq04\\C_T.txt"));
  // An empty room: the folder "vuq" inside "vuq".
  EXPECT_EQ(roomPutCommand(QStringLiteral("top"), QStringLiteral("vuq"), QStringLiteral("01.txt")),
            QStringLiteral("PUT  c:\\vendolin\\vuq\\01.txt \\top\\vuq\\vuq\\01.txt"));

  EXPECT_TRUE(isRoomFolderName(QStringLiteral("vuq04")));
  EXPECT_TRUE(isRoomFolderName(QStringLiteral("vuq")));
  EXPECT_FALSE(isRoomFolderName(QString()));
  EXPECT_FALSE(isRoomFolderName(QStringLiteral("vuq..")));
  EXPECT_FALSE(isRoomFolderName(QStringLiteral("vuq04\\..")));
}

TEST(RoomFilesTest, PlainFileNamesOfAReportsList) {
  for (const char* name : {"report.htm", "C_01.txt", "Perf-2026.pdf", "a..b"})
    EXPECT_TRUE(isPlainFileName(QString::fromLatin1(name))) << name;
  for (const char* name : {"", ".", "..", "...", "..\\x", "../x", "sub/r.htm", "c:r.htm",
                           "two words.htm", "tab\there", "r?.htm", "\"r\""})
    EXPECT_FALSE(isPlainFileName(QString::fromLatin1(name))) << name;
}

TEST(RoomFilesTest, WhichLinesGoWhere) {
  const RoomLines position = positionRoomLines(QStringLiteral("S"), QStringLiteral("P"));
  EXPECT_EQ(position.channelFile, (QStringList{QStringLiteral("S"), QStringLiteral("P")}));
  EXPECT_EQ(position.currentLine, QStringLiteral("P"));
  EXPECT_EQ(position.allChannels, (QStringList{QStringLiteral("S"), QStringLiteral("P")}));
  const RoomLines manual = manualRoomLines(QStringLiteral("M"));
  EXPECT_EQ(manual.channelFile, QStringList{QStringLiteral("M")});
  EXPECT_EQ(manual.currentLine, QStringLiteral("M"));
  EXPECT_EQ(manual.allChannels, QStringList{QStringLiteral("M")});
}

TEST(RoomFilesTest, ManualLine) {
  EXPECT_EQ(rigamanuale(QStringLiteral("03"), QStringLiteral("2008/06/10"),
                        QStringLiteral("9.05.07"), QStringLiteral("ES"),
                        QStringLiteral("Posizione Attuale LONG")),
            QStringLiteral("03 M  2008/06/10 9.05.07  ES  Posizione Attuale LONG"));
  // A key that held a quote or a line break still makes one record.
  EXPECT_EQ(rigamanuale(QStringLiteral("03"), QStringLiteral("2008/06/10"),
                        QStringLiteral("9.05.07"), QStringLiteral("E\"S\r\n"),
                        QStringLiteral("BUY 1 0")),
            QStringLiteral("03 M  2008/06/10 9.05.07  ES  BUY 1 0"));
}

// ---- The room-file step on disk ----

class RoomWriteTest : public ::testing::Test {
 protected:
  QByteArray read(const char* relative) const {
    return TempDir::read(dir.file(QStringLiteral("drive_c/vendolin/") + QString::fromLatin1(relative)));
  }
  TempDir dir;
  DrivePaths paths{dir.path()};
  SharedFileLocks locks{dir.path()};
};

// A publication in a room whose folder does not exist yet: the folder is made, the three files
// hold the lines as records (quotes, CR LF, Windows-1252), and the receivers read the current
// line back with its position.
TEST_F(RoomWriteTest, APublicationMakesTheFolderAndWritesTheThreeFiles) {
  const QString segnale = QStringLiteral("01 A 2026/12/14 10.30.05     (4500,25)   BUY  1 à");
  const QString posizione =
      QStringLiteral("01 A 2026/12/14 10.30.05   Posizione attuale    (4500,25)   1 LONG");
  const RoomWriteOutcome out =
      writeRoomFiles(paths, locks, QStringLiteral("04"), QStringLiteral("01"),
                     positionRoomLines(segnale, posizione));
  ASSERT_TRUE(out.ok()) << out.fault.toStdString() << out.unwritten.join(u' ').toStdString();
  EXPECT_EQ(out.vuq, QStringLiteral("vuq04"));
  EXPECT_EQ(out.paths, (QStringList{QStringLiteral("c:\\vendolin\\vuq04\\01.txt"),
                                    QStringLiteral("c:\\vendolin\\vuq04\\C_01.txt"),
                                    QStringLiteral("c:\\vendolin\\vuq04\\C_T.txt")}));
  const QByteArray s = "\"01 A 2026/12/14 10.30.05     (4500,25)   BUY  1 \xe0\"\r\n";
  const QByteArray p = "\"01 A 2026/12/14 10.30.05   Posizione attuale    (4500,25)   1 LONG\"\r\n";
  EXPECT_EQ(read("vuq04/01.txt"), s + p);
  EXPECT_EQ(read("vuq04/C_01.txt"), p);
  EXPECT_EQ(read("vuq04/C_T.txt"), s + p);

  const std::optional<QString> line = receivers::roomLine(QString::fromLatin1(read("vuq04/C_01.txt")));
  ASSERT_TRUE(line.has_value());
  EXPECT_EQ(*line, posizione);
  EXPECT_EQ(receivers::positionDirection(*line), 1.0);
}

// The three files of a new room are made alike, as any new file of the user's: the current
// line, rewritten whole, is no more private than the channel file and "C_T.txt" beside it.
TEST_F(RoomWriteTest, ANewRoomsFilesAreMadeAlike) {
  for (const auto& [umask, mode] : {std::pair{022, 0644}, std::pair{027, 0640}}) {
    SCOPED_TRACE(umask);
    const vendolin::test::ScopedUmask scoped(umask);
    const QString room = umask == 022 ? QStringLiteral("05") : QStringLiteral("06");
    const RoomWriteOutcome out = writeRoomFiles(paths, locks, room, QStringLiteral("01"),
                                                positionRoomLines(QStringLiteral("s"),
                                                                  QStringLiteral("p FLAT")));
    ASSERT_TRUE(out.ok());
    for (const QString& file : out.paths)
      EXPECT_EQ(TempDir::mode(paths.toLocal(file)), mode) << file.toStdString();
  }
}

// Two changes of one room and channel, and one of another channel: the current-line file keeps
// the last line alone, the channel file every line of its channel, "C_T.txt" every line of
// the room in order.
TEST_F(RoomWriteTest, CurrentLineRewrittenChannelAndRoomFilesAppended) {
  const QString room = QStringLiteral("04");
  ASSERT_TRUE(writeRoomFiles(paths, locks, room, QStringLiteral("01"),
                             positionRoomLines(QStringLiteral("s1"), QStringLiteral("p1 LONG")))
                  .ok());
  ASSERT_TRUE(writeRoomFiles(paths, locks, room, QStringLiteral("01"),
                             positionRoomLines(QStringLiteral("s2"), QStringLiteral("p2 SHORT")))
                  .ok());
  ASSERT_TRUE(writeRoomFiles(paths, locks, room, QStringLiteral("02"),
                             manualRoomLines(QStringLiteral("02 M  m")))
                  .ok());
  EXPECT_EQ(read("vuq04/C_01.txt"), "\"p2 SHORT\"\r\n");
  EXPECT_EQ(read("vuq04/01.txt"), "\"s1\"\r\n\"p1 LONG\"\r\n\"s2\"\r\n\"p2 SHORT\"\r\n");
  EXPECT_EQ(read("vuq04/02.txt"), "\"02 M  m\"\r\n");
  EXPECT_EQ(read("vuq04/C_02.txt"), "\"02 M  m\"\r\n");
  EXPECT_EQ(read("vuq04/C_T.txt"),
            "\"s1\"\r\n\"p1 LONG\"\r\n\"s2\"\r\n\"p2 SHORT\"\r\n\"02 M  m\"\r\n");
  // The rewrite leaves no temporary file beside the current line.
  EXPECT_EQ(QDir(dir.file(QStringLiteral("drive_c/vendolin/vuq04"))).entryList(QDir::Files).size(), 5);
}

TEST_F(RoomWriteTest, AnEmptyRoomWritesIntoTheFolderVuq) {
  const RoomWriteOutcome out = writeRoomFiles(paths, locks, QString(), QStringLiteral("01"),
                                              manualRoomLines(QStringLiteral("x")));
  ASSERT_TRUE(out.ok());
  EXPECT_EQ(out.vuq, QStringLiteral("vuq"));
  EXPECT_EQ(read("vuq/C_01.txt"), "\"x\"\r\n");
}

// A refused room or channel writes nothing anywhere.
TEST_F(RoomWriteTest, ARefusedRoomOrChannelWritesNothing) {
  for (const auto& [room, channel] :
       {std::pair{QStringLiteral("../x"), QStringLiteral("01")},
        std::pair{QStringLiteral("..\\..\\x"), QStringLiteral("01")},
        std::pair{QStringLiteral("04"), QStringLiteral("0/1")}}) {
    const RoomWriteOutcome out =
        writeRoomFiles(paths, locks, room, channel, manualRoomLines(QStringLiteral("x")));
    EXPECT_FALSE(out.fault.isEmpty());
    EXPECT_FALSE(out.ok());
    EXPECT_TRUE(out.paths.isEmpty());
  }
  EXPECT_FALSE(QDir(dir.file(QStringLiteral("drive_c"))).exists());
}

// A file that cannot be written is named; the others are written.
TEST_F(RoomWriteTest, AFileThatCannotBeWrittenIsNamed) {
  ASSERT_TRUE(QDir().mkpath(dir.file(QStringLiteral("drive_c/vendolin/vuq04/C_T.txt"))));  // a folder
  const RoomWriteOutcome out =
      writeRoomFiles(paths, locks, QStringLiteral("04"), QStringLiteral("01"),
                     manualRoomLines(QStringLiteral("x")));
  EXPECT_FALSE(out.ok());
  EXPECT_EQ(out.unwritten, QStringList{QStringLiteral("c:\\vendolin\\vuq04\\C_T.txt")});
  EXPECT_EQ(read("vuq04/01.txt"), "\"x\"\r\n");
  EXPECT_EQ(read("vuq04/C_01.txt"), "\"x\"\r\n");
}

// Another process holds a channel's current-line file too long (stopped, or another program):
// the lines go into the channel file and "C_T.txt" at once, and the current line is kept and
// written as soon as the file is free (the receivers read that file alone). A later line of the
// channel kept meanwhile takes its place; the list says what waits and what was written; the
// notice, one for the program and naming the holder, goes once the file is free.
TEST_F(RoomWriteTest, ACurrentLineHeldTooLongIsKeptAndWrittenOnceTheFileIsFree) {
  test::FakeServices fake(dir.path());
  Services& services = *fake.services;
  services.fileLocks.setWaits({200, 50});
  ASSERT_TRUE(writeRoomFiles(paths, locks, QStringLiteral("04"), QStringLiteral("01"),
                             manualRoomLines(QStringLiteral("before")))
                  .ok());
  const QString current = paths.toLocal(QStringLiteral("c:\\vendolin\\vuq04\\C_01.txt"));
  test::LockHolder holder;
  ASSERT_TRUE(holder.hold(locks, current));
  QStringList listed;
  const auto publish = [&](const char* line) {
    return publishRoomFiles(services, QStringLiteral("04"), QStringLiteral("01"),
                            manualRoomLines(QString::fromLatin1(line)), {},
                            [&listed](const QString& l) { listed.append(l); });
  };
  const RoomWriteOutcome out = publish("x");
  EXPECT_FALSE(out.ok());
  EXPECT_EQ(out.waiting, QStringLiteral("c:\\vendolin\\vuq04\\C_01.txt"));
  EXPECT_TRUE(out.holder.startsWith(QStringLiteral("il programma \"flock\" (processo ")))
      << out.holder.toStdString();
  EXPECT_TRUE(out.unwritten.isEmpty());
  EXPECT_EQ(read("vuq04/01.txt"), "\"before\"\r\n\"x\"\r\n");
  EXPECT_EQ(read("vuq04/C_T.txt"), "\"before\"\r\n\"x\"\r\n");
  EXPECT_EQ(read("vuq04/C_01.txt"), "\"before\"\r\n");
  EXPECT_EQ(roomWriteLines(paths, QStringLiteral("10.30.05"), 1, out),
            QStringList{QStringLiteral("10.30.05 Riga corrente in attesa: il file "
                                       "c:\\vendolin\\vuq04\\C_01.txt (%1) è in uso da troppo "
                                       "tempo: lo tiene %2; sarà scritta appena il file si libera")
                            .arg(current, out.holder)});
  const QString kind = QStringLiteral("file in uso: c:\\vendolin\\vuq04\\C_01.txt (%1)").arg(current);
  EXPECT_TRUE(fake.dialogs->noticeOpen(kind));
  ASSERT_EQ(fake.dialogs->notices().size(), 1);
  EXPECT_TRUE(fake.dialogs->notices()[0].contains(out.holder));

  // A later line while the file is still held: kept in the place of the first, told once.
  EXPECT_EQ(publish("y").waiting, out.waiting);
  EXPECT_EQ(fake.dialogs->notices().size(), 1);

  holder.end();
  ASSERT_TRUE(QTest::qWaitFor([&] { return read("vuq04/C_01.txt") == "\"y\"\r\n"; }, 5000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !fake.dialogs->noticeOpen(kind); }, 5000));
  EXPECT_EQ(read("vuq04/01.txt"), "\"before\"\r\n\"x\"\r\n\"y\"\r\n");
  ASSERT_EQ(listed.size(), 2);
  EXPECT_TRUE(listed[0].endsWith(
      QStringLiteral(" Riga corrente non scritta nel file c:\\vendolin\\vuq04\\C_01.txt (%1): vi "
                     "è già una riga pubblicata dopo")
          .arg(current)))
      << listed[0].toStdString();
  EXPECT_TRUE(listed[1].endsWith(
      QStringLiteral(" Riga corrente scritta nel file c:\\vendolin\\vuq04\\C_01.txt (%1), ora libero")
          .arg(current)))
      << listed[1].toStdString();
  EXPECT_FALSE(CurrentLines::of(services).keeps(out.waiting));
}

// The latest line of a channel wins whatever order the locks come in: a line published before
// the one the file holds is not written over it, in any process.
TEST_F(RoomWriteTest, AnEarlierCurrentLineNeverOverwritesALaterOne) {
  const ChangeStamp earlier = ChangeStamp::now();
  ASSERT_TRUE(writeRoomFiles(paths, locks, QStringLiteral("04"), QStringLiteral("01"),
                             manualRoomLines(QStringLiteral("later")))
                  .ok());
  SharedFileLocks other(dir.path());  // another process's
  SharedFileLocks::Hold hold =
      other.hold(paths.toLocal(QStringLiteral("c:\\vendolin\\vuq04\\C_01.txt")));
  ASSERT_TRUE(hold);
  EXPECT_FALSE(hold.markLatest(earlier));
  EXPECT_TRUE(hold.markLatest(ChangeStamp::now()));
  EXPECT_EQ(read("vuq04/C_01.txt"), "\"later\"\r\n");
}

TEST_F(RoomWriteTest, ManualHistoryAppendsOneRecordALine) {
  ASSERT_TRUE(appendManualHistory(paths, QStringLiteral("03 M  a")));
  ASSERT_TRUE(appendManualHistory(paths, QStringLiteral("03 M  b")));
  EXPECT_EQ(read("vendolin_segnali_manuali.txt"), "\"03 M  a\"\r\n\"03 M  b\"\r\n");
}

// ---- The reports list ----

TEST(ReportListTest, FieldsInOrderEmptyOnesLeftOutAtMostAHundred) {
  RecordReader two(QStringLiteral("\"report1.htm\",\"..\\x\"\r\nreport2.htm\r\n,\r\n"));
  EXPECT_EQ(readReportList(two), (QStringList{QStringLiteral("report1.htm"),
                                              QStringLiteral("..\\x"),
                                              QStringLiteral("report2.htm")}));
  QString many;
  for (int k = 1; k <= 120; ++k) many += QStringLiteral("\"r%1.htm\"\r\n").arg(k);
  RecordReader reader(many);
  const QStringList names = readReportList(reader);
  ASSERT_EQ(names.size(), kMaxReports);
  EXPECT_EQ(names.last(), QStringLiteral("r100.htm"));
}

// ---- The list lines ----

TEST(RoomListLinesTest, SayWhatFailedWhereAndWhy) {
  EXPECT_EQ(rowNotPublishedLine(QStringLiteral("10.30.05"), 3, roomFault(QStringLiteral("../x"))),
            QStringLiteral("10.30.05 Riga 3 non pubblicata: room \"../x\" non valida: servono "
                           "solo cifre, o nessuna"));
  EXPECT_EQ(unwrittenLine(DrivePaths(QStringLiteral("/data")), QStringLiteral("10.30.05"),
                          QStringLiteral("c:\\vendolin\\vuq04\\01.txt")),
            QStringLiteral("10.30.05 Impossibile scrivere nel file c:\\vendolin\\vuq04\\01.txt "
                           "(/data/drive_c/vendolin/vuq04/01.txt)"));
  EXPECT_EQ(uploadFailedLine(QStringLiteral("10.30.05"), QStringLiteral("c:\\vendolin\\vuq04\\01.txt"),
                             QStringLiteral("broker.example:21"), QStringLiteral("accesso negato %1"), 2),
            QStringLiteral("10.30.05 Invio di c:\\vendolin\\vuq04\\01.txt a broker.example:21 non "
                           "riuscito: accesso negato %1 (altri 2 file non inviati a questo server)"));
  EXPECT_EQ(reportRefusedLine(QStringLiteral("10.30.05"), QStringLiteral("..\\x"), QStringLiteral("vuq04")),
            QStringLiteral("10.30.05 Report \"..\\x\" non inviato: non è un nome di file della "
                           "cartella vuq04"));
}

}  // namespace
}  // namespace vendolin::serving
