// The position publisher's SMS notification with the SMS gateway served by pyftpdlib: the
// batch to the phone list, its failures, its turn among the program's sends, and the list's
// "Aggiungi " and "Elimina".
#include <QDir>
#include <QTimer>

#include <gtest/gtest.h>

#include "common/cp1252.h"
#include "common/textrecord.h"
#include "platform/inet.h"
#include "notifications/smssender.h"
#include "support/eventwait.h"
#include "support/fakeservices.h"
#include "support/localservers.h"
#include "support/paramnames.h"
#include "support/tempdir.h"
#include "tsservers/phonelist.h"
#include "tsservers/vendolin3.h"

namespace vendolin::tsservers {
namespace {

using notifications::kSmsDataFile;
using notifications::kSmsTriggerFile;
using test::FtpReceived;
using test::LocalServer;
using test::TempDir;

const QString kFirst = QStringLiteral("3331234567");
const QString kSecond = QStringLiteral("3477654321");

// The publisher (not loaded: the batch reads the list's file, not the window's rows) with the
// gateway's "incoming" folder ready and the gateway settings pointed at it.
class Vendolin3Sms : public ::testing::Test {
 public:
  void SetUp() override {
    gateway = test::serveSmsGateway(fake.services->settings, gatewaySite.path(),
                                    logDir.file(QStringLiteral("received.jsonl")));
    ASSERT_TRUE(gateway);
    w = std::make_unique<Vendolin3>(*fake.services);
    w->setAttribute(Qt::WA_DeleteOnClose, false);
  }

  void setting(const char* key, const QString& value) {
    fake.services->settings.setValue(QString::fromLatin1(key), value);
  }
  QString phoneListPath() const {
    return fake.services->paths.toLocal(QString::fromLatin1(kPhoneListPath));
  }
  void writePhones(const QStringList& entries) {
    ASSERT_TRUE(writeRecordsAtomically(
        phoneListRecords(entries),
        fake.services->paths.forWriting(QString::fromLatin1(kPhoneListPath))));
  }
  QByteArray local(const char* windowsPath) const {
    const QString path = fake.services->paths.toLocal(QString::fromLatin1(windowsPath));
    return QFile::exists(path) ? TempDir::read(path) : QByteArray();
  }
  QList<FtpReceived> gatewayReceived() const {
    return test::ftpReceived(logDir.file(QStringLiteral("received.jsonl")));
  }
  QStringList board() const {
    QStringList out;
    for (int k = 0; k < w->List1->count(); ++k) out.append(w->List1->item(k)->text());
    return out;
  }
  QStringList shownList() const {
    QStringList out;
    for (int k = 0; k < w->numero->count(); ++k) out.append(w->numero->item(k)->text());
    return out;
  }
  // One record as the gateway reads it, field by field.
  static QByteArray record(const QString& number, const QString& text) {
    return toCp1252(QStringLiteral("+39") + number + QString(12, u' ') +
                    QStringLiteral("VENDOLINSMS") + QString(14, u' ') + text +
                    QString(qMax<qsizetype>(0, 160 - text.size()), u'.') +
                    QStringLiteral("0123456789\r\n"));
  }

