// The list of signal servers fetched from the vendor's site: any bytes read as the list always
// end, give at most a hundred entries, each a pair of fields of the file in order; a list the
// vendor writes reads back entry by entry.

#include "common/cp1252.h"
#include "fuzzing.h"
#include "receivers/tsclientrules.h"

namespace vendolin::fuzz {
namespace {

using receivers::kMaxServers;
using receivers::ServerEntry;

void readAnyList(const QByteArray& bytes) {
  const QString content = fromCp1252(bytes);
  RecordReader reader(content);
  const QList<ServerEntry> list = receivers::readServerList(reader);
  FUZZ_REQUIRE(list.size() <= kMaxServers, "the list keeps at most a hundred servers",
               QString::number(list.size()));
  // The entries are the file's fields taken two by two, from its start.
  RecordReader again(content);
  for (const ServerEntry& e : list) {
    const std::optional<QString> name = again.next();
    const std::optional<QString> address = again.next();
    FUZZ_REQUIRE(name == e.name && address == e.address, "each entry is the next two fields",
                 shown(e.name) + u' ' + shown(e.address));
    FUZZ_REQUIRE(!e.name.contains(u'\n') && !e.address.contains(u'\n'),
                 "an entry holds no line end");
  }
  // Fewer than a hundred entries: the file had no complete pair left.
  if (list.size() < kMaxServers) {
    const bool name = again.next().has_value();
    FUZZ_REQUIRE(!name || !again.next().has_value(), "every complete pair is taken");
  }
}

// Entries as the vendor writes them (texts without line breaks or double quotes), read back.
void writtenListReadsBack(FuzzedDataProvider& in) {
  QList<Record> records;
  QList<ServerEntry> written;
  const int entries = in.ConsumeIntegralInRange(0, 110);
  for (int i = 0; i < entries && in.remaining_bytes() > 0; ++i) {
    ServerEntry e{boxText(in, 16), boxText(in, 16)};
    records.append({Field::text(e.name), Field::text(e.address)});
    written.append({throughCp1252(e.name), throughCp1252(e.address)});
  }
  RecordReader reader(fromCp1252(recordBytes(records)));
  const QList<ServerEntry> read = receivers::readServerList(reader);
  FUZZ_REQUIRE(read == written.mid(0, kMaxServers), "a written list reads back, its first hundred",
               QStringLiteral("%1 written, %2 read").arg(written.size()).arg(read.size()));
}

}  // namespace
}  // namespace vendolin::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vendolin::fuzz;
  readAnyList(inputBytes(data, size));
  FuzzedDataProvider in(data, size);
  writtenListReadsBack(in);
  return 0;
}
