#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "platform/programinstance.h"
#include "platform/startrequest.h"
#include "platform/windowprocesses.h"
#include "support/tempdir.h"

namespace vendolin {
namespace {

using test::TempDir;

// The lines of a start's requests and the running program's answers read back as written;
// anything else is no line.
TEST(StartRequestTest, LinesReadBackAndNothingElseReads) {
  const StartRequest login{true, {}};
  const StartRequest web{false, QStringLiteral("Web_keria")};
  for (const StartRequest& r : {login, web}) {
    EXPECT_EQ(readStartRequest(startRequestLine(r)), r);
    for (const auto kind : {StartAnswer::Kind::Forward, StartAnswer::Kind::Opened,
                            StartAnswer::Kind::Refused}) {
      const StartAnswer a{kind, r};
      EXPECT_EQ(readStartAnswer(startAnswerLine(a)), a);
      EXPECT_FALSE(startAnswerText(a).isEmpty());
    }
  }
  EXPECT_EQ(startRequestLine(web), "open Web_keria");
  const QByteArray refused[] = {"",
                                "open ",
                                "open Web keria",
                                "open ../x",
                                "Login",
                                "login ",
                                "open " + QByteArray(kMaxStartWindowName + 1, 'a'),
                                "open Wèb"};
  for (const QByteArray& line : refused) {
    EXPECT_EQ(readStartRequest(line), std::nullopt) << line.toStdString();
    EXPECT_EQ(readStartAnswer("forward " + line), std::nullopt) << line.toStdString();
  }
}

// The first claim on a data root owns it and listens; a second, while the first holds, finds
// the program running and asks it through the socket; once the first has gone, a new claim
// owns the root again (the socket it left replaced).
TEST(ProgramClaimTest, OneProgramPerDataRoot) {
  TempDir root;
  std::optional<ProgramClaim> first(ProgramClaim::claim(root.path()));
  ASSERT_EQ(first->state(), ProgramClaim::State::Own) << first->problem().toStdString();
  ASSERT_GE(first->listening(), 0);
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(root.file(QString::fromLatin1(kProgramSocketName))).constData(),
                   &st),
            0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // The running program answers as its supervisor does, on a thread of the test.
  std::thread answering([fd = first->listening()] {
    int caller = -1;
    for (int i = 0; i < 500 && caller < 0; ++i) {
      caller = acceptSameUser(fd);
      if (caller < 0) ::usleep(10000);
    }
    ASSERT_GE(caller, 0);
    LinkReader reader;
    QList<QByteArray> lines;
    char buffer[256];
    while (lines.size() < 2) {
      const ssize_t n = ::read(caller, buffer, sizeof buffer);
      if (n < 0 && errno == EAGAIN) {
        ::usleep(1000);
        continue;
      }
      if (n <= 0) break;
      lines += reader.take(QByteArray(buffer, n));
    }
    for (const QByteArray& line : lines) {
      const std::optional<StartRequest> r = readStartRequest(line);
      ASSERT_TRUE(r);
      const QByteArray answer =
          startAnswerLine({r->login ? StartAnswer::Kind::Forward : StartAnswer::Kind::Opened, *r}) +
          '\n';
      ASSERT_EQ(::write(caller, answer.constData(), static_cast<size_t>(answer.size())),
                answer.size());
    }
    ::close(caller);
  });
  const ProgramClaim second = ProgramClaim::claim(root.path());
  ASSERT_EQ(second.state(), ProgramClaim::State::Running);
  QString why;
  pid_t pid = 0;
  const QList<StartRequest> asked = {{true, {}}, {false, QStringLiteral("TSClient")}};
  const std::optional<QList<StartAnswer>> answers = second.ask(asked, &why, &pid);
  answering.join();
  ASSERT_TRUE(answers) << why.toStdString();
  EXPECT_EQ(*answers, QList<StartAnswer>({{StartAnswer::Kind::Forward, asked[0]},
                                          {StartAnswer::Kind::Opened, asked[1]}}));
  EXPECT_EQ(pid, ::getpid());

  first.reset();
  const ProgramClaim third = ProgramClaim::claim(root.path());
  EXPECT_EQ(third.state(), ProgramClaim::State::Own);
  EXPECT_GE(third.listening(), 0);
}

// A lock file that is not a plain file of the user's (a link put there) is never opened
// through: the program runs as if alone and says why.
TEST(ProgramClaimTest, ALinkInTheLocksPlaceIsNotFollowed) {
  TempDir root;
  TempDir elsewhere;
  const QString target = elsewhere.file(QStringLiteral("target"));
  ASSERT_TRUE(QFile::link(target, root.file(QString::fromLatin1(kProgramLockName))));
  const ProgramClaim claim = ProgramClaim::claim(root.path());
  EXPECT_EQ(claim.state(), ProgramClaim::State::Alone);
  EXPECT_FALSE(claim.problem().isEmpty());
  EXPECT_FALSE(QFile::exists(target));
}

}  // namespace
}  // namespace vendolin
