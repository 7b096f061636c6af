#include "common/commandline.h"

#include <gtest/gtest.h>

#include "support/paramnames.h"

namespace vendolin {
namespace {

struct SplitCase {
  const char* line;
  QStringList parts;
};

class SplitCommandLineTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitCommandLineTest, SplitsAsWindowsDoes) {
  EXPECT_EQ(splitCommandLine(QString::fromUtf8(GetParam().line)), GetParam().parts)
      << GetParam().line;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SplitCommandLineTest,
    ::testing::Values(
        SplitCase{"", {}},
        SplitCase{"c:\\vendolin_keria\\_vendolin\\vendolin_keria_update.exe",
                  {"c:\\vendolin_keria\\_vendolin\\vendolin_keria_update.exe"}},
        SplitCase{"c:\\mex\\Meproc.exe /MAC:c:\\Vendolin\\macro\\buy.mex /VT2:vendolinc /VT3:ES",
                  {"c:\\mex\\Meproc.exe", "/MAC:c:\\Vendolin\\macro\\buy.mex", "/VT2:vendolinc",
                   "/VT3:ES"}},
        SplitCase{"\"c:\\Program Files\\x.exe\" \"a b\" c",
                  {"c:\\Program Files\\x.exe", "a b", "c"}},
        SplitCase{"p a\\\\\\\"b \"c\\\\\" d", {"p", "a\\\"b", "c\\", "d"}},
        SplitCase{"p \"say \"\"hi\"\"\"", {"p", "say \"hi\""}},
        SplitCase{"p a\\b\\c", {"p", "a\\b\\c"}}, SplitCase{"  p   x  ", {"p", "x"}}),
    test::ByPlaceAndText<&SplitCase::line>());

TEST(DriveLetterTest, Recognises) {
  EXPECT_TRUE(hasDriveLetter(QStringLiteral("c:\\x")));
  EXPECT_TRUE(hasDriveLetter(QStringLiteral("Z:/x")));
  EXPECT_FALSE(hasDriveLetter(QStringLiteral("/tmp")));
  EXPECT_FALSE(hasDriveLetter(QStringLiteral("1:")));
  EXPECT_FALSE(hasDriveLetter(QStringLiteral("c")));
}

}  // namespace
}  // namespace vendolin
