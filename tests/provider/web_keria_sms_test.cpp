// The provider window's SMS writers, which nothing calls: they write the gateway's files and
// put nothing.
#include <QFile>

#include <gtest/gtest.h>

#include "common/cp1252.h"
#include "receivers/smssender.h"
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

// `SMS` writes the record of `Mex` into both files and keeps it as `Mex`, so a second call
// sends the first record as its text (its line feed a blank); the board tells of each.
TEST_F(WebKeriaSms, WritesTheFilesAndKeepsTheRecord) {
  const receivers::SmsRecordSettings gateway{QStringLiteral("VENDOLINSMS"),
                                             QStringLiteral("0123456789")};
  w->SMS();
  const QString first = receivers::recordsms(QStringLiteral("3331234567"), QString(), gateway);
  EXPECT_TRUE(first.contains(QString(160, u'.')));
  EXPECT_EQ(local(receivers::kSmsDataFile), toCp1252(first));
  EXPECT_EQ(local(receivers::kSmsTriggerFile), toCp1252(first));
  EXPECT_EQ(w->Mex, first);

  w->SMS();
  const QString second = receivers::recordsms(QStringLiteral("3331234567"), first, gateway);
  EXPECT_EQ(second.size(), 3 + 10 + 37 + first.size() + 10 + 1);
  EXPECT_EQ(second.count(u'\n'), 1);
  EXPECT_EQ(local(receivers::kSmsDataFile), toCp1252(second));
  EXPECT_EQ(w->Mex, second);
  EXPECT_EQ(board(), QStringList(2, QStringLiteral("10.00.00  SMS Inviato a +393331234567")));
}

// `smsdacasella` writes the empty text's record, says nothing on the board, and leaves the
// number box as typed however often it runs.
TEST_F(WebKeriaSms, SmsdacasellaLeavesTheNumberAsTyped) {
  w->smsdacasella();
  w->smsdacasella();
  EXPECT_EQ(w->numero->text(), u"3331234567");
  const QByteArray record = local(receivers::kSmsDataFile);
  EXPECT_TRUE(record.startsWith("+393331234567 "));
  EXPECT_TRUE(record.endsWith(QByteArray(160, '.') + "0123456789\n"));
  EXPECT_EQ(w->Mex, fromCp1252(record));
  EXPECT_TRUE(board().isEmpty());
}

// Without the customer code no record can be made: nothing is written, the board says why.
TEST_F(WebKeriaSms, AMissingCustomerCodeIsTold) {
  set(setting::kSmsCustomerCode, QString());
  w->Mex = QStringLiteral("LONG");
  w->SMS();
  EXPECT_TRUE(local(receivers::kSmsDataFile).isEmpty());
  EXPECT_EQ(w->Mex, u"LONG");
  ASSERT_EQ(board().size(), 1);
  EXPECT_TRUE(board().front().startsWith(
      QStringLiteral("10.00.00  SMS non inviato a +393331234567: Codice cliente del gateway SMS "
                     "non impostato")));
}

}  // namespace
}  // namespace vendolin::provider
