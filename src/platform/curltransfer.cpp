#include "platform/curltransfer.h"

#include "platform/curlapi.h"

#include <QFile>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <cerrno>
#include <map>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/settings.h"
#include "common/systemerror.h"
#include "platform/curlthread.h"
#include "platform/endsignals.h"

namespace vendolin {
namespace {

// Answers kept in memory (web requests, listings) are small; a larger one is refused rather
// than filling the memory.
constexpr qsizetype kMaxAnswerBytes = 64 * 1024 * 1024;

// The reasons of libcurl's result codes that a transfer of this program can meet.
QString curlReason(int code) {
  switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
      return QStringLiteral("protocollo non supportato");
    case CURLE_URL_MALFORMAT:
      return QStringLiteral("indirizzo non valido");
    case CURLE_COULDNT_RESOLVE_PROXY:
      return QStringLiteral("proxy non trovato");
    case CURLE_COULDNT_RESOLVE_HOST:
      return QStringLiteral("server non trovato: il nome non corrisponde a nessun indirizzo");
    case CURLE_COULDNT_CONNECT:
      return QStringLiteral("connessione al server non riuscita");
    case CURLE_WEIRD_SERVER_REPLY:
      return QStringLiteral("risposta del server non comprensibile");
    case CURLE_REMOTE_ACCESS_DENIED:
      return QStringLiteral("accesso negato dal server");
    case CURLE_FTP_ACCEPT_FAILED:
    case CURLE_FTP_ACCEPT_TIMEOUT:
    case CURLE_FTP_WEIRD_PASV_REPLY:
    case CURLE_FTP_WEIRD_227_FORMAT:
    case CURLE_FTP_CANT_GET_HOST:
    case CURLE_FTP_PORT_FAILED:
      return QStringLiteral("connessione dati FTP non riuscita");
    case CURLE_PARTIAL_FILE:
      return QStringLiteral("trasferimento interrotto: il file è arrivato incompleto");
    case CURLE_FTP_COULDNT_RETR_FILE:
    case CURLE_REMOTE_FILE_NOT_FOUND:
      return QStringLiteral("file non trovato sul server");
    case CURLE_QUOTE_ERROR:
      return QStringLiteral("comando rifiutato dal server");
    case CURLE_WRITE_ERROR:
      return QStringLiteral("impossibile scrivere i dati ricevuti");
    case CURLE_UPLOAD_FAILED:
      return QStringLiteral("il server ha rifiutato il file inviato");
    case CURLE_READ_ERROR:
      return QStringLiteral("impossibile leggere il file da inviare");
    case CURLE_OUT_OF_MEMORY:
      return QStringLiteral("memoria insufficiente");
    case CURLE_OPERATION_TIMEDOUT:
      return QStringLiteral("tempo scaduto: il server non ha risposto in tempo");
    case CURLE_RANGE_ERROR:
    case CURLE_BAD_DOWNLOAD_RESUME:
      return QStringLiteral("il server non permette di riprendere il trasferimento");
    case CURLE_SSL_CONNECT_ERROR:
      return QStringLiteral("connessione sicura (SSL/TLS) non riuscita");
    case CURLE_PEER_FAILED_VERIFICATION:
      return QStringLiteral("il certificato del server non è valido");
    case CURLE_FILE_COULDNT_READ_FILE:
      return QStringLiteral("file non trovato o non leggibile");
    case CURLE_ABORTED_BY_CALLBACK:
      return QStringLiteral("trasferimento interrotto");
    case CURLE_TOO_MANY_REDIRECTS:
      return QStringLiteral("troppi rinvii da una pagina all'altra");
    case CURLE_GOT_NOTHING:
      return QStringLiteral("il server ha chiuso la connessione senza rispondere");
    case CURLE_SEND_ERROR:
      return QStringLiteral("errore nell'invio dei dati in rete");
    case CURLE_RECV_ERROR:
      return QStringLiteral("errore nella ricezione dei dati dalla rete");
    case CURLE_BAD_CONTENT_ENCODING:
      return QStringLiteral("risposta del server in una codifica sconosciuta");
    case CURLE_LOGIN_DENIED:
      return QStringLiteral("accesso negato: nome utente o password errati");
    case CURLE_REMOTE_DISK_FULL:
      return QStringLiteral("spazio esaurito sul server");
    case CURLE_REMOTE_FILE_EXISTS:
      return QStringLiteral("il file esiste già sul server");
    default:
      return QStringLiteral("trasferimento non riuscito, errore %1 di curl").arg(code);
  }
}

// The meaning of an HTTP status the server answered with.
QString httpReason(long status) {
  switch (status) {
    case 400:
      return QStringLiteral("richiesta non valida");
    case 401:
      return QStringLiteral("accesso non autorizzato: servono nome utente e password");
    case 403:
      return QStringLiteral("accesso negato dal server");
    case 404:
      return QStringLiteral("pagina o file non trovato sul server");
    case 405:
      return QStringLiteral("richiesta non ammessa dal server");
    case 407:
      return QStringLiteral("il proxy chiede nome utente e password");
    case 408:
      return QStringLiteral("il server ha atteso troppo la richiesta");
    case 410:
      return QStringLiteral("pagina o file non più disponibile sul server");
    case 429:
      return QStringLiteral("troppe richieste al server: riprovare più tardi");
    case 500:
      return QStringLiteral("errore interno del server");
    case 501:
      return QStringLiteral("richiesta non supportata dal server");
    case 502:
      return QStringLiteral("risposta non valida da un server intermedio");
    case 503:
      return QStringLiteral("servizio temporaneamente non disponibile");
    case 504:
      return QStringLiteral("un server intermedio non ha avuto risposta in tempo");
    default:
      if (status >= 500) return QStringLiteral("errore del server");
      if (status >= 400) return QStringLiteral("richiesta rifiutata dal server");
      return QStringLiteral("risposta inattesa del server");
  }
}

TransferResult refused(const QString& reason) {
  TransferResult r;
  r.error = reason;
  return r;
}

// The transfer had its connection to the server: one was made, or a kept one was used.
bool hadConnection(CURL* easy) {
  curl_off_t connectUs = 0;
  long requestBytes = 0;
  curl_easy_getinfo(easy, CURLINFO_CONNECT_TIME_T, &connectUs);
  curl_easy_getinfo(easy, CURLINFO_REQUEST_SIZE, &requestBytes);
  return connectUs > 0 || requestBytes > 0;
}

// A download's local file: written under a temporary name beside the target and renamed over
// it once complete, so the target never holds part of a download and a failed download leaves
// it as it was. The data is not forced to disk before the rename: a crash of the program cannot
// leave half a file, and forcing it would cost every polling tick a disk wait per channel.
// Plain files of the system, not Qt's: a download is written on its transfer's own thread.
class PendingFile {
 public:
  explicit PendingFile(QString target) : target_(std::move(target)) {}
  ~PendingFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!temp_.isEmpty()) ::unlink(temp_.constData());  // never committed
  }
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  bool open() {
    if (target_.isEmpty()) return false;
    QByteArray name = QFile::encodeName(target_) + ".part-XXXXXX";
    fd_ = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd_ < 0) {
      error_ = errno;
      return false;
    }
    temp_ = name;
    return true;
  }
  bool write(const char* data, qint64 size) {
    while (size > 0) {
      const ssize_t n = ::write(fd_, data, static_cast<size_t>(size));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        error_ = n < 0 ? errno : EIO;
        return false;
      }
      data += n;
      size -= n;
    }
    return true;
  }
  QString errorText() const {
    return QStringLiteral("impossibile scrivere il file %1 (%2)")
        .arg(target_, systemErrorText(error_));
  }
  // Puts the file in place; the target keeps its permissions when it existed.
  bool commit(QString* error) {
    const QByteArray target = QFile::encodeName(target_);
    struct stat old {};
    if (::stat(target.constData(), &old) == 0) ::fchmod(fd_, old.st_mode & 07777);
    const int closed = ::close(std::exchange(fd_, -1));
    if (closed != 0 && errno != EINTR) {
      error_ = errno;
      *error = errorText();
      return false;
    }
    if (::rename(temp_.constData(), target.constData()) != 0) {
      *error = QStringLiteral("impossibile sostituire il file %1 (%2)")
                   .arg(target_, systemErrorText(errno));
      return false;
    }
    temp_.clear();
    return true;
  }

 private:
  QString target_;
  QByteArray temp_;  // removed with this object unless committed
  int fd_ = -1;
  int error_ = 0;
};

