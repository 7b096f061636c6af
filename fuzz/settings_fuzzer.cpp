// settings.ini, a file people edit by hand: any bytes read as a settings file, a value set in
// it rewrites its own line only, and values written by the program read back as written,
// whatever characters they hold.

#include <QMap>
#include <QStringDecoder>

#include "common/settings.h"
#include "fuzzing.h"

namespace vendolin::fuzz {
namespace {

QString describe(const QMap<QString, QString>& values) {
  QStringList lines;
  for (auto it = values.cbegin(); it != values.cend(); ++it)
    lines.append(shown(it.key()) + u'=' + shown(it.value()));
  return lines.join(QStringLiteral(" | "));
}

bool holdsLineBreak(QByteArrayView bytes) { return bytes.contains('\n') || bytes.contains('\r'); }

// A key to set in a file: one of its own (in another letter case, sometimes), a known one or
// any text.
QString keyToSet(FuzzedDataProvider& in, const SettingsText& text) {
  const QStringList own = text.values().keys();
  switch (in.ConsumeIntegralInRange(0, 2)) {
    case 0:
      if (!own.isEmpty()) {
        const QString key = own[in.ConsumeIntegralInRange<qsizetype>(0, own.size() - 1)];
        return in.ConsumeBool() ? key.toUpper() : key;
      }
      [[fallthrough]];
    case 1: {
      const QStringList known = setting::knownKeys();
      return known[in.ConsumeIntegralInRange<qsizetype>(0, known.size() - 1)];
    }
    default:
      return typedText(in.ConsumeRandomLengthString(20));
  }
}

// Whatever a file holds: its reading ends, no value holds a line break and every fault names a
// line of the file. A value set in it reads back, every other key keeps its value, and the
// bytes stay as they were but for the key's own line: what follows its "=" when the key was
// there, else one line (and a group line) added, the lines around it unchanged.
void readAnyFile(FuzzedDataProvider& in) {
  const QByteArray bytes = QByteArray::fromStdString(in.ConsumeRandomLengthString(4000));
  const std::optional<SettingsText> text = SettingsText::parse(bytes);
  if (!text) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = utf8.decode(bytes);
    FUZZ_REQUIRE(bytes.contains('\0') || utf8.hasError(),
                 "only a file that is no UTF-8 text is refused");
    return;
  }
  FUZZ_REQUIRE(text->bytes() == bytes, "the reading keeps the file's bytes");
  const QMap<QString, QString> values = text->values();
  for (auto it = values.cbegin(); it != values.cend(); ++it) {
    FUZZ_REQUIRE(!it.key().isEmpty(), "every key has a name");
    FUZZ_REQUIRE(!it.value().contains(u'\n') && !it.value().contains(u'\r'),
                 "a value is one line", shown(it.value()));
    const QString upper = it.key().toUpper();
    if (upper.toCaseFolded() == it.key())
      FUZZ_REQUIRE(text->value(upper) == it.value(), "a key is read whatever its letter case",
                   shown(it.key()));
  }
  const qsizetype lines = bytes.count('\n') + bytes.count('\r') + 1;
  for (const SettingsLineFault& fault : text->faults(setting::knownKeys()))
    FUZZ_REQUIRE(fault.line >= 1 && fault.line <= lines, "a fault names a line of the file");

  const QString key = keyToSet(in, *text);
  QString value = typedText(in.ConsumeRandomLengthString(40));
  for (const QChar c : {QChar(u'\n'), QChar(u'\r'), QChar(0)}) value.remove(c);
  const std::optional<QByteArray> after = text->withValue(key, value);
  const bool had = text->value(key).has_value();
  FUZZ_REQUIRE(after || !had, "a key of the file can always be set", shown(key));
  if (!after) return;
  const std::optional<SettingsText> again = SettingsText::parse(*after);
  FUZZ_REQUIRE(again.has_value(), "a file the program wrote reads");
  FUZZ_REQUIRE(again->value(key) == value, "the value set reads back",
               shown(key) + QStringLiteral(" = ") + shown(value));
  QMap<QString, QString> others = again->values();
  others.remove(key.toCaseFolded());
  QMap<QString, QString> before = values;
  before.remove(key.toCaseFolded());
  FUZZ_REQUIRE(others == before, "every other key keeps its value",
               describe(before) + QStringLiteral(" became ") + describe(others));

