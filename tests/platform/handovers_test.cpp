#include "platform/handovers.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include "support/eventwait.h"

namespace vendolin {
namespace {

// Each piece of work holds the process from its hold to its release, named as the user reads
// it; a hold moved keeps the work held once, and one released twice counts once.
TEST(HandOversTest, HoldsNameTheWorkUntilItIsReleased) {
  HandOvers handOvers;
  EXPECT_FALSE(handOvers.holding());
  HandOvers::Hold mail = handOvers.hold(QStringLiteral("l'e-mail a a@example.com"));
  HandOvers::Hold order = handOvers.hold(QStringLiteral("l'ordine per \"ES\""));
  EXPECT_TRUE(handOvers.holding());
  EXPECT_EQ(handOvers.pendingWork(),
            QStringList({"l'e-mail a a@example.com", "l'ordine per \"ES\""}));

  HandOvers::Hold moved = std::move(order);
  EXPECT_FALSE(order.held());  // NOLINT(bugprone-use-after-move): a moved hold holds nothing
  EXPECT_EQ(handOvers.pending(), 2);
  moved.release();
  moved.release();
  EXPECT_EQ(handOvers.pendingWork(), QStringList({"l'e-mail a a@example.com"}));
  { const HandOvers::Hold sms = handOvers.hold(QStringLiteral("l'SMS a +393331234567")); }
  EXPECT_EQ(handOvers.pending(), 1);
  mail = HandOvers::Hold();  // assigning releases what it held
  EXPECT_EQ(handOvers.pending(), 0);
}

// The process stays held until the event loop has run once with no work: a piece that ends by
// handing on to the next (one file after the other) never lets it go in between.
TEST(HandOversTest, TheProcessIsLetGoOnlyOnceTheEventLoopRanWithNoWork) {
  HandOvers handOvers;
  HandOvers::Hold first = handOvers.hold(QStringLiteral("il primo file"));
  first.release();
  HandOvers::Hold second = handOvers.hold(QStringLiteral("il secondo file"));
  QCoreApplication::processEvents();
  EXPECT_TRUE(handOvers.holding());
  second.release();
  EXPECT_TRUE(handOvers.holding());
  EXPECT_TRUE(test::runEventsUntil([&] { return !handOvers.holding(); }, 1000));
}

// A hold that outlives its registry (work ended after the services) releases nothing.
TEST(HandOversTest, AHoldOutlivingItsRegistryIsHarmless) {
  HandOvers::Hold left;
  {
    HandOvers handOvers;
    left = handOvers.hold(QStringLiteral("l'SMS a +393331234567"));
  }
  EXPECT_TRUE(left.held());
  left.release();
  EXPECT_FALSE(left.held());
}

TEST(HandOversTest, TheLineForWorkTheProgramEndsWithout) {
  EXPECT_EQ(unfinishedWorkLine(QStringLiteral("l'e-mail a a@example.com (server SMTP smtp.x)")),
            QStringLiteral("vendolin: non completato per la chiusura del programma: l'e-mail a "
                           "a@example.com (server SMTP smtp.x)"));
}

}  // namespace
}  // namespace vendolin
