#include "drivers/driverqueue.h"

#include "platform/services.h"

namespace vendolin {

QString waitingRunText(const OrderInputs& inputs) {
  if (inputs.simbolotoll.isEmpty())
    return QStringLiteral("un'operazione sulla piattaforma in attesa del proprio turno");
  return QStringLiteral("l'ordine per \"%1\" in attesa del proprio turno").arg(inputs.simbolotoll);
}

DriverQueue& DriverQueue::of(Services& services) {
  if (!services.driverQueue) services.driverQueue = std::make_shared<DriverQueue>(services);
  return *static_cast<DriverQueue*>(services.driverQueue.get());
}

DriverQueue::~DriverQueue() {
  if (waitingForTurn_) services_.turns->cancelWait(Shared::Desktop);
}

DriverOutcome DriverQueue::execute(Request& request, std::vector<Ended>& ended) {
  DriverOutcome outcome;
  outcome.inputs = request.inputs;
  DriverContext context(services_, outcome.inputs, request.onFailure);
  bool finished = false;
  {
    // A run that automatic work asked for counts as automatic work, even when it runs after the
    // work that asked has gone on.
    std::optional<Dialogs::AutomaticWork> automatic;
    if (request.automatic) automatic.emplace(*services_.dialogs);
    try {
      finished = request.operation(context);
    } catch (const DriverContext::RunEnded&) {
      finished = false;
    }
  }
  services_.turns->give(Shared::Desktop);
  context.closeFailedSteps(!finished);
  outcome.done = finished && context.succeeded();
  outcome.failures = context.failures();
  outcome.reasons = context.reasons();
  ended.push_back({std::move(request.done), outcome, context.messages(), request.automatic,
                   std::move(request.hold)});
  return outcome;
}

void DriverQueue::drain(std::vector<Ended>& ended) {
  while (!waiting_.empty()) {
    if (!services_.turns->tryTake(Shared::Desktop)) {
      waitForTurn();
      return;
    }
    Request next = std::move(waiting_.front());
    waiting_.pop_front();
    execute(next, ended);
  }
}

void DriverQueue::waitForTurn() {
  waitingForTurn_ = true;
  services_.turns->wait(Shared::Desktop, [this] {
    // The turn is this process's: the runs that waited for it go, and then tell.
    waitingForTurn_ = false;
    if (waiting_.empty()) {
      services_.turns->give(Shared::Desktop);
      return;
    }
    Request next = std::move(waiting_.front());
    waiting_.pop_front();
    runInTurn(next);
  });
}

DriverOutcome DriverQueue::runInTurn(Request& request) {
  std::vector<Ended> ended;
  running_ = true;
  DriverOutcome outcome = execute(request, ended);
  drain(ended);
  running_ = false;
  tell(ended);
  return outcome;
}

void DriverQueue::tell(std::vector<Ended>& ended) {
  for (Ended& e : ended) {
    // A run whose window has closed tells in a notice too: a box would stand over nothing.
    std::optional<Dialogs::AutomaticWork> automatic;
    if (e.automatic || !services_.dialogs->windowOnScreen()) automatic.emplace(*services_.dialogs);
    if (e.done) e.done(e.outcome);
    for (const QString& message : e.messages)
      services_.dialogs->tell(QString::fromLatin1(kDriverNoticeKind), message);
    e.hold.release();
  }
}

std::optional<DriverOutcome> DriverQueue::run(const OrderInputs& inputs, FailedStep onFailure,
                                              DriverOperation operation, DriverDone done) {
  // Held from now until its asker has heard and the user been told, also when it runs at
  // once: a window closed in the middle of a run (its events run) leaves the rest to the process.
  Request request{inputs,
                  onFailure,
                  std::move(operation),
                  std::move(done),
                  services_.dialogs->inAutomaticWork(),
                  services_.handOvers.hold(waitingRunText(inputs))};
  if (running_ || waitingForTurn_ || !waiting_.empty()) {
    waiting_.push_back(std::move(request));
    return std::nullopt;
  }
  if (!services_.turns->tryTake(Shared::Desktop)) {
    waiting_.push_back(std::move(request));
    waitForTurn();
    return std::nullopt;
  }
  return runInTurn(request);
}

}  // namespace vendolin
