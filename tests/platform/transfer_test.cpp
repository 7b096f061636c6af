#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

#include <unistd.h>

#include <curl/curl.h>

#include "common/settings.h"
#include "common/urltext.h"
#include "platform/curltransfer.h"
#include "platform/endsignals.h"
#include "platform/inet.h"
#include "support/eventwait.h"
#include "support/fakeservices.h"
#include "support/localservers.h"
#include "support/loopbacksignalserver.h"
#include "support/paramnames.h"
#include "support/tempdir.h"

namespace vendolin {
namespace {

using test::FakeServices;
using test::LocalServer;
using test::StalledListener;
using test::TempDir;

const QString kUser = QStringLiteral("vendor");
const QString kPassword = QStringLiteral("s3cret pass");

// --- Plain functions ---------------------------------------------------------------------

// Every reason a user reads is Italian; curl's own words follow in parentheses.
TEST(TransferFailureTextTest, SaysWhyInItalian) {
  struct Case {
    int curlCode;
    long httpStatus;
    const char* curlWords;
    const char* text;
  };
  const Case cases[] = {
      {CURLE_COULDNT_RESOLVE_HOST, 0, "Could not resolve host: vendor.example",
       "server non trovato: il nome non corrisponde a nessun indirizzo (Could not resolve host: "
       "vendor.example)"},
      {CURLE_COULDNT_CONNECT, 0, "Failed to connect to 127.0.0.1 port 1: Connection refused",
       "connessione al server non riuscita (Failed to connect to 127.0.0.1 port 1: Connection "
       "refused)"},
      {CURLE_OPERATION_TIMEDOUT, 0, "Operation timed out after 1000 milliseconds",
       "tempo scaduto: il server non ha risposto in tempo (Operation timed out after 1000 "
       "milliseconds)"},
      {CURLE_LOGIN_DENIED, 530, "Access denied: 530",
       "accesso negato: nome utente o password errati (Access denied: 530)"},
      {CURLE_REMOTE_FILE_NOT_FOUND, 550, "", "file non trovato sul server (Remote file not found)"},
      {CURLE_FTP_COULDNT_RETR_FILE, 550, "RETR response: 550",
       "file non trovato sul server (RETR response: 550)"},
      {CURLE_PARTIAL_FILE, 200, "transfer closed with 10 bytes remaining to read",
       "trasferimento interrotto: il file è arrivato incompleto (transfer closed with 10 bytes "
       "remaining to read)"},
      {CURLE_GOT_NOTHING, 0, "Empty reply from server",
       "il server ha chiuso la connessione senza rispondere (Empty reply from server)"},
      {CURLE_SSL_CONNECT_ERROR, 0, "",
       "connessione sicura (SSL/TLS) non riuscita (SSL connect error)"},
      {CURLE_UNKNOWN_OPTION, 0, "",
       "trasferimento non riuscito, errore 48 di curl (An unknown option was passed in to "
       "libcurl)"},
      // An HTTP error status is told by its meaning and number, without curl's repetition.
      {CURLE_HTTP_RETURNED_ERROR, 404, "The requested URL returned error: 404",
       "pagina o file non trovato sul server (errore HTTP 404)"},
      {CURLE_HTTP_RETURNED_ERROR, 403, "", "accesso negato dal server (errore HTTP 403)"},
      {CURLE_HTTP_RETURNED_ERROR, 401, "",
       "accesso non autorizzato: servono nome utente e password (errore HTTP 401)"},
      {CURLE_HTTP_RETURNED_ERROR, 500, "", "errore interno del server (errore HTTP 500)"},
      {CURLE_HTTP_RETURNED_ERROR, 503, "",
       "servizio temporaneamente non disponibile (errore HTTP 503)"},
      {CURLE_HTTP_RETURNED_ERROR, 418, "", "richiesta rifiutata dal server (errore HTTP 418)"},
      {CURLE_HTTP_RETURNED_ERROR, 599, "", "errore del server (errore HTTP 599)"},
      {CURLE_OK, 304, "", "risposta inattesa del server (errore HTTP 304)"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(transferFailureText(c.curlCode, c.httpStatus, QString::fromUtf8(c.curlWords)),
              QString::fromUtf8(c.text))
        << c.curlCode << " " << c.httpStatus;
}

// The reasons the transfer component gives itself are Italian too.
TEST(TransferFailureTextTest, RefusalsBeforeATransferAreItalian) {
  TempDir dir;
  FakeServices fake(dir.path());
  Inet inet(*fake.services);
  EXPECT_EQ(inet.OpenURL(QStringLiteral("/cgi-bin/get_password.asp?11=x")), std::nullopt);
  EXPECT_TRUE(inet.errorText().startsWith(
      QStringLiteral("indirizzo non valido (serve un indirizzo http, https o ftp): ")))
      << inet.errorText().toStdString();
  EXPECT_FALSE(inet.Execute(QStringLiteral("FTP://vendor.example"), QStringLiteral("MKDIR x")));
  EXPECT_EQ(inet.errorText(), QStringLiteral("comando di trasferimento sconosciuto: MKDIR x"));
  EXPECT_FALSE(inet.Execute(QStringLiteral("http://vendor.example"), QStringLiteral("DIR")));
  EXPECT_EQ(inet.errorText(), QStringLiteral("indirizzo FTP non valido: http://vendor.example"));
}

TEST(FtpCommandTest, ReadsTheCommandsAsCallersWriteThem) {
  using Verb = FtpCommand::Verb;
  struct Case {
    const char* text;
    Verb verb;
    const char* remote;
    const char* local;
  };
  const Case cases[] = {
      {"get  /top/mdb-database/_vendolin/news.txt c:\\vendolin_keria\\_vendolin\\news.txt",
       Verb::Get, "/top/mdb-database/_vendolin/news.txt",
       "c:\\vendolin_keria\\_vendolin\\news.txt"},
      // The server list's local path carries a blank of its own in front.
      {"get  /top/mdb-database/_vendolin/servers.txt  c:\\vendolin\\servers.txt", Verb::Get,
       "/top/mdb-database/_vendolin/servers.txt", "c:\\vendolin\\servers.txt"},
      {"PUT  c:\\vendolin\\vuq04\\01.txt \\site\\vuq\\vuq04\\01.txt", Verb::Put,
       "\\site\\vuq\\vuq04\\01.txt", "c:\\vendolin\\vuq04\\01.txt"},
      {"put  c:\\wide.txt incoming/wide.txt", Verb::Put, "incoming/wide.txt", "c:\\wide.txt"},
      {"DIR", Verb::Dir, "", ""},
      {"dir pub", Verb::Dir, "pub", ""},
      {"CLOSE", Verb::Close, "", ""},
  };
  for (const Case& c : cases) {
    const std::optional<FtpCommand> cmd = parseFtpCommand(QString::fromUtf8(c.text));
    ASSERT_TRUE(cmd) << c.text;
    EXPECT_EQ(cmd->verb, c.verb) << c.text;
    EXPECT_EQ(cmd->remotePath, QString::fromUtf8(c.remote)) << c.text;
    EXPECT_EQ(cmd->localPath, QString::fromUtf8(c.local)) << c.text;
  }
  for (const char* wrong :
       {"", "   ", "get  only-one", "PUT  a b c", "DELETE x", "CLOSE now", "DIR a b"}) {
    EXPECT_FALSE(parseFtpCommand(QString::fromUtf8(wrong))) << wrong;
  }
}

TEST(FtpAddressTest, RootAndLoginFolderPathsAndEncodedNames) {
  struct Case {
    const char* site;
    const char* path;
    bool folder;
    const char* address;
  };
  const Case cases[] = {
      {"FTP://ftp.example.com", "/top/mdb-database/_vendolin/news.txt", false,
       "ftp://ftp.example.com//top/mdb-database/_vendolin/news.txt"},
      {"ftp://127.0.0.1:2121", "incoming/wide.txt", false,
       "ftp://127.0.0.1:2121/incoming/wide.txt"},
      {"FTP://h", "\\site\\vuq\\vuq04\\01.txt", false, "ftp://h//site/vuq/vuq04/01.txt"},
      {"FTP://h/ignored", "/a b/c#d?.txt", false, "ftp://h//a%20b/c%23d%3F.txt"},
      {"FTP://h", "", true, "ftp://h/"},
      {"FTP://h", "pub", true, "ftp://h/pub/"},
      {"http://h", "x", false, ""},
      {"ftp:/h", "x", false, ""},
      {"", "x", false, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ftpAddress(QString::fromUtf8(c.site), QString::fromUtf8(c.path), c.folder),
              QString::fromUtf8(c.address))
        << c.site << " " << c.path;
  }
}

TEST(TransferLimitsTest, SettingsInSecondsWithDefaultsForEmptyOrWrongValues) {
  TempDir dir;
  Settings settings(dir.file(QStringLiteral("settings.ini")));
  const TransferLimits defaults;
  TransferLimits limits = transferLimits(settings);
  EXPECT_EQ(limits.connectMs, defaults.connectMs);
  EXPECT_EQ(limits.transferMs, defaults.transferMs);
  EXPECT_EQ(limits.downloadMs, defaults.downloadMs);

  settings.setValue(QString::fromLatin1(setting::kTransferConnectTimeout), QStringLiteral("2.5"));
  settings.setValue(QString::fromLatin1(setting::kTransferTimeout), QStringLiteral(" 300 "));
  settings.setValue(QString::fromLatin1(setting::kDownloadTimeout), QStringLiteral("0"));
  limits = transferLimits(settings);
  EXPECT_EQ(limits.connectMs, 2500);
  EXPECT_EQ(limits.transferMs, 300'000);
  EXPECT_EQ(limits.downloadMs, defaults.downloadMs);

  settings.setValue(QString::fromLatin1(setting::kTransferTimeout), QStringLiteral("abc"));
  settings.setValue(QString::fromLatin1(setting::kDownloadTimeout), QStringLiteral("-4"));
  limits = transferLimits(settings);
  EXPECT_EQ(limits.transferMs, defaults.transferMs);
  EXPECT_EQ(limits.downloadMs, defaults.downloadMs);
}

// --- Against servers on 127.0.0.1 --------------------------------------------------------

class TransferTest : public ::testing::Test {
 protected:
  TransferTest() : fake(dir.file(QStringLiteral("root"))) {
    setLimits(QStringLiteral("5"), QStringLiteral("5"));
  }

  Services& services() { return *fake.services; }
  void setLimits(const QString& transferSeconds, const QString& downloadSeconds) {
    services().settings.setValue(QString::fromLatin1(setting::kTransferTimeout), transferSeconds);
    services().settings.setValue(QString::fromLatin1(setting::kDownloadTimeout), downloadSeconds);
  }
  // The local file of a Windows path of the program.
  QString local(const QString& windowsPath) { return services().paths.toLocal(windowsPath); }
  // Every file in the folder of a local file: no temporary file may stay behind.
  static QStringList filesBeside(const QString& path) {
    return QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files);
  }
  std::unique_ptr<LocalServer> startFtp(int bytesPerSecond = 0) {
    return LocalServer::ftp(ftpRoot.path(), kUser, kPassword, bytesPerSecond);
  }
  void login(Inet& inet, const LocalServer& server) {
    inet.setURL(server.address(QStringLiteral("FTP")));
    inet.setUserName(kUser);
    inet.setPassword(kPassword);
  }
  // The callers' wait: poll the busy state, processing window events in between.
  static void pollUntilIdle(const Inet& inet) {
    while (inet.StillExecuting()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }

  TempDir dir;
  TempDir ftpRoot;
  TempDir webRoot;
  FakeServices fake;
};

TEST_F(TransferTest, FtpGetOfAnExistingAndAMissingFile) {
  ftpRoot.write(QStringLiteral("top/mdb-database/_vendolin/news.txt"), "\"Benvenuti\"\r\n");
  auto server = startFtp();
  ASSERT_TRUE(server);
  const QString news = QStringLiteral("c:\\vendolin_keria\\_vendolin\\news.txt");
  struct Case {
    const char* remote;
    bool ok;
  };
  for (const Case c : {Case{"/top/mdb-database/_vendolin/news.txt", true},
                       Case{"/top/mdb-database/_vendolin/missing.txt", false}}) {
    QFile::remove(local(news));
    Inet inet(services());
    login(inet, *server);
    const QString command = QStringLiteral("get  %1 %2").arg(QString::fromUtf8(c.remote), news);
    ASSERT_TRUE(inet.Execute(inet.URL(), command)) << inet.errorText().toStdString();
    EXPECT_TRUE(inet.StillExecuting());
    pollUntilIdle(inet);
    EXPECT_EQ(inet.succeeded(), c.ok) << c.remote;
    if (c.ok) {
      EXPECT_EQ(TempDir::read(local(news)), QByteArray("\"Benvenuti\"\r\n"));
      EXPECT_EQ(inet.state(), kStateResponseCompleted);
    } else {
      EXPECT_FALSE(QFileInfo::exists(local(news)));
      EXPECT_FALSE(inet.errorText().isEmpty());
      EXPECT_EQ(inet.state(), kStateError);
    }
    EXPECT_EQ(filesBeside(local(news)).size(), c.ok ? 1 : 0);
  }

  // A failed get leaves an earlier local file as it was.
  const QString config = QStringLiteral("c:\\vendolin_keria\\vendolin_cfg_web2.txt");
  dir.write(QStringLiteral("root/drive_c/vendolin_keria/vendolin_cfg_web2.txt"), "old");
  Inet inet(services());
  login(inet, *server);
  ASSERT_TRUE(inet.Execute({}, QStringLiteral("get  /nothing/here.txt ") + config));
  ASSERT_TRUE(inet.waitWhileExecuting());
  EXPECT_FALSE(inet.succeeded());
  EXPECT_EQ(TempDir::read(local(config)), QByteArray("old"));
}

TEST_F(TransferTest, BusyWhileTimersFireAndASecondRequestIsRefused) {
  // The server sends a rate's worth, then a second one, then pauses for about two seconds.
  const QByteArray content(32 * 1024, 'k');
  ftpRoot.write(QStringLiteral("big.bin"), content);
  auto server = startFtp(16 * 1024);
  ASSERT_TRUE(server);
  Inet inet(services());
  login(inet, *server);
  QList<int> states;
  QObject::connect(&inet, &Inet::StateChanged, [&](int s) { states.append(s); });
  int ticksWhileBusy = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    if (inet.StillExecuting()) ++ticksWhileBusy;
  });
  timer.start(10);

  ASSERT_TRUE(inet.Execute(inet.URL(), QStringLiteral("get  big.bin c:\\vendolin\\big.bin")));
  EXPECT_TRUE(inet.StillExecuting());
  EXPECT_FALSE(inet.Execute(inet.URL(), QStringLiteral("DIR")));
  EXPECT_FALSE(inet.OpenURL(server->address()));
  pollUntilIdle(inet);
  timer.stop();

  EXPECT_GE(ticksWhileBusy, 20);
  EXPECT_TRUE(inet.succeeded()) << inet.errorText().toStdString();
  EXPECT_EQ(TempDir::read(local(QStringLiteral("c:\\vendolin\\big.bin"))), content);
  ASSERT_FALSE(states.isEmpty());
  EXPECT_EQ(states.front(), kStateResolving);
  EXPECT_EQ(states.back(), kStateResponseCompleted);
  EXPECT_TRUE(states.contains(kStateReceiving));
  EXPECT_TRUE(std::is_sorted(states.begin(), states.end()));
}

TEST_F(TransferTest, PutCreatesTheRemoteFile) {
  QDir(ftpRoot.path()).mkpath(QStringLiteral("incoming"));
  QDir(ftpRoot.path()).mkpath(QStringLiteral("site/vuq/vuq04"));
  dir.write(QStringLiteral("root/drive_c/wide.txt"), "+39123 record\n");
  auto server = startFtp();
  ASSERT_TRUE(server);
  struct Case {
    const char* remote;
    const char* onServer;
  };
  for (const Case c : {Case{"incoming/wide.txt", "incoming/wide.txt"},
                       Case{"/incoming/wide.txt.do_send", "incoming/wide.txt.do_send"},
                       Case{"\\site\\vuq\\vuq04\\01.txt", "site/vuq/vuq04/01.txt"}}) {
    Inet inet(services());
    login(inet, *server);
    ASSERT_TRUE(inet.Execute(
        inet.URL(), QStringLiteral("PUT  c:\\wide.txt %1").arg(QString::fromUtf8(c.remote))));
    pollUntilIdle(inet);
    EXPECT_TRUE(inet.succeeded()) << c.remote << ": " << inet.errorText().toStdString();
    EXPECT_EQ(TempDir::read(ftpRoot.file(QString::fromUtf8(c.onServer))),
              QByteArray("+39123 record\n"));
  }

  Inet inet(services());
  login(inet, *server);
  EXPECT_FALSE(inet.Execute(inet.URL(), QStringLiteral("PUT  c:\\absent.txt incoming/a.txt")));
  EXPECT_FALSE(inet.StillExecuting());
  EXPECT_TRUE(inet.errorText().contains(QStringLiteral("absent.txt")));

  // A wrong password is a failure, not a success.
  inet.setPassword(QStringLiteral("wrong"));
  ASSERT_TRUE(inet.Execute(inet.URL(), QStringLiteral("PUT  c:\\wide.txt incoming/x.txt")));
  pollUntilIdle(inet);
  EXPECT_FALSE(inet.succeeded());
  EXPECT_FALSE(QFileInfo::exists(ftpRoot.file(QStringLiteral("incoming/x.txt"))));
}

// A command awaited with executeAndWait gets its own outcome, also when a handler that runs
// during its wait awaits another command of the same component: that one waits until the
// first has ended, then runs, and each caller reads how its own transfer went.
TEST_F(TransferTest, ExecuteAndWaitGivesEachCallerItsOwnOutcome) {
  QDir(ftpRoot.path()).mkpath(QStringLiteral("incoming"));
  // The server sends a rate's worth at once, then holds the rest for about two seconds.
  ftpRoot.write(QStringLiteral("big.bin"), QByteArray(48 * 1024, 'k'));
  auto server = startFtp(16 * 1024);
  ASSERT_TRUE(server);
  Inet inet(services());
  login(inet, *server);
  std::optional<Inet::Outcome> inner;
  bool innerStartedWhileBusy = false;
  // Once the first transfer is under way, a handler awaits a second one.
  QObject::connect(&inet, &Inet::StateChanged, &inet, [&] {
    if (inner || innerStartedWhileBusy) return;
    innerStartedWhileBusy = true;
    QTimer::singleShot(0, &inet, [&] {
      innerStartedWhileBusy = inet.StillExecuting();
      // Into a folder the server has not: this one fails.
      inner = inet.executeAndWait({}, QStringLiteral("PUT  c:\\vendolin\\big.bin nothere/x.bin"));
    });
  });
  const Inet::Outcome outer =
      inet.executeAndWait({}, QStringLiteral("get  big.bin c:\\vendolin\\big.bin"));
  EXPECT_TRUE(outer.started);
  EXPECT_TRUE(outer.ok) << outer.error.toStdString();
  EXPECT_FALSE(outer.gone);
  ASSERT_TRUE(inner.has_value());
  EXPECT_TRUE(innerStartedWhileBusy);
  EXPECT_TRUE(inner->started);
  EXPECT_FALSE(inner->ok);
  EXPECT_FALSE(inner->error.isEmpty());
  EXPECT_FALSE(inner->siteUnreachable);

  // Refused before any transfer, and a server that is not there.
  const Inet::Outcome refused = inet.executeAndWait({}, QStringLiteral("PUT  c:\\absent.txt x.txt"));
  EXPECT_FALSE(refused.started);
  EXPECT_FALSE(refused.ok);
  EXPECT_TRUE(refused.error.contains(QStringLiteral("absent.txt")));
  server->kill();
  const Inet::Outcome down =
      inet.executeAndWait({}, QStringLiteral("PUT  c:\\vendolin\\big.bin incoming/b.bin"));
  EXPECT_TRUE(down.started);
  EXPECT_FALSE(down.ok);
  EXPECT_TRUE(down.siteUnreachable);
}

TEST_F(TransferTest, DirListsAndCloseEndsTheSession) {
  ftpRoot.write(QStringLiteral("servers.txt"), "a");
  ftpRoot.write(QStringLiteral("pub/news.txt"), "b");
  auto server = startFtp();
  ASSERT_TRUE(server);
  Inet inet(services());
  login(inet, *server);
  ASSERT_TRUE(inet.Execute({}, QStringLiteral("DIR")));
  pollUntilIdle(inet);
  ASSERT_TRUE(inet.succeeded()) << inet.errorText().toStdString();
  EXPECT_TRUE(inet.responseData().contains("servers.txt"));
  EXPECT_TRUE(inet.responseData().contains("pub"));

  EXPECT_TRUE(inet.Execute({}, QStringLiteral("CLOSE")));
  EXPECT_FALSE(inet.StillExecuting());
  EXPECT_EQ(inet.state(), kStateDisconnected);

  ASSERT_TRUE(inet.Execute({}, QStringLiteral("DIR pub")));
  pollUntilIdle(inet);
  ASSERT_TRUE(inet.succeeded()) << inet.errorText().toStdString();
  EXPECT_TRUE(inet.responseData().contains("news.txt"));

  EXPECT_FALSE(inet.Execute({}, QStringLiteral("MKDIR x")));
  EXPECT_FALSE(inet.errorText().isEmpty());
}

TEST_F(TransferTest, OpenUrlReturnsTheBodyAsTextOrBytes) {
  webRoot.write(QStringLiteral("signalday_ES.asp"), "Segnali di oggi: caff\xc3\xa8\n");
  auto files = LocalServer::files(webRoot.path());
  auto cases = LocalServer::cases();
  ASSERT_TRUE(files && cases);
  Inet inet(services());
  EXPECT_EQ(inet.OpenURL(files->address() + QStringLiteral("/signalday_ES.asp")),
            QStringLiteral("Segnali di oggi: caff\u00e8\n"));
  inet.setURL(files->address() + QStringLiteral("/signalday_ES.asp"));
  EXPECT_EQ(inet.OpenURLBytes(), QByteArray("Segnali di oggi: caff\xc3\xa8\n"));
  EXPECT_TRUE(inet.succeeded());

  // User text in a query arrives as typed, whatever characters it holds.
  const QString typed = QStringLiteral("mario rossi&nomeutente=x@y.it #1+1=2 \u00e8");
  const std::optional<QString> echoed = inet.OpenURL(
      cases->address() + QStringLiteral("/query?11=") + encodeQueryValue(typed) +
      QStringLiteral("&mex=") + encodeQueryValue(QStringLiteral("Disconnessione flusso dati")));
  EXPECT_EQ(echoed,
            QStringLiteral("11=") + typed + QStringLiteral("\nmex=Disconnessione flusso dati\n"));
}

TEST_F(TransferTest, FailedWebRequestsAndDownloadsReportFailure) {
  setLimits(QStringLiteral("1"), QStringLiteral("1"));
  services().settings.setValue(QString::fromLatin1(setting::kTransferConnectTimeout),
                               QStringLiteral("1"));
  auto cases = LocalServer::cases();
  auto gone = LocalServer::cases();
  ASSERT_TRUE(cases && gone);
  const QString refused = gone->address();
  gone->kill();
  StalledListener stalled;
  ASSERT_NE(stalled.port(), 0);
  struct Case {
    QString url;
    const char* reason;
    bool unreachable;  // no connection to the server could be made: not the file's failure
  };
  const Case failures[] = {
      {cases->address() + QStringLiteral("/status/404"),
       "pagina o file non trovato sul server (errore HTTP 404)", false},
      {cases->address() + QStringLiteral("/status/500"),
       "errore interno del server (errore HTTP 500)", false},
      // Connected, the answer does not come in time: that file's failure.
      {cases->address() + QStringLiteral("/hang"),
       "tempo scaduto: il server non ha risposto in tempo (", false},
      {cases->address() + QStringLiteral("/cut"), "", false},
      {refused + QStringLiteral("/C_01.txt"), "connessione al server non riuscita (", true},
      // The connection itself is not made in time.
      {QStringLiteral("http://127.0.0.1:%1/C_01.txt").arg(stalled.port()),
       "tempo scaduto: il server non ha risposto in tempo (", true},
  };
  const QString target = dir.write(QStringLiteral("work/C_01.txt"), "previous record");
  for (const Case& c : failures) {
    SCOPED_TRACE(c.url.toStdString());
    QElapsedTimer clock;
    clock.start();
    Inet inet(services());
    EXPECT_EQ(inet.OpenURL(c.url), std::nullopt);
    EXPECT_FALSE(inet.succeeded());
    EXPECT_TRUE(inet.errorText().contains(QString::fromUtf8(c.reason)))
        << inet.errorText().toStdString();
    EXPECT_FALSE(inet.errorText().isEmpty());

    const TransferResult r = services().transfer->download(c.url, target);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains(QString::fromUtf8(c.reason))) << r.error.toStdString();
    EXPECT_EQ(r.siteUnreachable, c.unreachable);
    EXPECT_EQ(TempDir::read(target), QByteArray("previous record"));
    EXPECT_EQ(filesBeside(target), QStringList{QStringLiteral("C_01.txt")});
    EXPECT_LT(clock.elapsed(), 5000);
  }
}

// A line file is a few hundred bytes: an answer over the cap fails the download, stopped as
// soon as it is known to be larger, whether the server says its length ahead or not; the old
// file stays and nothing is left beside it. An answer of exactly the cap is a file.
TEST_F(TransferTest, ADownloadOverTheCapOfALineFileFailsEarly) {
  auto cases = LocalServer::cases();
  ASSERT_TRUE(cases);
  const QString target = dir.write(QStringLiteral("work/C_04.txt"), "previous record");
  const QString sentRecord = dir.file(QStringLiteral("sent.txt"));
  const QString tooLarge = QStringLiteral("il file supera i 16 KiB ammessi");
  for (const QString& path :
       {QStringLiteral("/large/419430400"), QStringLiteral("/large/16385"),
        QStringLiteral("/endless?record=") + sentRecord}) {
    SCOPED_TRACE(path.toStdString());
    QElapsedTimer clock;
    clock.start();
    const TransferResult r = services().transfer->download(cases->address() + path, target);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.siteUnreachable);
    EXPECT_TRUE(r.error.contains(tooLarge)) << r.error.toStdString();
    EXPECT_LT(clock.elapsed(), 3000);
    EXPECT_EQ(TempDir::read(target), QByteArray("previous record"));
    EXPECT_EQ(filesBeside(target), QStringList{QStringLiteral("C_04.txt")});
  }
  // The server of the endless answer was stopped long before its 400 MB.
  ASSERT_TRUE(TempDir::waitForFile(sentRecord));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !TempDir::read(sentRecord).isEmpty(); }, 5000));
  EXPECT_LT(TempDir::read(sentRecord).toLongLong(), 64LL * 1024 * 1024);

  const TransferResult fits =
      services().transfer->download(cases->address() + QStringLiteral("/large/16384"), target);
  EXPECT_TRUE(fits.ok) << fits.error.toStdString();
  EXPECT_EQ(TempDir::read(target), QByteArray(kMaxLineFileBytes, 'x'));
}

