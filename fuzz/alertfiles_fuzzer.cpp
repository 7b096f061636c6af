// The MetaStock alert sources' files and titles: any bytes read as the alert-title file and as
// the previous-position file, titles saved from the boxes of the alert-title window read back
// as saved, alert windows looked up by title among any windows, a system's look for its
// alerts, the windows listed anew for each kind, and any bytes read as the record of alert
// windows taken, kept after any listing.

#include "common/cp1252.h"
#include "fuzzing.h"
#include "sources/alertfiles.h"
#include "sources/alertrules.h"
#include "sources/takenalerts.h"

namespace vendolin::fuzz {
namespace {

using sources::AlertTitles;
using sources::kSystems;
using sources::PreviousPositions;
using sources::SystemTitles;

const QString kUnread = QStringLiteral("\x01unread");

AlertTitles unread() {
  AlertTitles t;
  for (SystemTitles& s : t)
    for (int f = 0; f < SystemTitles::kFields; ++f) s.field(f) = kUnread;
  return t;
}

// Any file: the readers end, take the fields in sequence (none after the first one missing)
// and read the file on disk as its text.
void readAnyFile(const QByteArray& bytes) {
  const QString content = fromCp1252(bytes);
  AlertTitles titles = unread();
  const int read = sources::readAlertTitles(content, titles);
  FUZZ_REQUIRE(read >= 0 && read <= kSystems * SystemTitles::kFields, "at most 18 fields are read",
               QString::number(read));
  for (int i = 0; i < kSystems * SystemTitles::kFields; ++i) {
    const QString& field = titles[i / SystemTitles::kFields].field(i % SystemTitles::kFields);
    FUZZ_REQUIRE((i < read) == (field != kUnread), "the fields read are the first ones, in order",
                 QStringLiteral("field %1 of %2 read").arg(i + 1).arg(read));
    FUZZ_REQUIRE(i >= read || (!field.contains(u'\r') && !field.contains(u'\n')),
                 "a field holds no line end", shown(field));
  }
  AlertTitles fromDisk = unread();
  FUZZ_REQUIRE(sources::loadAlertTitles(fileWith(bytes), fromDisk) == read && fromDisk == titles,
               "the file on disk reads as its text");

  PreviousPositions words{kUnread, kUnread, kUnread};
  const int wordsRead = sources::readPreviousPositions(content, words);
  FUZZ_REQUIRE(wordsRead >= 0 && wordsRead <= kSystems, "at most three words are read");
  for (int i = 0; i < kSystems; ++i)
    FUZZ_REQUIRE((i < wordsRead) == (words[i] != kUnread), "the words read are the first ones");
  // The words read are the alert-title file's first fields: both files are read alike.
  for (int i = 0; i < std::min(wordsRead, read); ++i)
    FUZZ_REQUIRE(words[i] == titles[0].field(i), "both files read their fields alike");
}

// Titles as the alert-title window's boxes hold them come back as saved, through the file's
// code page; a text the code page holds comes back unchanged (the window refuses to save the
// others).
void savedTitlesReadBack(FuzzedDataProvider& in) {
  AlertTitles saved;
  for (SystemTitles& s : saved)
    for (int f = 0; f < SystemTitles::kFields; ++f) s.field(f) = boxText(in, 40);
  AlertTitles read = unread();
  FUZZ_REQUIRE(sources::readAlertTitles(fromCp1252(recordBytes(sources::alertTitlesRecords(saved))),
                                        read) == kSystems * SystemTitles::kFields,
               "every saved field is read");
  for (int i = 0; i < kSystems; ++i) {
    for (int f = 0; f < SystemTitles::kFields; ++f) {
      const QString& want = saved[i].field(f);
      const QString& got = read[i].field(f);
      FUZZ_REQUIRE(got == throughCp1252(want), "a saved title reads back as saved",
                   QStringLiteral("system %1 field %2: saved %3, read %4")
                       .arg(i + 1)
                       .arg(f + 1)
                       .arg(shown(want), shown(got)));
      FUZZ_REQUIRE(sources::fitsAlertFile(want) == (got == want),
                   "a text the file holds comes back unchanged, and only such a text",
                   shown(want));
    }
  }
  PreviousPositions words{boxText(in, 8), boxText(in, 8), boxText(in, 8)};
  PreviousPositions wordsRead;
  FUZZ_REQUIRE(sources::readPreviousPositions(
                   fromCp1252(recordBytes({sources::previousPositionsRecord(words)})),
                   wordsRead) == kSystems,
               "the three saved words are read");
  for (int i = 0; i < kSystems; ++i)
    FUZZ_REQUIRE(wordsRead[i] == throughCp1252(words[i]), "a saved word reads back as saved");
}

// An alert window looked up among any windows: the topmost of the same whole title, letter
// case ignored; none for an empty title; a title one character longer is another title.
void titlesAreMatchedWhole(FuzzedDataProvider& in) {
  const QString title = typedText(in.ConsumeRandomLengthString(24));
  QList<ListedWindow> windows;
  while (in.remaining_bytes() > 0 && windows.size() < 8) {
    const int pick = in.ConsumeIntegralInRange(0, 3);
    QString t = pick == 0   ? title.toUpper()
                : pick == 1 ? title.toLower()
                : pick == 2 ? title + typedText(in.ConsumeBytesAsString(1))
                            : typedText(in.ConsumeRandomLengthString(24));
    windows.append({static_cast<WindowHandle>(windows.size() + 1), t});
  }
  const WindowHandle found = sources::findAlertWindow(windows, title);
  WindowHandle first = kNoWindow;
  for (const ListedWindow& w : windows) {
    if (!title.isEmpty() && w.title.compare(title, Qt::CaseInsensitive) == 0) {
      first = w.window;
      break;
    }
  }
  FUZZ_REQUIRE(found == first, "the first window of the same title is found, or none",
               shown(title));
  FUZZ_REQUIRE(!title.isEmpty() || found == kNoWindow, "an empty title names no window");
  if (found != kNoWindow)
    FUZZ_REQUIRE(windows[static_cast<qsizetype>(found - 1)].title.size() == title.size(),
                 "a title one character longer is another title", shown(title));
}

// One system's look for its alerts among any windows, some of which go when asked to close:
// the windows are listed once for each kind with a title, and nothing for an empty one; each
// window handed over is open, carries the kind's title and is the first such in that listing;
// a window closed as one kind is never handed over as a later one.
void eachAlertIsLookedForAnew(FuzzedDataProvider& in) {
  sources::SystemTitles system;
  const QString shared = typedText(in.ConsumeRandomLengthString(12));
  // The four titles are the record's first four fields: empty, one title shared by several
  // kinds, or any.
  for (int kind = 0; kind < 4; ++kind) {
    const int pick = in.ConsumeIntegralInRange(0, 2);
    system.field(kind) =
        pick == 0 ? QString() : pick == 1 ? shared : typedText(in.ConsumeRandomLengthString(12));
  }
  struct Window {
    ListedWindow listed;
    bool closes = false;
    bool open = true;
  };
  QList<Window> desktop;
  while (in.remaining_bytes() > 0 && desktop.size() < 8) {
    const auto kind = sources::kAlertKinds[in.ConsumeIntegralInRange<std::size_t>(0, 3)];
    QString title = in.ConsumeBool() ? sources::alertTitle(system, kind)
                                     : typedText(in.ConsumeRandomLengthString(12));
    if (in.ConsumeBool()) title = title.toUpper();
    desktop.append({{static_cast<WindowHandle>(desktop.size() + 1), title}, in.ConsumeBool()});
  }

  int listings = 0;
  QList<ListedWindow> lastListing;
  QList<WindowHandle> closed;
  std::size_t kindIndex = 0;
  const bool ended = !sources::lookForAlerts(
      system,
      [&] {
        ++listings;
        lastListing.clear();
        for (const Window& w : desktop)
          if (w.open) lastListing.append(w.listed);
        return lastListing;
      },
      [&](sources::AlertKind kind, const ListedWindow& listed) {
        const WindowHandle found = listed.window;
        while (kindIndex < 4 && sources::kAlertKinds[kindIndex] != kind) ++kindIndex;
        FUZZ_REQUIRE(kindIndex < 4, "the kinds come in their order");
        ++kindIndex;
        FUZZ_REQUIRE(!closed.contains(found), "a window closed as one kind is not judged again",
                     shown(sources::alertTitle(system, kind)));
        FUZZ_REQUIRE(found == sources::findAlertWindow(lastListing, sources::alertTitle(system, kind)),
                     "the window handed over is the kind's first in the listing just taken");
        FUZZ_REQUIRE(listed.title == desktop[static_cast<qsizetype>(found - 1)].listed.title,
                     "the window is handed over with its own title");
        Window& w = desktop[static_cast<qsizetype>(found - 1)];
        FUZZ_REQUIRE(w.open, "only an open window is handed over");
        if (w.closes) {
          w.open = false;
          closed.append(found);
        }
        return true;
      });
  FUZZ_REQUIRE(!ended, "the look ends only when asked to");
  int titled = 0;
  for (const sources::AlertKind kind : sources::kAlertKinds)
    if (!sources::alertTitle(system, kind).isEmpty()) ++titled;
  FUZZ_REQUIRE(listings == titled, "one listing for each kind with a title, none for an empty one",
               QStringLiteral("%1 listings, %2 titles").arg(listings).arg(titled));
}

// Any bytes as the record of alert windows taken: at most the most kept, each a note of a
// window with a digest; the notes written read back as they are; after any listing the notes
// kept are among them, in order, and every note of a listed window stays; a window noted is
// taken.
void takenAlertsRecord(const QByteArray& bytes, FuzzedDataProvider& in) {
  using sources::TakenAlerts;
  const TakenAlerts notes = sources::readTakenAlerts(bytes);
  FUZZ_REQUIRE(notes.size() <= sources::kMaxTakenAlerts, "at most the most notes kept",
               QString::number(notes.size()));
  for (const sources::TakenAlert& note : notes)
    FUZZ_REQUIRE(note.window != kNoWindow && note.title.size() == 16,
                 "a note names a window and a digest");
  FUZZ_REQUIRE(sources::readTakenAlerts(sources::takenAlertsBytes(notes)) == notes,
               "the notes written read back as they are");

  QList<ListedWindow> listing;
  while (in.remaining_bytes() > 0 && listing.size() < 6) {
    const bool noted = in.ConsumeBool() && !notes.isEmpty();
    const WindowHandle window =
        noted ? notes[in.ConsumeIntegralInRange<qsizetype>(0, notes.size() - 1)].window
              : in.ConsumeIntegral<WindowHandle>();
    listing.append({window, typedText(in.ConsumeRandomLengthString(8))});
  }
  const qint64 listedMs = in.ConsumeIntegral<qint64>();
  const TakenAlerts kept = sources::stillTaken(notes, listing, listedMs);
  qsizetype from = 0;
  for (const sources::TakenAlert& note : kept) {
    while (from < notes.size() && !(notes[from] == note)) ++from;
    FUZZ_REQUIRE(from < notes.size(), "the notes kept are among the notes, in order");
    ++from;
  }
  for (const ListedWindow& w : listing) {
    FUZZ_REQUIRE(sources::isTaken(notes, w) == sources::isTaken(kept, w),
                 "a listed window's note stays");
    if (w.window != kNoWindow)
      FUZZ_REQUIRE(sources::isTaken(sources::withTaken(kept, w, listedMs), w),
                   "a window noted is taken");
  }
}

}  // namespace
}  // namespace vendolin::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vendolin::fuzz;
  readAnyFile(inputBytes(data, size));
  FuzzedDataProvider in(data, size);
  savedTitlesReadBack(in);
  FuzzedDataProvider again(data, size);
  titlesAreMatchedWhole(again);
  FuzzedDataProvider look(data, size);
  eachAlertIsLookedForAnew(look);
  FuzzedDataProvider taken(data, size);
  takenAlertsRecord(inputBytes(data, size), taken);
  return 0;
}
