#include "platform/curlthread.h"

#include <condition_variable>
#include <chrono>
#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <utility>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vendolin {
namespace {

// How long the thread's end waits for the thread once its connections are cut: it then has
// nothing to wait on, so this is only a bound (a name lookup of the system's that does not
// return, say), past which the thread is left to end by itself.
constexpr auto kEndWait = std::chrono::seconds(2);

}  // namespace

void setTimeLimits(CURL* easy, int connectMs, int totalMs) {
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectMs));
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(totalMs));
  curl_easy_setopt(easy, CURLOPT_SERVER_RESPONSE_TIMEOUT,
                   static_cast<long>((totalMs + 999) / 1000));
  // A name being looked up when the transfer is let go is not waited for.
  curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
}

QString cutOffWords(int limitMs) {
  return QStringLiteral("nessuna risposta dal server entro %1 %2")
      .arg(QString::number(limitMs / 1000.0, 'g', 3),
           limitMs == 1000 ? QStringLiteral("secondo") : QStringLiteral("secondi"));
}

void initCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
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

// What the thread and its owner share. The thread holds it too, so a thread that does not end
// in time (kEndWait) finds it whole whenever it does.
struct CurlThread::State {
  struct Work {
    Id id = 0;
    CURL* easy = nullptr;
    std::shared_ptr<void> keep;
    Progress progress;
    Ended ended;
  };

  // What is asked of the thread, under `lock`.
  std::mutex lock;
  std::deque<Work> asked;
  std::set<Id> dropped;
  bool closeAsked = false;
  bool stopping = false;
  bool ended = false;  // the thread has returned
  std::condition_variable endedSignal;
  Id nextId = 1;

  // The connections the thread's transfers hold, and the transfer running, under `sockets`: a
  // socket is closed under it, so none is shut down after its number went to another file.
  std::mutex sockets;
  std::set<curl_socket_t> open;
  Id running = 0;
  bool cut = false;  // the transfer running was cut off

  // Callbacks run under it; the owner's end takes it, after which none runs.
  std::mutex callbacks;
  bool ownerGone = false;

  int wake = -1;  // an eventfd the thread's poll also waits on

  void wakeUp() const {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wake, &one, sizeof one);
  }
  void cutAll() {
    const std::lock_guard<std::mutex> hold(sockets);
    for (const curl_socket_t s : open) ::shutdown(s, SHUT_RDWR);
  }

  static curl_socket_t openSocket(void* state, curlsocktype, curl_sockaddr* address) {
    auto* s = static_cast<State*>(state);
    const std::lock_guard<std::mutex> hold(s->sockets);
    const curl_socket_t fd =
        ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    if (fd == CURL_SOCKET_BAD) return fd;
    s->open.insert(fd);
    // A transfer cut off while it made this connection gets none.
    if (s->cut) ::shutdown(fd, SHUT_RDWR);
    return fd;
  }
  static int closeSocket(void* state, curl_socket_t fd) {
    auto* s = static_cast<State*>(state);
    const std::lock_guard<std::mutex> hold(s->sockets);
    s->open.erase(fd);
    return ::close(fd);
  }

  ~State() {
    if (wake >= 0) ::close(wake);
  }

  void loop();
};

