#include "serving/allowlist.h"

#include <gtest/gtest.h>

#include "support/paramnames.h"
#include "support/printers.h"

namespace vendolin::serving {
namespace {

struct AllowCase {
  const char* setting;
  const char* peer;
  bool allowed;
};

void PrintTo(const AllowCase& c, std::ostream* os) { *os << '"' << c.setting << "\" " << c.peer; }

class AllowListTest : public ::testing::TestWithParam<AllowCase> {};

TEST_P(AllowListTest, PeerIsAllowedAsTheSettingSays) {
  const AllowCase& c = GetParam();
  const AllowList list = parseAllowList(QString::fromUtf8(c.setting));
  const QHostAddress peer{QString::fromLatin1(c.peer)};
  ASSERT_FALSE(peer.isNull()) << c.peer;
  EXPECT_EQ(list.allows(peer), c.allowed) << "setting \"" << c.setting << "\", peer " << c.peer;
  EXPECT_TRUE(list.rejected.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, AllowListTest,
    ::testing::Values(
        // Empty: the loopback, the private and the link-local networks.
        AllowCase{"", "127.0.0.1", true}, AllowCase{"", "127.8.9.10", true},
        AllowCase{"", "::1", true}, AllowCase{"", "::ffff:127.0.0.1", true},
        AllowCase{"", "10.1.2.3", true}, AllowCase{"", "172.16.0.1", true},
        AllowCase{"", "172.31.255.254", true}, AllowCase{"", "172.32.0.1", false},
        AllowCase{"", "192.168.1.20", true}, AllowCase{"", "169.254.3.4", true},
        AllowCase{"", "fd00::2", true}, AllowCase{"", "fe80::1", true},
        AllowCase{"", "8.8.8.8", false}, AllowCase{"", "::ffff:8.8.8.8", false},
        AllowCase{"", "2001:db8::1", false}, AllowCase{" \t ", "8.8.8.8", false},
        // Anyone.
        AllowCase{"*", "8.8.8.8", true}, AllowCase{"*", "2001:db8::1", true},
        AllowCase{"*", "127.0.0.1", true},
        // A network: the loopback is no longer allowed.
        AllowCase{"10.0.0.0/8", "127.0.0.1", false}, AllowCase{"10.0.0.0/8", "10.200.0.1", true},
        AllowCase{"10.0.0.0/8", "::ffff:10.0.0.9", true},
        AllowCase{"10.0.0.0/8", "11.0.0.1", false},
        // One IPv6 address: IPv4 peers are refused, the loopback included.
        AllowCase{"::1", "::1", true}, AllowCase{"::1", "127.0.0.1", false},
        AllowCase{"::1", "::ffff:127.0.0.1", false},
        // Several entries, separated by commas, semicolons or blanks.
        AllowCase{"192.168.1.7, 203.0.113.0/24", "203.0.113.9", true},
        AllowCase{"192.168.1.7, 203.0.113.0/24", "192.168.1.7", true},
        AllowCase{"192.168.1.7, 203.0.113.0/24", "192.168.1.8", false},
        AllowCase{"192.168.1.7;fd00::/8 127.0.0.1", "127.0.0.1", true},
        AllowCase{"192.168.1.7;fd00::/8 127.0.0.1", "fd12::3", true},
        // Host bits of a network are cleared: the network of that address.
        AllowCase{"192.168.1.20/24", "192.168.1.99", true},
        AllowCase{"192.168.1.20/24", "192.168.2.1", false},
        AllowCase{"FD00::/8", "fd12::3", true}, AllowCase{"0.0.0.0/0", "8.8.8.8", true},
        AllowCase{"0.0.0.0/0", "2001:db8::1", false},
        AllowCase{"1:2:3:4:5:6:7:8", "1:2:3:4:5:6:7:8", true},
        AllowCase{"1::8", "1:0:0:0:0:0:0:8", true},
        AllowCase{"::ffff:0:0/96", "203.0.113.9", true},
        AllowCase{"::ffff:192.0.2.1", "192.0.2.1", true},
        // A network of IPv4-mapped addresses is the IPv4 network it maps.
        AllowCase{"::ffff:10.0.0.0/104", "10.1.2.3", true},
        AllowCase{"::ffff:10.0.0.0/104", "::ffff:10.1.2.3", true},
        AllowCase{"::ffff:10.0.0.0/104", "11.1.2.3", false}));

TEST(AllowListTest, EntriesThatAreNoAddressAreRejectedAndAllowNothing) {
  const AllowList some = parseAllowList(u"10.0.0.0/33, pippo 1.2.3.4 ,,  1.2.3.4/x");
  EXPECT_EQ(some.rejected, (QStringList{QStringLiteral("10.0.0.0/33"), QStringLiteral("pippo"),
                                        QStringLiteral("1.2.3.4/x")}));
  EXPECT_TRUE(some.allows(QHostAddress(QStringLiteral("1.2.3.4"))));
  EXPECT_FALSE(some.allows(QHostAddress(QStringLiteral("10.0.0.1"))));
  EXPECT_FALSE(some.allows(QHostAddress(QStringLiteral("127.0.0.1"))));

  // An address cut short by a character that is no address's ("1\0:1/121" once read as
  // 0.0.0.1 with an IPv6 prefix) and an IPv6 prefix on an IPv4 address are no networks.
  const QString odd = QString::fromUtf8("1\0:1/121", 8) + QStringLiteral(" 10.0.0.1/64");
  EXPECT_EQ(parseAllowList(odd).rejected.size(), 2);
  EXPECT_TRUE(parseAllowList(odd).networks.isEmpty());

  // Separators alone are no list, not an empty setting: nobody.
  const AllowList separators = parseAllowList(u" , ;");
  EXPECT_EQ(separators.rejected, QStringList{QStringLiteral(", ;")});
  EXPECT_FALSE(separators.allows(QHostAddress(QStringLiteral("127.0.0.1"))));

  // Nothing valid left: nobody, not the default networks.
  const AllowList none = parseAllowList(u"localhost");
  EXPECT_EQ(none.rejected, QStringList{QStringLiteral("localhost")});
  EXPECT_FALSE(none.anyone);
  EXPECT_TRUE(none.networks.isEmpty());
  EXPECT_FALSE(none.allows(QHostAddress(QStringLiteral("127.0.0.1"))));
}

// A setting of megabytes reads its first thousand entries only: those past them allow nobody,
// even a valid address, and the reading takes a moment, not seconds.
TEST(AllowListTest, OnlyTheFirstThousandEntriesAreRead) {
  QString text;
  for (int i = 0; i < 500000; ++i) text += QStringLiteral("junk%1, ").arg(i);
  text.insert(0, QStringLiteral("127.0.0.1 "));
  text += QStringLiteral("10.0.0.1");
  const AllowList list = parseAllowList(text);
  EXPECT_EQ(list.networks.size(), 1);
  EXPECT_EQ(list.rejected.size(), kMaxAllowListEntries - 1);
  EXPECT_EQ(list.rejected.first(), QStringLiteral("junk0"));
  EXPECT_EQ(list.unread, 500001 - kMaxAllowListEntries + 1);
  EXPECT_TRUE(list.allows(QHostAddress(QStringLiteral("127.0.0.1"))));
  EXPECT_FALSE(list.allows(QHostAddress(QStringLiteral("10.0.0.1"))));
}

// Only plain dotted-decimal IPv4 and standard IPv6 are addresses: the legacy forms the system's
// address reading takes ("127.000.000.010" once allowed 127.0.0.8 and refused 127.0.0.10;
// "192.168.1" meant 192.168.0.1) are no entries, allow nobody and are told as written.
struct RefusedCase {
  const char* entry;
  const char* peer;  // a peer the entry could be taken to mean
};

class AllowListRefusalTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(AllowListRefusalTest, IsNoEntryAndAllowsNobody) {
  const RefusedCase& c = GetParam();
  const QString entry = QString::fromUtf8(c.entry);
  const AllowList list = parseAllowList(entry);
  EXPECT_EQ(list.rejected, QStringList{entry});
  EXPECT_FALSE(list.anyone);
  EXPECT_TRUE(list.networks.isEmpty());
  EXPECT_FALSE(list.allows(QHostAddress(QString::fromLatin1(c.peer)))) << c.peer;
  EXPECT_FALSE(list.allows(QHostAddress::LocalHost));
  // Beside a good entry it allows nothing more than that entry.
  const AllowList beside = parseAllowList(entry + QStringLiteral(", 10.9.9.9"));
  EXPECT_EQ(beside.rejected, QStringList{entry});
  EXPECT_EQ(beside.networks.size(), 1);
  EXPECT_FALSE(beside.allows(QHostAddress(QString::fromLatin1(c.peer)))) << c.peer;
}

INSTANTIATE_TEST_SUITE_P(
    Table, AllowListRefusalTest,
    ::testing::Values(RefusedCase{"127.000.000.010", "127.0.0.8"},
                      RefusedCase{"127.000.000.010", "127.0.0.10"},
                      RefusedCase{"192.168.1", "192.168.0.1"}, RefusedCase{"127.1", "127.0.0.1"},
                      RefusedCase{"0x7f.0.0.1", "127.0.0.1"}, RefusedCase{"2130706433", "127.0.0.1"},
                      RefusedCase{"010.0.0.1", "10.0.0.1"}, RefusedCase{"1.2.3.256", "1.2.3.0"},
                      RefusedCase{"1.2.3.4.5", "1.2.3.4"}, RefusedCase{"1.2.3.4/08", "1.2.3.4"},
                      RefusedCase{"1.2.3.4/", "1.2.3.4"}, RefusedCase{"1.2.3.0/255.255.255.0", "1.2.3.9"},
                      RefusedCase{"10.0.0.1/64", "10.0.0.1"},
                      RefusedCase{"::ffff:010.0.0.1", "10.0.0.1"},
                      RefusedCase{"fe80::1%eth0", "fe80::1"}, RefusedCase{"1:2:3:4:5:6:7:8:9", "::9"},
                      RefusedCase{"1::2::3", "1::2:0:3"}, RefusedCase{"12345::", "1234::"},
                      RefusedCase{"1:2:3:4:5:6:7::8", "1:2:3:4:5:6:7:8"},
                      RefusedCase{":1::", "1::"}, RefusedCase{"::/129", "::1"},
                      RefusedCase{"localhost", "127.0.0.1"}),
    test::ByPlaceAndText<&RefusedCase::entry>());

TEST(AllowListTest, PlainAddressUnwrapsIPv4MappedPeersOnly) {
  EXPECT_EQ(plainAddress(QHostAddress(QStringLiteral("::ffff:127.0.0.1"))).toString(),
            QStringLiteral("127.0.0.1"));
  EXPECT_EQ(plainAddress(QHostAddress(QStringLiteral("::1"))).toString(), QStringLiteral("::1"));
  EXPECT_EQ(plainAddress(QHostAddress(QStringLiteral("10.0.0.1"))).toString(),
            QStringLiteral("10.0.0.1"));
}

}  // namespace
}  // namespace vendolin::serving
