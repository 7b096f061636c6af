// The button panel's code messages and the choice of `auto`, as plain functions.
#include "sources/codemessage.h"

#include <gtest/gtest.h>

#include "support/paramnames.h"
#include "support/printers.h"

namespace vendolin::sources {
namespace {

struct MessageCase {
  const char* name;
  CodeSender sender;
  CodeValues values;
  QString message;  // at 9.05.03
};

class CodeMessageTest : public ::testing::TestWithParam<MessageCase> {};

TEST_P(CodeMessageTest, IsBuiltAsTheSenderLaysItOut) {
  const MessageCase& c = GetParam();
  EXPECT_EQ(messaggiocodice(c.sender, c.values, QStringLiteral("9.05.03")), c.message);
}

// Window values that the buttons ignore: a file number and text left by an earlier file.
const CodeValues kLeftOver{QStringLiteral("12"), QStringLiteral("Ciao"), QStringLiteral("ciao")};

INSTANTIATE_TEST_SUITE_P(
    Senders, CodeMessageTest,
    ::testing::Values(
        MessageCase{"Buy", CodeSender::Buy, kLeftOver, QStringLiteral("00 SB 9.05.03")},
        MessageCase{"Sell", CodeSender::Sell, kLeftOver, QStringLiteral("00 SS 9.05.03")},
        MessageCase{"DoubleBuy", CodeSender::DoubleBuy, kLeftOver, QStringLiteral("00 DB 9.05.03")},
        MessageCase{"DoubleSell", CodeSender::DoubleSell, kLeftOver,
                    QStringLiteral("00 DS 9.05.03")},
        MessageCase{"SendTheFreeText", CodeSender::Send, kLeftOver, QStringLiteral("ciao 9.05.03")},
        MessageCase{"SendAnEmptyBox", CodeSender::Send, {}, QStringLiteral(" 9.05.03")},
        // A file's code: NN, with a "0" in front up to 9.
        MessageCase{"File7SB",
                    CodeSender::SB,
                    {QStringLiteral("7"), {}, {}},
                    QStringLiteral("07 SB 9.05.03")},
        MessageCase{"File9SS",
                    CodeSender::SS,
                    {QStringLiteral("9"), {}, {}},
                    QStringLiteral("09 SS 9.05.03")},
        MessageCase{"File10DB",
                    CodeSender::DB,
                    {QStringLiteral("10"), {}, {}},
                    QStringLiteral("10 DB 9.05.03")},
        MessageCase{"File12DS",
                    CodeSender::DS,
                    {QStringLiteral("12"), QStringLiteral("x"), {}},
                    QStringLiteral("12 DS 9.05.03")},
        MessageCase{"File50SB",
                    CodeSender::SB,
                    {QStringLiteral("50"), {}, {}},
                    QStringLiteral("50 SB 9.05.03")},
        // `invia`: always "0" in front, the text right after the number.
        MessageCase{"InviaFile3",
                    CodeSender::Invia,
                    {QStringLiteral("3"), QStringLiteral("Ciao"), {}},
                    QStringLiteral("03Ciao 9.05.03")},
        MessageCase{"InviaFile12",
                    CodeSender::Invia,
                    {QStringLiteral("12"), QStringLiteral("Ciao"), {}},
                    QStringLiteral("012Ciao 9.05.03")},
        MessageCase{"InviaFile5LongOnStop",
                    CodeSender::Invia,
                    {QStringLiteral("5"), QStringLiteral("Long on Stop 21345"), {}},
                    QStringLiteral("05Long on Stop 21345 9.05.03")},
        MessageCase{"EngineEntry",
                    CodeSender::Invia,
                    {QStringLiteral("1"), QStringLiteral(" SB"), {}},
                    QStringLiteral("01 SB 9.05.03")},
        MessageCase{"EngineShortStopped",
                    CodeSender::Invia,
                    {QStringLiteral("1"), QStringLiteral("SB "), {}},
                    QStringLiteral("01SB  9.05.03")},
        MessageCase{"InviaEmptyText",
                    CodeSender::Invia,
                    {QStringLiteral("4"), {}, {}},
                    QStringLiteral("04 9.05.03")}),
    test::ByName());

// `auto` compares the code exactly; anything else goes to `invia`. Only the buttons empty the
// free-text box.
TEST(CodeSenderTest, AutoChoosesBytheExactCodeAndOnlyButtonsEmptyTheBox) {
  EXPECT_EQ(senderForCode(QStringLiteral("SB")), CodeSender::SB);
  EXPECT_EQ(senderForCode(QStringLiteral("SS")), CodeSender::SS);
  EXPECT_EQ(senderForCode(QStringLiteral("DB")), CodeSender::DB);
  EXPECT_EQ(senderForCode(QStringLiteral("DS")), CodeSender::DS);
  for (const char* other : {"sb", "Sb", "XX", "S", "", "SB "})
    EXPECT_EQ(senderForCode(QString::fromLatin1(other)), CodeSender::Invia) << other;

  for (const CodeSender s : {CodeSender::Buy, CodeSender::Sell, CodeSender::DoubleBuy,
                             CodeSender::DoubleSell, CodeSender::Send})
    EXPECT_TRUE(emptiesSendBox(s));
  for (const CodeSender s :
       {CodeSender::SB, CodeSender::SS, CodeSender::DB, CodeSender::DS, CodeSender::Invia})
    EXPECT_FALSE(emptiesSendBox(s));
}

}  // namespace
}  // namespace vendolin::sources
