#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/sound.h"
#include "support/fakeservices.h"
#include "support/tempdir.h"

namespace vendolin {
namespace {

TEST(ClockTest, SystemClockSleepsAndNeverGoesBack) {
  SystemClock clock;
  const qint64 before = clock.monotonicMs();
  clock.sleepMs(30);
  EXPECT_GE(clock.monotonicMs() - before, 30);
  clock.sleepMs(-5);  // nothing to wait
  const double s = clock.secondsSinceMidnight();
  EXPECT_GE(s, 0);
  EXPECT_LT(s, 86400);
}

TEST(ClockTest, FakeClockCrossesMidnight) {
  test::FakeClock clock(QDateTime(QDate(2026, 12, 14), QTime(23, 59, 59)));
  clock.sleepMs(2000);
  EXPECT_EQ(clock.now().time(), QTime(0, 0, 1));
  EXPECT_EQ(clock.monotonicMs(), 2000);
  EXPECT_DOUBLE_EQ(clock.secondsSinceMidnight(), 1);
}

TEST(SoundTest, MissingFileIsSilent) {
  test::TempDir dir;
  QtSound sound;
  sound.play(dir.file(QStringLiteral("alarm.wav")));  // must neither fail nor block
  sound.play(QString());
  SUCCEED();
}

}  // namespace
}  // namespace vendolin
