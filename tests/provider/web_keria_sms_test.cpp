// The provider window's SMS writers, which nothing calls: they write the gateway's files and
// put nothing.
#include <QFile>

#include <gtest/gtest.h>

#include "common/cp1252.h"
#include "notifications/smssender.h"
#include "support/tempdir.h"
#include "windowfixture.h"

namespace vendolin::provider {
namespace {

using vendolin::test::TempDir;

class WebKeriaSms : public ::testing::Test {
 protected:
  void SetUp() override {
    set(setting::kSmsSender, QStringLiteral("VENDOLINSMS"));
    set(setting::kSmsCustomerCode, QStringLiteral("0123456789"));
    w = test::openRecordedWindow(fake, ProviderConfigValues{}, calls);
    w->numero->setText(QStringLiteral("3331234567"));
  }
  void set(const char* key, const QString& value) {
    fake.services->settings.setValue(QString::fromLatin1(key), value);
  }
  QByteArray local(const char* windowsPath) const {
    const QString path = fake.services->paths.toLocal(QString::fromLatin1(windowsPath));
    return QFile::exists(path) ? TempDir::read(path) : QByteArray();
  }
  QStringList board() const {
    QStringList out;
    for (int i = 0; i < w->List1->count(); ++i) out.append(w->List1->item(i)->text());
    return out;
  }

  TempDir dir;
  vendolin::test::FakeServices fake{dir.path()};
  std::vector<test::PadCall> calls;
  std::unique_ptr<Web_keria> w;
};

// `SMS` writes the record of `Mex` into both files and keeps it apart from `Mex`, so a second
// call writes the same record again, not the first record as its text; the board tells of each.
TEST_F(WebKeriaSms, WritesTheSameRecordEachTime) {
  const notifications::SmsRecordSettings gateway{QStringLiteral("VENDOLINSMS"),
                                             QStringLiteral("0123456789")};
  const QString record = notifications::recordsms(QStringLiteral("3331234567"), QString(), gateway);
  EXPECT_TRUE(record.contains(QString(160, u'.')));
  for (int call = 1; call <= 2; ++call) {
    SCOPED_TRACE(call);
    w->SMS();
    EXPECT_EQ(local(notifications::kSmsDataFile), toCp1252(record));
    EXPECT_EQ(local(notifications::kSmsTriggerFile), toCp1252(record));
    EXPECT_EQ(w->ultimosms, record);
    EXPECT_EQ(w->Mex, QString());
  }
  EXPECT_EQ(board(), QStringList(2, QStringLiteral("10.00.00  SMS Inviato a +393331234567")));

  w->Mex = QStringLiteral("Posizione attuale LONG");
  w->SMS();
  const QString withText = notifications::recordsms(QStringLiteral("3331234567"), w->Mex, gateway);
  EXPECT_EQ(local(notifications::kSmsDataFile), toCp1252(withText));
  EXPECT_EQ(w->ultimosms, withText);
  EXPECT_EQ(w->Mex, u"Posizione attuale LONG");
}

// `smsdacasella` writes the empty text's record, says nothing on the board, and leaves the
// number box (which is saved) as typed however often it runs.
TEST_F(WebKeriaSms, SmsdacasellaLeavesTheNumberAsTyped) {
  for (int call = 1; call <= 2; ++call) {
    SCOPED_TRACE(call);
    w->smsdacasella();
    EXPECT_EQ(w->numero->text(), u"3331234567");
    const QByteArray record = local(notifications::kSmsDataFile);
    EXPECT_TRUE(record.startsWith("+393331234567 "));
    EXPECT_TRUE(record.endsWith(QByteArray(160, '.') + "0123456789\n"));
    EXPECT_EQ(local(notifications::kSmsTriggerFile), record);
    EXPECT_EQ(w->ultimosms, fromCp1252(record));
    EXPECT_EQ(w->Mex, QString());
  }
  EXPECT_TRUE(board().isEmpty());
}

// Without the customer code no record can be made: nothing is written, the board says why.
TEST_F(WebKeriaSms, AMissingCustomerCodeIsTold) {
  set(setting::kSmsCustomerCode, QString());
  w->Mex = QStringLiteral("LONG");
  w->SMS();
  EXPECT_TRUE(local(notifications::kSmsDataFile).isEmpty());
  EXPECT_EQ(w->Mex, u"LONG");
  EXPECT_EQ(w->ultimosms, QString());
  ASSERT_EQ(board().size(), 1);
  EXPECT_TRUE(board().front().startsWith(
      QStringLiteral("10.00.00  SMS non inviato a +393331234567: Codice cliente del gateway SMS "
                     "non impostato")));
}

}  // namespace
}  // namespace vendolin::provider
