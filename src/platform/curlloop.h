#pragma once

// Inside src/platform only: how libcurl transfers run on the user-interface thread.

#include "platform/curlapi.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <map>

class QSocketNotifier;

namespace vendolin {

// A curl multi handle driven by the Qt event loop: curl names the sockets to watch and the next
// time-out, and socket notifiers and a single-shot timer call it back, so transfers run while
// events go on and their ends arrive between other events. Each socket curl closes drops its
// notifiers first, so a new socket that gets the same number is never watched by a stale one.
class CurlMultiLoop final : public QObject {
 public:
  explicit CurlMultiLoop(QObject* parent = nullptr);
  ~CurlMultiLoop() override;
  CurlMultiLoop(const CurlMultiLoop&) = delete;
  CurlMultiLoop& operator=(const CurlMultiLoop&) = delete;

  // Starts the transfer set up on `easy`; false when curl refuses it.
  bool add(CURL* easy);
  // Drops the transfer of `easy`, finished or not; `onDone` is not called for it.
  void remove(CURL* easy);
  // Closes the connections kept open for later transfers (an FTP site hears QUIT).
  void closeConnections();

  // After curl has acted on an event, before ended transfers are reported. It may destroy the
  // loop's owner, and the loop with it.
  std::function<void()> onProgress;
  // A transfer has ended with `code`; its handle has been removed. It may destroy the loop.
  std::function<void(CURL* easy, CURLcode code)> onDone;

 private:
  struct Watch {
    QSocketNotifier* read = nullptr;
    QSocketNotifier* write = nullptr;
  };

  static int onSocket(CURL*, curl_socket_t socket, int what, void* loop, void*);
  static int onClose(void* loop, curl_socket_t socket);
  static int onTimer(CURLM*, long timeoutMs, void* loop);

  void open();
  void close();
  void watch(curl_socket_t socket, int what);
  void act(curl_socket_t socket, int events);

  CURLM* multi_ = nullptr;
  QTimer timer_;
  std::map<curl_socket_t, Watch> watches_;
};

// Once per program, before the first curl handle.
void initCurlOnce();

// Hands each transfer of `multi` that has ended to `done`, once removed from `multi`, until
// none is left or `done` returns false (its caller has gone, or the handle with it).
void takeEndedTransfers(CURLM* multi, const std::function<bool(CURL* easy, CURLcode code)>& done);

}  // namespace vendolin
