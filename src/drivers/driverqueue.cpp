#include "drivers/driverqueue.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

#include "common/settings.h"
#include "platform/endsignals.h"
#include "platform/services.h"

namespace vendolin {
namespace {
// The wait for a window a run opens when the setting is empty.
constexpr int kWindowWaitMs = 3000;
// How often the boxes open beneath other programs are looked at, and the point inside a box's
// client area that must be its own for the box to count as uncovered.
constexpr int kBoxLookMs = 250;
constexpr int kInsideBox = 8;

void beep(Sound* sound) {
  if (sound) sound->beep();
}

// The kind of the notices of runs waiting for the desktop with no window on the screen, and
// how often such a wait is looked at.
const QString kUnseenWaitKind = QStringLiteral("ordini in attesa");
constexpr int kUnseenLookMs = 250;

// A run as the user reads it in those notices.
QString runName(const OrderInputs& inputs) {
  if (inputs.simbolotoll.isEmpty()) return QStringLiteral("un'operazione sulla piattaforma");
  return QStringLiteral("l'ordine per \"%1\"").arg(inputs.simbolotoll);
}

// A time as the user reads it: whole minutes, else seconds (rounded up).
QString durationText(int ms) {
  if (ms >= 60'000 && ms % 60'000 == 0) {
    const int minutes = ms / 60'000;
    return minutes == 1 ? QStringLiteral("1 minuto") : QStringLiteral("%1 minuti").arg(minutes);
  }
  const int seconds = (ms + 999) / 1000;
  return seconds == 1 ? QStringLiteral("1 secondo") : QStringLiteral("%1 secondi").arg(seconds);
}

}  // namespace

QString unseenWaitText(const QStringList& runs, const QString& holder, int waitedMs,
                       int limitMs) {
  const bool one = runs.size() == 1;
  const QString who = holder.isEmpty() ? QStringLiteral("un'altra finestra o un altro programma")
                                       : holder;
  return QStringLiteral(
             "Nessuna finestra aperta: %1 %2 il desktop da %3; lo tiene %4. %5 appena il desktop "
             "sarà libero; se non lo sarà entro %6, %7.")
      .arg(runs.join(QStringLiteral(", ")),
           one ? QStringLiteral("aspetta") : QStringLiteral("aspettano"), durationText(waitedMs),
           who, one ? QStringLiteral("Partirà") : QStringLiteral("Partiranno"),
           durationText(limitMs),
           one ? QStringLiteral("sarà annullato") : QStringLiteral("saranno annullati"));
}

QString givenUpWaitText(const QStringList& runs, const QString& holder, int limitMs) {
  const bool one = runs.size() == 1;
  const QString who = holder.isEmpty() ? QStringLiteral("un'altra finestra o un altro programma")
                                       : holder;
  return QStringLiteral("%1, non %2: %3 il desktop per %4 senza averlo; lo tiene %5.")
      .arg(one ? QStringLiteral("Annullato") : QStringLiteral("Annullati"),
           one ? QStringLiteral("eseguito") : QStringLiteral("eseguiti"),
           runs.join(QStringLiteral(", ")) +
               (one ? QStringLiteral(" ha aspettato") : QStringLiteral(" hanno aspettato")),
           durationText(limitMs), who);
}

struct DriverQueue::Told {
  std::optional<DriverOutcome> outcome;
  QPointer<QEventLoop> loop;  // the caller's, while it waits
};

// The thread the driver runs go on, with its desktop (a display connection of its own), which
// it makes and closes on itself. It runs its own events between runs (the desktop's watch of
// the windows ends by a timer of this thread).
class DriverQueue::Thread final : public QThread {
 public:
  explicit Thread(std::unique_ptr<Desktop> desktop) : desktop_(std::move(desktop)) {
    setObjectName(QStringLiteral("driver runs"));
    start();
    std::unique_lock<std::mutex> hold(lock_);
    ready_.wait(hold, [this] { return worker_ != nullptr; });
  }
  ~Thread() override {
    quit();
    wait();
  }
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // Runs the job on this thread, with its desktop. The job goes over under the thread's lock;
  // the thread hears of it through its events.
  void post(std::function<void(Desktop&)> job) {
    {
      const std::lock_guard<std::mutex> hold(lock_);
      job_ = std::move(job);
    }
    QMetaObject::invokeMethod(
        worker_, [this] { runJob(); }, Qt::QueuedConnection);
  }