TEST_F(TransferTest, LocalFilesOnlyThroughTheDownload) {
  const QString target = dir.write(QStringLiteral("work/C_02.txt"), "previous record");
  const QString source =
      webRoot.write(QStringLiteral("VUQ/vuq01/C_02.txt"), " record of a local host");
  Inet inet(services());
  EXPECT_EQ(inet.OpenURL(QUrl::fromLocalFile(source).toString()), std::nullopt);

  TransferResult r = services().transfer->download(QUrl::fromLocalFile(source).toString(), target);
  EXPECT_TRUE(r.ok) << r.error.toStdString();
  EXPECT_EQ(TempDir::read(target), QByteArray(" record of a local host"));
  r = services().transfer->download(
      QUrl::fromLocalFile(source + QStringLiteral(".missing")).toString(), target);
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(r.siteUnreachable);  // a file missing from a local host is the file's alone
  EXPECT_EQ(TempDir::read(target), QByteArray(" record of a local host"));
}

TEST_F(TransferTest, DownloadReplacesTheFileAndAsksForNoCachedCopy) {
  webRoot.write(QStringLiteral("VUQ/vuq01/C_03.txt"), " recordprovider");
  auto files = LocalServer::files(webRoot.path());
  auto cases = LocalServer::cases();
  ASSERT_TRUE(files && cases);
  const QString target = dir.write(QStringLiteral("work/C_03.txt"), "older and longer record");
  TransferResult r = services().transfer->download(
      files->address() + QStringLiteral("/VUQ/vuq01/C_03.txt"), target);
  EXPECT_TRUE(r.ok) << r.error.toStdString();
  EXPECT_EQ(r.responseCode, 200);
  EXPECT_EQ(TempDir::read(target), QByteArray(" recordprovider"));

  r = services().transfer->download(cases->address() + QStringLiteral("/headers"), target);
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  const QByteArray headers = TempDir::read(target);
  EXPECT_TRUE(headers.contains("Cache-Control: no-cache")) << headers.constData();
  EXPECT_TRUE(headers.contains("Pragma: no-cache")) << headers.constData();
}

