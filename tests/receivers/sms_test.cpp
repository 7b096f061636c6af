// The SMS senders against a gateway served by pyftpdlib: the files, the order and paths of the
// uploads, the board, failures, two windows at once, each copy's profile, and the tick's SMS.
#include <QDir>
#include <QFile>
#include <QTimer>

#include <gtest/gtest.h>

#include "common/cp1252.h"
#include "platform/inet.h"
#include "notifications/smssender.h"
#include "support/eventwait.h"
#include "support/paramnames.h"
#include "webfixture.h"

namespace vendolin::receivers::test {
namespace {

using vendolin::test::LocalServer;
using vendolin::test::TempDir;

const QString kNumber = QStringLiteral("3331234567");

using Received = vendolin::test::FtpReceived;

// The trading-room receiver with the SMS gateway served by pyftpdlib, its "incoming" folder
// ready, the gateway settings pointed at it.
class WebSms : public WebFixture {
 public:
  void set(const char* key, const QString& value) { setting(key, value); }

 protected:
  void SetUp() override {
    WebFixture::SetUp();
    gateway = vendolin::test::serveSmsGateway(fake.services->settings, gatewaySite.path(),
                                              logDir.file(QStringLiteral("received.jsonl")));
    ASSERT_TRUE(gateway);
  }

  // The files the gateway received, in the order they arrived.
  QList<Received> gatewayReceived() const {
    return vendolin::test::ftpReceived(logDir.file(QStringLiteral("received.jsonl")));
  }

  QByteArray local(const char* windowsPath) const {
    const QString path = fake.services->paths.toLocal(QString::fromLatin1(windowsPath));
    return QFile::exists(path) ? TempDir::read(path) : QByteArray();
  }

  static QByteArray recordOf(const QString& number, const QString& text) {
    return toCp1252(
        notifications::recordsms(number, text, {QStringLiteral("VENDOLINSMS"), QStringLiteral("0123456789")}));
  }

  // The window's "first" to 3330000001 and then the other's "second" to 3330000002 reached the
  // gateway each as a whole pair, and each board tells of its own.
  void expectTwoWholePairs(const Web& other) {
    const QByteArray first = recordOf(QStringLiteral("3330000001"), QStringLiteral("first"));
    const QByteArray second = recordOf(QStringLiteral("3330000002"), QStringLiteral("second"));
    EXPECT_EQ(gatewayReceived(),
              QList<Received>({{QStringLiteral("incoming/wide.txt"), first},
                               {QStringLiteral("incoming/wide.txt.do_send"), first},
                               {QStringLiteral("incoming/wide.txt"), second},
                               {QStringLiteral("incoming/wide.txt.do_send"), second}}));
    EXPECT_EQ(board(), QStringList({QStringLiteral("10.00.00  SMS Inviato a +393330000001")}));
    EXPECT_EQ(other.List1->item(0)->text(),
              QStringLiteral("10.00.00  SMS Inviato a +393330000002"));
  }