// The local file a transfer sends, read on its transfer's thread.
class SourceFile {
 public:
  explicit SourceFile(QString path) : path_(std::move(path)) {}
  ~SourceFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  SourceFile(const SourceFile&) = delete;
  SourceFile& operator=(const SourceFile&) = delete;

  bool open() {
    if (path_.isEmpty()) {
      error_ = ENOENT;
      return false;
    }
    fd_ = ::open(QFile::encodeName(path_).constData(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd_ >= 0 && ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode)) {
      size_ = st.st_size;
      return true;
    }
    error_ = fd_ < 0 ? errno : EISDIR;
    return false;
  }
  qint64 size() const { return size_; }
  // The next bytes, 0 at the end; -1 on a failure (errorText says which).
  qint64 read(char* data, qint64 most) {
    for (;;) {
      const ssize_t n = ::read(fd_, data, static_cast<size_t>(most));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) error_ = errno;
      return n;
    }
  }
  QString errorText() const {
    return QStringLiteral("impossibile leggere il file %1 (%2)")
        .arg(path_, systemErrorText(error_));
  }

 private:
  QString path_;
  int fd_ = -1;
  int error_ = 0;
  qint64 size_ = 0;
};

}  // namespace

// One transfer on a curl easy handle: its options, where its data goes and how it ended. The
// handle is kept for the next transfer, so the connections it holds can serve again.
class CurlJob {
 public:
  // The handle is made by the first transfer: libcurl is loaded only when one is asked for.
  CurlJob() = default;
  ~CurlJob() {
    discard();
    if (easy_) curl_easy_cleanup(easy_);
  }
  CurlJob(const CurlJob&) = delete;
  CurlJob& operator=(const CurlJob&) = delete;

