#pragma once

#include <QStringList>

#include <deque>
#include <functional>
#include <optional>

#include "drivers/drivercontext.h"
#include "drivers/orderinputs.h"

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

// Runs driver operations one at a time; after each the user is told in one message of the
// steps that failed in it (DriverContext::tellFailedSteps), a notice when automatic work asked
// for the run (Dialogs::tell). Drivers process window events while
// they run, so a handler can ask for a second run in the middle of one: that run waits until the
// first has ended and then runs (none is dropped, none interleaves its clicks and keys with
// another), each on the copy of the order inputs it was given. The mouse and keyboard are the whole
// desktop's, so the program keeps one queue for all its windows.
class DriverQueue {
 public:
  explicit DriverQueue(Services& services) : services_(services) {}
  // The program's queue, shared by every window of these services.
  static DriverQueue& of(Services& services);
  DriverQueue(const DriverQueue&) = delete;
  DriverQueue& operator=(const DriverQueue&) = delete;

  // Runs the operation now when no run is going on, and any run asked for meanwhile after it,
  // and returns its outcome. Asked for during a run, it is queued: nothing is returned, and
  // `done` tells the outcome once it has run. `done` is called for every run.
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

 private:
  struct Request {
    OrderInputs inputs;
    FailedStep onFailure;
    DriverOperation operation;
    DriverDone done;
    bool automatic = false;  // asked for by automatic work
  };
  DriverOutcome execute(Request& request);

  Services& services_;
  bool running_ = false;
  std::deque<Request> waiting_;
};

}  // namespace vendolin