 public:
  TempDir gatewaySite;
  TempDir logDir;
  std::unique_ptr<LocalServer> gateway;
};

// `SMS`: both files hold the record alone; the data file goes to "incoming/" first, the
// trigger to "/incoming/" after it; once both went, the board says so.
TEST_F(WebSms, PutsTheDataFileThenTheTriggerAndTellsTheBoard) {
  open(jtraderRow4());
  w->Mex = QStringLiteral("04 A 2026/12/14 9.59.58 Posizione attuale LONG è");
  w->numero->setText(kNumber);
  w->SMS();

  const QByteArray record = recordOf(kNumber, w->Mex);
  EXPECT_EQ(record.size(), 221);
  EXPECT_TRUE(record.contains("LONG \xE8..."));
  EXPECT_EQ(local(notifications::kSmsDataFile), record);
  EXPECT_EQ(local(notifications::kSmsTriggerFile), record);
  EXPECT_EQ(gatewayReceived(),
            QList<Received>({{QStringLiteral("incoming/wide.txt"), record},
                             {QStringLiteral("incoming/wide.txt.do_send"), record}}));
  EXPECT_EQ(board(), QStringList({QStringLiteral("10.00.00  SMS Inviato a +393331234567")}));
}

struct FailureCase {
  const char* name;
  std::function<void(WebSms&)> arrange;
  QString reasonStart;
  bool filesWritten;
};

class WebSmsFailure : public WebSms, public ::testing::WithParamInterface<FailureCase> {};

// A send that does not go is told on the board with its reason; the trigger never goes
// unless the data file went; settings that cannot make a record write nothing.
TEST_P(WebSmsFailure, IsToldAndSendsNoTrigger) {
  const FailureCase& c = GetParam();
  c.arrange(*this);
  open(jtraderRow4());
  w->Mex = QStringLiteral("LONG");
  w->numero->setText(kNumber);
  w->SMS();

  EXPECT_TRUE(gatewayReceived().isEmpty());
  ASSERT_EQ(board().size(), 1);
  EXPECT_TRUE(board().front().startsWith(
      QStringLiteral("10.00.00  SMS non inviato a +393331234567: ") + c.reasonStart))
      << board().front().toStdString();
  EXPECT_EQ(!local(notifications::kSmsDataFile).isEmpty(), c.filesWritten);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WebSmsFailure,
    ::testing::Values(
        FailureCase{
            "refused login",
            [](WebSms& site) { site.set(setting::kSmsGatewayPassword, QStringLiteral("wrong")); },
            QStringLiteral("accesso negato: nome utente o password errati"), true},
        FailureCase{"data file refused",
                    [](WebSms& site) {
                      QDir(site.gatewaySite.file(QStringLiteral("incoming"))).removeRecursively();
                    },
                    QString(), true},
        FailureCase{"no gateway host",
                    [](WebSms& site) { site.set(setting::kSmsGatewayHost, QString()); },
                    QStringLiteral("Host del gateway SMS non impostato: indicarlo alla voce "
                                   "sms/gateway_host del file "),
                    false},
        FailureCase{"no customer code",
                    [](WebSms& site) { site.set(setting::kSmsCustomerCode, QString()); },
                    QStringLiteral("Codice cliente del gateway SMS non impostato"), false},
        FailureCase{
            "customer code not ten digits",
            [](WebSms& site) { site.set(setting::kSmsCustomerCode, QStringLiteral("12345")); },
            QStringLiteral("Codice cliente del gateway SMS non valido, servono 10 cifre"), false},
        FailureCase{"data file cannot be written",
                    [](WebSms& site) {
                      QDir().mkpath(
                          site.fake.services->paths.forWriting(QStringLiteral("c:\\wide.txt")));
                    },
                    QStringLiteral("impossibile scrivere il file c:\\wide.txt"), false}),
    vendolin::test::ByName());

// Two windows sending at once: the second waits for the first, so the gateway gets each
// window's pair whole, one pair after the other.
TEST_F(WebSms, TwoWindowsSendingAtOnceKeepTheirPairs) {
  open(jtraderRow4());
  Web other(*fake.services);
  other.setAttribute(Qt::WA_DeleteOnClose, false);
  w->Mex = QStringLiteral("first");
  w->numero->setText(QStringLiteral("3330000001"));
  other.Mex = QStringLiteral("second");
  other.numero->setText(QStringLiteral("3330000002"));
  bool askedWhileBusy = false;
  QTimer::singleShot(0, &other, [&] {
    askedWhileBusy = notifications::SmsGateway::of(*fake.services).busy();
    other.SMS();
  });
  w->SMS();
  ASSERT_TRUE(vendolin::test::runEventsUntil([&] { return other.List1->count() == 1; }, 10'000));

  EXPECT_TRUE(askedWhileBusy);
  expectTwoWholePairs(other);
}

// Two windows in processes of their own (each with its own services on the one data root)
// sending at once: the gateway's files are taken by turns, so the gateway gets each pair whole;
// the window that waits for its turn goes on with its own events meanwhile.
TEST_F(WebSms, WindowsOfTwoProcessesTakeTheGatewayByTurns) {
  open(jtraderRow4());
  vendolin::test::FakeServices otherProcess(dir.path());
  Web other(*otherProcess.services);
  other.setAttribute(Qt::WA_DeleteOnClose, false);
  w->Mex = QStringLiteral("first");
  w->numero->setText(QStringLiteral("3330000001"));
  other.Mex = QStringLiteral("second");
  other.numero->setText(QStringLiteral("3330000002"));
  bool otherWaited = false;
  int eventsWhileWaiting = 0;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&] {
    if (otherWaited && other.List1->count() == 0) ++eventsWhileWaiting;
  });
  tick.start(5);
  QTimer::singleShot(0, &other, [&] {
    otherWaited = otherProcess.services->turns->held(Shared::SmsGateway) == false &&
                  fake.services->turns->held(Shared::SmsGateway);
    other.SMS();
  });
  w->SMS();
  ASSERT_TRUE(vendolin::test::runEventsUntil([&] { return other.List1->count() == 1; }, 10'000));

  EXPECT_TRUE(otherWaited);
  EXPECT_GT(eventsWhileWaiting, 0);
  expectTwoWholePairs(other);
  EXPECT_FALSE(fake.services->turns->held(Shared::SmsGateway));
  EXPECT_FALSE(otherProcess.services->turns->held(Shared::SmsGateway));
}

struct CopyCase {
  const char* name;
  const notifications::SmsProfile* profile;
  QString text;                // what the window's Mex holds
  QList<QString> remotePaths;  // where the files went, in order
  QString expectedText;        // the record's text
  bool tellsSent;
  bool writes;
};

class SmsCopies : public WebSms, public ::testing::WithParamInterface<CopyCase> {};

// Every copy is the one sender with its profile: where its text comes from, whether and where
// it uploads, whether the board tells of a send that went.
TEST_P(SmsCopies, SendAsTheirProfileSays) {
  const CopyCase& c = GetParam();
  Inet component(*fake.services);
  const notifications::SmsOutcome out = runSms(*fake.services, *c.profile, &component, c.text, kNumber);
  const QByteArray record = recordOf(kNumber, c.expectedText);
  EXPECT_EQ(out.ran, c.writes);
  EXPECT_EQ(out.sent, c.writes);
  EXPECT_EQ(local(notifications::kSmsDataFile), c.writes ? record : QByteArray());
  QList<Received> expected;
  for (const QString& path : c.remotePaths) expected.append({path, record});
  EXPECT_EQ(gatewayReceived(), expected);
  EXPECT_EQ(out.boardLine,
            c.tellsSent ? QStringLiteral("10.00.00  SMS Inviato a +393331234567") : QString());
}

const QList<QString> kIncoming{QStringLiteral("incoming/wide.txt"),
                               QStringLiteral("incoming/wide.txt.do_send")};

INSTANTIATE_TEST_SUITE_P(
    Cases, SmsCopies,
    ::testing::Values(CopyCase{"Web SMS", &notifications::kSmsWeb, QStringLiteral("LONG"), kIncoming,
                               QStringLiteral("LONG"), true, true},
                      CopyCase{"TSClient SMS", &notifications::kSmsTSClient, QStringLiteral("LONG"), kIncoming,
                               QStringLiteral("LONG"), true, true},
                      // The data file from the server's root: pyftpdlib's root is the login folder.
                      CopyCase{"TSClient smsdacasella", &notifications::kSmsdacasellaTSClient,
                               QStringLiteral("LONG"), kIncoming, QString(), false, true},
                      CopyCase{"Web smsdacasella",
                               &notifications::kSmsdacasellaWeb,
                               QStringLiteral("LONG"),
                               {},
                               QString(),
                               false,
                               false},
                      CopyCase{"Web_keria SMS",
                               &notifications::kSmsWebKeria,
                               QStringLiteral("LONG"),
                               {},
                               QStringLiteral("LONG"),
                               true,
                               true},
                      CopyCase{"Web_keria smsdacasella",
                               &notifications::kSmsdacasellaWebKeria,
                               QStringLiteral("LONG"),
                               {},
                               QString(),
                               false,
                               true}),
    vendolin::test::ByName());

// The tick sends the line of each changed row whose SMS tick is set, with "Notifica via SMS"
// ticked, whether or not the change is executed; an unchanged row sends nothing.
TEST_F(WebSms, TheTickSendsTheChangedRowsLine) {
  WebConfigValues v = jtraderRow4(false);
  v.numero = kNumber;
  v.inviasms = true;
  open(v);
  w->rows.sendsms[4]->setChecked(true);
  publish(QStringLiteral("01"), QStringLiteral("04"), line(QStringLiteral("LONG")));
  tick();
  const QByteArray record = recordOf(kNumber, line(QStringLiteral("LONG")));
  EXPECT_EQ(gatewayReceived(),
            QList<Received>({{QStringLiteral("incoming/wide.txt"), record},
                             {QStringLiteral("incoming/wide.txt.do_send"), record}}));
  EXPECT_EQ(board(), QStringList({"Room:01 Ch:" + line(QStringLiteral("LONG")),
                                  QStringLiteral("10.00.00  SMS Inviato a +393331234567")}));
  EXPECT_EQ(w->Mex, line(QStringLiteral("LONG")));

  tick();  // no change
  EXPECT_EQ(gatewayReceived().size(), 2);

  w->rows.sendsms[4]->setChecked(false);
  publish(QStringLiteral("01"), QStringLiteral("04"), line(QStringLiteral("FLAT")));
  tick();
  EXPECT_EQ(w->rows.posprec[4]->text(), u"0");
  EXPECT_EQ(gatewayReceived().size(), 2);

  w->rows.sendsms[4]->setChecked(true);
  w->inviasms->setChecked(false);
  publish(QStringLiteral("01"), QStringLiteral("04"), line(QStringLiteral("SHORT")));
  tick();
  EXPECT_EQ(gatewayReceived().size(), 2);
}

// A component still busy with another request of its window: the send waits until that has
// ended, and leaves its result to its owner.
TEST_F(WebSms, WaitsForTheComponentsOtherRequest) {
  Inet component(*fake.services);
  component.setURL(QStringLiteral("FTP://127.0.0.1:%1").arg(gateway->port()));
  component.setUserName(QStringLiteral("sms"));
  component.setPassword(QStringLiteral("pw"));
  ASSERT_TRUE(component.Execute(QString(), QStringLiteral("DIR")));
  std::optional<bool> listed;  // how the listing ended, as its owner reads it
  QObject::connect(&component, &Inet::finished, [&](bool ok) {
    if (!listed) listed = ok && component.responseData().contains("incoming");
  });
  const notifications::SmsOutcome out =
      notifications::runSms(*fake.services, notifications::kSmsWeb, &component, QStringLiteral("LONG"), kNumber);
  EXPECT_EQ(listed, true);
  EXPECT_TRUE(out.sent) << out.error.toStdString();
  EXPECT_EQ(gatewayReceived().size(), 2);
}

// The window's own `smsdacasella` has no box to take its text from: it ends there.
TEST_F(WebSms, WebsSmsdacasellaEndsAtItsMissingBox) {
  open(jtraderRow4());
  w->numero->setText(kNumber);
  w->smsdacasella();
  EXPECT_TRUE(local(notifications::kSmsDataFile).isEmpty());
  EXPECT_TRUE(board().isEmpty());
  EXPECT_EQ(w->numero->text(), kNumber);
}

}  // namespace
}  // namespace vendolin::receivers::test
