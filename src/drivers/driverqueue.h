#pragma once

#include <QElapsedTimer>
#include <QStringList>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "common/drivepaths.h"
#include "drivers/drivercontext.h"
#include "drivers/orderinputs.h"
#include "platform/dialogs.h"
#include "platform/handovers.h"

class QObject;
class QTimer;

namespace vendolin {

class Services;

// How a driver run ended: whether it did all it was asked, the inputs as it left them (the
// texts it typed), and the steps that failed or why it refused the order.
struct DriverOutcome {
  bool done = false;
  OrderInputs inputs;
  QStringList failures;
  // The same, as the user reads them (Italian), for histories and messages; for a run that
  // stopped short of its end, last, what it had done on the platform (platformStepsText).
  QStringList reasons;
  // What the run did on the platform (its clicks, keys and values, as the user reads them):
  // an order that did not go but did something there is not complete, where one that did
  // nothing was not made at all.
  QStringList onPlatform;
};

// A driver operation: the steps of one driver on a context; false when it stopped short of
// its work (a window not found, a refused coordinate file).
using DriverOperation = std::function<bool(DriverContext&)>;
using DriverDone = std::function<void(const DriverOutcome&)>;

// A run that waits, as the user reads it when the program ends before it ran: the order for
// the window its inputs name, or an operation on the platform (a macro start).
QString waitingRunText(const OrderInputs& inputs);
// A run that was going on when the program ended, asked to end before its next step: some of
// its clicks and keys may have reached the platform, the rest did not.
QString interruptedRunText(const OrderInputs& inputs);
// What the user reads of runs that wait for another process to give the desktop back while no
// window of their process is on the screen: the runs (as "l'ordine per \"ES\""), what holds the
// desktop, how long they have waited and how long they may still wait before they are given up.
QString unseenWaitText(const QStringList& runs, const QString& holder, int waitedMs, int limitMs);
// What the user reads of such runs once they are given up.
QString givenUpWaitText(const QStringList& runs, const QString& holder, int limitMs);

// Runs driver operations (and macro starts) one at a time, each in the desktop's turn: the
// mouse and keyboard are the whole desktop's, and every window's process runs its own queue,
// so a run takes the turn (Turns, Shared::Desktop) before its first step and gives it back
// after its last.
//
// A run's steps and waits (its pauses, the wait for a window it opens, for a restored window to
// settle) go on a thread of the queue's own, with a desktop of its own (its own display
// connection, Desktop::forAnotherThread), never on the window's event loop: a box or a
// question that a window opens meanwhile holds neither the run nor the desktop, which is given
// back when the run's last step is done, whatever the window is showing. The window hears of the
// run through its own event loop (`done` is called on its thread). Where the desktop cannot be
// had twice (the tests' recording desktop), runs go on the window's thread instead, processing
// its events as they go. Macro starts (Place::Window) go on the window's thread, in their turn.
//
// The window goes on with its work while a run goes on, and may ask for more: a run asked for
// while one goes on, or while another process holds the turn, waits until the runs before it
// have ended (none is dropped, none interleaves its clicks and keys with another), each on the
// copy of the order inputs it was given and of what it needs of the services (the drive
// mapping, the window wait setting), taken when it was asked for. After a run the user is told
// in one message of what failed in it (the run's messages, DriverContext::messages): once the
// turn has been given back and no run of the queue goes on, so a box left open holds no other
// run of this window or of another, in a box or a notice that other programs' windows can come
// above (Dialogs::BeneathOtherPrograms), so it never lies over the window another run clicks;
// a notice when automatic work asked for the run (Dialogs::tell), or when no window of the
// process is on the screen any more.
//
// A run is handed over to the process (Services::handOvers) from the moment it is asked for: it
// runs, and its `done` hears how it went, also when the window that asked has closed meanwhile
// (while it waited, or in the middle of it); the process ends only once it has. So a `done` must
// not need that window: it writes its log through the services and checks that the window still
// exists before it touches it. A run that waits for another process's turn while no window of
// the process is on the screen never waits unseen: once it has waited
// Services::kLongDesktopWaitMs it is told in a notice that names it and what holds the desktop,
// says how long it may still wait, and offers to drop it ("Annulla l'ordine"); once that time
// (`unseenWaitLimitMs`) has passed it is given up and told so. A given up or dropped run is not
// run: its `done` hears that it did not go, and why.
class DriverQueue {
 public:
  // Where an operation's steps go on.
  enum class Place {
    Away,    // a driver run: on the queue's own thread, where the desktop can be had twice
    Window,  // a start that takes no time and needs the window's services (a program
             // started): on the window's thread, in its turn
  };

  explicit DriverQueue(Services& services);
  ~DriverQueue();
  // This process's queue, shared by every window of these services.
  static DriverQueue& of(Services& services);
  DriverQueue(const DriverQueue&) = delete;
  DriverQueue& operator=(const DriverQueue&) = delete;

  // Runs the operation now when no run is going on or waiting and the desktop's turn is free,
  // and any run asked for meanwhile after it, and returns its outcome (the window's events go on
  // while it runs). Otherwise it is queued: nothing is returned, and `done` tells the outcome
  // once it has run. `done` is called for every run, on the window's thread, once no run of
  // the queue goes on, before the run's messages are shown.
  std::optional<DriverOutcome> run(const OrderInputs& inputs, DriverOperation operation,
                                   DriverDone done = {}, Place place = Place::Away);

  // The same, telling only whether the run did all it was asked: false also while a queued
  // run waits (its `done` tells the outcome later).
  bool runDone(const OrderInputs& inputs, DriverOperation operation, DriverDone done = {},
               Place place = Place::Away) {
    const std::optional<DriverOutcome> outcome =
        run(inputs, std::move(operation), std::move(done), place);
    return outcome && outcome->done;
  }