  CURL* handle() const { return easy_; }

  // Sets the handle up for the request. False, with the reason, when it cannot start.
  bool prepare(const TransferRequest& request, int connectMs, int totalMs, QString* refusal);
  // How the transfer ended; a local file being written is put in place only on success. A
  // transfer cut off at its time limit (CurlThread::cutOff) failed for its time, `limitMs`.
  TransferResult finish(CURLcode code, bool cutOff = false, int limitMs = 0);
  // The progress code (TransferState) the transfer has reached.
  int reached() const;
  // Drops what the transfer has written so far and the files it holds open.
  void discard();

 private:
  static size_t onWrite(char* data, size_t size, size_t count, void* job);
  static size_t onRead(char* data, size_t size, size_t count, void* job);

  CURL* easy_ = nullptr;
  char errorBuffer_[CURL_ERROR_SIZE] = {};
  curl_slist* headers_ = nullptr;
  std::unique_ptr<PendingFile> sink_;
  std::unique_ptr<SourceFile> source_;
  QByteArray memory_;
  QString localError_;
  bool http_ = false;
  qint64 maxFileBytes_ = 0;  // 0: no limit
  qint64 fileBytes_ = 0;
};

namespace {
QString tooLargeText(qint64 maxBytes) {
  return QStringLiteral("il file supera i %1 KiB ammessi: non è un file di segnali")
      .arg(maxBytes / 1024);
}
}  // namespace

