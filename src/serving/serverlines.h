#pragma once

#include <QAbstractSocket>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>

namespace vendolin::serving {

// What a client receives first, with nothing after it.
inline const QString kGreeting = QStringLiteral("Connessione OK");

// Accepted-clients log: one text record per accepted client, appended.
inline const QString kClientsLog = QStringLiteral("c:\\vendolin\\vendolin_clientconnessi.txt");

// The port when the setting is empty.
inline constexpr quint16 kDefaultPort = 1001;

// The accepted-client line `rigaconnessione`: address and host name joined, a blank, the
// client's number, three blanks and the time of day ("127.0.0.1 1   9.30.00"). The short form
// stops after the number.
QString connectionLine(const QString& address, const QString& hostName, quint32 number,
                       const QString& time);
QString shortConnectionLine(const QString& address, const QString& hostName, quint32 number);

// The box "Disconnetti Utente" shows: "utente ", the text of `utente` and "disconnesso", with
// nothing between the text and "disconnesso".
QString disconnectMessage(const QString& utente);

// The client that the text of `utente` names, read as the system converts a number (the
// locale's decimal separator, halves to the even neighbour); none when the text is no number
// or names no client number (0 is the listener, numbers start at 1).
std::optional<quint32> clientNumberOf(const QString& utente, const QLocale& locale = QLocale());

// The port of the setting `server/listening_port`: 1001 when empty, 0 lets the system choose;
// none when the text is no port number.
std::optional<quint16> listeningPortOf(const QString& setting);

// Why a listen failed, in words for the user.
QString listenFailureReason(QAbstractSocket::SocketError error);

// The box shown once when the server cannot listen: the port, the reason and the setting to
// change, in the settings file at `settingsFile`.
QString listenFailureText(quint16 port, const QString& reason, const QString& settingsFile);
// The same when the setting is no port number.
QString badPortText(const QString& setting, const QString& settingsFile);

// The line listed once when entries of the allow-list setting are no address or network, or
// were not read (`unread`, past the entries read). `nobodyAllowed` when no entry is left, so no
// client can connect. Bounded whatever the setting holds: the first kShownRejectedEntries
// entries, each cut to kShownEntryCharacters, and how many more.
inline constexpr int kShownRejectedEntries = 10;
inline constexpr qsizetype kShownEntryCharacters = 60;
QString rejectedEntriesText(const QStringList& entries, qsizetype unread, bool nobodyAllowed);

// The line listed when the allow-list setting is empty but settings.ini may set it in a form
// that was not read (a mistyped name, a file that does not read): no client is accepted, since
// the empty setting's default would admit the whole local network.
QString unreadAllowListText(const QString& settingsFile);

// The characters of an arrival of client text that are listed, at most.
inline constexpr qsizetype kMaxListedClientText = 200;
// What the connections list shows of an arrival of client text (Windows-1252): its first
// kMaxListedClientText characters, each one that is not printable (a control character, a line
// break) shown as a blank, blanks at either end left out; empty when nothing printable is left.
QString listedClientText(QByteArrayView arrival);
// The line listed once when client text comes faster than `perSecond` lines a second.
QString clientTextHeldBackLine(double perSecond);

// Lines of the connections list for clients the server does not keep.
QString refusedLine(const QString& address);
// A peer refused `count` times more in the minute since its last line.
QString refusedAgainLine(const QString& address, qint64 count);
// Peers beyond those named, refused `count` times in the last minute.
QString refusedOthersLine(qint64 count);
QString numbersExhaustedLine(const QString& address);
// A client disconnected since the allow-list no longer allows its address.
QString noLongerAllowedLine(const QString& address, quint32 number);
QString unsentDataDroppedLine(quint32 number);
// Listed once when new clients begin to wait because fewer than `reserved` descriptors are
// free.
QString waitingForDescriptorsLine(int reserved);

// The refused peers' lines of the connections list, so that peers knocking without pause cost
// a line a minute each: a peer's first refusal is listed at once, the ones that follow within
// the minute are counted, and when the minute is over (`due`) the count is listed and a new
// minute begins; a minute without refusals forgets the peer. At most kNamedRefusedPeers peers
// are counted by name at a time, any other together. Times are a monotonic clock's, in ms.
class RefusedPeers {
 public:
  static constexpr qint64 kMinuteMs = 60 * 1000;
  static constexpr std::size_t kNamedRefusedPeers = 1000;

  // A peer refused now: the line to list at once, if any.
  std::optional<QString> refused(const QString& address, qint64 nowMs);
  // The counts whose minute is over.
  QStringList due(qint64 nowMs);
  // Whether anything is counted (`due` will have work).
  bool counting() const { return !byAddress_.empty() || others_.count > 0; }

 private:
  struct Count {
    qint64 since = 0;  // the start of its minute
    qint64 count = 0;  // refusals not listed yet
  };
  std::map<QString, Count> byAddress_;
  Count others_;
};

}  // namespace vendolin::serving
