// The launcher's version reading, transfer state texts and list of updates, as plain functions.
#include "entry/updates.h"

#include <gtest/gtest.h>

#include "support/paramnames.h"

namespace vendolin::entry {
namespace {

struct VersionCase {
  std::string name;
  QByteArray content;
  const char* field;
};

// The first field of the file, as records are read.
TEST(VersionField, IsTheFirstFieldOfTheFile) {
  const VersionCase cases[] = {
      {"bare number", "20060101\r\n", "20060101"},
      {"without line end", "20070315", "20070315"},
      {"quoted", "\"20070315\",\"altro\"\r\n", "20070315"},
      {"blanks around", "  20070315 ,x\r\n", "20070315"},
      {"empty item", "\"\"\r\n", ""},
      {"empty file", "", ""},
      {"only a line end", "\r\n", ""},
  };
  for (const VersionCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(versionField(c.content), QString::fromLatin1(c.field));
  }
}

// Versions compare as numbers (their leading numbers), not as texts.
TEST(NewerVersion, ComparesNumbers) {
  EXPECT_TRUE(newerVersion(QStringLiteral("20060101"), QStringLiteral("20070315")));
  EXPECT_FALSE(newerVersion(QStringLiteral("20070315"), QStringLiteral("20070315")));
  EXPECT_FALSE(newerVersion(QStringLiteral("20080101"), QStringLiteral("20070315")));
  EXPECT_TRUE(newerVersion(QStringLiteral("9"), QStringLiteral("10")));
  EXPECT_TRUE(newerVersion(QString(), QStringLiteral("20060101")));
  EXPECT_FALSE(newerVersion(QStringLiteral("20060101"), QStringLiteral("nuova")));
  EXPECT_TRUE(newerVersion(QStringLiteral("20060101"), QStringLiteral("20060102 beta")));
}

TEST(Statoconnessione, NamesEachStateAndAnyOther) {
  const QStringList texts = {
      "No state information is available.",
      "Looking up the IP address for the remote server.",
      "Found the IP address for the remote server.",
      "Connecting to the remote server.",
      "Connected to the remote server.",
      "Requesting information from the remote server.",
      "The request was sent successfully to the remote server.",
      "Receiving a response from the remote server.",
      "The response was received successfully from the remote server.",
      "Disconnecting from the remote server.",
      "Disconnected from the remote server.",
      "An error has occurred while communicating with the remote server.",
      "The request was completed, all data has been received.",
      "Unknown state: 13",
  };
  for (std::int16_t code = 0; code <= 13; ++code)
    EXPECT_EQ(statoconnessione(code), texts[code]) << code;
  EXPECT_EQ(statoconnessione(-1), u"Unknown state: -1");
  EXPECT_EQ(statoconnessione(32767), u"Unknown state: 32767");
}

UpdateItem installed(const char* name, const char* date, const char* version) {
  UpdateItem item;
  item.name = QString::fromLatin1(name);
  item.localDate = QString::fromLatin1(date);
  item.localVersion = QString::fromLatin1(version);
  item.selected = true;  // left from an earlier comparison
  return item;
}

// Two lines on a list holding no items: both added, selected, as new files.
TEST(Confrontaaggiornamenti, AddsTheFilesTheListLacks) {
  QList<UpdateItem> items;
  EXPECT_EQ(confrontaaggiornamenti(&items, {QStringLiteral(" a.exe , 2007/03/15, 2.1, x, y"),
                                            QStringLiteral("b.dll,2007/01/01,1.0,p,q")}),
            u"2 files should be updated.");
  ASSERT_EQ(items.size(), 2);
  EXPECT_EQ(items[0], (UpdateItem{QStringLiteral("a.exe"),
                                  {},
                                  {},
                                  {},
                                  {"2007/03/15", "2.1", "x", "y"},
                                  QStringLiteral("New file"),
                                  true}));
  EXPECT_EQ(items[1].name, u"b.dll");
  EXPECT_EQ(items[1].status, u"New file");
}

// A listed file takes the vendor's values; it is selected for a newer date (compared as
// texts), else for a newer version; one up to date is left unselected with its status.
TEST(Confrontaaggiornamenti, ComparesTheListedFiles) {
  QList<UpdateItem> items = {installed("a.exe", "2007/03/15", "2.1"),
                             installed("b.dll", "2007/01/01", "1.0"),
                             installed("c.ocx", "2007/02/01", "3.0")};
  items[2].status = QStringLiteral("Newer date");
  EXPECT_EQ(confrontaaggiornamenti(&items, {QStringLiteral("a.exe,2007/03/15,2.2,x,y"),
                                            QStringLiteral("b.dll,2007/02/01,1.0,p,q"),
                                            QStringLiteral("c.ocx,2007/02/01,3.0,r,s")}),
            u"2 files should be updated.");
  EXPECT_EQ(items[0].status, u"Newer version");
  EXPECT_TRUE(items[0].selected);
  EXPECT_EQ(items[0].vendor, (std::array<QString, 4>{"2007/03/15", "2.2", "x", "y"}));
  EXPECT_EQ(items[1].status, u"Newer date");
  EXPECT_TRUE(items[1].selected);
  EXPECT_FALSE(items[2].selected);
  EXPECT_EQ(items[2].status, u"Newer date");
  EXPECT_EQ(items[2].vendor[3], u"s");
}

// A short line sets what it has; a line without a name is left out; one file, no file.
TEST(Confrontaaggiornamenti, ShortLinesAndCounts) {
  QList<UpdateItem> items = {installed("a.exe", "2007/03/15", "2.1")};
  items[0].vendor = {"1", "2", "3", "4"};
  EXPECT_EQ(confrontaaggiornamenti(&items, {QStringLiteral("a.exe,2007/03/15"), QString(),
                                            QStringLiteral(" ,2008/01/01")}),
            u"No updates are needed.");
  ASSERT_EQ(items.size(), 1);
  EXPECT_EQ(items[0].vendor, (std::array<QString, 4>{"2007/03/15", "2", "3", "4"}));
  EXPECT_FALSE(items[0].selected);

  EXPECT_EQ(confrontaaggiornamenti(&items, {QStringLiteral("new.txt")}),
            u"One file should be updated.");
  EXPECT_EQ(items.size(), 2);
  EXPECT_EQ(items[1].vendor, (std::array<QString, 4>{}));

  // Without a list nothing is kept or counted.
  EXPECT_EQ(confrontaaggiornamenti(nullptr, {QStringLiteral("a,b"), QStringLiteral("c,d")}),
            u"No updates are needed.");
}

}  // namespace
}  // namespace vendolin::entry
