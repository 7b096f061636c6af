#pragma once

// Inside src/platform only: where libcurl's transfers run.

#include "platform/curlapi.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace vendolin {

// A thread of its own for the transfers of one line of work (a transfer session, the mail
// queue), one at a time, on a curl multi handle of the thread's, whose connections stay open
// for the next transfer that may use them. No window's thread runs a transfer: libcurl waits
// for the last answer of an SMTP or FTP transfer (and for the answer to its QUIT) in a
// blocking loop even under its multi interface, and only this thread waits then.
//
// Each connection the thread's transfers make is known to the thread, so a transfer can be cut
// off from any thread: its connections are shut down, whatever libcurl waits for on them then
// ends at once, and the transfer ends failing. The thread's end cuts every connection, so it
// never waits on a server either.
class CurlThread {
 public:
  // A transfer's number, for dropping or cutting off that one and no other.
  using Id = std::uint64_t;
  // Called on the thread after each step curl takes for the transfer.
  using Progress = std::function<void()>;
  // Called on the thread once the transfer has ended with `code` (its handle has left the
  // multi handle: the caller's again). `cutOff`: it was cut off (cutOff), whatever `code` says.
  using Ended = std::function<void(CURLcode code, bool cutOff)>;

  CurlThread();
  // Cuts every connection, so the thread waits on no server, and ends the thread; no callback
  // runs once this has returned.
  ~CurlThread();
  CurlThread(const CurlThread&) = delete;
  CurlThread& operator=(const CurlThread&) = delete;

  // Runs the transfer set up on `easy`, once the one before it has ended or been dropped (one
  // at a time). The handle is the thread's until `ended` has been called or the transfer has
  // been dropped; `keep` (what owns the handle) lives as long as the thread has it.
  Id run(CURL* easy, std::shared_ptr<void> keep, Progress progress, Ended ended);
  // Drops the transfer `id`: its connections are cut first, so libcurl waits for nothing as it
  // lets it go, and its `ended` is not called. Returns at once; the thread lets it go.
  void drop(Id id);
  // Cuts the transfer `id` off now, if it runs (from any thread): the thread's connections are
  // shut down, so whatever libcurl waits for on them ends at once, and `ended` is told it was
  // cut off.
  void cutOff(Id id);
  // Closes the connections kept open for later transfers, once the transfers asked for before
  // have ended.
  void closeConnections();

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// Sets a transfer's time limits: `connectMs` to make its connection, `totalMs` for the whole
// transfer, and the same for each answer its server owes (libcurl waits for an SMTP or FTP
// server's last answer, and for the answer to its QUIT, in a loop of its own that the whole
// transfer's limit does not bound).
void setTimeLimits(CURL* easy, int connectMs, int totalMs);
// How long after a transfer's time limit its owner cuts it off (CurlThread::cutOff), should
// libcurl still wait on its server then.
inline constexpr int kCutOffGraceMs = 500;
// What a transfer cut off at its time limit `limitMs` tells, after the reason of a time-out.
QString cutOffWords(int limitMs);

// Once per program, before the first curl handle.
void initCurlOnce();

// Hands each transfer of `multi` that has ended to `done`, once removed from `multi`, until
// none is left or `done` returns false (its caller has gone, or the handle with it).
void takeEndedTransfers(CURLM* multi, const std::function<bool(CURL* easy, CURLcode code)>& done);

}  // namespace vendolin
