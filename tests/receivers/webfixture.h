#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <memory>

#include <gtest/gtest.h>

#include "common/textrecord.h"
#include "dispatchhost.h"
#include "receivers/web.h"
#include "support/localservers.h"

namespace vendolin::receivers::test {

// The trading-room receiver on the doubles of the services, with the platforms' windows open
// on the recording desktop, and its trading room served over HTTP from a folder of the test.
// Polling and the news are left to the test: it runs the ticks itself.
class WebFixture : public ::testing::Test, public FakeRoot, public RecordedPlatforms {
 protected:
  WebFixture() : RecordedPlatforms(fake) {}

  void SetUp() override {
    room = vendolin::test::LocalServer::files(site.path());
    ASSERT_TRUE(room);
    setting(setting::kVendorWebAddress, room->address());
    setting(setting::kDownloadTimeout, QStringLiteral("2"));
  }

  void setting(const char* key, const QString& value) {
    fake.services->settings.setValue(QString::fromLatin1(key), value);
  }

  // The configuration the window loads: platform "Jtrader", and row 4 receiving room 01,
  // channel 04, two contracts of the instrument whose JTrader key is F2.
  static WebConfigValues jtraderRow4(bool esegui = true) {
    WebConfigValues v;
    v.platform = QStringLiteral("Jtrader");
    v.esegui = esegui;
    v.conferma = false;
    for (int n = 1; n <= kChannelRows; ++n)
      v.rows[n].canale = QStringLiteral("%1").arg(n, 2, 10, QChar(u'0'));
    WebConfigValues::Row& r = v.rows[4];
    r.receive = true;
    r.room = QStringLiteral("01");
    r.simbolotol = QStringLiteral("F2");
    r.pezzi = QStringLiteral("2");
    return v;
  }

  // Row n receiving room 01 on its own channel, two contracts of the instrument of key F2.
  static void receiveRoom01(WebConfigValues& v, int n) {
    v.rows[n].receive = true;
    v.rows[n].room = QStringLiteral("01");
    v.rows[n].simbolotol = QStringLiteral("F2");
    v.rows[n].pezzi = QStringLiteral("2");
  }

  // The room served by a server whose files each answer at once, or after the seconds its
  // ".delay" file beside it holds; a download limit of one second.
  void servePromptly() {
    prompt = vendolin::test::LocalServer::promptFiles(site.path());
    ASSERT_TRUE(prompt);
    setting(setting::kVendorWebAddress, prompt->address());
    setting(setting::kDownloadTimeout, QStringLiteral("1"));
  }

  void writeConfig(const WebConfigValues& v) {
    ASSERT_TRUE(writeRecordsAtomically(
        webConfigRecords(v),
        fake.services->paths.forWriting(QString::fromLatin1(kWebConfigPath))));
  }

  // The window loaded on the configuration file as it stands; its news timer held off.
  void open() {
    w = std::make_unique<Web>(*fake.services);
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    w->Form_Load();
    w->Timer2->stop();
  }
  void open(const WebConfigValues& v) {
    writeConfig(v);
    open();
  }

  // Publishes the current line of a room's channel: one record, CR LF (or `end`). The file is
  // replaced whole, as a site publishes: the server may still be reading the earlier one after
  // its answer went out, and what a rewrite in place added would follow that answer on the
  // kept connection.
  void publish(const QString& room2, const QString& channel2, const QString& line,
               const QByteArray& end = "\r\n") {
    const QString path = site.file(QStringLiteral("VUQ/VUQ%1/C_%2.txt").arg(room2, channel2));
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write('"' + line.toLatin1() + '"' + end);
    ASSERT_TRUE(f.commit());
  }

  void tick() {
    w->Timer1_Timer();
    w->Timer1->stop();
  }

  QStringList board() const {
    QStringList out;
    for (int i = 0; i < w->List1->count(); ++i) out.append(w->List1->item(i)->text());
    return out;
  }

  // The lines of the received-signals log.
  QStringList received() const {
    const QString path =
        fake.services->paths.toLocal(QString::fromLatin1(kReceivedSignalsLog));
    QStringList lines;
    if (!QFile::exists(path)) return lines;
    RecordReader reader(fromCp1252(vendolin::test::TempDir::read(path)));
    while (std::optional<QStringList> record = reader.nextRecord())
      lines.append(record->join(u','));
    return lines;
  }

  // The quantities typed into the order tickets, in order.
  QStringList quantities() const {
    QStringList out;
    for (const QString& t : fake.desktop->typed())
      if (!t.startsWith(u'{')) out.append(t);
    return out;
  }

  static QString line(const QString& position) {
    return QStringLiteral("04 A 2026/12/14 9.59.58 Posizione attuale ") + position;
  }

  vendolin::test::TempDir site;
  std::unique_ptr<vendolin::test::LocalServer> room;
  std::unique_ptr<vendolin::test::LocalServer> prompt;
  std::unique_ptr<Web> w;
};

}  // namespace vendolin::receivers::test
