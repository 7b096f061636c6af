#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/filewatch.h"
#include "platform/tcpserver.h"
#include "serving/allowlist.h"
#include "serving/serverlines.h"

class QListWidget;

namespace vendolin {

class Services;

namespace serving {

// What one server window's transport does differently.
struct SignalServerProfile {
  const char* window;    // the window that owns the server as its `sckServer`
  bool listsFullLine;    // the connections list gets the whole accepted-client line, with
                         // the time; else its short form, up to the number
  bool logsClients;      // each accepted client is appended to the accepted-clients log
  bool listsClientText;  // text a client sends is listed; elsewhere it is read and dropped
};

// The TradeStation signal server.
inline constexpr SignalServerProfile kSignalServerTSServer{
    .window = "TSServer",
    .listsFullLine = true,
    .logsClients = true,
    .listsClientText = true,
};

// The Excel position server.
inline constexpr SignalServerProfile kSignalServerExcel{
    .window = "Excel",
    .listsFullLine = true,
    .logsClients = true,
    .listsClientText = false,
};

// The MetaStock server.
inline constexpr SignalServerProfile kSignalServerMSServer{
    .window = "MSServer",
    .listsFullLine = false,
    .logsClients = false,
    .listsClientText = false,
};

// The button panel (its connections list is `List1`).
inline constexpr SignalServerProfile kSignalServerPulsantiera{
    .window = "Pulsantiera",
    .listsFullLine = false,
    .logsClients = false,
    .listsClientText = false,
};

// The TCP transport of the four signal-server windows; a window owns one as its `sckServer`.
//
// It listens on every address at the port of the setting `server/listening_port` and accepts
// the peers that `server/allowed_clients` allows as it stands: the setting is read again at
// each connection (the settings file is looked at, and read when it changed), and a change of
// settings.ini is heard while the server listens (a watch on it, FileWatch: nothing is looked at
// while nothing changes), upon which the clients the new list no longer allows are
// disconnected, listed, and get no later message. A peer it refuses is closed at once, gets no
// number and is listed with its address, at most once a minute for each address with how many
// times it came meanwhile (`RefusedPeers`). Each accepted client gets the next number (1, 2, ...;
// `intMax` is the highest given, numbers are never reused), is listed, receives "Connessione
// OK" and, where the profile says so, is logged. A client that leaves is forgotten and its
// socket freed at once; its number stays unused. The connections live in a `TcpServer`
// (platform/tcpserver.h): one epoll set for all of them, so a client that sends nothing costs
// nothing while it waits, and a refused or closed one leaves nothing behind.
//
// A message goes to every client as the text's Windows-1252 bytes, one write per client in
// ascending numbers, nothing added: no delimiter, no length, no line end. Each write is handed
// to the system at once (small writes are not held back either), so a message leaves before
// the caller goes on. Near the process's limit of open files new clients wait, unanswered,
// until descriptors are free (the list says so once; platform/tcpserver.h). A client that lets more than 1 MiB of messages pile up unsent is
// dropped and listed, so no peer can make the program's memory grow.
//
// Text from clients is listed where the profile says so and read and dropped elsewhere. What
// is listed is bounded, so that a client sending junk without pause never keeps the window
// from its messages: the printable characters of at most the first 200 characters of an
// arrival, and at most ten lines at once and two a second after that, for all clients
// together; text beyond that rate is read and dropped, and the list says so once each time it
// begins. A client's text is read at a bounded rate too (platform/tcpserver.h). Every line for
// the window's connections list ("Utenti Connessi") comes through `listLine`, so the window
// only shows it (`showConnectionsList`).
//
// A window connects `listLine` to its connections list, calls `listen` in its load, sends its
// messages with `sendToAll` (or `sendToEach` where each client's text is built anew, as the
// button panel's and the Excel server's `invia` do, and the TradeStation server's `invia`
// with "0", a blank and the time) and wires its disconnect button to `disconnettiUtente`.
// Window tests set `server/listening_port` to 0.
class SignalServer final : public QObject {
  Q_OBJECT

