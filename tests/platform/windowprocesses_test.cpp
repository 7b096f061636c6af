// The supervisor of the window processes, with window processes that are small scripts of what
// a window process does on its link (each a copy of this test, ending with _exit).
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <csignal>
#include <initializer_list>

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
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

// The marks left, sorted (the processes run side by side).
QStringList marksIn(const QString& path) {
  QStringList lines = QString::fromUtf8(test::TempDir::read(path)).split(u'\n', Qt::SkipEmptyParts);
  lines.sort();
  return lines;
}

// Waits (up to 10 s) until the marks hold `text`.
bool waitForMark(const QString& path, const QByteArray& text) {
  for (int i = 0; i < 1000; ++i) {
    if (test::TempDir::read(path).contains(text)) return true;
    ::usleep(10 * 1000);
  }
  return false;
}

// Whether something arrives on the link within `ms`.
bool arrives(int link, int ms) {
  pollfd p{link, POLLIN, 0};
  return ::poll(&p, 1, ms) > 0;
}

// One window process per kind named.
std::vector<WindowProcess> processes(std::initializer_list<const char*> kinds) {
  std::vector<WindowProcess> out;
  for (const char* kind : kinds) {
    WindowProcess p;
    p.kinds = QStringList{QString::fromLatin1(kind)};
    out.push_back(p);
  }
  return out;
}

// The error output of a supervised run. The window processes of these runs show nothing:
// unless a test asks for less, they are never late within its time.
struct Told {
  int status = -1;
  std::string err;
};
Told supervise(const std::vector<WindowProcess>& first, const WindowHost& host,
               int showLimitMs = 600000) {
  testing::internal::CaptureStderr();
  Told r;
  r.status = superviseWindows(first, host, showLimitMs);
  r.err = testing::internal::GetCapturedStderr();
  return r;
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

// A window process's side of the link: "shown" once its first window is on the screen, each
// "open" taken answered "served", the supervisor's "close" and "notice" passed on, and no
// "open" taken once the process has said "closing" (a "close" still is).
TEST(SupervisorLinkTest, TellsAndTakesWhatTheSupervisorNeeds) {
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  const int supervisor = pair[0];
  {
    SupervisorLink link(pair[1]);
    QSignalSpy opens(&link, &SupervisorLink::openAsked);
    QSignalSpy closes(&link, &SupervisorLink::closeAsked);
    QSignalSpy notices(&link, &SupervisorLink::noticeAsked);
    link.tellWhenShown();
    QCoreApplication::processEvents();
    EXPECT_FALSE(arrives(supervisor, 0));
    {
      QWidget window;
      window.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
      QCoreApplication::processEvents();
      ASSERT_TRUE(arrives(supervisor, 1000));
      EXPECT_EQ(readLine(supervisor), "shown");
      QWidget second;
      second.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&second));
      QCoreApplication::processEvents();
      EXPECT_FALSE(arrives(supervisor, 50));  // once
    }

    writeLine(supervisor, "open Web");
    writeLine(supervisor, "close");
    writeLine(supervisor, "notice La finestra Web si è chiusa.");
    ASSERT_TRUE(QTest::qWaitFor([&] { return notices.size() == 1 && opens.size() == 1; }, 5000));
    EXPECT_EQ(opens.value(0).value(0).toString(), u"Web");
    ASSERT_TRUE(arrives(supervisor, 1000));
    EXPECT_EQ(readLine(supervisor), "served Web");
    EXPECT_EQ(closes.size(), 1);
    EXPECT_EQ(notices.value(0).value(0).toString(), u"La finestra Web si è chiusa.");

    link.closing();
    ASSERT_TRUE(arrives(supervisor, 1000));
    EXPECT_EQ(readLine(supervisor), "closing");
    writeLine(supervisor, "open Web");
    writeLine(supervisor, "close");
    ASSERT_TRUE(QTest::qWaitFor([&] { return closes.size() == 2; }, 5000));  // still heard
    QTest::qWait(50);
    EXPECT_EQ(opens.size(), 1);
    EXPECT_FALSE(arrives(supervisor, 0));  // not taken, not answered
  }
  ::close(supervisor);
}

// A window process asks for a kind that another process runs and for one that none runs: the
// first is asked of its process, the second gets a process of its own, started once.
TEST(WindowProcessesTest, AskedKindsGoToTheirProcessOrToANewOne) {
  test::TempDir dir;
  const QString marks = dir.file(QStringLiteral("marks"));
  const Told r = supervise(
      processes({"Client", "Web"}), [&](const WindowProcess& p, int link) -> int {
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
        waitForMark(marks, "Web asked");
        ::kill(::getppid(), SIGTERM);
        readLine(link);
        ::_exit(0);
      });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(marksIn(marks), QStringList({"TSClient asked: open TSClient", "TSClient started",
                                         "Web asked: open WEB"}));
}

