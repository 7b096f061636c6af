#include "platform/curlmailer.h"

#include "platform/curlapi.h"

#include <QPointer>
#include <QTimer>

#include <cstring>
#include <deque>
#include <utility>

#include "common/settings.h"
#include "platform/curlthread.h"
#include "platform/curltransfer.h"
#include "platform/handovers.h"
#include "platform/transfer.h"

namespace vendolin {

namespace {

// One mail on its curl handle: what libcurl reads and writes while it goes, on the mail
// thread, which has it until the mail has ended.
class MailJob {
 public:
  explicit MailJob(QByteArray message) : message_(std::move(message)) {}
  ~MailJob() {
    if (easy_) curl_easy_cleanup(easy_);
    if (recipients_) curl_slist_free_all(recipients_);
  }
  MailJob(const MailJob&) = delete;
  MailJob& operator=(const MailJob&) = delete;

  // The handle set up for the mail to `address`; false when none can be made.
  bool prepare(const QString& address, const OutgoingMail& mail, const MailServer& server,
               bool tlsRequired, const TransferLimits& limits) {
    initCurlOnce();
    easy_ = curl_easy_init();
    if (!easy_) return false;
    curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, errorBuffer_);
    curl_easy_setopt(easy_, CURLOPT_URL, address.toUtf8().constData());
    curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    setTimeLimits(easy_, limits.connectMs, limits.transferMs);
    curl_easy_setopt(easy_, CURLOPT_FORBID_REUSE, 1L);
    // Port 465 speaks TLS from the start (smtps); any other port moves to TLS when the server
    // offers STARTTLS. A login goes only over TLS: with an account, a server that offers no
    // STARTTLS gets no mail (and no password), unless the settings allow a clear login to it.
    // Certificates and host names are always checked.
    curl_easy_setopt(easy_, CURLOPT_USE_SSL,
                     static_cast<long>(tlsRequired ? CURLUSESSL_ALL : CURLUSESSL_TRY));
    curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!server.userName.isEmpty()) {
      curl_easy_setopt(easy_, CURLOPT_USERNAME, server.userName.toUtf8().constData());
      curl_easy_setopt(easy_, CURLOPT_PASSWORD, server.password.toUtf8().constData());
    }
    curl_easy_setopt(easy_, CURLOPT_MAIL_FROM, mail.from.toUtf8().constData());
    for (const QString& to : mail.recipients)
      recipients_ = curl_slist_append(recipients_, to.toUtf8().constData());
    curl_easy_setopt(easy_, CURLOPT_MAIL_RCPT, recipients_);
    curl_easy_setopt(easy_, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(easy_, CURLOPT_READFUNCTION, &MailJob::onRead);
    curl_easy_setopt(easy_, CURLOPT_READDATA, this);
    curl_easy_setopt(easy_, CURLOPT_INFILESIZE_LARGE,
                     static_cast<curl_off_t>(message_.size()));
    return true;
  }
  CURL* handle() const { return easy_; }
  // curl's own words on how the mail ended; read once it has.
  QString curlWords() const { return QString::fromUtf8(errorBuffer_).trimmed(); }

 private:
  static size_t onRead(char* data, size_t size, size_t count, void* p) {
    auto* job = static_cast<MailJob*>(p);
    const qsizetype n =
        qMin(static_cast<qsizetype>(size * count), job->message_.size() - job->sentBytes_);
    std::memcpy(data, job->message_.constData() + job->sentBytes_, static_cast<size_t>(n));
    job->sentBytes_ += n;
    return static_cast<size_t>(n);
  }

  const QByteArray message_;
  qsizetype sentBytes_ = 0;
  CURL* easy_ = nullptr;
  curl_slist* recipients_ = nullptr;
  char errorBuffer_[CURL_ERROR_SIZE] = {};
};

}  // namespace

// The mails waiting, and the one being sent, which goes on the mail thread (CurlThread): the
// window's thread never waits on an SMTP server, and hears of each mail through its events.
class CurlMailer::Queue {
 public:
  Queue(const Settings& settings, HandOvers& handOvers)
      : settings_(settings), handOvers_(handOvers) {
    limit_.setSingleShot(true);
    QObject::connect(&limit_, &QTimer::timeout, &context_, [this] {
      if (job_ && thread_) thread_->cutOff(id_);
    });
  }
  // A mail cut off as the process ends is not finished: the thread shuts its connection before
  // it lets the handle go (removed in the middle of its transfer, libcurl would end the
  // message there, so the server would take part of it, and wait for the server's answer).
  ~Queue() { thread_.reset(); }

