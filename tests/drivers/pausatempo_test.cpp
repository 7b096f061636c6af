#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "drivers/pausatempo.h"
#include "support/fakeservices.h"
#include "support/tempdir.h"

namespace vendolin {
namespace {

class PausaTempoTest : public ::testing::Test {
 protected:
  int eventRounds() const {
    return static_cast<int>(fake.desktop->trace().count(QStringLiteral("events")));
  }
  test::TempDir dir;
  test::FakeServices fake{dir.path()};
};

TEST_F(PausaTempoTest, NothingToWaitReturnsAtOnce) {
  PausaTempo pause(*fake.services, PauseSeconds::Fractions);
  for (const double s : {0.0, -1.0, -0.5}) EXPECT_TRUE(pause(s));
  EXPECT_EQ(fake.clock->monotonicMs(), 0);
  EXPECT_TRUE(fake.desktop->trace().isEmpty());
}

TEST_F(PausaTempoTest, WaitsTheSecondsTheMemberTakes) {
  struct Case {
    PauseSeconds kind;
    double seconds;
    qint64 waitedMs;
  };
  for (const Case& c :
       {Case{PauseSeconds::Fractions, 2.5, 2500}, Case{PauseSeconds::Fractions, 0.25, 250},
        Case{PauseSeconds::Whole, 2.5, 2000},  // the caller's value rounded
        Case{PauseSeconds::Whole, 3.5, 4000}, Case{PauseSeconds::Whole, 0.4, 0},
        Case{PauseSeconds::Whole, 8, 8000}}) {
    fake.desktop->clearTrace();
    const qint64 start = fake.clock->monotonicMs();
    PausaTempo pause(*fake.services, c.kind);
    EXPECT_TRUE(pause(c.seconds));
    EXPECT_EQ(fake.clock->monotonicMs() - start, c.waitedMs) << c.seconds;
    EXPECT_EQ(eventRounds() > 0, c.waitedMs > 0) << c.seconds;
  }
}

TEST_F(PausaTempoTest, WholeNumberMemberRefusesAValueBeyondItsRange) {
  PausaTempo pause(*fake.services, PauseSeconds::Whole);
  EXPECT_FALSE(pause(40000));
  EXPECT_EQ(fake.clock->monotonicMs(), 0);
}

TEST_F(PausaTempoTest, AWaitAcrossMidnightEnds) {
  fake.clock->setNow(QDateTime(QDate(2026, 12, 14), QTime(23, 59, 59)));
  PausaTempo pause(*fake.services, PauseSeconds::Fractions);
  EXPECT_TRUE(pause(2));
  EXPECT_EQ(fake.clock->now(), QDateTime(QDate(2026, 12, 15), QTime(0, 0, 1)));
}

TEST_F(PausaTempoTest, AWaitStartedInsideAnotherDoesNotLengthenIt) {
  PausaTempo outer(*fake.services, PauseSeconds::Fractions);
  PausaTempo inner(*fake.services, PauseSeconds::Fractions);
  bool innerRan = false;
  fake.desktop->setOnEvents([&] {
    if (innerRan) return;
    innerRan = true;
    fake.clock->advanceMs(200);
    inner(0.5);
  });
  outer(1);
  EXPECT_TRUE(innerRan);
  EXPECT_EQ(fake.clock->monotonicMs(), 1000);
}

TEST_F(PausaTempoTest, BusyPictureAroundTheWait) {
  QStringList seen;
  PausaTempo pause(*fake.services, PauseSeconds::Whole, [&](bool busy) {
    seen << QStringLiteral("%1 at %2").arg(busy).arg(fake.clock->monotonicMs());
  });
  pause(8);
  EXPECT_EQ(seen, QStringList({"1 at 0", "0 at 8000"}));
}

TEST(PausaTempoRealTime, AButtonOfTheWindowRunsBeforeTheWaitEnds) {
  test::TempDir dir;
  test::FakeServices fake(dir.path());
  fake.services->clock = std::make_unique<SystemClock>();
  QWidget window;
  auto* button = new QPushButton(QStringLiteral("Compra"), &window);
  window.show();
  QElapsedTimer elapsed;
  qint64 pressedAt = -1;
  QObject::connect(button, &QPushButton::clicked, [&] { pressedAt = elapsed.elapsed(); });
  // The user presses the button 200 ms into a one-second wait.
  QTimer::singleShot(200, [&] { QTest::mouseClick(button, Qt::LeftButton); });
  PausaTempo pause(*fake.services, PauseSeconds::Fractions);
  elapsed.start();
  pause(1);
  const qint64 waited = elapsed.elapsed();
  EXPECT_GE(pressedAt, 150);
  EXPECT_LT(pressedAt, 900);
  EXPECT_GE(waited, 999);  // the clock counts whole milliseconds
  EXPECT_LT(waited, 1500);
}

}  // namespace
}  // namespace vendolin
