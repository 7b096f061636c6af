#include "common/urltext.h"

#include <gtest/gtest.h>

namespace vendolin {
namespace {

TEST(UrlTextTest, QueryValuesKeepOnlyUnreservedCharacters) {
  struct Case {
    QString text;
    const char* encoded;
  };
  const Case cases[] = {
      {QStringLiteral("mario.rossi@example.it"), "mario.rossi%40example.it"},
      {QStringLiteral("a b&c=d#e+f?g/h"), "a%20b%26c%3Dd%23e%2Bf%3Fg%2Fh"},
      {QStringLiteral("Operativita' sospesa!"), "Operativita%27%20sospesa%21"},
      {QStringLiteral("caff\u00e8 \u20ac"), "caff%C3%A8%20%E2%82%AC"},
      {QStringLiteral("AZaz09-._~"), "AZaz09-._~"},
      {QString(), ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(encodeQueryValue(c.text), QString::fromLatin1(c.encoded)) << c.encoded;
  }
}

}  // namespace
}  // namespace vendolin
