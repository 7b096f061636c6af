#pragma once

#include <QDate>
#include <QDateTime>
#include <QStringList>
#include <QTime>

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "alertstable.h"
#include "common/textrecord.h"
#include "platform/odbcalerts.h"
#include "support/fakeservices.h"
#include "support/tempdir.h"
#include "tsservers/positionconfig.h"

namespace vendolin::tsservers {

// The names typed tests give their window types: the class's own name ("Vendolin3").
struct WindowNames {
  template <typename Window>
  static std::string GetName(int) {
    const std::string name = Window::staticMetaObject.className();
    return name.substr(name.rfind(':') + 1);
  }
};

// The vendor's web address the tests set.
inline constexpr auto kWeb = "http://www.example.com";

// A configuration as a window saves it: the platform and `ritardo`, and every row at its design
// texts (channels "01" to "18", "SIMBOLO", end time "22.30") in `room` with `pezzi`.
inline PositionConfigValues designConfig(const QString& platform, const QString& ritardo,
                                         const QString& room, const QString& pezzi) {
  PositionConfigValues v;
  v.platform = platform;
  v.ritardo = ritardo;
  for (int r = 1; r <= kPositionRows; ++r) {
    v.rows[r].text1 = room;
    v.rows[r].canale = QStringLiteral("%1").arg(r, 2, 10, QChar(u'0'));
    v.rows[r].Text1a = QStringLiteral("SIMBOLO");
    v.rows[r].ora = QStringLiteral("22.30");
    v.rows[r].pezzi = pezzi;
  }
  return v;
}

// A TradeStation window on the doubles of the services: TradeStation's table lies outside the
// data root, where the path file names it by a Linux path, and is read through unixODBC with
// SQLite's driver; the clock stands at 10.30.05 on 14/12/2026; a signal server listens on a
// port of the system's choosing.
template <typename Window>
class TradeStationWindowTest : public ::testing::Test {
 protected:
  explicit TradeStationWindowTest(const PositionConfigLayout& layout) : layout_(layout) {
    setting(setting::kVendorWebAddress, QString::fromLatin1(kWeb));
    setting(setting::kServerPort, QStringLiteral("0"));
    setting(setting::kAlertsOdbcConnection,
            QString::fromLatin1(vendolin::test::kSqliteAlertsConnection));
    fake.services->alerts = std::make_unique<OdbcAlertsDatabases>(fake.services->settings);
    fake.clock->setNow(QDateTime(QDate(2026, 12, 14), QTime(10, 30, 5)));
    table = std::make_unique<vendolin::test::AlertsTable>(
        elsewhere.file(QStringLiteral("alerts11.mdb")));
    dir.write(QStringLiteral("drive_c/vendolin/vendolin_cfg4.txt"),
              "\"" + table->path().toUtf8() + "\"\r\n");
  }

  void setting(const char* key, const QString& value) {
    fake.services->settings.setValue(QString::fromLatin1(key), value);
  }
  QString local(const char* windowsPath) const {
    return fake.services->paths.toLocal(QString::fromLatin1(windowsPath));
  }
  // The window's configuration file, as the window saves it.
  void writeConfig(const PositionConfigValues& v) {
    ASSERT_TRUE(
        writeRecordsAtomically(positionConfigRecords(layout_, v),
                               fake.services->paths.forWriting(QString::fromLatin1(layout_.path))));
  }

  // The window loaded on the files as they stand; what its load showed is kept in
  // `loadShown`. Its tick runs when a test calls it.
  void open() {
    w = std::make_unique<Window>(*fake.services);
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    loaded = w->Form_Load();
    timerRanAfterLoad = w->Timer3->isActive();
    w->Timer3->stop();
    loadShown = fake.dialogs->texts();
    fake.dialogs->clear();
  }
  void tick() {
    w->Timer3_Timer();
    w->Timer3->stop();
  }

  vendolin::test::TempDir dir;
  vendolin::test::TempDir elsewhere;  // where the database lies
  vendolin::test::FakeServices fake{dir.path()};
  std::unique_ptr<vendolin::test::AlertsTable> table;
  std::unique_ptr<Window> w;
  bool loaded = false;
  bool timerRanAfterLoad = false;
  QStringList loadShown;

 private:
  const PositionConfigLayout& layout_;
};

}  // namespace vendolin::tsservers
