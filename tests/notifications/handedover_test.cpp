// What a window hands over with a transfer component of its own, an SMS to the gateway and the
// room files to the vendor's site, when the window closes (its component with it) in the middle
// of the transfer or before it started: against pyftpdlib sites that answer logins slowly.
#include <QDir>
#include <QMap>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

#include "common/cp1252.h"
#include "notifications/smssender.h"
#include "platform/inet.h"
#include "platform/services.h"
#include "serving/roomupload.h"
#include "support/eventwait.h"
#include "support/fakeservices.h"
#include "support/localservers.h"
#include "support/paramnames.h"
#include "support/tempdir.h"

namespace vendolin {
namespace {

using test::FtpReceived;
using test::LocalServer;
using test::TempDir;

enum class Work { Sms, RoomFiles };
enum class Closed {
  DuringTheTransfer,  // while the component sends its first file
  BeforeItStarts,     // the SMS waiting for another process's send, the room files after the
                      // vendor's (the broker's, whose component went with the window)
};

struct HandedOverCase {
  const char* name;
  Work work;
  Closed closed;
  bool fails;  // the site has no folder for the files
};

constexpr auto kNumber = "3331234567";
// The sites answer each login this late: each file is on its way that long, the test's events
// going on meanwhile (the end of an FTP upload itself holds libcurl's caller).
constexpr int kLoginDelayMs = 600;

class HandedOverTransfer : public ::testing::TestWithParam<HandedOverCase> {
 protected:
  void SetUp() override {
    const HandedOverCase& c = GetParam();
    Settings& settings = fake.services->settings;
    if (c.work == Work::Sms) {
      site = test::serveSmsGateway(settings, siteDir.path(), log(), kLoginDelayMs);
      if (c.fails) {
        ASSERT_TRUE(QDir(siteDir.file(QStringLiteral("incoming"))).removeRecursively());
      }
    } else {
      site = test::serveVendorSite(settings, siteDir.path(), log(), kLoginDelayMs);
      if (!c.fails) {
        ASSERT_TRUE(QDir().mkpath(siteDir.file(QStringLiteral("top/vuq/vuq04"))));
      }
      for (const char* name : {"01.txt", "C_01.txt", "C_T.txt"})
        root.write(QStringLiteral("drive_c/vendolin/vuq04/") + QLatin1String(name),
                   QByteArray(300, 'x') + "\r\n");
    }
    ASSERT_TRUE(site);
  }

  QString log() const { return logDir.file(QStringLiteral("received.jsonl")); }

  // The work done with `component` as the window's: whether it went.
  bool run(Inet* component) {
    if (GetParam().work == Work::Sms)
      return notifications::runSms(*fake.services, notifications::kSmsWeb, component,
                                   QString(120, u'L'), QString::fromLatin1(kNumber))
          .sent;
    const serving::RoomUploadOutcome sent =
        serving::uploadRoomFiles(*fake.services, component, serving::vendorRoomSite(*fake.services),
                                 {{QStringLiteral("vuq04"), QStringLiteral("01.txt")},
                                  {QStringLiteral("vuq04"), QStringLiteral("C_01.txt")},
                                  {QStringLiteral("vuq04"), QStringLiteral("C_T.txt")}},
                                 serving::MissingRoomFile::Report);
    EXPECT_TRUE(sent.gone);
    return sent.failures.isEmpty();
  }

  // The files the site received in the end, in order: a file whose transfer the closing cut
  // may have arrived before it went again, so a file received twice in a row counts once.
  QStringList received() const {
    QStringList paths;
    for (const FtpReceived& r : test::ftpReceived(log())) {
      if (!paths.isEmpty() && paths.back() == r.path) continue;
      paths.append(r.path);
    }
    return paths;
  }

  TempDir root;
  TempDir siteDir;
  TempDir logDir;
  test::FakeServices fake{root.path()};
  std::unique_ptr<LocalServer> site;
};

// The work goes on with the process's own component, the file under way sent again, and holds
// the process until it is over; a failure is told in a notice, since the window's board has
// gone.
TEST_P(HandedOverTransfer, GoesOnWhenTheWindowCloses) {
  const HandedOverCase& c = GetParam();
  auto component = std::make_unique<Inet>(*fake.services);
  const auto close = [&] {
    component.reset();
    fake.dialogs->setWindowOnScreen(false);
  };
  std::unique_ptr<FileTurns> other;
  QTimer watch;
  int busyLooks = 0;
  if (c.closed == Closed::DuringTheTransfer) {
    // Closed once the first file has been on its way for a while.
    QObject::connect(&watch, &QTimer::timeout, [&] {
      if (component && component->StillExecuting() && ++busyLooks == 10) close();
    });
    watch.start(20);
  } else if (c.work == Work::Sms) {
    other = std::make_unique<FileTurns>(root.path());
    ASSERT_TRUE(other->tryTake(Shared::SmsGateway));
    QTimer::singleShot(200, [&] {
      EXPECT_EQ(fake.services->handOvers.pendingWork(), QStringList({"l'SMS a +393331234567"}));
      close();
      other->give(Shared::SmsGateway);
    });
  } else {
    close();
  }
  const bool went = run(component.get());
  EXPECT_EQ(component, nullptr);
  EXPECT_EQ(went, !c.fails);
  EXPECT_EQ(fake.services->handOvers.pending(), 0);
  const QStringList expected = c.fails ? QStringList()
                               : c.work == Work::Sms
                                   ? QStringList({"incoming/wide.txt", "incoming/wide.txt.do_send"})
                                   : QStringList({"top/vuq/vuq04/01.txt", "top/vuq/vuq04/C_01.txt",
                                                  "top/vuq/vuq04/C_T.txt"});
  EXPECT_EQ(received(), expected);
  // Each file whole in the end, as it lies here (a transfer cut short may have left part of it
  // before it went again).
  const QByteArray whole = c.work == Work::Sms
                               ? TempDir::read(fake.services->paths.toLocal(
                                     QString::fromLatin1(notifications::kSmsDataFile)))
                               : QByteArray(300, 'x') + "\r\n";
  QMap<QString, QByteArray> last;
  for (const FtpReceived& r : test::ftpReceived(log())) last[r.path] = r.data;
  for (auto it = last.cbegin(); it != last.cend(); ++it)
    EXPECT_EQ(it.value(), whole) << it.key().toStdString();
  if (!c.fails) {
    EXPECT_TRUE(fake.dialogs->shown().isEmpty()) << fake.dialogs->texts().join(u'\n').toStdString();
  } else {
    const QStringList notices = fake.dialogs->notices();
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices[0].startsWith(c.work == Work::Sms
                                          ? QStringLiteral("SMS non inviato a +393331234567: ")
                                          : QStringLiteral("10.00.00 ")))
        << notices[0].toStdString();
    if (c.work == Work::RoomFiles) {
      EXPECT_TRUE(notices[0].contains(u"01.txt")) << notices[0].toStdString();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, HandedOverTransfer,
    ::testing::Values(
        HandedOverCase{"SmsClosedDuringItsTransfer", Work::Sms, Closed::DuringTheTransfer, false},
        HandedOverCase{"RoomFilesClosedDuringTheirTransfer", Work::RoomFiles,
                       Closed::DuringTheTransfer, false},
        HandedOverCase{"SmsClosedBeforeItStartedFails", Work::Sms, Closed::BeforeItStarts, true},
        HandedOverCase{"RoomFilesOfAClosedWindowFail", Work::RoomFiles, Closed::BeforeItStarts,
                       true}),
    test::ByName());

}  // namespace
}  // namespace vendolin
