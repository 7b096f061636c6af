#pragma once

// What the fuzz targets share. Each target is one libFuzzer entry point that hands its input to
// one reader of outside input and checks what must hold of the reading, not only that it ends
// without a fault: a property that fails stops the run with its reason, and libFuzzer keeps the
// input that made it fail.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include <fuzzer/FuzzedDataProvider.h>

namespace vendolin::fuzz {

// Stops the run: `property` says what did not hold, `detail` the values that show it.
[[noreturn]] void fail(const char* property, const QString& detail = QString());

// Stops the run unless `holds`: FUZZ_REQUIRE(holds, property[, detail]). The detail is worked
// out only when the property fails, so checks cost nothing on the inputs that pass.
#define FUZZ_REQUIRE(holds, ...)                       \
  do {                                                 \
    if (!(holds)) ::vendolin::fuzz::fail(__VA_ARGS__); \
  } while (false)

// The input as it came.
inline QByteArray inputBytes(const uint8_t* data, size_t size) {
  return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// Bytes as a text typed or pasted into a box: UTF-8, anything invalid replaced.
QString typedText(QByteArrayView bytes);

// A text a box can hold when its value is saved in a record (`ui::savedBoxText`): no line break
// and no double quote, since the record format has no escape for them.
QString boxText(FuzzedDataProvider& in, size_t maxBytes);

// A text as it comes back from a file: the file is kept in Windows-1252, so characters outside
// that code page come back as '?'.
QString throughCp1252(const QString& text);

// The fields of a saved configuration as read back, in file order, against the boxes' texts
// they were saved from: each reads back as saved (through the code page), and none is missing
// or left over.
void requireReadBack(const QList<const std::optional<QString>*>& fields,
                     const QStringList& saved);

// The fields of a configuration read from any bytes, in file order: they are taken in
// sequence (once one is missing, so are all after it), and none holds a line end.
void requireFieldsInSequence(const QList<const std::optional<QString>*>& fields);

// The path of a file holding `bytes`, for readers that open a path. The file lives in memory
// and is rewritten at every call, so a stopped run leaves nothing behind.
QString fileWith(const QByteArray& bytes);

// The path of a regular file holding `bytes`, for readers that take only a regular file named
// as it is (no link, as `fileWith` gives). The file lies in a folder of this run's own under
// the temporary folder, rewritten at every call and removed when the run ends normally.
QString regularFileWith(const QByteArray& bytes);

// For messages: the text with its control characters shown as \xNN.
QString shown(const QString& text);

}  // namespace vendolin::fuzz
