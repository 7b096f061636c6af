// The composition of `spedisciemail` as a plain function, and mails sent through the Mailer
// over libcurl to a local aiosmtpd.
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTimeZone>
#include <QTimer>

#include <gtest/gtest.h>

#include "common/settings.h"
#include "platform/curlmailer.h"
#include "notifications/mailmessage.h"
#include "support/eventwait.h"
#include "support/fakeservices.h"
#include "support/localservers.h"
#include "support/paramnames.h"
#include "support/tempdir.h"

namespace vendolin::notifications {
namespace {

using vendolin::test::LocalServer;
using vendolin::test::TempDir;

const MailStamp kStamp{QDateTime(QDate(2026, 12, 14), QTime(10, 0, 0), QTimeZone(3600)),
                       QStringLiteral("4f1c-77")};

MailBoxes boxes(const QString& server = QStringLiteral("127.0.0.1")) {
  MailBoxes b;
  b.email_notifica = QStringLiteral("dest@example.com");
  b.emailmittente = QStringLiteral("vendolin@example.com");
  b.smtpserver = server;
  return b;
}

// ---- The composition ----

TEST(SpedisciemailMail, TheMessageAsItTravels) {
  MailBoxes b = boxes(QStringLiteral("smtp.example.com"));
  b.porta = QStringLiteral("587");
  b.smtpuser = QStringLiteral("mario");
  b.smtppass = QStringLiteral("segreta");
  const ComposedMail m =
      spedisciemailMail(b, QStringLiteral("Manuale. Ch:4 Posizione attuale LONG"),
                        QStringLiteral("mario@example.com"), kStamp);
  ASSERT_TRUE(m.composed());
  EXPECT_EQ(m.server.host, u"smtp.example.com");
  EXPECT_EQ(m.server.port, u"587");
  EXPECT_EQ(m.server.userName, u"mario");
  EXPECT_EQ(m.server.password, u"segreta");
  EXPECT_EQ(m.mail.from, u"vendolin@example.com");
  EXPECT_EQ(m.mail.recipients, QStringList({QStringLiteral("dest@example.com")}));
  EXPECT_EQ(m.mail.message,
            QByteArray("Date: Mon, 14 Dec 2026 10:00:00 +0100\r\n"
                       "From: vendolin@example.com\r\n"
                       "Sender: vendolin@example.com\r\n"
                       "To: dest@example.com\r\n"
                       "Subject: mario@example.com - Manuale. Ch:4 Posizione attuale LONG\r\n"
                       "Message-ID: <4f1c-77@example.com>\r\n"
                       "MIME-Version: 1.0\r\n"
                       "Content-Type: text/plain; charset=UTF-8\r\n"
                       "Content-Transfer-Encoding: quoted-printable\r\n"
                       "\r\n"
                       "Manuale. Ch:4 Posizione attuale LONG\r\n"));
}

struct RefusalCase {
  const char* name;
  QString messaggio;
  QString recipients;
  QString sender;
  QString refusal;
  QString fault;
};

class SpedisciemailRefusal : public ::testing::TestWithParam<RefusalCase> {};

// The two boxes of the original, then the addresses that cannot stand on the envelope.
TEST_P(SpedisciemailRefusal, SendsNothing) {
  const RefusalCase& c = GetParam();
  MailBoxes b = boxes();
  b.email_notifica = c.recipients;
  b.emailmittente = c.sender;
  const ComposedMail m = spedisciemailMail(b, c.messaggio, QStringLiteral("mario"), kStamp);
  EXPECT_EQ(m.refusal, c.refusal);
  EXPECT_EQ(m.fault, c.fault);
  EXPECT_FALSE(m.composed());
  EXPECT_TRUE(m.mail.message.isEmpty());
}

const QString kTo = QStringLiteral("dest@example.com");
const QString kFrom = QStringLiteral("vendolin@example.com");

INSTANTIATE_TEST_SUITE_P(
    Cases, SpedisciemailRefusal,
    ::testing::Values(
        RefusalCase{"blanks only",
                    QStringLiteral("   "),
                    kTo,
                    kFrom,
                    QStringLiteral("Inserisci il tuo nome"),
                    {}},
        RefusalCase{
            "empty text", QString(), kTo, kFrom, QStringLiteral("Inserisci il tuo nome"), {}},
        RefusalCase{"recipient design text",
                    QStringLiteral("LONG"),
                    QStringLiteral("Inserisci email destinatario"),
                    kFrom,
                    QStringLiteral("Inserisci la tua email"),
                    {}},
        RefusalCase{
            "sender design text",
            QStringLiteral("LONG"),
            kTo,
            QStringLiteral("Inserisci email del mittente"),
            {},
            QStringLiteral("indirizzo del mittente non valido: Inserisci email del mittente")},
        RefusalCase{
            "recipient with a blank",
            QStringLiteral("LONG"),
            QStringLiteral("dest@example.com; mario rossi@example.com"),
            kFrom,
            {},
            QStringLiteral("indirizzo del destinatario non valido: mario rossi@example.com")},
        RefusalCase{"recipient with angle brackets",
                    QStringLiteral("LONG"),
                    QStringLiteral("<dest@example.com>"),
                    kFrom,
                    {},
                    QStringLiteral("indirizzo del destinatario non valido: <dest@example.com>")},
        RefusalCase{"at sign alone",
                    QStringLiteral("LONG"),
                    QStringLiteral("@"),
                    kFrom,
                    {},
                    QStringLiteral("indirizzo del destinatario non valido: @")}),
    vendolin::test::ByName());

// Recipients are the parts between "," and ";"; any at sign passes the original's check.
TEST(SpedisciemailMail, RecipientsFromTheBoxAlone) {
  MailBoxes b = boxes();
  b.email_notifica = QStringLiteral(" a@x.it; b@y.it ,,c@z.it; ");
  const ComposedMail m =
      spedisciemailMail(b, QStringLiteral("LONG"), QStringLiteral("mario"), kStamp);
  ASSERT_TRUE(m.composed());
  EXPECT_EQ(m.mail.recipients, QStringList({QStringLiteral("a@x.it"), QStringLiteral("b@y.it"),
                                            QStringLiteral("c@z.it")}));
  EXPECT_TRUE(m.mail.message.contains("To: a@x.it,\r\n b@y.it,\r\n c@z.it\r\n"));
}

// A text that is not plain short ASCII goes in the subject as RFC 2047 words; a line break in
// it is a blank, so it adds no header; the body is quoted-printable, no line beginning with a
// full stop.
TEST(SpedisciemailMail, TextsAddNoHeaderAndNoLine) {
  const ComposedMail m =
      spedisciemailMail(boxes(), QStringLiteral("è\r\nBcc: x@example.com\r\n.\r\n=fine"),
                        QStringLiteral("mario"), kStamp);
  ASSERT_TRUE(m.composed());
  const QByteArray& data = m.mail.message;
  const qsizetype split = data.indexOf("\r\n\r\n");
  const QByteArray headers = data.left(split);
  EXPECT_FALSE(headers.contains("\nBcc"));
  EXPECT_TRUE(headers.contains("\r\nSubject: =?UTF-8?B?"));
  EXPECT_EQ(QString::fromUtf8(
                QByteArray::fromBase64(headers.mid(headers.indexOf("?B?") + 3).split('?').front())),
            QStringLiteral("mario - è  Bcc: x@example.com  .  =fine"));
  EXPECT_EQ(data.mid(split + 4), QByteArray("=C3=A8\r\nBcc: x@example.com\r\n=2E\r\n=3Dfine\r\n"));
  EXPECT_EQ(m.mail.recipients, QStringList({QStringLiteral("dest@example.com")}));
}

struct ServerCase {
  const char* name;
  MailServer server;
  QString address;
  QString fault;
};

class MailServerAddress : public ::testing::TestWithParam<ServerCase> {};

// Port 25 when empty, TLS from the start on 465; a box that names no usable server is refused
// with its reason.
TEST_P(MailServerAddress, FromTheBoxes) {
  const ServerCase& c = GetParam();
  QString fault;
  EXPECT_EQ(mailServerAddress(c.server, &fault), c.address);
  EXPECT_EQ(fault, c.fault);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MailServerAddress,
    ::testing::Values(
        ServerCase{"empty port",
                   {QStringLiteral("smtp.example.com"), {}, {}, {}},
                   QStringLiteral("smtp://smtp.example.com:25"),
                   {}},
        ServerCase{"port 465",
                   {QStringLiteral(" smtp.example.com "), QStringLiteral("465"), {}, {}},
                   QStringLiteral("smtps://smtp.example.com:465"),
                   {}},
        ServerCase{"port 587",
                   {QStringLiteral("smtp.example.com"), QStringLiteral("587"), {}, {}},
                   QStringLiteral("smtp://smtp.example.com:587"),
                   {}},
        ServerCase{"empty server",
                   {QString(), QStringLiteral("25"), {}, {}},
                   {},
                   QStringLiteral("server SMTP non indicato")},
        ServerCase{"port not a number",
                   {QStringLiteral("smtp.example.com"), QStringLiteral("abc"), {}, {}},
                   {},
                   QStringLiteral("porta SMTP non valida: abc")},
        ServerCase{"port 0",
                   {QStringLiteral("smtp.example.com"), QStringLiteral("0"), {}, {}},
                   {},
                   QStringLiteral("porta SMTP non valida: 0")},
        ServerCase{"host with a path",
                   {QStringLiteral("smtp.example.com/x y"), {}, {}, {}},
                   {},
                   QStringLiteral("server SMTP non valido: smtp.example.com/x y")}),
    vendolin::test::ByName());

// ---- Mails to aiosmtpd ----

// A message as the server took it.
struct Arrived {
  QString from;
  QStringList to;
  QString login;
  QByteArray data;
  QString subject;
  QString body;
};

class MailToServer : public ::testing::Test {
 protected:
  void SetUp() override {
    fake.services->settings.setValue(QString::fromLatin1(setting::kTransferTimeout),
                                     QStringLiteral("10"));
  }

