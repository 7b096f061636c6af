// The launcher's update check reads the vendor's version file, and its list of updates reads
// the vendor's list of files. From any bytes: the version is the file's first field, as the
// records of the program read it, a finite number that compares with itself as not newer; a
// version the check writes reads back as the same number; the list keeps every installed file
// in its place, adds each new name once (never an empty one) selected, and its message counts
// exactly the selected files.

#include <QSet>

#include <cmath>

#include "common/cp1252.h"
#include "common/textrecord.h"
#include "entry/updates.h"
#include "fuzzing.h"

namespace vendolin::fuzz {
namespace {

using entry::UpdateItem;

void readVersion(const QByteArray& bytes) {
  const QString version = entry::versionField(bytes);
  const QString detail = shown(fromCp1252(bytes));
  FUZZ_REQUIRE(version == readFirstField(fileWith(bytes)).value_or(QString()),
               "the version is the file's first field", detail);
  FUZZ_REQUIRE(std::isfinite(entry::versionNumber(version)), "a version is a finite number",
               detail);
  FUZZ_REQUIRE(!entry::newerVersion(version, version), "no version is newer than itself", detail);
}

void compareVersions(const QString& a, const QString& b) {
  const QString detail = shown(a) + u' ' + shown(b);
  FUZZ_REQUIRE(!(entry::newerVersion(a, b) && entry::newerVersion(b, a)),
               "of two versions at most one is newer", detail);
  FUZZ_REQUIRE(entry::newerVersion(a, b) == (entry::versionNumber(a) < entry::versionNumber(b)),
               "versions compare as numbers", detail);
}

void writtenVersionReadsBack(double number) {
  const QByteArray bytes = recordBytes({{Field::number(number)}});
  FUZZ_REQUIRE(entry::versionNumber(entry::versionField(bytes)) == number,
               "a version written reads back as the same number", QString::number(number));
}

QString selectedCount(qsizetype n) {
  if (n == 0) return QStringLiteral("No updates are needed.");
  if (n == 1) return QStringLiteral("One file should be updated.");
  return QString::number(n) + QStringLiteral(" files should be updated.");
}

void compareList(FuzzedDataProvider& in) {
  QList<UpdateItem> items;
  QSet<QString> names;
  const int installed = in.ConsumeIntegralInRange(0, 4);
  for (int i = 0; i < installed; ++i) {
    UpdateItem item;
    item.name = typedText(in.ConsumeRandomLengthString(8));
    if (item.name.trimmed().isEmpty() || item.name.contains(u',') || names.contains(item.name))
      continue;
    item.localDate = typedText(in.ConsumeRandomLengthString(10));
    item.localVersion = typedText(in.ConsumeRandomLengthString(6));
    item.selected = in.ConsumeBool();
    names.insert(item.name);
    items.append(item);
  }
  const QList<UpdateItem> before = items;
  const QStringList lines =
      fromCp1252(QByteArray::fromStdString(in.ConsumeRemainingBytesAsString())).split(u'\n');
  const QString message = entry::confrontaaggiornamenti(&items, lines);
  const QString detail = shown(lines.join(u'|'));
  FUZZ_REQUIRE(items.size() >= before.size(), "no installed file is dropped", detail);
  for (qsizetype i = 0; i < before.size(); ++i)
    FUZZ_REQUIRE(items[i].name == before[i].name && items[i].localDate == before[i].localDate &&
                     items[i].localVersion == before[i].localVersion,
                 "installed files keep their place and local values", detail);
  QSet<QString> seen;
  qsizetype selected = 0;
  for (qsizetype i = 0; i < items.size(); ++i) {
    FUZZ_REQUIRE(!items[i].name.isEmpty(), "no file without a name", detail);
    FUZZ_REQUIRE(!seen.contains(items[i].name), "each name once", detail);
    seen.insert(items[i].name);
    // An added file is new; a later line of the same name compares it as a listed one.
    if (i >= before.size())
      FUZZ_REQUIRE(items[i].selected &&
                       (items[i].status == u"New file" || items[i].status == u"Newer date" ||
                        items[i].status == u"Newer version"),
                   "an added file is selected", detail);
    selected += items[i].selected ? 1 : 0;
  }
  FUZZ_REQUIRE(message == selectedCount(selected), "the message counts the selected files",
               detail + u' ' + message);
  FUZZ_REQUIRE(entry::confrontaaggiornamenti(nullptr, lines) == selectedCount(0),
               "without a list nothing is counted", detail);
}

}  // namespace
}  // namespace vendolin::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vendolin::fuzz;
  const QByteArray bytes = inputBytes(data, size);
  readVersion(bytes);
  FuzzedDataProvider in(data, size);
  const QString a = typedText(in.ConsumeRandomLengthString(16));
  const QString b = typedText(in.ConsumeRandomLengthString(16));
  compareVersions(a, b);
  writtenVersionReadsBack(static_cast<double>(in.ConsumeIntegralInRange<int>(0, 99991231)));
  compareList(in);
  return 0;
}
