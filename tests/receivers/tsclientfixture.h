#pragma once

#include <QListWidget>

#include <memory>

#include <gtest/gtest.h>

#include "common/textrecord.h"
#include "dispatchhost.h"
#include "receivers/tsclient.h"

namespace vendolin::receivers::test {

// The signal-server client on the doubles of the services, with the platforms' windows open on
// the recording desktop. Its timers are held off after the load: the tests run the handlers.
class TSClientFixture : public ::testing::Test, public FakeRoot, public RecordedPlatforms {
 protected:
  TSClientFixture() : RecordedPlatforms(fake) {}

  void setting(const char* key, const QString& value) {
    fake.services->settings.setValue(QString::fromLatin1(key), value);
  }

  // A configuration as the window saves it: platform `tol`, confirmation off, row 4 ticked
  // for two contracts of the platform's instrument, the feed's design cells.
  static TSClientConfigValues config(const QString& tol = QStringLiteral("Jtrader")) {
    TSClientConfigValues v;
    v.platform = tol;
    v.esegui = true;
    v.listaservers = QStringLiteral("127.0.0.1");
    v.emailNotifica = QStringLiteral("dest@example.com");
    v.emailmittente = QStringLiteral("vendolin@example.com");
    for (int k = 1; k <= kChannelRows; ++k) {
      v.rows[k].canale = QStringLiteral("%1").arg(k, 2, 10, QChar(u'0'));
      v.rows[k].posprec = QStringLiteral("0");
      v.feedCells[k] = feedCellDesign(k);
    }
    TSClientConfigValues::Row& r = v.rows[4];
    r.execute = true;
    r.simbolotol = symbolFor(tol);
    r.pezzi = QStringLiteral("2");
    v.workbook = QStringLiteral("AAA_SR.xls");
    v.sheet = QStringLiteral("feed");
    return v;
  }

  void writeConfig(const TSClientConfigValues& v) {
    ASSERT_TRUE(writeRecordsAtomically(
        tsclientConfigRecords(v),
        fake.services->paths.forWriting(QString::fromLatin1(kTSClientConfigPath))));
  }

  // A window, not loaded yet.
  void make() {
    w = std::make_unique<TSClient>(*fake.services);
    w->setAttribute(Qt::WA_DeleteOnClose, false);
  }
  // The window loaded on the configuration file as it stands, its timers held off afterwards.
  // The line that tells the server list was not fetched (no vendor site here) is left off the
  // board, and what the load showed is kept in `loadShown`.
  void open() {
    make();
    w->Form_Load();
    stopTimers();
    if (w->List1->count() == 1 &&
        w->List1->item(0)->text().contains(QStringLiteral("Elenco dei Signal Server")))
      w->List1->clear();
    loadShown = fake.dialogs->texts();
    fake.dialogs->clear();
  }
  void open(const TSClientConfigValues& v) {
    writeConfig(v);
    open();
  }
  void stopTimers() {
    w->Timer1->stop();
    w->Timer2->stop();
    w->Timer3->stop();
  }

  QStringList board() const {
    QStringList out;
    for (int i = 0; i < w->List1->count(); ++i) out.append(w->List1->item(i)->text());
    return out;
  }

  QByteArray savedFile() const {
    return vendolin::test::TempDir::read(
        fake.services->paths.toLocal(QString::fromLatin1(kTSClientConfigPath)));
  }

  std::unique_ptr<TSClient> w;
  QStringList loadShown;
};

}  // namespace vendolin::receivers::test