  bool startServer(const LocalServer::SmtpOptions& options = {}) {
    server = LocalServer::smtp(record(), options);
    return server != nullptr;
  }
  QString record() const { return dir.file(QStringLiteral("mail.jsonl")); }

  MailServer at(const QString& user = {}, const QString& password = {}) const {
    return {QStringLiteral("127.0.0.1"), QString::number(server->port()), user, password};
  }

  // Queues the mail and lets events run until it is told how it went.
  MailResult deliver(const MailServer& to, const OutgoingMail& mail) {
    std::optional<MailResult> result;
    mailer.send(to, mail, nullptr, [&](const MailResult& r) { result = r; });
    EXPECT_TRUE(vendolin::test::runEventsUntil([&] { return result.has_value(); }, 20'000));
    return result.value_or(MailResult{});
  }

  OutgoingMail compose(const QString& messaggio) const {
    const ComposedMail m = spedisciemailMail(boxes(), messaggio, QStringLiteral("mario"), kStamp);
    EXPECT_TRUE(m.composed());
    return m.mail;
  }

  QList<Arrived> arrived() const {
    QList<Arrived> out;
    QFile f(record());
    if (!f.open(QIODevice::ReadOnly)) return out;
    for (const QByteArray& line : f.readAll().split('\n')) {
      if (line.isEmpty()) continue;
      const QJsonObject o = QJsonDocument::fromJson(line).object();
      QStringList to;
      for (const QJsonValue& v : o.value(u"to").toArray()) to.append(v.toString());
      QString body = o.value(u"body").toString();
      body.remove(u'\r');
      out.append({o.value(u"from").toString(), to, o.value(u"login").toString(),
                  o.value(u"data").toString().toLatin1(), o.value(u"subject").toString(), body});
    }
    return out;
  }

  TempDir dir;
  vendolin::test::FakeServices fake{dir.path()};
  CurlMailer mailer{fake.services->settings, fake.services->handOvers};
  std::unique_ptr<LocalServer> server;
};

TEST_F(MailToServer, TheFieldsArriveWithoutALogin) {
  ASSERT_TRUE(startServer());
  const MailResult r = deliver(at(), compose(QStringLiteral("Posizione attuale LONG è")));
  EXPECT_TRUE(r.sent) << r.error.toStdString();
  const QList<Arrived> got = arrived();
  ASSERT_EQ(got.size(), 1);
  EXPECT_EQ(got[0].from, u"vendolin@example.com");
  EXPECT_EQ(got[0].to, QStringList({QStringLiteral("dest@example.com")}));
  EXPECT_TRUE(got[0].login.isEmpty());
  EXPECT_EQ(got[0].subject, QStringLiteral("mario - Posizione attuale LONG è"));
  EXPECT_EQ(got[0].body, QStringLiteral("Posizione attuale LONG è\n"));
  EXPECT_TRUE(got[0].data.contains("\r\nSender: vendolin@example.com\r\n"));
  EXPECT_TRUE(got[0].data.contains("\r\nMessage-ID: <4f1c-77@example.com>\r\n"));
}

struct LoginCase {
  const char* name;
  QString user;
  QString password;
  bool sent;
  QString reasonStart;
};

class MailLogin : public MailToServer, public ::testing::WithParamInterface<LoginCase> {};

// A server that wants a login, offers no encryption and is named in the setting that allows a
// clear login to it: the right login sends, a wrong password or none is told.
TEST_P(MailLogin, AgainstAServerThatWantsOne) {
  const LoginCase& c = GetParam();
  fake.services->settings.setValue(QString::fromLatin1(setting::kMailAllowClearLoginHosts),
                                   QStringLiteral("mail.example.com 127.0.0.1"));
  ASSERT_TRUE(startServer({QStringLiteral("mario"), QStringLiteral("segreta"), {}, {}, {}}));
  const MailResult r = deliver(at(c.user, c.password), compose(QStringLiteral("LONG")));
  EXPECT_EQ(r.sent, c.sent);
  EXPECT_TRUE(r.error.startsWith(c.reasonStart)) << r.error.toStdString();
  EXPECT_EQ(arrived().size(), c.sent ? 1 : 0);
  if (c.sent) {
    EXPECT_EQ(arrived().front().login, u"mario");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MailLogin,
    ::testing::Values(
        LoginCase{"right login", QStringLiteral("mario"), QStringLiteral("segreta"), true, {}},
        LoginCase{"wrong password", QStringLiteral("mario"), QStringLiteral("sbagliata"), false,
                  QStringLiteral("accesso negato: nome utente o password errati")},
        LoginCase{"no account", {}, {}, false, QStringLiteral("")}),
    vendolin::test::ByName());

// With an account, the login goes only over TLS: to a server that offers no STARTTLS nothing
// is sent, not even the login, and the reason says what to do; unless the setting names that
// host as written in the box.
struct ClearLoginCase {
  const char* name;
  const char* setting;
  bool sent;
};

class MailClearLogin : public MailToServer,
                       public ::testing::WithParamInterface<ClearLoginCase> {};

TEST_P(MailClearLogin, OnlyWhereTheSettingAllowsIt) {
  const ClearLoginCase& c = GetParam();
  fake.services->settings.setValue(QString::fromLatin1(setting::kMailAllowClearLoginHosts),
                                   QString::fromUtf8(c.setting));
  ASSERT_TRUE(startServer({QStringLiteral("mario"), QStringLiteral("segreta"), {}, {}, {}}));
  const MailResult r =
      deliver(at(QStringLiteral("mario"), QStringLiteral("segreta")), compose(QStringLiteral("LONG")));
  EXPECT_EQ(r.sent, c.sent) << r.error.toStdString();
  EXPECT_EQ(arrived().size(), c.sent ? 1 : 0);
  const QByteArray logins = TempDir::read(record() + QStringLiteral(".logins"));
  if (c.sent) {
    EXPECT_EQ(logins, QByteArray("mario\n"));
    return;
  }
  EXPECT_EQ(logins, QByteArray());  // the password never left
  EXPECT_EQ(r.error, noEncryptionText(QStringLiteral("127.0.0.1"),
                                      fake.services->settings.filePath()));
  EXPECT_TRUE(r.error.startsWith(QStringLiteral(
      "il server SMTP 127.0.0.1 non offre una connessione cifrata (STARTTLS)")))
      << r.error.toStdString();
  EXPECT_TRUE(r.error.contains(QStringLiteral("mail/allow_clear_login_hosts")));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MailClearLogin,
    ::testing::Values(ClearLoginCase{"no setting", "", false},
                      ClearLoginCase{"another host", "mail.example.com", false},
                      ClearLoginCase{"no wildcard", "*", false},
                      ClearLoginCase{"a name for the address", "localhost", false},
                      ClearLoginCase{"the host", "127.0.0.1", true},
                      ClearLoginCase{"the host among others", "mail.example.com, 127.0.0.1;x", true}),
    vendolin::test::ByName());

// The setting names hosts as written in the server box, letter case aside; no wildcard.
// (Without an account nothing secret goes: such a mail is sent where no encryption is offered,
// TheFieldsArriveWithoutALogin.)
TEST(ClearLoginAllowedTest, TheSettingNamesHostsAsWritten) {
  EXPECT_TRUE(clearLoginAllowed(QStringLiteral("smtp.example.com"), QStringLiteral("smtp.example.com")));
  EXPECT_TRUE(clearLoginAllowed(QStringLiteral("a, SMTP.example.com ;b"), QStringLiteral(" smtp.EXAMPLE.com ")));
  EXPECT_FALSE(clearLoginAllowed(QStringLiteral("example.com"), QStringLiteral("smtp.example.com")));
  EXPECT_FALSE(clearLoginAllowed(QStringLiteral("*"), QStringLiteral("smtp.example.com")));
  EXPECT_FALSE(clearLoginAllowed(QString(), QStringLiteral("smtp.example.com")));
  EXPECT_FALSE(clearLoginAllowed(QStringLiteral(" , "), QString()));
}

// A line break and a header in the text stay in the one subject line; the one recipient is
// the box's; a body line of a full stop arrives as such.
TEST_F(MailToServer, TextsCannotAddHeadersOrEndTheMessage) {
  ASSERT_TRUE(startServer());
  ASSERT_TRUE(deliver(at(), compose(QStringLiteral("LONG\r\nBcc: x@example.com"))).sent);
  ASSERT_TRUE(deliver(at(), compose(QStringLiteral("prima\n.\ndopo"))).sent);
  const QList<Arrived> got = arrived();
  ASSERT_EQ(got.size(), 2);
  EXPECT_EQ(got[0].to, QStringList({QStringLiteral("dest@example.com")}));
  EXPECT_EQ(got[0].subject, QStringLiteral("mario - LONG  Bcc: x@example.com"));
  const QByteArray headers = got[0].data.left(got[0].data.indexOf("\r\n\r\n"));
  EXPECT_EQ(headers.count("\r\nSubject:"), 1);
  EXPECT_FALSE(headers.contains("\nBcc:"));
  EXPECT_EQ(got[1].body, QStringLiteral("prima\n.\ndopo\n"));
}

// A refused recipient is told: nothing is sent to the others either.
TEST_F(MailToServer, ARefusedRecipientIsTold) {
  ASSERT_TRUE(startServer({{}, {}, QStringLiteral("dest@example.com"), {}, {}}));
  const MailResult r = deliver(at(), compose(QStringLiteral("LONG")));
  EXPECT_FALSE(r.sent);
  EXPECT_FALSE(r.error.isEmpty());
  EXPECT_TRUE(arrived().isEmpty());
}

// A server that never answers ends at the time limit, while the program's timers go on.
TEST_F(MailToServer, ASilentServerEndsAtTheTimeLimitWhileEventsGoOn) {
  fake.services->settings.setValue(QString::fromLatin1(setting::kTransferTimeout),
                                   QStringLiteral("1"));
  server = LocalServer::silent();
  ASSERT_TRUE(server);
  int ticks = 0;
  QTimer timer;
  timer.setInterval(50);
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  timer.start();
  QElapsedTimer clock;
  clock.start();
  std::optional<MailResult> result;
  mailer.send(at(), compose(QStringLiteral("LONG")), nullptr,
              [&](const MailResult& r) { result = r; });
  EXPECT_LT(clock.elapsed(), 200);  // queued, not waited for
  EXPECT_EQ(mailer.pending(), 1);
  ASSERT_TRUE(vendolin::test::runEventsUntil([&] { return result.has_value(); }, 10'000));
  EXPECT_FALSE(result->sent);
  EXPECT_TRUE(result->error.startsWith(QStringLiteral("tempo scaduto")))
      << result->error.toStdString();
  EXPECT_GE(clock.elapsed(), 900);
  EXPECT_GE(ticks, 5);
  EXPECT_EQ(mailer.pending(), 0);
}

// libcurl waits for an SMTP server's answer to the end of a message in a blocking loop of its
// own: a mail goes on the mailer's own thread, so the program's timers keep ticking while the
// server holds that answer, and a server that never gives it ends the mail at the time limit.
TEST_F(MailToServer, AServerHoldingItsAnswerToTheMessageEndsAtTheLimitWhileEventsGoOn) {
  fake.services->settings.setValue(QString::fromLatin1(setting::kTransferTimeout),
                                   QStringLiteral("1"));
  LocalServer::SmtpOptions holding;
  holding.holdDataSeconds = 60;
  ASSERT_TRUE(startServer(holding));
  vendolin::test::Ticker ticker(20);
  QElapsedTimer clock;
  clock.start();
  std::optional<MailResult> result;
  mailer.send(at(), compose(QStringLiteral("LONG")), nullptr,
              [&](const MailResult& r) { result = r; });
  ASSERT_TRUE(vendolin::test::runEventsUntil([&] { return result.has_value(); }, 10'000));
  EXPECT_FALSE(result->sent);
  EXPECT_TRUE(result->error.startsWith(QStringLiteral("tempo scaduto")))
      << result->error.toStdString();
  EXPECT_GE(clock.elapsed(), 900);
  EXPECT_LT(clock.elapsed(), 4000);
  EXPECT_LT(ticker.longestGapMs(), 700);
  // The message had arrived whole: the server held only its answer.
  EXPECT_TRUE(TempDir::read(record() + QStringLiteral(".connections")).contains("data"));
  EXPECT_EQ(mailer.pending(), 0);
}

// An empty server box is told from the event loop, never inside the call that queued it.
TEST_F(MailToServer, AnEmptyServerBoxIsTold) {
  std::optional<MailResult> result;
  mailer.send({}, compose(QStringLiteral("LONG")), nullptr,
              [&](const MailResult& r) { result = r; });
  EXPECT_FALSE(result.has_value());
  ASSERT_TRUE(vendolin::test::runEventsUntil([&] { return result.has_value(); }, 5'000));
  EXPECT_FALSE(result->sent);
  EXPECT_EQ(result->error, QStringLiteral("server SMTP non indicato"));
}

// Mails go one after the other in the order they were queued; a sender that went away hears
// nothing, though its mail goes. Each holds the process until it has gone.
TEST_F(MailToServer, MailsGoInTheirOrderAndAClosedWindowHearsNothing) {
  ASSERT_TRUE(startServer());
  auto window = std::make_unique<QObject>();
  bool told = false;
  std::optional<MailResult> second;
  mailer.send(at(), compose(QStringLiteral("primo")), window.get(),
              [&](const MailResult&) { told = true; });
  mailer.send(at(), compose(QStringLiteral("secondo")), nullptr,
              [&](const MailResult& r) { second = r; });
  EXPECT_EQ(mailer.pending(), 2);
  EXPECT_EQ(fake.services->handOvers.pending(), 2);
  window.reset();
  ASSERT_TRUE(vendolin::test::runEventsUntil([&] { return second.has_value(); }, 20'000));
  EXPECT_TRUE(second->sent);
  EXPECT_EQ(fake.services->handOvers.pending(), 0);
  EXPECT_FALSE(told);
  const QList<Arrived> got = arrived();
  ASSERT_EQ(got.size(), 2);
  EXPECT_EQ(got[0].body, u"primo\n");
  EXPECT_EQ(got[1].body, u"secondo\n");
}

// A mailer that goes (the process ends) in the middle of a slow server's answer waits for
// nothing, and the server gets no message, not even part of one.
TEST_F(MailToServer, AMailCutOffAsTheProcessEndsWaitsForNothingAndSendsNothing) {
  LocalServer::SmtpOptions slow;
  slow.slowSeconds = 2;
  ASSERT_TRUE(startServer(slow));
  auto ending = std::make_unique<CurlMailer>(fake.services->settings, fake.services->handOvers);
  ending->send(at(), compose(QStringLiteral("interrotta")), nullptr, {});
  ASSERT_TRUE(vendolin::test::runEventsUntil(
      [&] { return QFile::exists(record() + QStringLiteral(".connections")); }, 20'000));
  QElapsedTimer t;
  t.start();
  ending.reset();
  EXPECT_LT(t.elapsed(), 500);
  EXPECT_EQ(fake.services->handOvers.pending(), 0);
  vendolin::test::runEventsFor(3000);  // the server's answer would have come
  EXPECT_TRUE(arrived().isEmpty());
}

// STARTTLS offered with a certificate no authority signed: the certificate is checked and
// the mail does not go.
TEST_F(MailToServer, CertificatesAreVerified) {
  const QString cert = dir.file(QStringLiteral("cert.pem"));
  const QString key = dir.file(QStringLiteral("key.pem"));
  QProcess openssl;
  openssl.start(QStringLiteral("openssl"),
                {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                 QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"),
                 key, QStringLiteral("-out"), cert, QStringLiteral("-days"), QStringLiteral("1"),
                 QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1")});
  ASSERT_TRUE(openssl.waitForFinished(60'000));
  ASSERT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();
  ASSERT_TRUE(startServer({{}, {}, {}, cert, key}));
  const MailResult r = deliver(at(), compose(QStringLiteral("LONG")));
  EXPECT_FALSE(r.sent);
  EXPECT_TRUE(r.error.startsWith(QStringLiteral("il certificato del server non è valido")))
      << r.error.toStdString();
  EXPECT_TRUE(arrived().isEmpty());
}

}  // namespace
}  // namespace vendolin::notifications