// Line files downloaded together end together: files a site answers after the download limit
// hold the call that one limit, not one each, and each file has its own result in order, its
// local file replaced only when it came whole.
TEST_F(TransferTest, LineFilesDownloadedTogetherTakeOneLimit) {
  setLimits(QStringLiteral("5"), QStringLiteral("1"));
  webRoot.write(QStringLiteral("VUQ/VUQ01/C_01.txt"), "\"01 LONG\"\r\n");
  QList<LineFile> files;
  QStringList locals;
  for (int n = 1; n <= 12; ++n) {
    const QString name = QStringLiteral("C_%1.txt").arg(n, 2, 10, QChar(u'0'));
    if (n > 1) {
      webRoot.write(QStringLiteral("VUQ/VUQ01/") + name, "late");
      webRoot.write(QStringLiteral("VUQ/VUQ01/") + name + QStringLiteral(".delay"), "3");
    }
    locals.append(dir.write(QStringLiteral("work/") + name, "previous record"));
  }
  auto site = LocalServer::promptFiles(webRoot.path());
  ASSERT_TRUE(site);
  for (int n = 1; n <= 12; ++n)
    files.append(
        {site->address() + QStringLiteral("/VUQ/VUQ01/C_%1.txt").arg(n, 2, 10, QChar(u'0')),
         locals[n - 1]});
  files.append({site->address() + QStringLiteral("/VUQ/VUQ01/C_99.txt"),
                dir.file(QStringLiteral("work/C_99.txt"))});
  QElapsedTimer clock;
  clock.start();
  const QList<TransferResult> results = services().transfer->downloadTogether(files);
  EXPECT_LT(clock.elapsed(), 2500);  // one after another: twelve seconds
  ASSERT_EQ(results.size(), files.size());
  EXPECT_TRUE(results[0].ok) << results[0].error.toStdString();
  EXPECT_EQ(TempDir::read(locals[0]), QByteArray("\"01 LONG\"\r\n"));
  for (int n = 2; n <= 12; ++n) {
    SCOPED_TRACE(n);
    EXPECT_FALSE(results[n - 1].ok);
    EXPECT_FALSE(results[n - 1].siteUnreachable);  // connected: the file's own slowness
    EXPECT_TRUE(results[n - 1].error.startsWith(QStringLiteral("tempo scaduto")))
        << results[n - 1].error.toStdString();
    EXPECT_EQ(TempDir::read(locals[n - 1]), QByteArray("previous record"));
  }
  EXPECT_FALSE(results.back().ok);
  EXPECT_EQ(results.back().responseCode, 404);
  EXPECT_FALSE(QFileInfo::exists(files.back().localPath));
  EXPECT_TRUE(services().transfer->downloadTogether({}).isEmpty());
}

