// Windows command-line splitting: any text split into program and arguments, and arguments
// quoted by Windows' rules split back into themselves.

#include <QRegularExpression>

#include "common/commandline.h"
#include "fuzzing.h"

namespace vendolin::fuzz {
namespace {

void splitAnyText(const QString& line) {
  const QStringList parts = splitCommandLine(line);
  qsizetype total = 0;
  for (const QString& p : parts) total += p.size();
  FUZZ_REQUIRE(total <= line.size(), "the pieces come from the line's own characters", shown(line));
  FUZZ_REQUIRE(parts.isEmpty() == QString(line).remove(u' ').remove(u'\t').isEmpty(),
               "only a blank line has no program", shown(line));
  // Without quotes and backslashes, splitting is cutting at blanks.
  if (!line.contains(u'"') && !line.contains(u'\\')) {
    static const QRegularExpression blanks(QStringLiteral("[ \t]+"));
    FUZZ_REQUIRE(parts == line.split(blanks, Qt::SkipEmptyParts),
                 "a line without quotes or backslashes splits at its blanks", shown(line));
  }
}

// An argument quoted as Windows programs expect: in quotes when it is empty or holds blanks or
// quotes; a quote is escaped by a backslash, and backslashes before a quote are doubled.
QString quoted(const QString& arg) {
  if (!arg.isEmpty() && !arg.contains(u' ') && !arg.contains(u'\t') && !arg.contains(u'"'))
    return arg;
  QString out(u'"');
  qsizetype backslashes = 0;
  for (const QChar c : arg) {
    if (c == u'\\') {
      ++backslashes;
      continue;
    }
    if (c == u'"') {
      out += QString(2 * backslashes + 1, u'\\') + u'"';
    } else {
      out += QString(backslashes, u'\\') + c;
    }
    backslashes = 0;
  }
  out += QString(2 * backslashes, u'\\') + u'"';
  return out;
}

void quotedArgumentsSplitBack(FuzzedDataProvider& in) {
  // A program path holds no quote; it is always quoted, blanks and all.
  const QString program = typedText(in.ConsumeRandomLengthString(30)).remove(u'"');
  QStringList args;
  QString line = u'"' + program + u'"';
  const int count = in.ConsumeIntegralInRange(0, 6);
  for (int i = 0; i < count; ++i) {
    args.append(typedText(in.ConsumeRandomLengthString(20)));
    line += (in.ConsumeBool() ? QStringLiteral(" ") : QStringLiteral(" \t ")) + quoted(args.last());
  }
  const QStringList parts = splitCommandLine(line);
  FUZZ_REQUIRE(parts == QStringList(program) + args, "quoted arguments split back into themselves",
               shown(line) + QStringLiteral(" gave ") + shown(parts.join(u'|')));
}

}  // namespace
}  // namespace vendolin::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vendolin::fuzz;
  splitAnyText(typedText(inputBytes(data, size)));
  FuzzedDataProvider in(data, size);
  quotedArgumentsSplitBack(in);
  return 0;
}