// A window whose process has closed its windows ("closing") opens no more: asked again (the
// launcher's button pressed right after the window's close), the kind opens in a new process,
// whether the request comes after the close, came just before it and was never taken, or
// finds the process's link gone (it ended before its "closing" was read).
TEST(WindowProcessesTest, AKindAskedOfAClosingProcessOpensInANewOne) {
  enum class Asked { AfterTheClose, BeforeTheClose, OfAGoneLink };
  for (const Asked asked : {Asked::AfterTheClose, Asked::BeforeTheClose, Asked::OfAGoneLink}) {
    SCOPED_TRACE(static_cast<int>(asked));
    test::TempDir dir;
    const QString marks = dir.file(QStringLiteral("marks"));
    const Told r = supervise(
        processes({"Client", "Web_keria"}), [&](const WindowProcess& p, int link) -> int {
          const QByteArray kind = p.kinds.value(0).toUtf8();
          if (kind == "Client") {
            if (asked == Asked::BeforeTheClose) writeLine(link, "open Web_keria");
            waitForMark(marks, "Web_keria closing");
            if (asked != Asked::BeforeTheClose) writeLine(link, "open Web_keria");
            waitForMark(marks, "Web_keria again");
            ::_exit(0);
          }
          if (test::TempDir::read(marks).contains("Web_keria closing")) {
            mark(marks, "Web_keria again");
            ::_exit(0);
          }
          // The first provider window closes; its process takes no request any more and ends
          // only after the new one has started.
          if (asked == Asked::BeforeTheClose) arrives(link, 5000);  // there, not taken
          if (asked == Asked::OfAGoneLink) {
            ::close(link);
            ::usleep(100 * 1000);  // the supervisor has seen it go
          }
          mark(marks, "Web_keria closing");
          if (asked != Asked::OfAGoneLink) writeLine(link, "closing");
          waitForMark(marks, "Web_keria again");
          ::_exit(0);
        });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(marksIn(marks), QStringList({"Web_keria again", "Web_keria closing"}));
  }
}

// One window process ends for a fault: it is told on the error output, naming its window, and
// in a notice by a process that shows a window; the others go on to their own end, and the
// program's status says it. With no other window there, a notice process tells it.
TEST(WindowProcessesTest, ACrashIsToldInANoticeAndLeavesTheOtherWindowsRunning) {
  const QString told = QStringLiteral(
      "il processo della finestra TSServer è terminato per un errore (segnale 11, accesso a una "
      "zona di memoria non valida)");
  const auto crash = [](const WindowProcess& p) {
    if (p.kinds.value(0) != u"TSServer") return;
    std::signal(SIGSEGV, SIG_DFL);
    ::raise(SIGSEGV);
  };
  {
    SCOPED_TRACE("beside another window");
    test::TempDir dir;
    const QString marks = dir.file(QStringLiteral("marks"));
    const Told r = supervise(
        processes({"TSServer", "TSClient"}), [&](const WindowProcess& p, int link) -> int {
          if (p.kinds.value(0) == u"TSServer") {
            waitForMark(marks, "TSClient shown");
            ::usleep(200 * 1000);  // its "shown" has reached the supervisor
            crash(p);
          }
          writeLine(link, "shown");
          mark(marks, "TSClient shown");
          mark(marks, "TSClient told: " + readLine(link));
          ::_exit(0);
        });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(marksIn(marks),
              QStringList({"TSClient shown", "TSClient told: notice I" + told.mid(1) +
                                                 "; le altre finestre restano aperte."}));
    EXPECT_EQ(r.err, "vendolin: " + told.toStdString() + "; le altre finestre restano aperte.\n");
  }
  {
    SCOPED_TRACE("alone");
    test::TempDir dir;
    const QString marks = dir.file(QStringLiteral("marks"));
    const Told r =
        supervise(processes({"TSServer"}), [&](const WindowProcess& p, int link) -> int {
          if (!p.notice.isEmpty()) {
            mark(marks, "notice process: " + p.notice.toUtf8());
            // Ended by the user's OK, after a second text for the same notice.
            mark(marks, "then: " + (arrives(link, 300) ? readLine(link) : QByteArray("nothing")));
            ::_exit(0);
          }
          crash(p);
          ::_exit(0);
        });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(marksIn(marks),
              QStringList({"notice process: I" + told.mid(1) + ".", "then: nothing"}));
    EXPECT_EQ(r.err, "vendolin: " + told.toStdString() + ".\n");
  }
}