TEST_F(TransferTest, ConnectionsStayOpenBetweenRequests) {
  auto cases = LocalServer::cases();
  ASSERT_TRUE(cases);
  const QString peer = cases->address() + QStringLiteral("/peer");
  const QString target = dir.file(QStringLiteral("peer.txt"));
  ASSERT_TRUE(services().transfer->download(peer, target).ok);
  const QByteArray first = TempDir::read(target);
  ASSERT_TRUE(services().transfer->download(peer, target).ok);
  EXPECT_EQ(TempDir::read(target), first);

  Inet inet(services());
  const std::optional<QByteArray> a = inet.OpenURLBytes(peer);
  const std::optional<QByteArray> b = inet.OpenURLBytes(peer);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(*a, *b);
}

TEST_F(TransferTest, FtpServerThatNeverAnswersEndsAtTheTimeLimit) {
  setLimits(QStringLiteral("1"), QStringLiteral("1"));
  auto silent = LocalServer::silent();
  ASSERT_TRUE(silent);
  Inet inet(services());
  inet.setURL(silent->address(QStringLiteral("FTP")));
  QElapsedTimer clock;
  clock.start();
  ASSERT_TRUE(inet.Execute({}, QStringLiteral("get  /news.txt c:\\vendolin\\news.txt")));
  pollUntilIdle(inet);
  EXPECT_LT(clock.elapsed(), 5000);
  EXPECT_FALSE(inet.succeeded());
  EXPECT_FALSE(inet.errorText().isEmpty());
  EXPECT_FALSE(QFileInfo::exists(local(QStringLiteral("c:\\vendolin\\news.txt"))));
}