 public:
  SignalServer(Services& services, const SignalServerProfile& profile, QObject* parent = nullptr);
  ~SignalServer() override;

  const SignalServerProfile& profile() const { return profile_; }

  // How long settings.ini is left alone after a change before the list is read again (a save
  // in several writes is read once, whole).
  static constexpr int kSettingsQuietMs = 150;

  // The listen step of the window's load. A port that cannot be listened on (taken, needing
  // privileges, or a setting that is no port) is told once in a box; allow-list entries that
  // are no address or network are told once in the connections list (they allow nobody). The
  // window works on, without clients when it does not listen.
  bool listen();
  bool isListening() const;
  // Stops listening and drops every client, as closing the window does: the port is free for
  // another program at once. A window whose load ends it (no database found) calls it.
  void close();
  quint16 serverPort() const;
  // What `listen` told the user; empty when all went well.
  const QString& problem() const { return problem_; }

  // Clients accepted since the window loaded, which is the highest client number; only grows.
  quint32 intMax() const { return intMax_; }
  // The numbers of the clients connected now, ascending.
  std::vector<quint32> clients() const;

  // Sends the text to every client; returns to how many it was handed.
  int sendToAll(const QString& text);
  // Sends to every client the text `build` makes of the time of day (as the lines write it),
  // read anew for each client: the text is built again only once that time has moved on.
  // Returns the text of the highest number `intMax`, built with the time after the last
  // client when that client is gone, which is what the windows list after sending; none when
  // no client was ever accepted.
  std::optional<QString> sendToEach(const std::function<QString(const QString& time)>& build);

  // "Disconnetti Utente" with the text of the number box `utente` (every server window has
  // one): removes that client when the text names a connected client (the listener is never
  // touched), then shows "utente <text>disconnesso" in every case.
  void disconnettiUtente(const QString& utente);

 signals:
  // A line for the connections list: the allow-list entries not understood, an accepted or
  // refused client, a dropped client and, in the profiles that list client text, what a
  // client sends.
  void listLine(const QString& line);

 private:
  // The allow-list as the settings hold it now; its problems are listed when it changed.
  void readAllowList();
  // Reads the list again after a change of settings.ini, and drops the clients it no longer
  // allows.
  void applyAllowList();
  std::optional<TcpServer::Id> accept(const QHostAddress& peer);
  void listRefusalsDue();
  void greet(quint32 number);
  void listArrival(QByteArrayView bytes);
  // Whether a line of client text may be listed now (the rate above).
  bool takeListingTurn();
  bool writeTo(quint32 number, const QByteArray& bytes);
  // A client a message could not be handed to: gone, or dropped for what it left unsent.
  void notSent(quint32 number, TcpServer::Sent how);
  QString timeNow() const;

  Services& services_;
  const SignalServerProfile profile_;
  // The connections themselves: a client that leaves, or is refused, leaves nothing here.
  std::unique_ptr<TcpServer> server_;
  AllowList allowed_;
  // The setting's text the list was read from, and whether it was taken as not read
  // (Settings::mayBeMisread); none before the first reading.
  std::optional<std::pair<QString, bool>> allowRead_;
  std::unique_ptr<FileWatch> settingsWatch_;
  // The address of each client connected, by number.
  std::map<quint32, QHostAddress> peers_;
  QString problem_;
  QString acceptedAddress_;  // from a connection's acceptance to its greeting
  quint32 intMax_ = 0;
  double listingTurns_ = 0;     // lines of client text that may be listed now
  qint64 listingTurnsAt_ = -1;  // when they were counted (the monotonic clock); -1: never
  bool listingHeldBack_ = false;
  RefusedPeers refusedPeers_;
  QTimer refusalsTimer_;  // lists the counts of refused peers as their minutes end
};

// The most lines a window's connections list keeps: the newest (the accepted-clients log keeps
// every client).
inline constexpr int kConnectionsListLines = 1000;

// Shows the server's lines in a window's connections list, the newest kConnectionsListLines
// kept and every line one line high, so an added line costs the same whatever the list holds.
void showConnectionsList(SignalServer& server, QListWidget* list);

}  // namespace serving
}  // namespace vendolin
