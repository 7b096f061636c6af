// The button panel's signal files: any bytes read as a signal file (from its first bytes and
// through the folder's read of a file on disk), the text rules over what it says, the code
// message it becomes, and any name taken for a signal file's name. A name that is a link is
// never read, whatever it names.

#include <cmath>

#include "common/cp1252.h"
#include "common/textvalue.h"
#include "fuzzing.h"
#include "sources/codemessage.h"
#include "sources/signalfiles.h"
#include "sources/signalfolder.h"

namespace vendolin::fuzz {
namespace {

using sources::AlarmBoxWrites;
using sources::SignalFileText;

// The code is the first two characters, the text what follows up to 50 characters, less a
// trailing line end, or less two characters when 50 were read; fewer than two characters are
// no signal.
void readsCodeAndText(const QByteArray& bytes, const std::optional<SignalFileText>& read) {
  const QString all = fromCp1252(bytes);
  FUZZ_REQUIRE(read.has_value() == (bytes.size() >= 2), "two characters make a signal", shown(all));
  if (!read) return;
  FUZZ_REQUIRE(read->segnale == all.left(2), "the code is the first two characters", shown(all));
  const QString text = all.mid(2, sources::kTextLength);
  const QString& kept = read->segnalealtro;
  FUZZ_REQUIRE(text.startsWith(kept) && text.size() - kept.size() <= 2,
               "the text is what was read, less at most two characters at its end",
               shown(all) + u' ' + shown(kept));
  if (text.size() == sources::kTextLength)
    FUZZ_REQUIRE(kept.size() == sources::kTextLength - 2,
                 "a text cut at 50 characters loses its last two", shown(all));
  else
    FUZZ_REQUIRE(kept == text || kept + QStringLiteral("\r\n") == text ||
                     (kept + u'\n' == text && !kept.endsWith(u'\r')),
                 "a shorter text loses its line end and nothing else",
                 shown(all) + u' ' + shown(kept));
}

bool isNumberText(const std::optional<QString>& box) {
  if (!box) return true;
  const std::optional<double> v = localeValue(*box, QLocale::c());
  return v && std::isfinite(*v);
}

// Each box is written only by its rules, with what they write.
void rulesWriteTheirBoxes(const QString& s) {
  const AlarmBoxWrites w = sources::textRules(s, QLocale::c());
  const bool longOnStop = s.startsWith(QStringLiteral("Long on Stop "));
  const bool shortOnStop = s.startsWith(QStringLiteral("Short on Stop "));
  const bool cancelled = s.startsWith(QStringLiteral("Ordine annullato"));
  FUZZ_REQUIRE(w.Combo101.has_value() == (longOnStop || shortOnStop || cancelled) &&
                   w.Combo102.has_value() == w.Combo101.has_value() &&
                   w.Text104.has_value() == w.Combo101.has_value(),
               "the alarm boxes are written by their rules alone", shown(s));
  if (w.Combo101) {
    const QString expected = cancelled     ? QString()
                             : shortOnStop ? QStringLiteral("<=")
                                           : QStringLiteral(">=");
    FUZZ_REQUIRE(*w.Combo101 == expected && *w.Combo102 == (cancelled     ? QString()
                                                            : shortOnStop ? QStringLiteral("SELL")
                                                                          : QStringLiteral("BUY")),
                 "condition and action match the rule", shown(s));
    FUZZ_REQUIRE(cancelled ? w.Text104->isEmpty() : isNumberText(w.Text104),
                 "the alarm level is a number, or emptied", shown(s));
  }
  FUZZ_REQUIRE(w.Text1005.has_value() ==
                   (QStringView(s).mid(5, 6) == u"TARGET" || QStringView(s).mid(6, 6) == u"TARGET"),
               "the target is written by the TARGET rules alone", shown(s));
  FUZZ_REQUIRE(isNumberText(w.Text1005), "the target is a number", shown(s));
  if (w.Text4)
    FUZZ_REQUIRE(
        w.Text4->isEmpty() || (s.startsWith(QStringLiteral("Close ")) && s.endsWith(*w.Text4)),
        "the stop is the rest of a Close text as it stands, or emptied", shown(s));
  if (w.Text1000)
    FUZZ_REQUIRE(s.startsWith(QStringLiteral("Posizione attuale ")) && s.endsWith(*w.Text1000) &&
                     (w.Text1000->startsWith(QStringLiteral("LONG")) ||
                      w.Text1000->startsWith(QStringLiteral("SHORT")) ||
                      w.Text1000->startsWith(QStringLiteral("FLAT"))),
                 "the position is the rest from its word", shown(s));
}

// The file's code message: NN and the code for the four order codes, "0", the number and the
// text for any other code; always a blank and the time at its end.
void codeMessageOfTheFile(int number, const SignalFileText& read) {
  const QString time = QStringLiteral("9.05.03");
  const QString n = QString::number(number);
  const sources::CodeSender sender = sources::senderForCode(read.segnale);
  const QString m = sources::messaggiocodice(sender, {n, read.segnalealtro, {}}, time);
  FUZZ_REQUIRE(m.endsWith(u' ' + time), "a message ends with a blank and the time", shown(m));
  if (sender == sources::CodeSender::Invia)
    FUZZ_REQUIRE(m == u'0' + n + read.segnalealtro + u' ' + time,
                 "another code sends 0, the number and the text", shown(m));
  else
    FUZZ_REQUIRE(m == (number <= 9 ? u'0' + n : n) + u' ' + read.segnale + u' ' + time,
                 "an order code sends NN and the code", shown(m));
}

void readAnyFile(const QByteArray& bytes, int number) {
  const std::optional<SignalFileText> read = sources::readSignalText(bytes);
  readsCodeAndText(bytes, read);

  // The same file on disk reads the same through the folder; once dispatched and not deleted
  // it is not read again while unchanged.
  sources::SignalFolder folder;
  folder.setRemover([](const QString&) { return std::optional<QString>(QStringLiteral("no")); });
  const sources::SignalFile file{number, regularFileWith(bytes)};
  const sources::SignalFolder::Reading reading = folder.read(file);
  FUZZ_REQUIRE(reading.text == read && reading.problem.isEmpty(),
               "a file on disk reads as its bytes");
  // The same bytes behind a link ("/proc/self/fd/N") are never read, and that is told.
  const sources::SignalFolder::Reading linked = folder.read({number, fileWith(bytes)});
  FUZZ_REQUIRE(!linked.text && !linked.problem.isEmpty(), "a link is never read, and is told");
  // One its writer deleted since the listing is gone: nothing read, nothing told.
  const sources::SignalFolder::Reading gone =
      folder.read({number, file.localPath + QStringLiteral(".gone")});
  FUZZ_REQUIRE(!gone.text && gone.problem.isEmpty(), "a file gone is neither read nor told");
  if (!read) return;
  FUZZ_REQUIRE(!folder.removeDispatched(file, reading).isEmpty(), "a failed delete is told");
  FUZZ_REQUIRE(!folder.read(file).text, "an undeleted file is not read again while unchanged");

  rulesWriteTheirBoxes(read->segnalealtro);
  codeMessageOfTheFile(number, *read);
}

// Any name: a signal file's number is 1 to 50 and names the file, letter case aside.
void anyName(const QByteArray& bytes) {
  const QString name = typedText(bytes);
  const std::optional<int> number = sources::signalFileNumber(name);
  if (!number) return;
  FUZZ_REQUIRE(*number >= 1 && *number <= sources::kSignalFiles, "a number from 1 to 50",
               shown(name));
  FUZZ_REQUIRE(sources::signalFileName(*number).compare(name, Qt::CaseInsensitive) == 0,
               "the number names the file", shown(name));
}

}  // namespace
}  // namespace vendolin::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vendolin::fuzz;
  const QByteArray bytes = inputBytes(data, size);
  const int number = size > 0 ? 1 + data[0] % vendolin::sources::kSignalFiles : 1;
  readAnyFile(bytes, number);
  rulesWriteTheirBoxes(vendolin::fromCp1252(bytes));
  anyName(bytes.left(16));
  return 0;
}
