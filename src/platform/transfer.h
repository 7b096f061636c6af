#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>

namespace vendolin {

class Settings;

// What one transfer does.
enum class TransferKind {
  Fetch,  // the answer's body into memory (a web request, or an FTP file read whole)
  Get,    // the remote file into a local file, which is replaced only by a complete transfer
  Put,    // a local file to the remote path
  List,   // the listing of a remote FTP folder into memory
};

struct TransferRequest {
  TransferKind kind = TransferKind::Fetch;
  // The complete address: http, https or ftp. For List, the folder, ending with "/".
  QString url;
  // The login; an empty user name logs in anonymously (FTP) or sends no credentials (HTTP).
  QString userName;
  QString password;
  // Get: the local file written; Put: the local file sent.
  QString localPath;
  // Asks every cache on the way not to answer from a stored copy (HTTP).
  bool noCache = false;
  // Also accepts a "file://" address (a folder kept on this computer): only the blocking
  // download of a configured host allows it.
  bool allowLocalFiles = false;
  // Get: the most bytes the file may have; a larger answer fails, stopped as soon as it is
  // known to be larger. 0: no limit.
  qint64 maxBytes = 0;
};

// The most a line file may have: the blocking download fetches the files of one signal line
// (a provider channel's record, a trading room's current line), a few hundred bytes at most.
inline constexpr qint64 kMaxLineFileBytes = 16 * 1024;

struct TransferResult {
  bool ok = false;
  // Why the transfer failed (or could not start), in Italian; curl's own words may follow in
  // parentheses (transferFailureText).
  QString error;
  // The last HTTP status or FTP reply code; 0 when none arrived.
  long responseCode = 0;
  // The server could not be reached: its name was not found, or no connection was made (it
  // was refused, or time ran out before it was made). Another file of the same server would
  // fail alike; a file the server has not (a 404), or answers too slowly once connected, is no
  // such failure.
  bool siteUnreachable = false;
  // Fetch: the body; List: the listing.
  QByteArray data;
};

// The progress codes of a transfer, numbered as the windows read them.
enum TransferState : int {
  kStateNone = 0,
  kStateResolving = 1,
  kStateResolved = 2,
  kStateConnecting = 3,
  kStateConnected = 4,
  kStateRequesting = 5,
  kStateRequestSent = 6,
  kStateReceiving = 7,
  kStateResponseReceived = 8,
  kStateDisconnecting = 9,
  kStateDisconnected = 10,
  kStateError = 11,
  kStateResponseCompleted = 12,
};

// Time limits of transfers, from the settings; an empty, unreadable or non-positive setting
// takes the default.
struct TransferLimits {
  int connectMs = 10'000;   // to set up a connection
  int transferMs = 60'000;  // a whole transfer of a session
  int downloadMs = 10'000;  // a whole blocking download
};
TransferLimits transferLimits(const Settings& settings);

// One line of transfers, one request at a time, that keeps its connections open between
// requests. Requests run while the event loop goes on; the signals tell how they progress.
class TransferSession : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  // Starts the request and returns at once; finished() tells how it ended. False, with the
  // reason in `refusal`, when a request is still running or this one cannot start.
  virtual bool start(const TransferRequest& request, QString* refusal = nullptr) = 0;
  virtual bool busy() const = 0;
  // Stops the running request; finished() is not emitted for it.
  virtual void abort() = 0;
  // Closes the connections the session keeps open. False while a request runs.
  virtual bool closeConnections() = 0;

 signals:
  // Codes of TransferState, rising while a request runs.
  void stateChanged(int state);
  void finished(const vendolin::TransferResult& result);
};

// A line file to download: its address and the local file it goes into.
struct LineFile {
  QString url;
  QString localPath;
};

// HTTP and FTP transfers.
class Transfer {
 public:
  virtual ~Transfer() = default;
  virtual std::unique_ptr<TransferSession> openSession() = 0;
  // Downloads line files, each from its address into its own local file, all at once, and
  // returns when every one has ended; no events run meanwhile. Each download has the download
  // time limit, counted from the same start, so the call lasts one limit at the most however
  // many files it fetches: a site that takes connections and never answers holds it once.
  // Caches are asked not to answer, and success means a complete 2xx answer (HTTP) of at most
  // kMaxLineFileBytes: a larger one is a failed download, stopped as soon as it is known to be
  // larger. A local file is replaced only on success. A "file://" address reads a file of this
  // computer, for a host kept in a local folder. One result per file, in their order.
  virtual QList<TransferResult> downloadTogether(const QList<LineFile>& files) = 0;
  // One line file, as `downloadTogether` downloads it.
  TransferResult download(const QString& url, const QString& localPath);
};

}  // namespace vendolin
