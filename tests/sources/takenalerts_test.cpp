// The record of the alert windows the MetaStock windows have taken, as plain functions: its
// lines, which window a note names, and how long a note stays.
#include "sources/takenalerts.h"

#include <gtest/gtest.h>

#include <limits>

#include "support/paramnames.h"

namespace vendolin::sources {
namespace {

constexpr qint64 kNow = 1'800'000'000'000;

TEST(TakenAlertsTest, TheRecordReadsBackAsWritten) {
  const TakenAlerts notes{{0x1200005, kNow, titleDigest(QStringLiteral("ES Buy Alert"))},
                          {7, -3, titleDigest(QString())}};
  const QByteArray bytes = takenAlertsBytes(notes);
  EXPECT_EQ(bytes.left(bytes.indexOf('\n')),
            QByteArray("18874373 1800000000000 ") + titleDigest(QStringLiteral("ES Buy Alert")));
  EXPECT_EQ(readTakenAlerts(bytes), notes);
  EXPECT_EQ(titleDigest(QStringLiteral("ES Buy Alert")).size(), 16);
  EXPECT_NE(titleDigest(QStringLiteral("ES Buy Alert")),
            titleDigest(QStringLiteral("es buy alert")));
}

// Lines that are no note are left out; the rest are read in order.
TEST(TakenAlertsTest, LinesThatAreNoNoteAreLeftOut) {
  const QByteArray digest = titleDigest(QStringLiteral("x"));
  const QByteArray bytes = "5 100 " + digest + "\n" +      // a note
                           "0 100 " + digest + "\n" +      // no window
                           "5 100 " + digest.left(15) + "\n" +  // a short digest
                           "5 100 " + digest.toUpper() + "\n" +  // not as written
                           "5 1e3 " + digest + "\n" +      // no time
                           "-5 100 " + digest + "\n" +     // no handle
                           "5  100 " + digest + "\n" +     // two blanks
                           "99999999999999999999 1 " + digest + "\n" +  // too big a handle
                           "6 -100 " + digest;             // the last line without its end
  EXPECT_EQ(readTakenAlerts(bytes), (TakenAlerts{{5, 100, digest}, {6, -100, digest}}));
  EXPECT_TRUE(readTakenAlerts("").isEmpty());
}

TEST(TakenAlertsTest, TheNewestNotesAreKept) {
  TakenAlerts notes;
  for (int i = 1; i <= kMaxTakenAlerts + 5; ++i)
    notes = withTaken(notes, {static_cast<WindowHandle>(i), QStringLiteral("t")}, i);
  ASSERT_EQ(notes.size(), kMaxTakenAlerts);
  EXPECT_EQ(notes.front().window, 6u);
  EXPECT_EQ(notes.back().window, static_cast<WindowHandle>(kMaxTakenAlerts + 5));
  TakenAlerts many = notes;
  many.append(notes);
  EXPECT_EQ(readTakenAlerts(takenAlertsBytes(many)), notes);
}

// A note names its window by handle and title: a new window that the system gives a gone
// one's handle, with another title, is another window.
TEST(TakenAlertsTest, ANoteNamesItsWindowByHandleAndTitle) {
  const TakenAlerts notes = withTaken({}, {5, QStringLiteral("ES Buy Alert")}, kNow);
  EXPECT_TRUE(isTaken(notes, {5, QStringLiteral("ES Buy Alert")}));
  EXPECT_FALSE(isTaken(notes, {5, QStringLiteral("ES Buy Exit")}));
  EXPECT_FALSE(isTaken(notes, {6, QStringLiteral("ES Buy Alert")}));
  EXPECT_FALSE(isTaken({}, {5, QStringLiteral("ES Buy Alert")}));
}

struct KeptCase {
  const char* name;
  qint64 takenBeforeListing;  // how long the note was made before the listing began
  bool listed;                // the listing shows its window
  bool kept;
};

class TakenAlertKept : public ::testing::TestWithParam<KeptCase> {};

// A note stays while its window is listed, and at least `kKeepTakenMs` in any case (a window's
// look takes that little from its listing to its judgement); then a listing without its window
// drops it. A note from later than the listing by more than that (the clock set back) is
// dropped alike.
TEST_P(TakenAlertKept, WhileItsWindowIsListedOrForAWhile) {
  const KeptCase& c = GetParam();
  const ListedWindow alert{5, QStringLiteral("ES Buy Alert")};
  const TakenAlerts notes{{9, kNow, titleDigest(QStringLiteral("other"))},
                          {5, kNow - c.takenBeforeListing, titleDigest(alert.title)}};
  QList<ListedWindow> listing{{9, QStringLiteral("other")}, {5, QStringLiteral("ES Buy Exit")}};
  if (c.listed) listing.append(alert);
  const TakenAlerts kept = stillTaken(notes, listing, kNow);
  EXPECT_EQ(isTaken(kept, alert), c.kept);
  EXPECT_TRUE(isTaken(kept, {9, QStringLiteral("other")}));
}

// A note from a time too far from the listing's to count the difference (a damaged record)
// goes once its window is not listed.
TEST(TakenAlertsTest, ANoteFromAnyTimeGoesOnceItsWindowIsNotListed) {
  const ListedWindow alert{5, QStringLiteral("ES Buy Alert")};
  for (const qint64 taken :
       {std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max()}) {
    const TakenAlerts notes = withTaken({}, alert, taken);
    EXPECT_TRUE(stillTaken(notes, {}, kNow).isEmpty());
    EXPECT_EQ(stillTaken(notes, {alert}, kNow), notes);
    EXPECT_TRUE(stillTaken(notes, {}, -kNow).isEmpty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Notes, TakenAlertKept,
    ::testing::Values(KeptCase{"ListedLong", 3'600'000, true, true},
                      KeptCase{"GoneJustTaken", 0, false, true},
                      KeptCase{"GoneWithinTheWhile", kKeepTakenMs - 1, false, true},
                      KeptCase{"GoneAfterTheWhile", kKeepTakenMs, false, false},
                      KeptCase{"GoneTakenLaterThanTheListing", -(kKeepTakenMs - 1), false, true},
                      KeptCase{"GoneFromTheFuture", -kKeepTakenMs, false, false}),
    test::ByName());

}  // namespace
}  // namespace vendolin::sources
