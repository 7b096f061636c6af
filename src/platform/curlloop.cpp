#include "platform/curlloop.h"

#include <unistd.h>

#include <QPointer>
#include <QSocketNotifier>

#include <mutex>

namespace vendolin {

void initCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The multi handle is made at the first transfer: a window that never transfers anything
// never loads libcurl.
CurlMultiLoop::CurlMultiLoop(QObject* parent) : QObject(parent) {
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, [this] { act(CURL_SOCKET_TIMEOUT, 0); });
}

CurlMultiLoop::~CurlMultiLoop() { close(); }

int CurlMultiLoop::onSocket(CURL*, curl_socket_t socket, int what, void* loop, void*) {
  static_cast<CurlMultiLoop*>(loop)->watch(socket, what);
  return 0;
}

int CurlMultiLoop::onClose(void* loop, curl_socket_t socket) {
  static_cast<CurlMultiLoop*>(loop)->watch(socket, CURL_POLL_REMOVE);
  return ::close(socket);
}

int CurlMultiLoop::onTimer(CURLM*, long timeoutMs, void* loop) {
  QTimer& timer = static_cast<CurlMultiLoop*>(loop)->timer_;
  if (timeoutMs < 0)
    timer.stop();
  else
    timer.start(static_cast<int>(qMin(timeoutMs, 1'000'000L)));
  return 0;
}

void CurlMultiLoop::open() {
  initCurlOnce();
  multi_ = curl_multi_init();
  if (!multi_) return;
  curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &CurlMultiLoop::onSocket);
  curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
  curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &CurlMultiLoop::onTimer);
  curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
}

void CurlMultiLoop::close() {
  if (multi_) curl_multi_cleanup(multi_);  // closes the kept connections
  multi_ = nullptr;
  timer_.stop();
  for (auto& [socket, w] : watches_) {
    for (QSocketNotifier* n : {w.read, w.write}) {
      if (!n) continue;
      n->setEnabled(false);
      n->deleteLater();
    }
  }
  watches_.clear();
}

bool CurlMultiLoop::add(CURL* easy) {
  if (!multi_) open();
  curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, &CurlMultiLoop::onClose);
  curl_easy_setopt(easy, CURLOPT_CLOSESOCKETDATA, this);
  return multi_ && curl_multi_add_handle(multi_, easy) == CURLM_OK;
  // curl asks for its first call through the timer
}

void CurlMultiLoop::remove(CURL* easy) {
  if (multi_) curl_multi_remove_handle(multi_, easy);
}

void CurlMultiLoop::closeConnections() {
  close();  // the next transfer makes a new multi handle
}

void CurlMultiLoop::watch(curl_socket_t socket, int what) {
  if (what == CURL_POLL_REMOVE) {
    const auto it = watches_.find(socket);
    if (it == watches_.end()) return;
    // The notifier may be the one whose signal is being handled: delete it later.
    for (QSocketNotifier* n : {it->second.read, it->second.write}) {
      if (!n) continue;
      n->setEnabled(false);
      n->deleteLater();
    }
    watches_.erase(it);
    return;
  }
  Watch& w = watches_[socket];
  auto follow = [&](QSocketNotifier*& n, QSocketNotifier::Type type, int event, bool wanted) {
    if (!n && !wanted) return;
    if (!n) {
      n = new QSocketNotifier(static_cast<qintptr>(socket), type, this);
      connect(n, &QSocketNotifier::activated, this, [this, socket, event] { act(socket, event); });
    }
    n->setEnabled(wanted);
  };
  follow(w.read, QSocketNotifier::Read, CURL_CSELECT_IN, (what & CURL_POLL_IN) != 0);
  follow(w.write, QSocketNotifier::Write, CURL_CSELECT_OUT, (what & CURL_POLL_OUT) != 0);
}

void CurlMultiLoop::act(curl_socket_t socket, int events) {
  if (!multi_) return;
  int stillRunning = 0;
  curl_multi_socket_action(multi_, socket, events, &stillRunning);
  const QPointer<CurlMultiLoop> self(this);
  if (onProgress) {
    const std::function<void()> progress = onProgress;  // the loop may go with the call
    progress();
    if (!self) return;
  }
  takeEndedTransfers(multi_, [&](CURL* easy, CURLcode code) {
    if (!onDone) return true;
    const std::function<void(CURL*, CURLcode)> done = onDone;
    done(easy, code);
    return self && multi_;
  });
}

void takeEndedTransfers(CURLM* multi, const std::function<bool(CURL* easy, CURLcode code)>& done) {
  int left = 0;
  while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
    if (msg->msg != CURLMSG_DONE) continue;
    CURL* easy = msg->easy_handle;
    const CURLcode code = msg->data.result;
    curl_multi_remove_handle(multi, easy);
    if (!done(easy, code)) return;
  }
}

}  // namespace vendolin
