#include "drivers/driverqueue.h"

#include "platform/services.h"

namespace vendolin {

DriverQueue& DriverQueue::of(Services& services) {
  if (!services.driverQueue) services.driverQueue = std::make_shared<DriverQueue>(services);
  return *static_cast<DriverQueue*>(services.driverQueue.get());
}

DriverOutcome DriverQueue::execute(Request& request) {
  DriverOutcome outcome;
  outcome.inputs = request.inputs;
  DriverContext context(services_, outcome.inputs, request.onFailure);
  // A run that automatic work asked for tells its failures without holding anything, even
  // when it runs after the work that asked has gone on.
  std::optional<Dialogs::AutomaticWork> automatic;
  if (request.automatic) automatic.emplace(*services_.dialogs);
  bool finished = false;
  try {
    finished = request.operation(context);
  } catch (const DriverContext::RunEnded&) {
    finished = false;
  }
  // One message for the steps that failed, before the caller hears the outcome.
  context.tellFailedSteps(!finished);
  outcome.done = finished && context.succeeded();
  outcome.failures = context.failures();
  outcome.reasons = context.reasons();
  if (request.done) request.done(outcome);
  return outcome;
}

std::optional<DriverOutcome> DriverQueue::run(const OrderInputs& inputs, FailedStep onFailure,
                                              DriverOperation operation, DriverDone done) {
  Request request{inputs, onFailure, std::move(operation), std::move(done),
                  services_.dialogs->inAutomaticWork()};
  if (running_) {
    waiting_.push_back(std::move(request));
    return std::nullopt;
  }
  running_ = true;
  struct Idle {
    bool& running;
    ~Idle() { running = false; }
  } idle{running_};
  DriverOutcome outcome = execute(request);
  while (!waiting_.empty()) {
    Request next = std::move(waiting_.front());
    waiting_.pop_front();
    execute(next);
  }
  return outcome;
}

}  // namespace vendolin
