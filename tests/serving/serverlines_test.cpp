#include "serving/serverlines.h"

#include <gtest/gtest.h>

#include "support/printers.h"

namespace vendolin::serving {
namespace {

TEST(ServerLinesTest, AcceptedClientLineAndItsShortForm) {
  EXPECT_EQ(connectionLine(QStringLiteral("192.168.1.20"), QString(), 1, QStringLiteral("9.30.05")),
            QStringLiteral("192.168.1.20 1   9.30.05"));
  EXPECT_EQ(connectionLine(QStringLiteral("10.0.0.2"), QStringLiteral("pc-sala"), 4294967295u,
                           QStringLiteral("14.00.00")),
            QStringLiteral("10.0.0.2pc-sala 4294967295   14.00.00"));
  EXPECT_EQ(shortConnectionLine(QStringLiteral("::1"), QString(), 12), QStringLiteral("::1 12"));
}

TEST(ServerLinesTest, DisconnectMessageJoinsTheNumberBoxTextWithoutABlank) {
  EXPECT_EQ(disconnectMessage(QStringLiteral("0")), QStringLiteral("utente 0disconnesso"));
  EXPECT_EQ(disconnectMessage(QStringLiteral(" x ")), QStringLiteral("utente  x disconnesso"));
  EXPECT_EQ(disconnectMessage(QString()), QStringLiteral("utente disconnesso"));
}

struct NumberCase {
  const char* utente;
  std::optional<quint32> number;
};

void PrintTo(const NumberCase& c, std::ostream* os) { *os << '"' << c.utente << '"'; }

class ClientNumberTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(ClientNumberTest, NumberBoxTextAsTheSystemConvertsIt) {
  const NumberCase& c = GetParam();
  EXPECT_EQ(clientNumberOf(QString::fromUtf8(c.utente), QLocale(QStringLiteral("it_IT"))), c.number)
      << '"' << c.utente << '"';
}

INSTANTIATE_TEST_SUITE_P(
    Table, ClientNumberTest,
    ::testing::Values(NumberCase{"1", 1u}, NumberCase{" 2 ", 2u}, NumberCase{"2,5", 2u},
                      NumberCase{"3,5", 4u}, NumberCase{"70000", 70000u},
                      NumberCase{"4294967295", 4294967295u}, NumberCase{"0", std::nullopt},
                      NumberCase{"0,4", std::nullopt}, NumberCase{"-1", std::nullopt},
                      NumberCase{"x", std::nullopt}, NumberCase{"", std::nullopt},
                      NumberCase{"1x", std::nullopt}, NumberCase{"4294967296", std::nullopt}));

struct PortCase {
  const char* setting;
  std::optional<quint16> port;
};

void PrintTo(const PortCase& c, std::ostream* os) { *os << '"' << c.setting << '"'; }

class ListeningPortTest : public ::testing::TestWithParam<PortCase> {};

TEST_P(ListeningPortTest, PortOfTheSetting) {
  const PortCase& c = GetParam();
  EXPECT_EQ(listeningPortOf(QString::fromUtf8(c.setting)), c.port) << '"' << c.setting << '"';
}

INSTANTIATE_TEST_SUITE_P(
    Table, ListeningPortTest,
    ::testing::Values(PortCase{"", 1001}, PortCase{"  ", 1001}, PortCase{"0", 0},
                      PortCase{"1001", 1001}, PortCase{" 20001 ", 20001}, PortCase{"65535", 65535},
                      PortCase{"65536", std::nullopt}, PortCase{"-1", std::nullopt},
                      PortCase{"+80", std::nullopt}, PortCase{"10 01", std::nullopt},
                      PortCase{"porta", std::nullopt}));

TEST(ServerLinesTest, ListenFailureNamesThePortTheReasonAndTheSetting) {
  const QString text =
      listenFailureText(1001, listenFailureReason(QAbstractSocket::SocketAccessError),
                        QStringLiteral("/home/u/.local/share/vendolin/settings.ini"));
  EXPECT_TRUE(text.contains(QStringLiteral("porta 1001"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("le porte sotto la 1024"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("server/listening_port"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("/home/u/.local/share/vendolin/settings.ini")));
  EXPECT_TRUE(text.contains(QStringLiteral("continua senza client")));

  EXPECT_TRUE(listenFailureReason(QAbstractSocket::AddressInUseError)
                  .contains(QStringLiteral("già usata")));
  const QString bad = badPortText(QStringLiteral(" 99999 "), QStringLiteral("settings.ini"));
  EXPECT_TRUE(bad.contains(QStringLiteral("\"99999\" dell'impostazione server/listening_port")))
      << bad.toStdString();
}

TEST(ServerLinesTest, RejectedEntriesAreQuotedAndAnEmptyListIsTold) {
  const QStringList entries{QStringLiteral("pippo"), QStringLiteral("10.0.0.0/33")};
  const QString some = rejectedEntriesText(entries, 0, false);
  EXPECT_TRUE(some.contains(QStringLiteral("server/allowed_clients"))) << some.toStdString();
  EXPECT_TRUE(some.contains(QStringLiteral("\"pippo\", \"10.0.0.0/33\""))) << some.toStdString();
  EXPECT_FALSE(some.contains(QStringLiteral("Nessun client")));
  EXPECT_TRUE(rejectedEntriesText(entries, 0, true).contains(QStringLiteral("Nessun client")));
}

// However many and however long the entries, the line names the first ten, each cut short,
// and says how many more there are and how many were not read.
TEST(ServerLinesTest, RejectedEntriesTextIsBounded) {
  QStringList entries;
  for (int i = 0; i < 1000; ++i) entries.append(QString(1000, QChar(u'a' + i % 26)));
  const QString text = rejectedEntriesText(entries, 499000, true);
  EXPECT_LT(text.size(), 1500) << text.toStdString();
  EXPECT_TRUE(text.contains(u'"' + QString(60, u'a') + QStringLiteral("...\""))) << text.toStdString();
  EXPECT_TRUE(text.contains(u'"' + QString(60, u'j') + QStringLiteral("...\"")));
  EXPECT_FALSE(text.contains(QString(60, u'k')));
  EXPECT_TRUE(text.contains(QStringLiteral(" e altre 990."))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("le ultime 499000 non sono state lette")));
  EXPECT_TRUE(text.endsWith(QStringLiteral("Nessun client potrà connettersi.")));

  const QString onlyUnread = rejectedEntriesText({}, 3, false);
  EXPECT_TRUE(onlyUnread.startsWith(
      QStringLiteral("Server dei segnali: l'impostazione server/allowed_clients ha troppe voci; "
                     "le ultime 3 non sono state lette e non ammettono nessuno.")))
      << onlyUnread.toStdString();
}

// A peer refused without pause is listed at once, then once a minute with its count; a quiet
// minute forgets it, and peers beyond those named are counted together.
TEST(RefusedPeersTest, EachPeerIsListedAtMostOnceAMinuteWithItsCount) {
  RefusedPeers peers;
  const QString a = QStringLiteral("10.0.0.5");
  const QString b = QStringLiteral("10.0.0.6");
  EXPECT_EQ(peers.refused(a, 0), refusedLine(a));
  for (qint64 t = 1; t <= 100; ++t) EXPECT_EQ(peers.refused(a, t * 100), std::nullopt);
  EXPECT_EQ(peers.refused(b, 20000), refusedLine(b));
  EXPECT_EQ(peers.due(59999), QStringList());
  EXPECT_EQ(peers.due(60000), QStringList{refusedAgainLine(a, 100)});
  EXPECT_EQ(peers.refused(a, 61000), std::nullopt);  // a new minute from 60000
  EXPECT_EQ(peers.due(80000), QStringList());        // b: a minute without more; forgotten
  EXPECT_EQ(peers.refused(b, 80001), refusedLine(b));
  EXPECT_EQ(peers.due(120000), QStringList{refusedAgainLine(a, 1)});
  EXPECT_EQ(peers.due(180000), QStringList());  // both quiet a minute: forgotten
  EXPECT_FALSE(peers.counting());
  EXPECT_EQ(peers.refused(a, 180001), refusedLine(a));

  RefusedPeers many;
  for (std::size_t i = 0; i < RefusedPeers::kNamedRefusedPeers; ++i)
    EXPECT_TRUE(many.refused(QString::number(i), 0).has_value());
  for (int i = 0; i < 5; ++i) EXPECT_EQ(many.refused(QStringLiteral("other%1").arg(i), 10), std::nullopt);
  const QStringList due = many.due(60010);
  EXPECT_EQ(due, QStringList{refusedOthersLine(5)});
  EXPECT_EQ(refusedAgainLine(a, 3),
            QStringLiteral("Connessione rifiutata: 10.0.0.5 non è tra i client ammessi "
                           "(server/allowed_clients), altre 3 volte nell'ultimo minuto"));
}

// What the list shows of a client's text: printable characters only, the first 200 at most.
TEST(ServerLinesTest, ListedClientTextIsPrintableAndShort) {
  const struct {
    QByteArray arrival;
    QString listed;
  } cases[] = {
      {"abc", QStringLiteral("abc")},
      {"\xe8 \x80", QStringLiteral("\u00e8 \u20ac")},  // Windows-1252
      {QByteArray("a\r\nb\tc\x01" "d\x7f"), QStringLiteral("a  b c d")},
      {QByteArray("\x81\0\x1b[2J", 6), QStringLiteral("[2J")},
      {"\r\n\x01", QString()},
      {QByteArray(300, 'x'), QString(200, u'x')},
  };
  for (const auto& c : cases)
    EXPECT_EQ(listedClientText(c.arrival), c.listed) << c.arrival.toHex().toStdString();
  EXPECT_EQ(clientTextHeldBackLine(2),
            QStringLiteral(
                "Testo dei client non mostrato: ne arriva troppo (al massimo 2 righe al secondo)"));
}

}  // namespace
}  // namespace vendolin::serving
