// Failures found by automatic work, told without holding it, and the boxes of the dialogs'
// double, which run their own event loop as the real ones do.
#include "platform/failurenotice.h"

#include <QTimer>

#include <gtest/gtest.h>

#include "support/fakeservices.h"
#include "support/tempdir.h"

namespace vendolin {
namespace {

class FailureNoticeTest : public ::testing::Test {
 protected:
  FailureNoticeTest() {
    fake.clock->setNow(QDateTime(QDate(2026, 12, 14), QTime(9, 5, 7)));
  }
  test::TempDir dir;
  test::FakeServices fake{dir.path()};
  QStringList lines;
  std::function<void(const QString&)> board = [this](const QString& l) { lines.append(l); };
};

TEST_F(FailureNoticeTest, TheLineIsTimedAndOnOneLine) {
  EXPECT_EQ(failureLine(QStringLiteral("9.05.07"), QStringLiteral("a\r\nb\nc\rd")),
            QStringLiteral("9.05.07  a b c d"));
}

// A lasting failure is told once, as a line and a notice, until it has cleared.
TEST_F(FailureNoticeTest, ALastingFailureIsToldOnceUntilItClears) {
  LastingFailure failure(*fake.services, QStringLiteral("registro"), board);
  EXPECT_TRUE(failure.failed(QStringLiteral("Impossibile scrivere\nnel file")));
  EXPECT_FALSE(failure.failed(QStringLiteral("Impossibile scrivere\nnel file")));
  EXPECT_TRUE(failure.told());
  EXPECT_EQ(lines, QStringList{QStringLiteral("9.05.07  Impossibile scrivere nel file")});
  EXPECT_EQ(fake.dialogs->notices(), QStringList{QStringLiteral("Impossibile scrivere\nnel file")});
  EXPECT_EQ(fake.dialogs->shown().front().noticeKind, QStringLiteral("registro"));
  failure.cleared();
  EXPECT_TRUE(failure.failed(QStringLiteral("di nuovo")));
  EXPECT_EQ(lines.size(), 2);
  EXPECT_EQ(fake.dialogs->boxes(), QStringList());
}

// Told after the user's action, a failure is a box and the board is left alone; told under
// automatic work, it is a line of the board and a notice.
TEST_F(FailureNoticeTest, AFailureIsABoxAfterTheUserAndANoticeUnderAutomaticWork) {
  tellFailure(*fake.services, QStringLiteral("ordini"), QStringLiteral("dopo un clic"), board,
              QStringLiteral("Errore"));
  {
    const Dialogs::AutomaticWork tick(*fake.dialogs);
    tellFailure(*fake.services, QStringLiteral("ordini"), QStringLiteral("in un tick"), board);
  }
  EXPECT_EQ(fake.dialogs->boxes(), QStringList{QStringLiteral("dopo un clic")});
  EXPECT_EQ(fake.dialogs->shown().front().title, QStringLiteral("Errore"));
  EXPECT_EQ(fake.dialogs->notices(), QStringList{QStringLiteral("in un tick")});
  EXPECT_EQ(lines, QStringList{QStringLiteral("9.05.07  in un tick")});
}

// A held box runs its own event loop: timers go on beneath it while the work that asked waits
// for the answer, which the test gives from an event.
TEST_F(FailureNoticeTest, AHeldBoxRunsEventsUntilItIsAnswered) {
  fake.dialogs->holdBoxes(10000);
  int ticks = 0;
  QTimer timer;
  timer.setInterval(5);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    ++ticks;
    if (ticks == 3) {
      EXPECT_EQ(fake.dialogs->openBoxes(), 1);
      fake.dialogs->answerOpenBox(kAnswerYes);
    }
  });
  timer.start();
  EXPECT_EQ(fake.dialogs->askYesNo(QStringLiteral("Eseguo l'ordine ?")), kAnswerYes);
  EXPECT_EQ(ticks, 3);
  EXPECT_EQ(fake.dialogs->openBoxes(), 0);
  EXPECT_FALSE(fake.dialogs->heldTooLong());

  // Unanswered, it gives up at its limit and says so; a notice never waits.
  timer.stop();
  fake.dialogs->holdBoxes(30);
  fake.dialogs->message(QStringLiteral("nessuno risponde"));
  EXPECT_TRUE(fake.dialogs->heldTooLong());
  fake.dialogs->notice(QStringLiteral("registro"), QStringLiteral("avviso"));
  EXPECT_TRUE(fake.dialogs->noticeOpen(QStringLiteral("registro")));
}

// Answered at once (the default), a box still lets the events already due run, as a user who
// answers at once would; scripted answers are used in order.
TEST_F(FailureNoticeTest, ABoxAnsweredAtOnceLetsDueEventsRun) {
  bool ran = false;
  QTimer::singleShot(0, [&] { ran = true; });
  fake.dialogs->answerYesNo(kAnswerYes);
  EXPECT_EQ(fake.dialogs->askYesNo(QStringLiteral("Eseguo l'ordine ?")), kAnswerYes);
  EXPECT_TRUE(ran);
  EXPECT_EQ(fake.dialogs->askYesNo(QStringLiteral("Eseguo l'ordine ?")), kAnswerNo);
}

}  // namespace
}  // namespace vendolin
