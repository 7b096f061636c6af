#pragma once

#include <QStringList>

#include <deque>
#include <functional>
#include <optional>

#include "drivers/drivercontext.h"
#include "drivers/orderinputs.h"
#include "platform/handovers.h"

namespace vendolin {

class Services;

// How a driver run ended: whether it did all it was asked, the inputs as it left them (the
// texts it typed), and the steps that failed or why it refused the order.
struct DriverOutcome {
  bool done = false;
  OrderInputs inputs;
  QStringList failures;
  // The same, as the user reads them (Italian), for histories and messages.
  QStringList reasons;
};

// A driver operation: the steps of one driver on a context; false when it stopped short of
// its work (a window not found, a refused coordinate file).
using DriverOperation = std::function<bool(DriverContext&)>;
using DriverDone = std::function<void(const DriverOutcome&)>;

// A run that waits, as the user reads it when the program ends before it ran: the order for
// the window its inputs name, or an operation on the platform (a macro start).
QString waitingRunText(const OrderInputs& inputs);

// Runs driver operations (and macro starts) one at a time, each in the desktop's turn: the
// mouse and keyboard are the whole desktop's, and every window's process runs its own queue,
// so a run takes the turn (Turns, Shared::Desktop) before its first step and gives it back
// after its last. Drivers process window events while they run, so a handler can ask for a
// second run in the middle of one; and while another process holds the turn, the window goes
// on with its work and may ask for more. Such a run waits until the runs before it have ended
// (none is dropped, none interleaves its clicks and keys with another), each on the copy of the
// order inputs it was given. After a run the user is told in one message of what failed in it
// (the run's messages, DriverContext::messages): once the turn has been given back and the
// queue is free, so a box left open holds no other run of this window or of another; a notice
// when automatic work asked for the run (Dialogs::tell), or when no window of the process is on
// the screen any more.
//
// A run is handed over to the process (Services::handOvers) from the moment it is asked for: it
// runs, and its `done` hears how it went, also when the window that asked has closed meanwhile
// (while it waited, or in the middle of it); the process ends only once it has. So a `done` must
// not need that window: it writes its log through the services and checks that the window still
// exists before it touches it.
class DriverQueue {
 public:
  explicit DriverQueue(Services& services) : services_(services) {}
  ~DriverQueue();
  // This process's queue, shared by every window of these services.
  static DriverQueue& of(Services& services);
  DriverQueue(const DriverQueue&) = delete;
  DriverQueue& operator=(const DriverQueue&) = delete;

  // Runs the operation now when no run is going on or waiting and the desktop's turn is free,
  // and any run asked for meanwhile after it, and returns its outcome. Otherwise it is queued:
  // nothing is returned, and `done` tells the outcome once it has run. `done` is called for
  // every run, once the queue is free, before the run's messages are shown.
  std::optional<DriverOutcome> run(const OrderInputs& inputs, FailedStep onFailure,
                                   DriverOperation operation, DriverDone done = {});

  // The same, telling only whether the run did all it was asked: false also while a queued
  // run waits (its `done` tells the outcome later).
  bool runDone(const OrderInputs& inputs, FailedStep onFailure, DriverOperation operation,
               DriverDone done = {}) {
    const std::optional<DriverOutcome> outcome =
        run(inputs, onFailure, std::move(operation), std::move(done));
    return outcome && outcome->done;
  }

  bool running() const { return running_; }
  int waiting() const { return static_cast<int>(waiting_.size()); }
  // Whether the queue waits for another process to give the desktop back.
  bool waitingForTurn() const { return waitingForTurn_; }

 private:
  struct Request {
    OrderInputs inputs;
    FailedStep onFailure;
    DriverOperation operation;
    DriverDone done;
    bool automatic = false;  // asked for by automatic work
    HandOvers::Hold hold;    // while it waits, runs and tells
  };
  // A run that has ended: what its asker hears and the user is told once the queue is free.
  struct Ended {
    DriverDone done;
    DriverOutcome outcome;
    QStringList messages;
    bool automatic = false;
    HandOvers::Hold hold;
  };
  // Runs the request in the desktop's turn, which this process holds, then the runs that wait
  // while the turn can be had; the askers hear, and the user is told, once the queue is free.
  DriverOutcome runInTurn(Request& request);
  DriverOutcome execute(Request& request, std::vector<Ended>& ended);
  // Runs the waiting requests while the desktop's turn can be had; waits for it otherwise.
  void drain(std::vector<Ended>& ended);
  void waitForTurn();
  // The runs' askers hear how they went, and the user what failed, in order.
  void tell(std::vector<Ended>& ended);

  Services& services_;
  bool running_ = false;
  bool waitingForTurn_ = false;
  std::deque<Request> waiting_;
};

}  // namespace vendolin