bool CurlJob::prepare(const TransferRequest& request, int connectMs, int totalMs,
                      QString* refusal) {
  discard();
  auto refuse = [&](const QString& reason) {
    if (refusal) *refusal = reason;
    discard();
    return false;
  };
  if (!easy_) {
    initCurlOnce();
    easy_ = curl_easy_init();
  }
  if (!easy_) return refuse(QStringLiteral("impossibile avviare il trasferimento"));
  QUrl url(request.url.trimmed(), QUrl::TolerantMode);
  const QString scheme = url.scheme();
  const bool localFile = request.allowLocalFiles && scheme == u"file" && url.host().isEmpty() &&
                         request.kind == TransferKind::Get;
  if (!localFile && (!url.isValid() || url.host().isEmpty() ||
                     (scheme != u"http" && scheme != u"https" && scheme != u"ftp")))
    return refuse(QStringLiteral("indirizzo non valido (serve un indirizzo http, https o ftp): ") +
                  url.toDisplayString(QUrl::RemovePassword));
  if (request.kind == TransferKind::List && !url.path().endsWith(u'/'))
    url.setPath(url.path() + u'/');
  http_ = scheme == u"http" || scheme == u"https";

  curl_easy_reset(easy_);  // keeps the open connections
  errorBuffer_[0] = '\0';
  curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, errorBuffer_);
  curl_easy_setopt(easy_, CURLOPT_URL, url.toEncoded().constData());
  curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, localFile ? "file" : "http,https,ftp");
  curl_easy_setopt(easy_, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy_, CURLOPT_MAXREDIRS, 5L);
  setTimeLimits(easy_, connectMs, totalMs);
  curl_easy_setopt(easy_, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(easy_, CURLOPT_USERAGENT, "Vendolin Keria");
  // An FTP control connection is not kept for the next request: a passive data connection
  // asked for on a kept connection could stall until its time limit (libcurl 7.88).
  if (scheme == u"ftp") {
    curl_easy_setopt(easy_, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(easy_, CURLOPT_FORBID_REUSE, 1L);
  }
  if (!request.userName.isEmpty()) {
    curl_easy_setopt(easy_, CURLOPT_USERNAME, request.userName.toUtf8().constData());
    curl_easy_setopt(easy_, CURLOPT_PASSWORD, request.password.toUtf8().constData());
  }
  if (request.noCache) {
    headers_ = curl_slist_append(headers_, "Cache-Control: no-cache");
    headers_ = curl_slist_append(headers_, "Pragma: no-cache");
    curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headers_);
  }
  curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &CurlJob::onWrite);
  curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);

  switch (request.kind) {
    case TransferKind::Get:
      // Written beside the target under a temporary name, renamed over it when complete.
      sink_ = std::make_unique<PendingFile>(request.localPath);
      if (!sink_->open()) return refuse(sink_->errorText());
      maxFileBytes_ = request.maxBytes;
      // A server that says the size ahead is refused before the body; one that does not is
      // stopped by the writing as soon as it goes past.
      if (maxFileBytes_ > 0)
        curl_easy_setopt(easy_, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxFileBytes_));
      break;
    case TransferKind::Put:
      source_ = std::make_unique<SourceFile>(request.localPath);
      if (!source_->open()) return refuse(source_->errorText());
      curl_easy_setopt(easy_, CURLOPT_UPLOAD, 1L);
      curl_easy_setopt(easy_, CURLOPT_READFUNCTION, &CurlJob::onRead);
      curl_easy_setopt(easy_, CURLOPT_READDATA, this);
      curl_easy_setopt(easy_, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(source_->size()));
      break;
    case TransferKind::Fetch:
    case TransferKind::List:
      break;
  }
  return true;
}

size_t CurlJob::onWrite(char* data, size_t size, size_t count, void* p) {
  auto* job = static_cast<CurlJob*>(p);
  const qsizetype n = static_cast<qsizetype>(size * count);
  if (job->sink_) {
    job->fileBytes_ += n;
    if (job->maxFileBytes_ > 0 && job->fileBytes_ > job->maxFileBytes_) {
      job->localError_ = tooLargeText(job->maxFileBytes_);
      return 0;
    }
    if (job->sink_->write(data, n)) return static_cast<size_t>(n);
    job->localError_ = job->sink_->errorText();
    return 0;
  }
  if (job->memory_.size() + n > kMaxAnswerBytes) {
    job->localError_ = QStringLiteral("la risposta supera %1 byte").arg(kMaxAnswerBytes);
    return 0;
  }
  job->memory_.append(data, n);
  return static_cast<size_t>(n);
}