// A window process that has shown nothing some time after its start is told once, naming its
// window, in a notice by a window that shows, or by a notice process when none does; the
// program still waits for it, and once it shows nothing more is told.
TEST(WindowProcessesTest, AWindowThatDoesNotShowIsToldOnce) {
  for (const bool anotherShows : {true, false}) {
    SCOPED_TRACE(anotherShows ? "another window shows" : "alone");
    test::TempDir dir;
    const QString marks = dir.file(QStringLiteral("marks"));
    const Told r = supervise(
        anotherShows ? processes({"Pulsantiera", "Client"}) : processes({"Pulsantiera"}),
        [&](const WindowProcess& p, int link) -> int {
          if (!p.notice.isEmpty()) {
            mark(marks, "notice process: " + p.notice.toUtf8());
            ::_exit(0);
          }
          if (p.kinds.value(0) == u"Pulsantiera") {
            mark(marks, "Pulsantiera " + QByteArray::number(::getpid()));
            ::usleep(2500 * 1000);  // stuck past the limit, then it shows after all
            writeLine(link, "shown");
            waitForMark(marks, "notice");
            ::_exit(0);
          }
          writeLine(link, "shown");
          for (int wait = 4000; arrives(link, wait); wait = 1500)
            mark(marks, "Client told: " + readLine(link));
          ::_exit(0);
        },
        2000);
    EXPECT_EQ(r.status, 0);
    const QStringList got = marksIn(marks);
    QString pid;
    for (const QString& line : got)
      if (line.startsWith(u"Pulsantiera ")) pid = line.mid(12);
    ASSERT_FALSE(pid.isEmpty()) << got.join(u'\n').toStdString();
    const QString text = QStringLiteral(
                             "a finestra Pulsantiera non si è ancora aperta 2 secondi dopo "
                             "l'avvio del suo processo (numero %1): il programma la attende "
                             "ancora.")
                             .arg(pid);
    QStringList expected = {anotherShows ? "Client told: notice L" + text
                                         : "notice process: L" + text,
                            "Pulsantiera " + pid};
    expected.sort();
    EXPECT_EQ(got, expected);
    EXPECT_EQ(r.err, "vendolin: l" + text.toStdString() + "\n");
  }
}

// The end signals reach every window process, once, over its link; the window processes are
// in the supervisor's process group (so the terminal's foreground is theirs too). Processes
// that could not start alike are told once, and the first failing status is the program's.
TEST(WindowProcessesTest, AnEndSignalReachesEveryProcessAndAFailureIsToldOnce) {
  test::TempDir dir;
  const QString marks = dir.file(QStringLiteral("marks"));
  Told r = supervise(processes({"Web", "Excel"}), [&](const WindowProcess& p, int link) -> int {
    const QByteArray kind = p.kinds.value(0).toUtf8();
    mark(marks, kind + (::getpgrp() == ::getpgid(::getppid()) ? " in the group"
                                                              : " in a group of its own"));
    if (kind == "Web") {
      waitForMark(marks, "Excel in");
      ::kill(::getppid(), SIGINT);
    }
    mark(marks, kind + " asked: " + readLine(link));
    ::_exit(0);
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(marksIn(marks), QStringList({"Excel asked: close", "Excel in the group",
                                         "Web asked: close", "Web in the group"}));
  r = supervise(processes({"Web", "Excel"}), [&](const WindowProcess&, int link) -> int {
    writeLine(link, "failed vendolin: nessun display grafico");
    ::_exit(1);
  });
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "vendolin: nessun display grafico\n");
}

// A second end signal ends every window process at once, also one that does not close: the
// program ends, and nothing is told as a fault.
TEST(WindowProcessesTest, ASecondEndSignalEndsEveryProcessAtOnce) {
  const Told r =
      supervise(processes({"Web", "Excel"}), [&](const WindowProcess& p, int link) -> int {
        if (p.kinds.value(0) == u"Web") ::kill(::getppid(), SIGTERM);
        readLine(link);  // "close", which it does not do
        if (p.kinds.value(0) == u"Web") ::kill(::getppid(), SIGTERM);
        for (;;) ::pause();
      });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
}

// A signal that was ignored when the program started (nohup) stays ignored: the supervisor
// does not take it, and the window processes keep ignoring it.
TEST(WindowProcessesTest, ASignalIgnoredAtTheStartStaysIgnored) {
  test::TempDir dir;
  const QString marks = dir.file(QStringLiteral("marks"));
  struct sigaction before {};
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGHUP, &ignore, &before);
  const Told r = supervise(processes({"Web"}), [&](const WindowProcess&, int link) -> int {
    struct sigaction now {};
    ::sigaction(SIGHUP, nullptr, &now);
    mark(marks, now.sa_handler == SIG_IGN ? "ignored here" : "taken here");
    ::kill(::getppid(), SIGHUP);
    ::raise(SIGHUP);
    mark(marks, arrives(link, 500) ? "closed at the hang-up" : "stayed");
    ::kill(::getppid(), SIGTERM);
    mark(marks, "then: " + readLine(link));
    ::_exit(0);
  });
  ::sigaction(SIGHUP, &before, nullptr);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(marksIn(marks), QStringList({"ignored here", "stayed", "then: close"}));
}

// A window process that ends the program (it starts the updater) ends every other one, as the
// end signals do; the program ends well.
TEST(WindowProcessesTest, AProcessThatEndsTheProgramEndsTheOthers) {
  const Told r = supervise(
      processes({"Client", "Web", "TSServer"}), [&](const WindowProcess& p, int link) -> int {
        if (p.kinds.value(0) == u"Client") {
          writeLine(link, "end");
          ::_exit(0);
        }
        return readLine(link) == "close" ? 0 : 3;
      });
  EXPECT_EQ(r.status, 0);
}

}  // namespace
}  // namespace vendolin
