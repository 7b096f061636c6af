#include "platform/curlmailer.h"

#include "platform/curlapi.h"

#include <QPointer>
#include <QTimer>

#include <cstring>
#include <deque>

#include <sys/socket.h>

#include "common/settings.h"
#include "platform/curlloop.h"
#include "platform/curltransfer.h"
#include "platform/handovers.h"
#include "platform/transfer.h"

namespace vendolin {

// The mails waiting, and the one being sent on its own curl handle.
class CurlMailer::Queue {
 public:
  Queue(const Settings& settings, HandOvers& handOvers)
      : settings_(settings), handOvers_(handOvers) {
    loop_.onDone = [this](CURL*, CURLcode code) { ended(code); };
  }
  ~Queue() {
    // A mail cut off as the process ends is not finished: removed in the middle of its
    // transfer, libcurl would end its message there (a mail cut short) and wait for the
    // server's answer. Its connection is shut first, so nothing more reaches the server and
    // nothing is waited for.
    if (easy_ && socket_ != CURL_SOCKET_BAD) ::shutdown(socket_, SHUT_RDWR);
    drop();
  }

  void push(const MailServer& server, const OutgoingMail& mail, const QObject* receiver,
            Done done) {
    const QString what = QStringLiteral("l'e-mail a %1 (server SMTP %2)")
                             .arg(mail.recipients.join(QStringLiteral(", ")), server.host);
    waiting_.push_back({server, mail, QPointer<const QObject>(receiver), receiver != nullptr,
                        std::move(done), handOvers_.hold(what)});
    // Started from the event loop, so that `done` is never called inside `send`.
    if (!busy_) {
      busy_ = true;
      QTimer::singleShot(0, &loop_, [this] { startNext(); });
    }
  }
  int pending() const { return static_cast<int>(waiting_.size()) + (easy_ ? 1 : 0); }

 private:
  struct Pending {
    MailServer server;
    OutgoingMail mail;
    QPointer<const QObject> receiver;
    bool hasReceiver = false;
    Done done;
    HandOvers::Hold hold;  // until it has gone or failed
  };

  void startNext();
  // False, with the reason, when the mail cannot start.
  bool start(QString* fault);
  void ended(CURLcode code);
  void tell(const MailResult& result);
  void drop();
  static size_t onRead(char* data, size_t size, size_t count, void* queue);
  // Notes the socket of the mail's connection as libcurl makes it.
  static int onSocket(void* queue, curl_socket_t socket, curlsocktype purpose);