size_t CurlJob::onRead(char* data, size_t size, size_t count, void* p) {
  auto* job = static_cast<CurlJob*>(p);
  const qint64 got = job->source_->read(data, static_cast<qint64>(size * count));
  if (got >= 0) return static_cast<size_t>(got);
  job->localError_ = job->source_->errorText();
  return CURL_READFUNC_ABORT;
}

int CurlJob::reached() const {
  auto passed = [this](CURLINFO info) {
    curl_off_t microseconds = 0;
    return curl_easy_getinfo(easy_, info, &microseconds) == CURLE_OK && microseconds > 0;
  };
  int state = kStateResolving;
  if (passed(CURLINFO_NAMELOOKUP_TIME_T)) state = kStateConnecting;
  if (passed(CURLINFO_CONNECT_TIME_T)) state = kStateConnected;
  if (passed(CURLINFO_PRETRANSFER_TIME_T)) state = kStateRequestSent;
  if (passed(CURLINFO_STARTTRANSFER_TIME_T)) state = kStateReceiving;
  return state;
}

TransferResult CurlJob::finish(CURLcode code, bool cutOff, int limitMs) {
  if (cutOff) {
    code = CURLE_OPERATION_TIMEDOUT;
    localError_ = transferFailureText(code, 0, cutOffWords(limitMs));
  }
  TransferResult r;
  long responseCode = 0;
  curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &responseCode);
  r.responseCode = responseCode;
  // Time that ran out once connected is the file's (a slow answer): the server's other files
  // may still come.
  r.siteUnreachable = code == CURLE_COULDNT_RESOLVE_HOST || code == CURLE_COULDNT_RESOLVE_PROXY ||
                      code == CURLE_COULDNT_CONNECT ||
                      (code == CURLE_OPERATION_TIMEDOUT && !hadConnection(easy_));
  if (!localError_.isEmpty()) {
    r.error = localError_;
  } else if (code == CURLE_FILESIZE_EXCEEDED) {
    r.error = tooLargeText(maxFileBytes_);
  } else if (code != CURLE_OK || (http_ && (responseCode < 200 || responseCode > 299))) {
    r.error = transferFailureText(code, http_ ? responseCode : 0,
                                  QString::fromUtf8(errorBuffer_).trimmed());
  }
  if (r.error.isEmpty() && sink_) sink_->commit(&r.error);
  r.ok = r.error.isEmpty();
  if (r.ok) r.data = std::move(memory_);
  discard();
  return r;
}

void CurlJob::discard() {
  sink_.reset();  // removes the temporary file of an unfinished download
  source_.reset();
  memory_.clear();
  localError_.clear();
  maxFileBytes_ = 0;
  fileBytes_ = 0;
  if (headers_) {
    // The handle still points at the list until its next reset; it is not used before.
    curl_slist_free_all(headers_);
    headers_ = nullptr;
  }
}

namespace {

// A session: one transfer at a time, on a thread of its own (CurlThread), whose curl multi
// handle keeps the session's connections open for its next requests. The window hears of the
// transfer through its own event loop: its progress, and how it ended, as queued calls.
class CurlSession final : public TransferSession {
 public:
  explicit CurlSession(const Settings& settings) : settings_(settings) {
    limit_.setSingleShot(true);
    connect(&limit_, &QTimer::timeout, this, [this] {
      if (running_ && thread_) thread_->cutOff(id_);
    });
  }
  // The thread goes first: it cuts the transfer's connections, and nothing it would tell
  // reaches this session any more.
  ~CurlSession() override { thread_.reset(); }