  // The program ends: the run going on ends before its next step (its hand-over then named as
  // interrupted, interruptedRunText, for the user to read among the work the process ends
  // without), and no run waiting starts any more. The queue's end asks this too.
  void stop();
  // The same for the queue of these services, when it has one.
  static void stopFor(Services& services);
  // Then, once the process has named the work it ends without: waits, `kEndWaitMs` at most,
  // for the run going on to end (it ends before its next step) and tells its asker how it went
  // (`done`, on this thread; the run's own messages are not shown any more), so what the window
  // writes of an order cut short (its history line, naming what was done on the platform) is
  // written before the process ends. A run asked for from then on (by such a `done`, for the
  // next step of its order) does not start: its asker is told at once that it did not.
  void endRunGoingOn();
  static void endRunGoingOnFor(Services& services);
  static constexpr int kEndWaitMs = 5000;

  // How long a run told waiting with no window on the screen waits on before it is given up.
  static constexpr int kUnseenWaitLimitMs = 120'000;
  // Tests wait less.
  void setUnseenWaitLimitMs(int ms) { unseenWaitLimitMs_ = ms; }

  bool running() const { return running_; }
  int waiting() const { return static_cast<int>(waiting_.size()); }
  // Whether the queue waits for another process to give the desktop back.
  bool waitingForTurn() const { return waitingForTurn_; }

 private:
  // What the caller that waits for its run's outcome hears.
  struct Told;
  // What a run's steps need, wherever they go on.
  struct Steps {
    OrderInputs inputs;
    DriverOperation operation;
    DrivePaths paths;
    int windowWaitMs;
  };
  struct Request {
    std::shared_ptr<Steps> steps;
    Place place;
    DriverDone done;
    bool automatic = false;  // asked for by automatic work
    std::shared_ptr<Told> told;
    HandOvers::Hold hold;    // while it waits, runs and tells
    // Instead of steps: a box that comes up beneath other programs (Dialogs::DesktopGate),
    // told that the turn is its own until it is on the screen.
    std::function<void(Dialogs::DesktopHold)> show;
  };
  // A run that has ended: what its asker hears and the user is told once no run goes on.
  struct Ended {
    DriverDone done;
    DriverOutcome outcome;
    QStringList messages;
    bool automatic = false;
    std::shared_ptr<Told> told;
    HandOvers::Hold hold;
  };
  // What the steps did: the outcome and the messages for the user.
  struct Result {
    DriverOutcome outcome;
    QStringList messages;
  };
  class Thread;

  // Starts the request in the desktop's turn, which this process holds while no run goes on:
  // on the window's thread it runs to its end here; away, it ends through the window's events.
  void start(Request request);
  static Result execute(Steps& steps, const DriverPlace& place);
  // A run has ended: the turn goes back, and its asker waits to be told.
  void finish(Request& request, Result result);
  // The run away has ended: its result is taken over on the window's thread.
  void endedAway();
  // Starts the waiting runs while the desktop's turn can be had (waits for it otherwise), and
  // tells the askers once no run goes on.
  void goOn();
  void startWaiting();
  // A box asks for the desktop's turn to come up in: ahead of the runs that wait.
  void showInTurn(std::function<void(Dialogs::DesktopHold)> show);
  // The box that held the turn is on the screen: the turn goes back.
  void shown();
  // Raises the boxes open beneath other programs that a window lies over, once the desktop is
  // free after another run (of this process or another) had it: none of this process's runs
  // goes on or waits, and no other process holds the turn or waits for it.
  void raiseCoveredBoxes();
  void waitForTurn();
  // The turn has come, or the wait is given up: what told it goes.
  void endUnseenWait();
  // Looks at a wait for the turn: tells it when no window is on the screen, gives it up once
  // its time has passed.
  void lookAtUnseenWait();
  // Drops the runs waiting (not the boxes), each told that it did not go, for `why`.
  void dropWaiting(const QString& why);
  // The runs' askers hear how they went, and the user what failed, in order.
  void tell();
  // The queue's own thread, once the desktop can be had twice; nullptr otherwise.
  Thread* thread();

  Services& services_;
  bool running_ = false;
  bool waitingForTurn_ = false;
  std::deque<Request> waiting_;
  // The run going on away, as its asker asked for it, and its result once it has ended there,
  // handed over under the lock.
  std::optional<Request> away_;
  std::mutex awayLock_;
  std::optional<Result> awayResult_;
  std::vector<Ended> ended_;
  // Hears, on the window's thread, of the runs that ended away.
  std::unique_ptr<QObject> windowSide_;
  std::unique_ptr<Thread> thread_;
  bool threadAsked_ = false;
  // Looks at the boxes open beneath other programs while there are any (raiseCoveredBoxes).
  QTimer* boxLook_ = nullptr;
  // A run may have come above them since they were last raised: one of this process ran, or
  // another process was seen holding the desktop.
  bool boxesMayBeCovered_ = false;
  // Asked to end (stop): read by the run's steps on the queue's thread.
  std::atomic<bool> stop_{false};
  // The wait for another process's turn: since when, its look, and whether (and since when) it
  // was told with no window on the screen.
  QElapsedTimer waitingSince_;
  QTimer* unseenLook_ = nullptr;
  QElapsedTimer toldSince_;
  int unseenWaitLimitMs_ = kUnseenWaitLimitMs;
  // The process ends (endRunGoingOn): no run starts, and no run's message is shown.
  bool ending_ = false;
};

}  // namespace vendolin
