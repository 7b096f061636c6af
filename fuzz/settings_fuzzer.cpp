// settings.ini, a file people edit by hand: any bytes read as a settings file, and values
// written by the program read back as written, whatever characters they hold.

#include <QMap>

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

// Whatever a file holds: its reading ends, no value holds a line break, and what the reading
// gives is written and read again as the same keys and values.
void readAnyFile(const QByteArray& bytes) {
  const QMap<QString, QString> values = readSettingsText(QString::fromUtf8(bytes));
  for (auto it = values.cbegin(); it != values.cend(); ++it) {
    FUZZ_REQUIRE(!it.key().isEmpty(), "every key has a name");
    FUZZ_REQUIRE(!it.value().contains(u'\n') && !it.value().contains(u'\r'),
                 "a value is one line", shown(it.value()));
  }
  if (const std::optional<QByteArray> written = settingsFileBytes(values)) {
    const QMap<QString, QString> again = readSettingsText(QString::fromUtf8(*written));
    FUZZ_REQUIRE(again == values, "a file written from a reading reads the same",
                 describe(values) + QStringLiteral(" became ") + describe(again));
  }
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
  const bool fitsALine = !value.contains(u'\n') && !value.contains(u'\r');
  FUZZ_REQUIRE(written.has_value() == fitsALine,
               "every value that fits a line can be written, and only those", shown(value));
  if (!written) return;
  const bool plain = value == value.trimmed() &&
                     !(value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'));
  if (plain) FUZZ_REQUIRE(*written == value, "a plain value is written as it stands", shown(value));
  const QString line = blanks(in) + QStringLiteral("key") + blanks(in) + u'=' + blanks(in) +
                       *written + blanks(in);
  const QString file = QStringLiteral("[group]") +
                       (in.ConsumeBool() ? QStringLiteral("\r\n") : QStringLiteral("\n")) + line +
                       (in.ConsumeBool() ? QStringLiteral("\r\n") : QString());
  const QString read = readSettingsText(file).value(QStringLiteral("group/key"));
  FUZZ_REQUIRE(read == value, "a written value reads back as itself",
               QStringLiteral("value %1, line %2, read %3")
                   .arg(shown(value), shown(line), shown(read)));
}

// Keys and values the program writes make a file that reads back as the same keys and values;
// a key that cannot be written keeps the whole file from being written.
void filesReadBack(FuzzedDataProvider& in) {
  QMap<QString, QString> values;
  for (int n = in.ConsumeIntegralInRange(0, 6); n > 0; --n) {
    const QString group = typedText(in.ConsumeRandomLengthString(12));
    const QString name = typedText(in.ConsumeRandomLengthString(12));
    const QString key = in.ConsumeBool() ? group + u'/' + name : name;
    QString value = typedText(in.ConsumeRandomLengthString(40));
    value.remove(u'\n');
    value.remove(u'\r');
    values.insert(key, value);
  }
  const std::optional<QByteArray> written = settingsFileBytes(values);
  if (!written) return;
  const QMap<QString, QString> again = readSettingsText(QString::fromUtf8(*written));
  FUZZ_REQUIRE(again == values, "a written file reads back as written",
               describe(values) + QStringLiteral(" became ") + describe(again));
}

}  // namespace
}  // namespace vendolin::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vendolin::fuzz;
  readAnyFile(inputBytes(data, size));
  FuzzedDataProvider values(data, size);
  valueLineReadsBack(values);
  FuzzedDataProvider files(data, size);
  filesReadBack(files);
  return 0;
}