  bool start(const TransferRequest& request, QString* refusal) override;
  bool busy() const override { return running_; }
  void abort() override;
  bool closeConnections() override;

 private:
  // Emits the states the running transfer has passed; false when a slot removed the session.
  bool advanceTo(int state);
  void done(quint64 request, const TransferResult& result);

  const Settings& settings_;
  // Made at the first request: a window that transfers nothing has no thread for it.
  std::unique_ptr<CurlThread> thread_;
  CurlThread::Id id_ = 0;  // the transfer running, as its thread knows it
  quint64 requests_ = 0;   // the requests started, the last of which runs
  bool running_ = false;
  int state_ = kStateNone;
  QTimer limit_;  // cuts off a transfer that outlives its time limit
};

bool CurlSession::start(const TransferRequest& request, QString* refusal) {
  if (running_) {
    if (refusal) *refusal = QStringLiteral("una richiesta è ancora in corso");
    return false;
  }
  const TransferLimits limits = transferLimits(settings_);
  // A handle of its own for each transfer: the thread has it until it ends; the connections
  // stay with the thread's multi handle.
  auto job = std::make_shared<CurlJob>();
  if (!job->prepare(request, limits.connectMs, limits.transferMs, refusal)) return false;
  if (!thread_) thread_ = std::make_unique<CurlThread>();
  // Told through this session's event loop, while it lives (the thread's calls stop with it),
  // and heard only while it is the transfer running.
  const quint64 number = ++requests_;
  auto reported = std::make_shared<std::atomic<int>>(kStateNone);
  const int limitMs = limits.transferMs;
  const std::weak_ptr<CurlJob> weak = job;
  CURL* easy = job->handle();
  id_ = thread_->run(
      easy, std::move(job),
      [this, weak, reported, number] {
        const std::shared_ptr<CurlJob> j = weak.lock();
        if (!j) return;
        const int state = j->reached();
        if (state <= reported->load()) return;
        reported->store(state);
        QMetaObject::invokeMethod(
            this, [this, number, state] {
              if (running_ && requests_ == number) advanceTo(state);
            },
            Qt::QueuedConnection);
      },
      [this, weak, limitMs, number](CURLcode code, bool cutOff) {
        const std::shared_ptr<CurlJob> j = weak.lock();
        if (!j) return;
        const TransferResult result = j->finish(code, cutOff, limitMs);
        QMetaObject::invokeMethod(
            this, [this, number, result] { done(number, result); }, Qt::QueuedConnection);
      });
  running_ = true;
  state_ = kStateNone;
  limit_.start(limits.transferMs + kCutOffGraceMs);
  return true;
}

void CurlSession::abort() {
  if (!running_) return;
  running_ = false;
  limit_.stop();
  thread_->drop(id_);
}

bool CurlSession::closeConnections() {
  if (running_) return false;
  if (thread_) thread_->closeConnections();
  return true;
}

bool CurlSession::advanceTo(int state) {
  const QPointer<CurlSession> self(this);
  while (state_ < state) {
    emit stateChanged(++state_);
    if (!self) return false;
  }
  return true;
}

void CurlSession::done(quint64 request, const TransferResult& result) {
  if (!running_ || request != requests_) return;
  running_ = false;
  limit_.stop();
  const QPointer<CurlSession> self(this);
  if (result.ok) {
    if (!advanceTo(kStateResponseReceived)) return;
    state_ = kStateResponseCompleted;
  } else {
    state_ = kStateError;
  }
  emit stateChanged(state_);
  if (!self) return;
  emit finished(result);
}

}  // namespace

QString transferFailureText(int curlCode, long httpStatus, const QString& curlWords) {
  // An error status says it all: curl's words would only repeat it.
  if (httpStatus >= 300 && (curlCode == CURLE_OK || curlCode == CURLE_HTTP_RETURNED_ERROR))
    return QStringLiteral("%1 (errore HTTP %2)").arg(httpReason(httpStatus)).arg(httpStatus);
  if (curlCode == CURLE_OK) return httpReason(httpStatus);
  const QString words = curlWords.trimmed().isEmpty()
                            ? QString::fromUtf8(curl_easy_strerror(static_cast<CURLcode>(curlCode)))
                            : curlWords.trimmed();
  return curlReason(curlCode) + QStringLiteral(" (") + words + u')';
}