 protected:
  void run() override {
    QObject worker;
    {
      const std::lock_guard<std::mutex> hold(lock_);
      worker_ = &worker;
    }
    ready_.notify_one();
    exec();
    desktop_.reset();
  }

 private:
  void runJob() {
    std::function<void(Desktop&)> job;
    {
      const std::lock_guard<std::mutex> hold(lock_);
      job = std::exchange(job_, {});
    }
    if (job) job(*desktop_);
  }

  std::unique_ptr<Desktop> desktop_;
  // The object the jobs are posted to, which lives on this thread: set once it runs.
  QObject* worker_ = nullptr;
  std::mutex lock_;
  std::condition_variable ready_;
  std::function<void(Desktop&)> job_;
};

QString waitingRunText(const OrderInputs& inputs) {
  if (inputs.simbolotoll.isEmpty())
    return QStringLiteral("un'operazione sulla piattaforma in attesa del proprio turno");
  return QStringLiteral("l'ordine per \"%1\" in attesa del proprio turno").arg(inputs.simbolotoll);
}

QString interruptedRunText(const OrderInputs& inputs) {
  if (inputs.simbolotoll.isEmpty())
    return QStringLiteral(
        "interrotta a metà: un'operazione sulla piattaforma (controllare la piattaforma)");
  return QStringLiteral(
             "interrotto a metà: l'ordine per \"%1\" (controllare sulla piattaforma che cosa ne "
             "è stato eseguito)")
      .arg(inputs.simbolotoll);
}

void DriverQueue::stop() {
  stop_ = true;
  if (away_ && away_->steps) away_->hold.rename(interruptedRunText(away_->steps->inputs));
}

void DriverQueue::stopFor(Services& services) {
  if (services.driverQueue) static_cast<DriverQueue*>(services.driverQueue.get())->stop();
}

void DriverQueue::endRunGoingOn() {
  stop();
  ending_ = true;
  if (away_) {
    // The run ends before its next step; a step under way (a pause, a show) is bounded.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kEndWaitMs);
    for (;;) {
      {
        const std::lock_guard<std::mutex> hold(awayLock_);
        if (awayResult_) break;
      }
      if (std::chrono::steady_clock::now() >= end) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    endedAway();
    return;
  }
  if (!running_) tell();
}

void DriverQueue::endRunGoingOnFor(Services& services) {
  if (services.driverQueue) static_cast<DriverQueue*>(services.driverQueue.get())->endRunGoingOn();
}

DriverQueue& DriverQueue::of(Services& services) {
  if (!services.driverQueue) services.driverQueue = std::make_shared<DriverQueue>(services);
  return *static_cast<DriverQueue*>(services.driverQueue.get());
}

DriverQueue::DriverQueue(Services& services)
    : services_(services), windowSide_(std::make_unique<QObject>()) {
  unseenLook_ = new QTimer(windowSide_.get());
  unseenLook_->setInterval(kUnseenLookMs);
  QObject::connect(unseenLook_, &QTimer::timeout, windowSide_.get(),
                   [this] { lookAtUnseenWait(); });
  boxLook_ = new QTimer(windowSide_.get());
  boxLook_->setInterval(kBoxLookMs);
  QObject::connect(boxLook_, &QTimer::timeout, windowSide_.get(), [this] { raiseCoveredBoxes(); });
  if (services_.dialogs) {
    services_.dialogs->setDesktopGate(
        [this](std::function<void(Dialogs::DesktopHold)> show) { showInTurn(std::move(show)); });
  }
}

DriverQueue::~DriverQueue() {
  if (services_.dialogs) services_.dialogs->setDesktopGate({});
  // A run going on ends first, before its next step; what it would tell is dropped with the
  // window's side (and a box still coming up no longer gives back a turn that goes now).
  stop_ = true;
  thread_.reset();
  windowSide_.reset();
  if (waitingForTurn_) services_.turns->cancelWait(Shared::Desktop);
  if (running_) services_.turns->give(Shared::Desktop);
}

DriverQueue::Thread* DriverQueue::thread() {
  if (!threadAsked_) {
    threadAsked_ = true;
    // Its events come back through the window's event loop: without one, runs stay here.
    if (QCoreApplication::instance() && services_.desktop) {
      if (std::unique_ptr<Desktop> own = services_.desktop->forAnotherThread())
        thread_ = std::make_unique<Thread>(std::move(own));
    }
  }
  return thread_.get();
}

DriverQueue::Result DriverQueue::execute(Steps& steps, const DriverPlace& place) {
  Result result;
  DriverOutcome& outcome = result.outcome;
  outcome.inputs = steps.inputs;
  DriverContext context(place, outcome.inputs);
  bool finished = false;
  try {
    finished = steps.operation(context);
  } catch (const DriverContext::RunEnded&) {
    finished = false;
  }
  context.closeRun(finished);
  outcome.done = finished && context.succeeded();
  outcome.failures = context.failures();
  outcome.reasons = context.reasons();
  outcome.onPlatform = context.platformSteps().done;
  result.messages = context.messages();
  return result;
}

void DriverQueue::start(Request request) {
  running_ = true;
  // The program's end, asked for by the queue's owner or by an end signal that has not yet
  // reached it: the run ends before its next step.
  const auto stopAsked = [this] { return stop_.load() || endSignalReceived(); };
  if (request.show) {
    // The box comes up now, in the turn, which goes back once it is on the screen.
    const QPointer<QObject> side = windowSide_.get();
    const Dialogs::DesktopHold hold(nullptr, [this, side](void*) {
      if (side) shown();
    });
    request.show(hold);
    return;
  }
  Thread* away = request.place == Place::Away ? thread() : nullptr;
  Sound* sound = services_.sound.get();
  if (!away) {
    const DriverPlace place{*services_.desktop,    *services_.clock,
                            request.steps->paths,  request.steps->windowWaitMs,
                            /*windowThread=*/true, [sound] { beep(sound); },
                            stopAsked};
    Result result = execute(*request.steps, place);
    finish(request, std::move(result));
    return;
  }
  // The steps go away with what they need; the asker's side (and everything of the request that
  // was made here) stays here, and goes, on this thread, once they have ended.
  away_ = std::move(request);
  Steps* steps = away_->steps.get();
  QObject* side = windowSide_.get();
  Clock* clock = services_.clock.get();
  away->post([this, steps, side, clock, sound, stopAsked](Desktop& desktop) {
    // The beep is the window's to give.
    const auto beepThere = [side, sound] {
      QMetaObject::invokeMethod(
          side, [sound] { beep(sound); }, Qt::QueuedConnection);
    };
    const DriverPlace place{desktop,        *clock, steps->paths, steps->windowWaitMs,
                            /*windowThread=*/false, beepThere, stopAsked};
    Result result = execute(*steps, place);
    // The result goes back under the queue's lock; the window hears of it through its events.
    {
      const std::lock_guard<std::mutex> hold(awayLock_);
      awayResult_ = std::move(result);
    }
    QMetaObject::invokeMethod(
        side, [this] { endedAway(); }, Qt::QueuedConnection);
  });
}

void DriverQueue::endedAway() {
  std::optional<Result> result;
  {
    const std::lock_guard<std::mutex> hold(awayLock_);
    result = std::exchange(awayResult_, std::nullopt);
  }
  if (!result || !away_) return;
  Request ended = std::move(*away_);
  away_.reset();
  finish(ended, std::move(*result));
  goOn();
}

void DriverQueue::finish(Request& request, Result result) {
  services_.turns->give(Shared::Desktop);
  running_ = false;
  boxesMayBeCovered_ = true;
  ended_.push_back({std::move(request.done), std::move(result.outcome), std::move(result.messages),
                    request.automatic, std::move(request.told), std::move(request.hold)});
}

void DriverQueue::goOn() {
  startWaiting();
  if (!running_) tell();
}

void DriverQueue::startWaiting() {
  // Once asked to end, only a box goes (it returns at once, as every box then).
  while (!running_ && !waitingForTurn_ && !waiting_.empty() && (!stop_ || waiting_.front().show)) {
    if (!services_.turns->tryTake(Shared::Desktop)) {
      waitForTurn();
      break;
    }
    Request next = std::move(waiting_.front());
    waiting_.pop_front();
    start(std::move(next));
  }
}

void DriverQueue::showInTurn(std::function<void(Dialogs::DesktopHold)> show) {
  Request request{};
  request.show = std::move(show);
  waiting_.push_front(std::move(request));
  startWaiting();
}

void DriverQueue::shown() {
  services_.turns->give(Shared::Desktop);
  running_ = false;
  if (!boxLook_->isActive()) boxLook_->start();
  // The runs asked for meanwhile go from the event loop, not from inside the box's showing.
  QMetaObject::invokeMethod(
      windowSide_.get(), [this] { goOn(); }, Qt::QueuedConnection);
}

void DriverQueue::raiseCoveredBoxes() {
  const QList<quint64> boxes = services_.dialogs->boxesBeneath();
  if (boxes.isEmpty() || !services_.desktop) {
    boxLook_->stop();
    return;
  }
  if (running_ || waitingForTurn_ || !waiting_.empty() || stop_ ||
      !services_.turns->tryTake(Shared::Desktop)) {
    boxesMayBeCovered_ = true;
    return;
  }
  // Raised once after each time the desktop was driven: two of the program's own boxes that lie
  // over each other are not raised in turn for ever.
  if (std::exchange(boxesMayBeCovered_, false)) {
    Desktop& desktop = *services_.desktop;
    for (const quint64 box : boxes) {
      const std::optional<QPoint> origin = desktop.clientOrigin(box);
      if (origin && !desktop.clickReaches(box, *origin + QPoint(kInsideBox, kInsideBox)))
        desktop.raise(box);
    }
  }
  services_.turns->give(Shared::Desktop);
}

void DriverQueue::waitForTurn() {
  waitingForTurn_ = true;
  waitingSince_.start();
  toldSince_.invalidate();
  unseenLook_->start();
  services_.turns->wait(Shared::Desktop, [this] {
    // The turn is this process's: the runs that waited for it go, and then tell.
    waitingForTurn_ = false;
    endUnseenWait();
    if (waiting_.empty()) {
      services_.turns->give(Shared::Desktop);
      return;
    }
    Request next = std::move(waiting_.front());
    waiting_.pop_front();
    start(std::move(next));
    goOn();
  });
}

void DriverQueue::endUnseenWait() {
  unseenLook_->stop();
  if (toldSince_.isValid()) services_.dialogs->withdraw(kUnseenWaitKind);
  toldSince_.invalidate();
}

void DriverQueue::lookAtUnseenWait() {
  QStringList runs;
  for (const Request& r : waiting_)
    if (r.steps) runs.append(runName(r.steps->inputs));
  if (!waitingForTurn_ || runs.isEmpty() || stop_) {
    endUnseenWait();
    return;
  }
  if (toldSince_.isValid()) {
    if (toldSince_.elapsed() < unseenWaitLimitMs_) return;
    // Given up: it would go unseen, long after it was asked for.
    const QString text =
        givenUpWaitText(runs, services_.turns->holder(Shared::Desktop), unseenWaitLimitMs_);
    endUnseenWait();
    dropWaiting(QStringLiteral("annullato: ha aspettato il desktop per %1 senza averlo")
                    .arg(durationText(unseenWaitLimitMs_)));
    const Dialogs::AutomaticWork automatic(*services_.dialogs);
    services_.dialogs->notice(kUnseenWaitKind, text, QString(), BoxIcon::Critical);
    return;
  }
  if (waitingSince_.elapsed() < Services::kLongDesktopWaitMs ||
      services_.dialogs->windowOnScreen())
    return;
  toldSince_.start();
  services_.dialogs->offer(
      kUnseenWaitKind,
      unseenWaitText(runs, services_.turns->holder(Shared::Desktop),
                     static_cast<int>(waitingSince_.elapsed()), unseenWaitLimitMs_),
      runs.size() == 1 ? QStringLiteral("Annulla l'ordine") : QStringLiteral("Annulla gli ordini"),
      [side = QPointer<QObject>(windowSide_.get()), this] {
        if (!side) return;
        endUnseenWait();
        dropWaiting(QStringLiteral("annullato dall'utente mentre aspettava il desktop"));
      });
}

void DriverQueue::dropWaiting(const QString& why) {
  std::deque<Request> kept;
  for (Request& r : waiting_) {
    if (!r.steps) {
      kept.push_back(std::move(r));
      continue;
    }
    DriverOutcome outcome;
    outcome.inputs = r.steps->inputs;
    outcome.failures = {why};
    outcome.reasons = {why};
    ended_.push_back({std::move(r.done), std::move(outcome), {}, r.automatic, std::move(r.told),
                      std::move(r.hold)});
  }
  waiting_ = std::move(kept);
  if (waiting_.empty() && waitingForTurn_) {
    waitingForTurn_ = false;
    services_.turns->cancelWait(Shared::Desktop);
  }
  if (!running_) tell();
}

void DriverQueue::tell() {
  std::vector<Ended> ended = std::exchange(ended_, {});
  for (Ended& e : ended) {
    // A run whose window has closed tells in a notice too: a box would stand over nothing.
    std::optional<Dialogs::AutomaticWork> automatic;
    if (e.automatic || !services_.dialogs->windowOnScreen()) automatic.emplace(*services_.dialogs);
    if (e.told) {
      e.told->outcome = e.outcome;
      if (e.told->loop) e.told->loop->quit();
    }
    // Everything told of a run that has ended, what its asker's `done` opens included, comes up
    // beneath other programs' windows, each box in the desktop's turn (Dialogs::DesktopGate).
    const Dialogs::BeneathOtherPrograms beneath(*services_.dialogs);
    if (e.done) e.done(e.outcome);
    // As the process ends, what a run tells is its asker's history line and the error output.
    if (!ending_) {
      for (const QString& message : e.messages)
        services_.dialogs->tell(QString::fromLatin1(kDriverNoticeKind), message);
    }
    e.hold.release();
  }
}

std::optional<DriverOutcome> DriverQueue::run(const OrderInputs& inputs, DriverOperation operation,
                                              DriverDone done, Place place) {
  if (ending_) {
    // The process ends: the run does not start, and its asker hears so at once.
    DriverOutcome outcome;
    outcome.inputs = inputs;
    outcome.failures = {QStringLiteral("not started")};
    outcome.reasons = {QStringLiteral("non avviato per la chiusura del programma")};
    if (done) done(outcome);
    return outcome;
  }
  // What the steps need of the services is taken now: a run away reads nothing of the window's.
  auto steps = std::make_shared<Steps>(
      Steps{inputs, std::move(operation), services_.paths,
            secondsSettingMs(services_.settings, setting::kDriverWindowWait, kWindowWaitMs)});
  // Held from now until its asker has heard and the user been told, also when it runs at
  // once: a window closed in the middle of a run leaves the rest to the process.
  Request request{std::move(steps),
                  place,
                  std::move(done),
                  services_.dialogs->inAutomaticWork(),
                  nullptr,
                  services_.handOvers.hold(waitingRunText(inputs)),
                  {}};
  if (running_ || waitingForTurn_ || !waiting_.empty() || stop_) {
    waiting_.push_back(std::move(request));
    return std::nullopt;
  }
  if (!services_.turns->tryTake(Shared::Desktop)) {
    waiting_.push_back(std::move(request));
    waitForTurn();
    return std::nullopt;
  }
  const auto told = std::make_shared<Told>();
  request.told = told;
  start(std::move(request));
  if (!running_) goOn();
  // A run away: the window's events go on until it has ended and been told.
  if (!told->outcome) {
    QEventLoop loop;
    told->loop = &loop;
    loop.exec();
  }
  return told->outcome;
}

}  // namespace vendolin
