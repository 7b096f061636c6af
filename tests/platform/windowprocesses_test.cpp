// The supervisor of the window processes, with window processes that are small scripts of what
// a window process does on its link (each a copy of this test, ending with _exit).
#include <QFile>

#include <csignal>

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/windowprocesses.h"
#include "support/tempdir.h"

namespace vendolin {
namespace {

// What a window process reads on its link, up to its end or a line; empty when it ended.
QByteArray readLine(int link) {
  QByteArray line;
  char c = 0;
  while (::read(link, &c, 1) == 1) {
    if (c == '\n') return line;
    line += c;
  }
  return line;
}

void writeLine(int link, const QByteArray& line) {
  const QByteArray bytes = line + '\n';
  [[maybe_unused]] const ssize_t n = ::write(link, bytes.constData(), bytes.size());
}

// A mark a window process leaves in the test's folder.
void mark(const QString& path, const QByteArray& text) {
  QFile f(path);
  if (f.open(QIODevice::Append)) f.write(text + '\n');
}

TEST(LinkReaderTest, SplitsLinesAcrossArrivalsAndDropsOverlongOnes) {
  LinkReader r;
  EXPECT_EQ(r.take("open A\nop"), QList<QByteArray>({"open A"}));
  EXPECT_EQ(r.take("en B\n\nfailed x"), QList<QByteArray>({"open B", ""}));
  EXPECT_EQ(r.take(QByteArray(LinkReader::kLimit, 'y')), QList<QByteArray>());
  // The overlong line is dropped up to its end, whatever arrives in between.
  EXPECT_EQ(r.take("zzz\nopen C\n"), QList<QByteArray>({"open C"}));
  EXPECT_EQ(r.take(QByteArray(LinkReader::kLimit + 1, 'q') + "\nopen D\n"),
            QList<QByteArray>({"open D"}));
  // A line of the limit's length is whole.
  EXPECT_EQ(r.take(QByteArray(LinkReader::kLimit, 'k') + "\n").value(0).size(), LinkReader::kLimit);
}

// A window process asks for a kind that another process runs and for one that none runs: the
// first is asked of its process, the second gets a process of its own, started once.
TEST(WindowProcessesTest, AskedKindsGoToTheirProcessOrToANewOne) {
  test::TempDir dir;
  const QString marks = dir.file(QStringLiteral("marks"));
  const int status = superviseWindows(
      {{{QStringLiteral("Client")}, false}, {{QStringLiteral("Web")}, false}},
      [&](const WindowProcess& p, int link) -> int {
        const QByteArray kind = p.kinds.value(0).toUtf8();
        if (kind == "Client") {
          writeLine(link, "open WEB");  // a kind's name, letter case ignored
          writeLine(link, "open TSClient");
          writeLine(link, "open TSClient");
          readLine(link);  // until the supervisor ends the program
          ::_exit(0);
        }
        if (kind == "Web") {
          mark(marks, "Web asked: " + readLine(link));
          ::_exit(0);
        }
        mark(marks, kind + " started");
        // Asked again while it runs: the process of the kind is asked, no second one starts.
        mark(marks, kind + " asked: " + readLine(link));
        // The program ends once the Web process has told what it was asked.
        for (int i = 0; i < 1000 && !test::TempDir::read(marks).contains("Web asked"); ++i)
          ::usleep(10 * 1000);
        ::kill(::getppid(), SIGTERM);
        readLine(link);
        ::_exit(0);
      });
  EXPECT_EQ(status, 0);
  QStringList lines = QString::fromUtf8(test::TempDir::read(marks)).split(u'\n', Qt::SkipEmptyParts);
  lines.sort();
  EXPECT_EQ(lines, QStringList({"TSClient asked: open TSClient", "TSClient started",
                                "Web asked: open WEB"}));
}

// One window process ends for a fault: it is told, naming its window, the others go on to their
// own end, and the program's status says it.
TEST(WindowProcessesTest, ACrashLeavesTheOtherWindowsRunning) {
  test::TempDir dir;
  const QString marks = dir.file(QStringLiteral("marks"));
  testing::internal::CaptureStderr();
  const int status = superviseWindows(
      {{{QStringLiteral("TSServer")}, false}, {{QStringLiteral("TSClient")}, false}},
      [&](const WindowProcess& p, int) -> int {
        if (p.kinds.value(0) == u"TSServer") {
          std::signal(SIGSEGV, SIG_DFL);
          ::raise(SIGSEGV);
        }
        ::usleep(500 * 1000);
        mark(marks, "TSClient went on");
        ::_exit(0);
      });
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 1);
  EXPECT_EQ(test::TempDir::read(marks), "TSClient went on\n");
  EXPECT_NE(err.find("vendolin: il processo della finestra TSServer è terminato per un errore "
                     "(segnale 11"),
            std::string::npos)
      << err;
  EXPECT_EQ(err.find("TSClient"), std::string::npos) << err;
}

// The end signals reach every window process, once; processes that could not start alike are
// told once, and the first failing status is the program's.
TEST(WindowProcessesTest, AnEndSignalReachesEveryProcessAndAFailureIsToldOnce) {
  testing::internal::CaptureStderr();
  int status = superviseWindows(
      {{{QStringLiteral("Web")}, false}, {{QStringLiteral("Excel")}, false}},
      [&](const WindowProcess& p, int link) -> int {
        if (p.kinds.value(0) == u"Web") ::kill(::getppid(), SIGINT);
        // Blocked until the signal passed on ends it (its own default action).
        readLine(link);
        ::pause();
        ::_exit(3);
      });
  EXPECT_EQ(status, 0);
  status = superviseWindows(
      {{{QStringLiteral("Web")}, false}, {{QStringLiteral("Excel")}, false}},
      [&](const WindowProcess&, int link) -> int {
        writeLine(link, "failed vendolin: nessun display grafico");
        ::_exit(1);
      });
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 1);
  EXPECT_EQ(err, "vendolin: nessun display grafico\n");
}

// A window process that ends the program (it starts the updater) ends every other one, as the
// end signals do; the program ends well.
TEST(WindowProcessesTest, AProcessThatEndsTheProgramEndsTheOthers) {
  const int status = superviseWindows(
      {{{QStringLiteral("Client")}, false}, {{QStringLiteral("Web")}, false},
       {{QStringLiteral("TSServer")}, false}},
      [&](const WindowProcess& p, int link) -> int {
        if (p.kinds.value(0) == u"Client") {
          writeLine(link, "end");
          ::_exit(0);
        }
        // Blocked until the supervisor ends it (SIGTERM's own default action).
        ::pause();
        ::_exit(3);
      });
  EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace vendolin