// libcurl waits for an FTP server's answer to the end of a file in a blocking loop of its own:
// the transfer runs on a thread of the session's, so the window's timers keep ticking while a
// server holds that answer, and a server that holds it past the time limit ends the transfer
// at the limit, told in Italian.
struct HeldEndCase {
  const char* name;
  const char* limitSeconds;
  int holdMs;
  bool ok;
};

class HeldEndTest : public TransferTest, public ::testing::WithParamInterface<HeldEndCase> {};

TEST_P(HeldEndTest, TheWindowsTimersTickWhileTheServerHoldsItsLastAnswer) {
  const HeldEndCase& c = GetParam();
  setLimits(QString::fromLatin1(c.limitSeconds), QStringLiteral("5"));
  QDir(ftpRoot.path()).mkpath(QStringLiteral("incoming"));
  dir.write(QStringLiteral("root/drive_c/wide.txt"), "+39123 record\n");
  const QString log = dir.file(QStringLiteral("received.jsonl"));
  auto server = LocalServer::ftp(ftpRoot.path(), kUser, kPassword, 0, log, 0, c.holdMs);
  ASSERT_TRUE(server);
  Inet inet(services());
  login(inet, *server);
  QElapsedTimer clock;
  clock.start();
  test::Ticker ticker(20);
  ASSERT_TRUE(inet.Execute(inet.URL(), QStringLiteral("PUT  c:\\wide.txt incoming/wide.txt")));
  pollUntilIdle(inet);
  const qint64 took = clock.elapsed();

  // The file arrived whole before the server held its answer, and the timers never stopped.
  EXPECT_EQ(test::ftpReceived(log),
            QList<test::FtpReceived>({{QStringLiteral("incoming/wide.txt"), "+39123 record\n"}}));
  EXPECT_LT(ticker.longestGapMs(), 700);
  EXPECT_GE(ticker.ticks(), took / 20 / 3);
  EXPECT_EQ(inet.succeeded(), c.ok) << inet.errorText().toStdString();
  if (c.ok) {
    EXPECT_GE(took, c.holdMs - 100);
    return;
  }
  const int limitMs = QString::fromLatin1(c.limitSeconds).toInt() * 1000;
  EXPECT_GE(took, limitMs - 100);
  EXPECT_LT(took, limitMs + 3000);
  EXPECT_TRUE(inet.errorText().startsWith(QStringLiteral("tempo scaduto")))
      << inet.errorText().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Holds, HeldEndTest,
    ::testing::Values(HeldEndCase{"AnsweredWithinTheLimit", "10", 2000, true},
                      HeldEndCase{"NeverAnsweredEndsAtTheLimit", "1", 60'000, false}),
    test::ByName());

// The blocking downloads run no events: an end signal that comes while one waits on a server
// that never answers ends it within a tenth of a second, so the program ends within its second.
// (Each case runs in a process of its own, which this one ends as a signal would.)
TEST_F(TransferTest, AnEndSignalEndsABlockingDownloadAtOnce) {
  setLimits(QStringLiteral("10"), QStringLiteral("10"));
  auto silent = LocalServer::silent();
  ASSERT_TRUE(silent);
  closeWindowsOnEndSignals();
  std::thread signal([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::kill(::getpid(), SIGTERM);
  });
  QElapsedTimer clock;
  clock.start();
  const TransferResult r =
      services().transfer->download(silent->address() + QStringLiteral("/C_01.txt"),
                                    dir.file(QStringLiteral("C_01.txt")));
  const qint64 took = clock.elapsed();
  signal.join();
  EXPECT_FALSE(r.ok);
  EXPECT_GE(took, 250);
  EXPECT_LT(took, 1000);
  EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("C_01.txt"))));
}