  const Settings& settings_;
  HandOvers& handOvers_;
  std::deque<Pending> waiting_;
  Pending current_;
  bool busy_ = false;
  CURL* easy_ = nullptr;
  curl_socket_t socket_ = CURL_SOCKET_BAD;  // the connection of the mail being sent
  curl_slist* recipients_ = nullptr;
  qsizetype sentBytes_ = 0;
  bool tlsRequired_ = false;  // the mail being sent logs in: TLS or nothing
  char errorBuffer_[CURL_ERROR_SIZE] = {};
  CurlMultiLoop loop_;  // goes before the handle it drives
};

void CurlMailer::Queue::startNext() {
  while (!waiting_.empty()) {
    current_ = std::move(waiting_.front());
    waiting_.pop_front();
    QString fault;
    if (start(&fault)) return;
    drop();
    tell({false, fault});
  }
  busy_ = false;
}

bool CurlMailer::Queue::start(QString* fault) {
  const QString address = mailServerAddress(current_.server, fault);
  if (address.isEmpty()) return false;
  initCurlOnce();
  easy_ = curl_easy_init();
  if (!easy_) {
    *fault = QStringLiteral("impossibile avviare l'invio");
    return false;
  }
  const TransferLimits limits = transferLimits(settings_);
  errorBuffer_[0] = '\0';
  sentBytes_ = 0;
  curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, errorBuffer_);
  curl_easy_setopt(easy_, CURLOPT_URL, address.toUtf8().constData());
  curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
  curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connectMs));
  curl_easy_setopt(easy_, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.transferMs));
  curl_easy_setopt(easy_, CURLOPT_FORBID_REUSE, 1L);
  // Port 465 speaks TLS from the start (smtps); any other port moves to TLS when the server
  // offers STARTTLS. A login goes only over TLS: with an account, a server that offers no
  // STARTTLS gets no mail (and no password), unless the settings allow a clear login to it.
  // Certificates and host names are always checked.
  const bool login = !current_.server.userName.isEmpty();
  tlsRequired_ =
      login && !clearLoginAllowed(settings_.value(QString::fromLatin1(
                                      setting::kMailAllowClearLoginHosts)),
                                  current_.server.host);
  curl_easy_setopt(easy_, CURLOPT_USE_SSL,
                   static_cast<long>(tlsRequired_ ? CURLUSESSL_ALL : CURLUSESSL_TRY));
  curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYHOST, 2L);
  if (login) {
    curl_easy_setopt(easy_, CURLOPT_USERNAME, current_.server.userName.toUtf8().constData());
    curl_easy_setopt(easy_, CURLOPT_PASSWORD, current_.server.password.toUtf8().constData());
  }
  curl_easy_setopt(easy_, CURLOPT_MAIL_FROM, current_.mail.from.toUtf8().constData());
  for (const QString& to : current_.mail.recipients)
    recipients_ = curl_slist_append(recipients_, to.toUtf8().constData());
  curl_easy_setopt(easy_, CURLOPT_MAIL_RCPT, recipients_);
  curl_easy_setopt(easy_, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(easy_, CURLOPT_READFUNCTION, &Queue::onRead);
  curl_easy_setopt(easy_, CURLOPT_READDATA, this);
  curl_easy_setopt(easy_, CURLOPT_SOCKOPTFUNCTION, &Queue::onSocket);
  curl_easy_setopt(easy_, CURLOPT_SOCKOPTDATA, this);
  curl_easy_setopt(easy_, CURLOPT_INFILESIZE_LARGE,
                   static_cast<curl_off_t>(current_.mail.message.size()));
  if (!loop_.add(easy_)) {
    *fault = QStringLiteral("impossibile avviare l'invio");
    return false;
  }
  return true;
}

size_t CurlMailer::Queue::onRead(char* data, size_t size, size_t count, void* p) {
  auto* q = static_cast<Queue*>(p);
  const QByteArray& message = q->current_.mail.message;
  const qsizetype n = qMin(static_cast<qsizetype>(size * count), message.size() - q->sentBytes_);
  std::memcpy(data, message.constData() + q->sentBytes_, static_cast<size_t>(n));
  q->sentBytes_ += n;
  return static_cast<size_t>(n);
}

int CurlMailer::Queue::onSocket(void* p, curl_socket_t socket, curlsocktype) {
  static_cast<Queue*>(p)->socket_ = socket;
  return CURL_SOCKOPT_OK;
}

void CurlMailer::Queue::ended(CURLcode code) {
  MailResult result;
  result.sent = code == CURLE_OK;
  if (code == CURLE_USE_SSL_FAILED && tlsRequired_)
    result.error = noEncryptionText(current_.server.host, settings_.filePath());
  else if (!result.sent)
    result.error = transferFailureText(code, 0, QString::fromUtf8(errorBuffer_).trimmed());
  drop();
  // The next mail starts from the event loop too: whatever `done` does, it is not inside curl.
  QTimer::singleShot(0, &loop_, [this] { startNext(); });
  tell(result);
}

void CurlMailer::Queue::tell(const MailResult& result) {
  Pending told = std::move(current_);
  current_ = Pending{};
  if (told.done && (!told.hasReceiver || told.receiver)) told.done(result);
}

void CurlMailer::Queue::drop() {
  socket_ = CURL_SOCKET_BAD;
  if (easy_) {
    loop_.remove(easy_);
    curl_easy_cleanup(easy_);
    easy_ = nullptr;
  }
  if (recipients_) curl_slist_free_all(recipients_);
  recipients_ = nullptr;
}

CurlMailer::CurlMailer(const Settings& settings, HandOvers& handOvers)
    : queue_(std::make_unique<Queue>(settings, handOvers)) {}

CurlMailer::~CurlMailer() = default;

void CurlMailer::send(const MailServer& server, const OutgoingMail& mail, const QObject* receiver,
                      Done done) {
  queue_->push(server, mail, receiver, std::move(done));
}

int CurlMailer::pending() const { return queue_->pending(); }

}  // namespace vendolin