  // The bytes both have at their start and at their end, and what lies between.
  qsizetype prefix = 0;
  while (prefix < bytes.size() && prefix < after->size() && bytes[prefix] == (*after)[prefix])
    ++prefix;
  qsizetype suffix = 0;
  while (suffix < bytes.size() - prefix && suffix < after->size() - prefix &&
         bytes[bytes.size() - 1 - suffix] == (*after)[after->size() - 1 - suffix])
    ++suffix;
  const QByteArray removed = bytes.sliced(prefix, bytes.size() - prefix - suffix);
  const QByteArray added = after->sliced(prefix, after->size() - prefix - suffix);
  FUZZ_REQUIRE(!holdsLineBreak(removed), "no line of the file is taken out",
               QString::fromUtf8(removed));
  if (had)
    FUZZ_REQUIRE(!holdsLineBreak(added), "a key of the file changes its own line only",
                 QString::fromUtf8(added));
  else
    FUZZ_REQUIRE(removed.isEmpty(), "a new key only adds lines", QString::fromUtf8(removed));
}

QString blanks(FuzzedDataProvider& in) {
  QString text;
  for (int n = in.ConsumeIntegralInRange(0, 3); n > 0; --n)
    text += in.ConsumeBool() ? u' ' : u'\t';
  return text;
}

// A value the program writes, put on a line as a user might space it, reads back as itself;
// a value with no blanks or quotes around it is written exactly as it stands.
void valueLineReadsBack(FuzzedDataProvider& in) {
  const QString value = typedText(in.ConsumeRandomLengthString(200));
  const std::optional<QString> written = writtenSettingValue(value);
  const bool fitsALine =
      !value.contains(u'\n') && !value.contains(u'\r') && !value.contains(QChar(0));
  FUZZ_REQUIRE(written.has_value() == fitsALine,
               "every value that fits a line can be written, and only those", shown(value));
  if (!written) return;
  const bool plain = value == value.trimmed() &&
                     !(value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'));
  if (plain) FUZZ_REQUIRE(*written == value, "a plain value is written as it stands", shown(value));
  const QString line = blanks(in) + QStringLiteral("Key") + blanks(in) + u'=' + blanks(in) +
                       *written + blanks(in);
  const QString file = QStringLiteral("[Group]") +
                       (in.ConsumeBool() ? QStringLiteral("\r\n") : QStringLiteral("\n")) + line +
                       (in.ConsumeBool() ? QStringLiteral("\r\n") : QString());
  const std::optional<SettingsText> text = SettingsText::parse(file.toUtf8());
  FUZZ_REQUIRE(text.has_value(), "a text file reads");
  const QString read = text->value(QStringLiteral("group/key")).value_or(QStringLiteral("(none)"));
  FUZZ_REQUIRE(read == value, "a written value reads back as itself",
               QStringLiteral("value %1, line %2, read %3")
                   .arg(shown(value), shown(line), shown(read)));
}

// Keys and values the program sets, one after the other in a new file, read back as the last
// value of each key; a key that cannot be written is refused and changes nothing.
void filesReadBack(FuzzedDataProvider& in) {
  SettingsText text;
  QMap<QString, QString> values;
  for (int n = in.ConsumeIntegralInRange(0, 6); n > 0; --n) {
    const QString group = typedText(in.ConsumeRandomLengthString(12));
    const QString name = typedText(in.ConsumeRandomLengthString(12));
    const QString key = in.ConsumeBool() ? group + u'/' + name : name;
    QString value = typedText(in.ConsumeRandomLengthString(40));
    for (const QChar c : {QChar(u'\n'), QChar(u'\r'), QChar(0)}) value.remove(c);
    const std::optional<QByteArray> written = text.withValue(key, value);
    if (!written) continue;
    const std::optional<SettingsText> next = SettingsText::parse(*written);
    FUZZ_REQUIRE(next.has_value(), "a file the program wrote reads");
    text = *next;
    values.insert(key.toCaseFolded(), value);
  }
  FUZZ_REQUIRE(text.values() == values, "a written file reads back as written",
               describe(values) + QStringLiteral(" became ") + describe(text.values()));
}

}  // namespace
}  // namespace vendolin::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vendolin::fuzz;
  FuzzedDataProvider file(data, size);
  readAnyFile(file);
  FuzzedDataProvider values(data, size);
  valueLineReadsBack(values);
  FuzzedDataProvider files(data, size);
  filesReadBack(files);
  return 0;
}