TEST_F(TransferTest, TransferCutShortLeavesNoLocalFile) {
  ftpRoot.write(QStringLiteral("big.bin"), QByteArray(64 * 1024, 'z'));
  const QString target = local(QStringLiteral("c:\\vendolin\\big.bin"));
  // The server goes away mid-transfer, or the window that owns the component closes.
  for (const bool ownerCloses : {false, true}) {
    SCOPED_TRACE(ownerCloses ? "owner closes" : "server closes");
    auto server = startFtp(16 * 1024);
    ASSERT_TRUE(server);
    auto inet = std::make_unique<Inet>(services());
    login(*inet, *server);
    QObject::connect(inet.get(), &Inet::StateChanged, [&](int s) {
      if (s != kStateReceiving) return;
      QTimer::singleShot(300, [&] {
        if (ownerCloses)
          inet.reset();
        else
          server->kill();
      });
    });
    ASSERT_TRUE(inet->Execute({}, QStringLiteral("get  big.bin c:\\vendolin\\big.bin")));
    while (inet && inet->StillExecuting())
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (inet) {
      EXPECT_FALSE(inet->succeeded());
      EXPECT_FALSE(inet->errorText().isEmpty());
    }
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_TRUE(filesBeside(target).isEmpty()) << filesBeside(target).join(u' ').toStdString();
  }
}

}  // namespace
}  // namespace vendolin
