#include "common/channelline.h"

#include <gtest/gtest.h>

#include "support/tempdir.h"

namespace vendolin {
namespace {

using test::TempDir;

TEST(ChannelLineTest, TimeChannelFourBlanksAndText) {
  EXPECT_EQ(rigacanale(QStringLiteral("9.05.07"), QStringLiteral("03"), QStringLiteral("REC")),
            QStringLiteral("9.05.07  Canale: 03    REC"));
  EXPECT_EQ(rigacanale(QStringLiteral("14.30.00"), QString(), QString()),
            QStringLiteral("14.30.00  Canale:     "));
}

TEST(ChannelLineTest, ChannelsAndRoomsAsTwoDigits) {
  EXPECT_EQ(twoDigits(QStringLiteral("3")), QStringLiteral("03"));
  EXPECT_EQ(twoDigits(QStringLiteral("12")), QStringLiteral("12"));
  EXPECT_EQ(twoDigits(QStringLiteral("123")), QString());
  EXPECT_EQ(twoDigits(QString()), QString());
}

TEST(ChannelLineTest, AppendsOneRecordPerLineAndSaysWhenItCannot) {
  TempDir dir;
  const QString path = dir.file(QStringLiteral("log.txt"));
  ASSERT_TRUE(appendRigacanale(path, QTime(9, 5, 7), QStringLiteral("7"), QStringLiteral("a")));
  ASSERT_TRUE(appendRigacanale(path, QTime(14, 0, 0), QStringLiteral("12"), QStringLiteral("b")));
  EXPECT_EQ(TempDir::read(path),
            QByteArray("\"9.05.07  Canale: 7    a\"\r\n\"14.00.00  Canale: 12    b\"\r\n"));
  EXPECT_FALSE(appendRigacanale(dir.file(QStringLiteral("missing/log.txt")), QTime(9, 0),
                                QStringLiteral("1"), QStringLiteral("a")));
}

}  // namespace
}  // namespace vendolin