void CurlThread::State::loop() {
  CURLM* multi = curl_multi_init();
  std::optional<Work> current;
  std::deque<Work> waiting;
  const auto callback = [this](const std::function<void()>& call) {
    const std::lock_guard<std::mutex> hold(callbacks);
    if (!ownerGone) call();
  };
  const auto setRunning = [this](Id id) {
    const std::lock_guard<std::mutex> hold(sockets);
    running = id;
    cut = false;
  };
  // Lets go of the transfer running: its connections cut first, so nothing is waited for.
  const auto letGo = [&] {
    if (!current) return;
    cutAll();
    if (multi) curl_multi_remove_handle(multi, current->easy);
    current.reset();
    setRunning(0);
  };
  for (;;) {
    bool close = false;
    bool dropCurrent = false;
    {
      const std::lock_guard<std::mutex> hold(lock);
      if (stopping) break;
      while (!asked.empty()) {
        waiting.push_back(std::move(asked.front()));
        asked.pop_front();
      }
      dropCurrent = current && dropped.count(current->id) > 0;
      std::erase_if(waiting, [this](const Work& w) { return dropped.count(w.id) > 0; });
      dropped.clear();
      close = std::exchange(closeAsked, false);
    }
    if (dropCurrent) letGo();
    if (close && !current && multi) {
      // Closes the connections kept open; the next transfer makes a new multi handle.
      curl_multi_cleanup(multi);
      multi = curl_multi_init();
    }
    if (!current && !waiting.empty()) {
      current = std::move(waiting.front());
      waiting.pop_front();
      setRunning(current->id);
      curl_easy_setopt(current->easy, CURLOPT_OPENSOCKETFUNCTION, &State::openSocket);
      curl_easy_setopt(current->easy, CURLOPT_OPENSOCKETDATA, this);
      curl_easy_setopt(current->easy, CURLOPT_CLOSESOCKETFUNCTION, &State::closeSocket);
      curl_easy_setopt(current->easy, CURLOPT_CLOSESOCKETDATA, this);
      if (!multi || curl_multi_add_handle(multi, current->easy) != CURLM_OK) {
        const Work failed = std::move(*current);
        current.reset();
        setRunning(0);
        callback([&] { failed.ended(CURLE_FAILED_INIT, false); });
        continue;
      }
    }
    if (current) {
      int active = 0;
      // Where libcurl may block (an SMTP or FTP transfer's end): only this thread waits.
      curl_multi_perform(multi, &active);
      if (current->progress) callback(current->progress);
      takeEndedTransfers(multi, [&](CURL* easy, CURLcode code) {
        if (!current || easy != current->easy) return true;
        bool wasCut = false;
        {
          const std::lock_guard<std::mutex> hold(sockets);
          wasCut = std::exchange(cut, false);
          running = 0;
        }
        const Work done = std::move(*current);
        current.reset();
        bool wasDropped = false;
        {
          const std::lock_guard<std::mutex> hold(lock);
          wasDropped = dropped.count(done.id) > 0;
        }
        if (!wasDropped) callback([&] { done.ended(code, wasCut); });
        return true;
      });
      if (!current && !waiting.empty()) continue;
    }
    curl_waitfd wakeFd{wake, CURL_WAIT_POLLIN, 0};
    if (multi) {
      curl_multi_poll(multi, &wakeFd, 1, 1000, nullptr);
    } else {
      pollfd p{wake, POLLIN, 0};
      ::poll(&p, 1, 1000);
    }
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t n = ::read(wake, &count, sizeof count);
  }
  letGo();
  waiting.clear();
  if (multi) curl_multi_cleanup(multi);
  {
    const std::lock_guard<std::mutex> hold(lock);
    ended = true;
  }
  endedSignal.notify_all();
}

CurlThread::CurlThread() : state_(std::make_shared<State>()) {
  initCurlOnce();
  state_->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  std::thread([state = state_] { state->loop(); }).detach();
}

CurlThread::~CurlThread() {
  {
    const std::lock_guard<std::mutex> hold(state_->lock);
    state_->stopping = true;
  }
  state_->cutAll();
  state_->wakeUp();
  {
    std::unique_lock<std::mutex> hold(state_->lock);
    state_->endedSignal.wait_for(hold, kEndWait, [this] { return state_->ended; });
  }
  // No callback runs from now on, whether the thread has ended or not.
  const std::lock_guard<std::mutex> hold(state_->callbacks);
  state_->ownerGone = true;
}

CurlThread::Id CurlThread::run(CURL* easy, std::shared_ptr<void> keep, Progress progress,
                               Ended ended) {
  Id id = 0;
  {
    const std::lock_guard<std::mutex> hold(state_->lock);
    id = state_->nextId++;
    state_->asked.push_back({id, easy, std::move(keep), std::move(progress), std::move(ended)});
  }
  state_->wakeUp();
  return id;
}

void CurlThread::drop(Id id) {
  {
    const std::lock_guard<std::mutex> hold(state_->lock);
    state_->dropped.insert(id);
  }
  cutOff(id);
  state_->wakeUp();
}

void CurlThread::cutOff(Id id) {
  const std::lock_guard<std::mutex> hold(state_->sockets);
  if (id == 0 || state_->running != id) return;
  state_->cut = true;
  for (const curl_socket_t s : state_->open) ::shutdown(s, SHUT_RDWR);
}

void CurlThread::closeConnections() {
  {
    const std::lock_guard<std::mutex> hold(state_->lock);
    state_->closeAsked = true;
  }
  state_->wakeUp();
}

}  // namespace vendolin
