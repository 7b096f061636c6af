#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdlib>

#include "platform/clock.h"
#include "platform/sound.h"
#include "support/eventwait.h"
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

// The offset is asked once per span, and a change of it inside a span (summer time) shows from
// its very second.
TEST(ClockTest, LocalOffsetsAreKeptUntilTheyCanChange) {
  constexpr qint64 kSummer = 1000000;  // the first second of summer time
  int asked = 0;
  LocalOffsets offsets(
      [&](qint64 t) {
        ++asked;
        return t < kSummer ? 3600 : 7200;
      },
      60);
  struct Case {
    qint64 at;
    int offset;
  };
  for (const Case& c : {Case{kSummer - 100, 3600}, Case{kSummer - 99, 3600},
                        Case{kSummer - 60, 3600}, Case{kSummer - 1, 3600}, Case{kSummer, 7200},
                        Case{kSummer + 30, 7200}, Case{kSummer + 5000, 7200},
                        Case{kSummer - 2, 3600}})  // the clock set back
    EXPECT_EQ(offsets.offsetAt(c.at), c.offset) << c.at;
  // Four spans asked: the first (with the halving to the change), the summer one, a later one,
  // and the one after the clock went back; far fewer than the readings' seconds.
  EXPECT_LT(asked, 30);
  const int before = asked;
  for (qint64 t = kSummer + 5001; t < kSummer + 5060; ++t) offsets.offsetAt(t);
  EXPECT_LE(asked - before, 2);
}

// The time of day is the machine's local time, and a zone set on the machine is followed.
TEST(ClockTest, SystemClockFollowsTheMachinesZone) {
  const QByteArray saved = qgetenv("TZ");
  const bool hadZone = qEnvironmentVariableIsSet("TZ");
  SystemClock clock(1);
  for (const char* tz : {"Europe/Rome", "America/New_York", "Asia/Kolkata"}) {
    qputenv("TZ", tz);
    // Within the recheck span the old zone may still show; after it, the new one.
    QThread::msleep(1100);
    const QDateTime now = clock.now();
    const QDateTime qt = QDateTime::currentDateTime();
    EXPECT_EQ(now.offsetFromUtc(), qt.offsetFromUtc()) << tz;
    EXPECT_LE(std::abs(now.msecsTo(qt)), 1000) << tz;
    EXPECT_LE(std::abs(now.time().msecsTo(qt.time())), 1000) << tz;
    EXPECT_EQ(now.date(), qt.date()) << tz;
  }
  if (hadZone)
    qputenv("TZ", saved);
  else
    qunsetenv("TZ");
}

// A wait lets events run as they come and otherwise sleeps until the next one: the thread
// wakes a few times, not at every few milliseconds as a loop of events and short sleeps does.
TEST(ClockTest, AWaitRunsEventsAsTheyComeAndSleepsOtherwise) {
  SystemClock clock;
  const auto wakeups = [] {
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return u.ru_nvcsw;
  };
  qint64 ranAt = -1;
  const qint64 start = clock.monotonicMs();
  QTimer::singleShot(50, [&] { ranAt = clock.monotonicMs() - start; });
  const long before = wakeups();
  clock.runEventsUntil(start + 400);
  const long woke = wakeups() - before;
  EXPECT_GE(clock.monotonicMs() - start, 400);
  EXPECT_GE(ranAt, 50);
  EXPECT_LT(ranAt, 400);  // the event ran during the wait, not after it
  EXPECT_LT(woke, 20);    // sleeps of 5 ms would be 80
}

// Whether this process has loaded a library of that name.
bool loaded(const char* library) {
  QFile maps(QStringLiteral("/proc/self/maps"));
  return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(library);
}

// The wave player and Qt Multimedia come with the first sound that plays: a missing file
// loads nothing, a wave file loads the player module, which plays it without waiting.
TEST(SoundTest, ThePlayerComesWithTheFirstSound) {
  test::TempDir dir;
  ASSERT_TRUE(QFileInfo(soundModuleFile()).isFile()) << soundModuleFile().toStdString();
  QtSound sound;
  sound.play(dir.file(QStringLiteral("alarm.wav")));
  EXPECT_FALSE(loaded("libvendolin-sound"));
  // A tenth of a second of silence, 8 kHz, 8-bit mono.
  QByteArray wave("RIFF");
  const auto u32 = [](quint32 v) { return QByteArray(reinterpret_cast<const char*>(&v), 4); };
  const auto u16 = [](quint16 v) { return QByteArray(reinterpret_cast<const char*>(&v), 2); };
  const QByteArray samples(800, char(0x80));
  wave += u32(36 + quint32(samples.size())) + "WAVEfmt " + u32(16) + u16(1) + u16(1) + u32(8000) +
          u32(8000) + u16(1) + u16(8) + "data" + u32(quint32(samples.size())) + samples;
  const QString file = dir.write(QStringLiteral("buy.wav"), wave);
  QElapsedTimer took;
  took.start();
  sound.play(file);
  sound.play(file);  // again: it starts over
  EXPECT_LT(took.elapsed(), 1000);
  EXPECT_TRUE(loaded("libvendolin-sound"));
  // The player reads the file as events run; it is let finish before it goes.
  test::runEventsFor(500);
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