  void push(const MailServer& server, const OutgoingMail& mail, const QObject* receiver,
            Done done) {
    const QString what = QStringLiteral("l'e-mail a %1 (server SMTP %2)")
                             .arg(mail.recipients.join(QStringLiteral(", ")), server.host);
    waiting_.push_back({server, mail, QPointer<const QObject>(receiver), receiver != nullptr,
                        std::move(done), handOvers_.hold(what)});
    // Started from the event loop, so that `done` is never called inside `send`.
    if (!busy_) {
      busy_ = true;
      QTimer::singleShot(0, &context_, [this] { startNext(); });
    }
  }
  int pending() const { return static_cast<int>(waiting_.size()) + (job_ ? 1 : 0); }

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
  void ended(quint64 mail, CURLcode code, bool cutOff);
  void tell(const MailResult& result);

  const Settings& settings_;
  HandOvers& handOvers_;
  std::deque<Pending> waiting_;
  Pending current_;
  bool busy_ = false;
  std::shared_ptr<MailJob> job_;  // the mail being sent
  bool tlsRequired_ = false;      // it logs in: TLS or nothing
  int limitMs_ = 0;               // its time limit
  quint64 mails_ = 0;             // the mails started, the last of which is being sent
  CurlThread::Id id_ = 0;
  // What the mail thread tells goes through the event loop to this, while it lives.
  QObject context_;
  QTimer limit_;  // cuts off a mail that outlives its time limit
  // Made at the first mail; goes first, so nothing it tells comes after the rest has gone.
  std::unique_ptr<CurlThread> thread_;
};

void CurlMailer::Queue::startNext() {
  while (!waiting_.empty()) {
    current_ = std::move(waiting_.front());
    waiting_.pop_front();
    QString fault;
    if (start(&fault)) return;
    job_.reset();
    tell({false, fault});
  }
  busy_ = false;
}

bool CurlMailer::Queue::start(QString* fault) {
  const QString address = mailServerAddress(current_.server, fault);
  if (address.isEmpty()) return false;
  const TransferLimits limits = transferLimits(settings_);
  const bool login = !current_.server.userName.isEmpty();
  tlsRequired_ =
      login && !clearLoginAllowed(settings_.value(QString::fromLatin1(
                                      setting::kMailAllowClearLoginHosts)),
                                  current_.server.host);
  auto job = std::make_shared<MailJob>(current_.mail.message);
  if (!job->prepare(address, current_.mail, current_.server, tlsRequired_, limits)) {
    *fault = QStringLiteral("impossibile avviare l'invio");
    return false;
  }
  if (!thread_) thread_ = std::make_unique<CurlThread>();
  job_ = job;
  limitMs_ = limits.transferMs;
  const quint64 mail = ++mails_;
  id_ = thread_->run(job->handle(), job, {}, [this, mail](CURLcode code, bool cutOff) {
    QMetaObject::invokeMethod(
        &context_, [this, mail, code, cutOff] { ended(mail, code, cutOff); },
        Qt::QueuedConnection);
  });
  limit_.start(limits.transferMs + kCutOffGraceMs);
  return true;
}

void CurlMailer::Queue::ended(quint64 mail, CURLcode code, bool cutOff) {
  if (!job_ || mail != mails_) return;
  limit_.stop();
  MailResult result;
  result.sent = code == CURLE_OK && !cutOff;
  if (cutOff)
    result.error = transferFailureText(CURLE_OPERATION_TIMEDOUT, 0, cutOffWords(limitMs_));
  else if (code == CURLE_USE_SSL_FAILED && tlsRequired_)
    result.error = noEncryptionText(current_.server.host, settings_.filePath());
  else if (!result.sent)
    result.error = transferFailureText(code, 0, job_->curlWords());
  job_.reset();
  // The next mail starts from the event loop too: whatever `done` does, it is not inside it.
  QTimer::singleShot(0, &context_, [this] { startNext(); });
  tell(result);
}

void CurlMailer::Queue::tell(const MailResult& result) {
  Pending told = std::move(current_);
  current_ = Pending{};
  if (told.done && (!told.hasReceiver || told.receiver)) told.done(result);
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
