#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>

namespace vendolin {
class Services;
}  // namespace vendolin

namespace vendolin::entry {

// The updater: tells the user `notice`, starts the vendor's updater program and ends the
// program at once, whether or not the updater started.
void startUpdater(Services& services, const QString& notice);
// "Aggiorna": the updater with its notice.
void updatemanu(Services& services);

// The launcher's version check and list of updates, as plain functions.

// This computer's version file: one record holding the version as a bare number yyyymmdd. The
// check fetches the vendor's file of the same form over it.
inline constexpr auto kVersionFile = "c:\\vendolin_keria\\_vendolin\\versione.txt";
// The vendor's version file, under the vendor's top folder of its FTP site.
inline constexpr auto kVendorVersionFile = "/mdb-database/_vendolin/versione_keria.txt";
// The version a version file without one is given.
inline constexpr auto kDefaultVersion = 20060101;

// The version a version file holds: its first field (Windows-1252 text-file record); empty when
// the file holds no field.
QString versionField(const QByteArray& content);
// A version as a number: the leading number of its text (0 when there is none).
double versionNumber(const QString& version);
// True when the vendor's version is higher than the stored one, both read as numbers.
bool newerVersion(const QString& stored, const QString& vendor);

// The text of a state code of the transfer component (platform/transfer.h): "No state
// information is available." for 0 ... "The request was completed, all data has been
// received." for 12; "Unknown state: " and the code for any other.
QString statoconnessione(std::int16_t code);

// One item of a list of installed files, keyed and labelled by the file name.
struct UpdateItem {
  QString name;
  QString localDate;                // sub-item 1
  QString localVersion;             // sub-item 2
  QString localThird;               // sub-item 3
  std::array<QString, 4> vendor{};  // sub-items 4 to 7: the vendor's four values
  QString status;                   // sub-item 8
  bool selected = false;

  friend bool operator==(const UpdateItem&, const UpdateItem&) = default;
};

// `confrontaaggiornamenti`: compares the vendor's list of files (`lines`, each "name, date,
// version, third, fourth", blanks around the first five fields trimmed) with the installed
// files `items`, and tells how many need an update. Every item is first unselected. A file of
// the list takes the vendor's values; it is selected with the status "Newer date" when its
// local date is lower than the vendor's (compared as texts), else "Newer version" when its local
// version is lower. A file not in the list is added, selected, as "New file". A line with fewer
// fields sets what it has; a line without a name is left out. With no list (`items` null) the
// lines are read and nothing is kept or counted. Gives "No updates are needed.", "One file
// should be updated." or the count and " files should be updated.".
QString confrontaaggiornamenti(QList<UpdateItem>* items, const QStringList& lines);

}  // namespace vendolin::entry