  TempDir dir;
  test::FakeServices fake{dir.path()};
  TempDir gatewaySite;
  TempDir logDir;
  std::unique_ptr<LocalServer> gateway;
  std::unique_ptr<Vendolin3> w;
};

class Vendolin3SmsText : public Vendolin3Sms, public ::testing::WithParamInterface<int> {};

// One record per entry in list order, each ended by CR LF, the same in both files and on the
// gateway, the data file first; the text fills 160 characters with full stops and is never
// cut; the list line names the last number once both files went.
TEST_P(Vendolin3SmsText, SendsOneRecordPerEntryInBothFiles) {
  const int length = GetParam();
  writePhones({kFirst, QStringLiteral("+39 347-765 4321")});
  w->Mex = QString(length - 1, u'x') + QStringLiteral("è");
  EXPECT_TRUE(w->SMS());

  const QByteArray batch = record(kFirst, w->Mex) + record(kSecond, w->Mex);
  EXPECT_EQ(batch.size(), 2 * (3 + 10 + 37 + qMax(160, length) + 10 + 2));
  EXPECT_EQ(local(kSmsDataFile), batch);
  EXPECT_EQ(local(kSmsTriggerFile), batch);
  EXPECT_EQ(gatewayReceived(),
            QList<FtpReceived>({{QStringLiteral("incoming/wide.txt"), batch},
                                {QStringLiteral("incoming/wide.txt.do_send"), batch}}));
  EXPECT_EQ(board(), QStringList({QStringLiteral("10.00.00  SMS Inviato a +393477654321")}));
  EXPECT_EQ(w->Mex.size(), length);
}

INSTANTIATE_TEST_SUITE_P(Lengths, Vendolin3SmsText, ::testing::Values(100, 160, 200),
                         [](const ::testing::TestParamInfo<int>& p) {
                           return "text_of_" + std::to_string(p.param);
                         });

// An entry that is no number is named in the list and left out; the others go.
TEST_F(Vendolin3Sms, LeavesOutAndNamesEntriesThatAreNoNumber) {
  writePhones({QStringLiteral("Inserisci numero"), QStringLiteral("0039 333 1234567"),
               QStringLiteral("+44 7700 900123")});
  w->Mex = QStringLiteral("LONG");
  EXPECT_TRUE(w->SMS());
  EXPECT_EQ(gatewayReceived().size(), 2);
  EXPECT_EQ(local(kSmsDataFile), record(kFirst, w->Mex));
  EXPECT_EQ(board(),
            QStringList({QStringLiteral("10.00.00  SMS non inviato a \"Inserisci numero\": non è "
                                        "un numero di telefono italiano"),
                         QStringLiteral("10.00.00  SMS non inviato a \"+44 7700 900123\": non è "
                                        "un numero di telefono italiano"),
                         QStringLiteral("10.00.00  SMS Inviato a +393331234567")}));
}

struct NothingCase {
  const char* name;
  std::function<void(Vendolin3Sms&)> arrange;
  QString lastLine;  // the board's last line, before the phone list's file in brackets
};

class Vendolin3SmsNothing : public Vendolin3Sms,
                            public ::testing::WithParamInterface<NothingCase> {};

// With no number to send to, nothing is written or sent, and the list says why.
TEST_P(Vendolin3SmsNothing, WritesAndSendsNothingAndSaysWhy) {
  GetParam().arrange(*this);
  w->Mex = QStringLiteral("LONG");
  EXPECT_FALSE(w->SMS());
  EXPECT_FALSE(QFile::exists(fake.services->paths.toLocal(QString::fromLatin1(kSmsDataFile))));
  EXPECT_TRUE(gatewayReceived().isEmpty());
  ASSERT_FALSE(board().isEmpty());
  EXPECT_EQ(board().back(), GetParam().lastLine + QStringLiteral(" (") + phoneListPath() + u')');
}

const QString kNoNumber =
    QStringLiteral("10.00.00  SMS non inviato: nessun numero nella lista c:\\vendolin\\numeri.txt");

INSTANTIATE_TEST_SUITE_P(
    Cases, Vendolin3SmsNothing,
    ::testing::Values(
        NothingCase{"empty list", [](Vendolin3Sms& site) { site.writePhones({}); }, kNoNumber},
        NothingCase{"no list", [](Vendolin3Sms&) {}, kNoNumber},
        NothingCase{"no entry with a number",
                    [](Vendolin3Sms& site) {
                      site.writePhones({QString(), QStringLiteral("- /")});
                    },
                    kNoNumber},
        NothingCase{"list cannot be read",
                    [](Vendolin3Sms& site) { QDir().mkpath(site.phoneListPath()); },
                    QStringLiteral("10.00.00  SMS non inviato: impossibile leggere la lista dei "
                                   "numeri c:\\vendolin\\numeri.txt")}),
    test::ByName());

struct FailureCase {
  const char* name;
  std::function<void(Vendolin3Sms&)> arrange;
  QString reason;  // how the list line goes on
};

class Vendolin3SmsFailure : public Vendolin3Sms,
                            public ::testing::WithParamInterface<FailureCase> {};

// A batch the gateway did not take is not told as sent: the trigger file never goes without
// the data file, and the list says why, naming every number.
TEST_P(Vendolin3SmsFailure, IsToldAndSendsNoTrigger) {
  GetParam().arrange(*this);
  writePhones({kFirst, kSecond});
  w->Mex = QStringLiteral("LONG");
  EXPECT_FALSE(w->SMS());
  EXPECT_TRUE(gatewayReceived().isEmpty());
  ASSERT_EQ(board().size(), 1);
  EXPECT_TRUE(board().front().startsWith(
      QStringLiteral("10.00.00  SMS non inviato a +393331234567, +393477654321: ") +
      GetParam().reason))
      << board().front().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Vendolin3SmsFailure,
    ::testing::Values(
        FailureCase{"refused login",
                    [](Vendolin3Sms& site) {
                      site.setting(setting::kSmsGatewayPassword, QStringLiteral("wrong"));
                    },
                    QStringLiteral("accesso negato: nome utente o password errati")},
        FailureCase{"data file refused",
                    [](Vendolin3Sms& site) {
                      QDir(site.gatewaySite.file(QStringLiteral("incoming"))).removeRecursively();
                    },
                    QString()},
        FailureCase{"no gateway host",
                    [](Vendolin3Sms& site) { site.setting(setting::kSmsGatewayHost, QString()); },
                    QStringLiteral("Host del gateway SMS non impostato")}),
    test::ByName());

// Another window's send asked for while the batch is under way waits for it: the gateway gets
// each pair of files whole, the batch's first.
TEST_F(Vendolin3Sms, AnotherSendWaitsForTheBatch) {
  writePhones({kFirst, kSecond});
  w->Mex = QStringLiteral("batch");
  Inet other(*fake.services);
  std::optional<notifications::SmsOutcome> otherSent;
  bool askedWhileBusy = false;
  QTimer::singleShot(0, &other, [&] {
    askedWhileBusy = notifications::SmsGateway::of(*fake.services).busy();
    otherSent = notifications::runSms(*fake.services, notifications::kSmsWeb, &other,
                                  QStringLiteral("single"), QStringLiteral("3330000009"));
  });
  EXPECT_TRUE(w->SMS());
  ASSERT_TRUE(test::runEventsUntil([&] { return otherSent.has_value(); }, 10'000));
  EXPECT_TRUE(askedWhileBusy);
  EXPECT_TRUE(otherSent->sent) << otherSent->error.toStdString();

  const QByteArray batch = record(kFirst, w->Mex) + record(kSecond, w->Mex);
  const QByteArray single = otherSent->record.toLatin1();
  EXPECT_TRUE(single.startsWith("+393330000009") && single.endsWith("0123456789\n"));
  EXPECT_EQ(gatewayReceived(),
            QList<FtpReceived>({{QStringLiteral("incoming/wide.txt"), batch},
                                {QStringLiteral("incoming/wide.txt.do_send"), batch},
                                {QStringLiteral("incoming/wide.txt"), single},
                                {QStringLiteral("incoming/wide.txt.do_send"), single}}));
}

// ---- The phone list ----

// "Aggiungi " appends the text as typed (the design text too); "Elimina" takes every entry with
// the selected number, rewrites the file and shows what it holds.
TEST_F(Vendolin3Sms, AddThenDeleteANumberPresentTwice) {
  writePhones({QStringLiteral("347 7654321")});
  w->numero->addItems({QStringLiteral("347 7654321")});
  for (const QString& typed : {QStringLiteral("333 1234567"), QStringLiteral("Inserisci numero"),
                               QStringLiteral("+39 333-1234567")}) {
    w->inserisci->setText(typed);
    w->Command3->click();
  }
  EXPECT_EQ(w->inserisci->text(), QStringLiteral("+39 333-1234567"));
  EXPECT_EQ(TempDir::read(phoneListPath()),
            "\"347 7654321\"\r\n\"333 1234567\"\r\n\"Inserisci numero\"\r\n"
            "\"+39 333-1234567\"\r\n");
  EXPECT_EQ(shownList(),
            QStringList({QStringLiteral("347 7654321"), QStringLiteral("333 1234567"),
                         QStringLiteral("Inserisci numero"), QStringLiteral("+39 333-1234567")}));

  w->numero->setCurrentRow(1);
  w->Command5->click();
  EXPECT_EQ(TempDir::read(phoneListPath()), "\"347 7654321\"\r\n\"Inserisci numero\"\r\n");
  EXPECT_EQ(shownList(),
            QStringList({QStringLiteral("347 7654321"), QStringLiteral("Inserisci numero")}));

  // Nothing selected: the entries without a number go.
  w->numero->clearSelection();
  w->Command5->click();
  EXPECT_EQ(TempDir::read(phoneListPath()), "\"347 7654321\"\r\n");
  EXPECT_EQ(shownList(), QStringList({QStringLiteral("347 7654321")}));
  EXPECT_TRUE(fake.dialogs->texts().isEmpty());
}

// A list that is there but cannot be read or written is left as it is, and the user is told.
TEST_F(Vendolin3Sms, AListThatCannotBeReadIsLeftAlone) {
  ASSERT_TRUE(QDir().mkpath(phoneListPath()));
  w->numero->addItems({kFirst});
  w->numero->setCurrentRow(0);
  w->Command5->click();
  w->inserisci->setText(kSecond);
  w->Command3->click();
  EXPECT_EQ(shownList(), QStringList({kFirst}));
  EXPECT_EQ(fake.dialogs->texts(),
            QStringList({QStringLiteral("Impossibile leggere la lista dei numeri "
                                        "c:\\vendolin\\numeri.txt (") +
                             phoneListPath() + u')',
                         QStringLiteral("Impossibile aggiungere il numero alla lista "
                                        "c:\\vendolin\\numeri.txt (") +
                             phoneListPath() + u')'}));
  EXPECT_TRUE(QFileInfo(phoneListPath()).isDir());
}

}  // namespace
}  // namespace vendolin::tsservers