// How often the blocking downloads, which run no events, look whether an end signal has come:
// they end then, so the program ends within its second whatever they wait for.
constexpr int kEndLookMs = 100;

// The blocking downloads of line files: one curl multi handle, whose connections stay open
// between calls, and a job per file of the largest call so far.
class LineDownloads {
 public:
  LineDownloads() : multi_(curl_multi_init()) {}
  // Every handle has left the multi handle by the end of each call.
  ~LineDownloads() {
    if (multi_) curl_multi_cleanup(multi_);
  }
  LineDownloads(const LineDownloads&) = delete;
  LineDownloads& operator=(const LineDownloads&) = delete;

  QList<TransferResult> run(const QList<LineFile>& files, const TransferLimits& limits);

 private:
  CURLM* multi_;
  std::vector<std::unique_ptr<CurlJob>> jobs_;
};

QList<TransferResult> LineDownloads::run(const QList<LineFile>& files,
                                         const TransferLimits& limits) {
  QList<TransferResult> results(files.size());
  while (jobs_.size() < static_cast<std::size_t>(files.size()))
    jobs_.push_back(std::make_unique<CurlJob>());
  std::map<CURL*, qsizetype> running;
  for (qsizetype i = 0; i < files.size(); ++i) {
    TransferRequest request;
    request.kind = TransferKind::Get;
    request.url = files[i].url;
    request.localPath = files[i].localPath;
    request.noCache = true;
    request.allowLocalFiles = true;
    request.maxBytes = kMaxLineFileBytes;
    CurlJob& job = *jobs_[static_cast<std::size_t>(i)];
    QString refusal;
    if (!job.prepare(request, limits.connectMs, limits.downloadMs, &refusal)) {
      results[i] = refused(refusal);
    } else if (!multi_ || curl_multi_add_handle(multi_, job.handle()) != CURLM_OK) {
      job.discard();
      results[i] = refused(QStringLiteral("impossibile avviare il trasferimento"));
    } else {
      running[job.handle()] = i;
    }
  }
  // All at once: each ends by its own time limit, counted from now.
  while (!running.empty()) {
    int active = 0;
    if (curl_multi_perform(multi_, &active) != CURLM_OK) break;
    takeEndedTransfers(multi_, [&](CURL* easy, CURLcode code) {
      if (const auto it = running.find(easy); it != running.end()) {
        results[it->second] = jobs_[static_cast<std::size_t>(it->second)]->finish(code);
        running.erase(it);
      }
      return true;
    });
    // An end signal ends the downloads at once: the program ends within its second.
    if (running.empty() || endSignalPending() ||
        curl_multi_poll(multi_, nullptr, 0, kEndLookMs, nullptr) != CURLM_OK)
      break;
  }
  // Left when curl itself failed, or the program ends: those downloads did not end.
  for (const auto& [easy, i] : running) {
    curl_multi_remove_handle(multi_, easy);
    jobs_[static_cast<std::size_t>(i)]->discard();
    results[i] = refused(QStringLiteral("trasferimento non riuscito"));
  }
  return results;
}

CurlTransfer::CurlTransfer(const Settings& settings) : settings_(settings) {}

CurlTransfer::~CurlTransfer() = default;

std::unique_ptr<TransferSession> CurlTransfer::openSession() {
  return std::make_unique<CurlSession>(settings_);
}

QList<TransferResult> CurlTransfer::downloadTogether(const QList<LineFile>& files) {
  // Made at the first download: a window that downloads nothing never loads libcurl.
  if (!downloads_) {
    initCurlOnce();
    downloads_ = std::make_unique<LineDownloads>();
  }
  return downloads_->run(files, transferLimits(settings_));
}

}  // namespace vendolin
