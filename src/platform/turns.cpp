#include "platform/turns.h"

#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/inotify.h>
#include <unistd.h>

#include "platform/lockholder.h"

namespace vendolin {
namespace {

// A ticket of a queue file is a lock on its byte of that number (1 and up), held by its waiter
// through its own open file, so the system gives it back when the waiter ends. `to` 0: to the
// end.
constexpr off_t kToTheEnd = 0;
// A ticket passed for standing still is marked so, a shared lock on the byte `kPassedMarks`
// above its own, held by the process that passed it through a file of its own until the ticket
// is given back: a waiter of any process goes past a marked ticket at once, and a new ticket
// goes above every ticket marked, so a number marked is never another waiter's.
constexpr off_t kPassedMarks = off_t{1} << 40;

// A ticket another open file holds in [from, to), or 0 for none.
off_t ticketIn(int queue, off_t from, off_t to) {
  return std::max<off_t>(byteLockedElsewhere(queue, from, to), 0);
}

// Every ticket held in [from, to) by other open files, a few at the most.
void ticketsIn(int queue, off_t from, off_t to, std::vector<off_t>& out) {
  if (out.size() >= 64) return;
  const off_t at = ticketIn(queue, from, to);
  if (at == 0) return;
  out.push_back(at);
  ticketsIn(queue, from, at, out);
  ticketsIn(queue, at + 1, to, out);
}

// Whether the ticket is marked passed by a file other than `queue`.
bool markedPassed(int queue, off_t ticket) {
  return byteLockedElsewhere(queue, kPassedMarks + ticket, kPassedMarks + ticket + 1) >= 0;
}

// The tickets held in `queue` by other open files, those marked passed left out.
std::vector<off_t> waitingTickets(int queue, off_t before) {
  std::vector<off_t> held;
  ticketsIn(queue, 1, before, held);
  std::erase_if(held, [queue](off_t t) { return markedPassed(queue, t); });
  return held;
}

// The queue file of a thing, when it can be kept (a file that can be written): -1 otherwise.
int openQueue(const QString& root, const QString& name, QString* folder) {
  const TurnFile file = openTurnFile(root, name);
  if (file.fd >= 0 && (file.place == LockPlace::Root || !file.writable)) {
    ::close(file.fd);
    return -1;
  }
  if (folder) *folder = file.folder;
  return file.fd;
}

}  // namespace

FileTurns::Lock::Lock(const QString& root, const QString& thing)
    : lock(root, thing + QStringLiteral(".lock")), queueName(thing + QStringLiteral(".queue")) {}

FileTurns::Lock::~Lock() = default;

FileTurns::FileTurns(QString dataRoot, int pollMs) : root_(std::move(dataRoot)), pollMs_(pollMs) {
  locks_[static_cast<int>(Shared::Desktop)] =
      std::make_unique<Lock>(root_, QStringLiteral("desktop"));
  locks_[static_cast<int>(Shared::SmsGateway)] =
      std::make_unique<Lock>(root_, QStringLiteral("sms"));
}

FileTurns::~FileTurns() {
  notifier_.reset();
  for (const std::unique_ptr<Lock>& l : locks_) {
    leaveQueue(*l);
    if (l->marks >= 0) ::close(l->marks);
  }
  if (inotify_ >= 0) ::close(inotify_);
}

TurnLock::Take FileTurns::take(Lock& l) {
  const TurnLock::Take taken = l.lock.tryTake();
  if (taken == TurnLock::Take::Taken) {
    l.held = true;
    // Who holds it, for a waiter to tell; the file is this process's alone while it holds it.
    const int note = l.lock.noteFile();
    if (note >= 0) {
      const QByteArray bytes = turnNoteBytes({static_cast<qint64>(::getpid()), ownName_});
      if (::pwrite(note, bytes.constData(), static_cast<size_t>(bytes.size()), 0) == bytes.size())
        (void)::ftruncate(note, bytes.size());
    }
  } else if (taken == TurnLock::Take::Alone) {
    l.held = l.alone = true;
  }
  return taken;
}

bool FileTurns::queueEmpty(const Lock& l) const {
  const int queue = openQueue(root_, l.queueName, nullptr);
  if (queue < 0) return true;
  const bool empty = waitingTickets(queue, kPassedMarks).empty();
  ::close(queue);
  return empty;
}

bool FileTurns::tryTake(Shared what) {
  Lock& l = lock(what);
  if (l.held) return false;
  // Another process waits for it: this one queues behind.
  if (l.queue < 0 && !queueEmpty(l)) return false;
  return take(l) != TurnLock::Take::Held;
}

void FileTurns::takeTicket(Lock& l) {
  if (l.queue >= 0) return;
  l.queue = openQueue(root_, l.queueName, &l.queueFolder);
  if (l.queue < 0) return;
  // One above the highest ticket held; two askers at one moment try the same byte, and the
  // one that does not get it tries the next. Checked afterwards: a ticket held above this one
  // (its asker counted while this one did) sends this one above it.
  forgetGoneMarks(l);
  std::vector<off_t> held;
  ticketsIn(l.queue, 1, kPassedMarks, held);
  std::vector<off_t> marks;
  ticketsIn(l.queue, kPassedMarks + 1, kToTheEnd, marks);
  for (const off_t mark : marks) held.push_back(mark - kPassedMarks);
  off_t ticket = held.empty() ? 1 : *std::max_element(held.begin(), held.end()) + 1;
  for (int tries = 0; tries < 64; ++tries) {
    if (!lockByte(l.queue, F_WRLCK, ticket)) {
      ++ticket;
      continue;
    }
    // A ticket, or a mark of one, above.
    off_t above = ticketIn(l.queue, ticket + 1, kPassedMarks);
    if (above == 0) {
      const off_t mark = ticketIn(l.queue, kPassedMarks + ticket + 1, kToTheEnd);
      if (mark > 0) above = mark - kPassedMarks;
    }
    if (above == 0) {
      l.ticket = ticket;
      return;
    }
    lockByte(l.queue, F_UNLCK, ticket);
    ticket = above + 1;
  }
  // A queue that keeps changing under us: wait without a ticket.
  leaveQueue(l);
}

void FileTurns::leaveQueue(Lock& l) {
  if (l.queue < 0) return;
  // Closing the file gives the ticket back and tells the other waiters' watches.
  ::close(l.queue);
  l.queue = -1;
  l.ticket = 0;
  l.ahead = 0;
  l.passed.clear();
}

void FileTurns::markPassed(Lock& l, qint64 ticket) {
  l.passed.insert(ticket);
  if (l.marks < 0) {
    l.marks = openQueue(root_, l.queueName, nullptr);
    struct stat marks {};
    struct stat queue {};
    if (l.marks >= 0 && (::fstat(l.marks, &marks) != 0 || ::fstat(l.queue, &queue) != 0 ||
                         marks.st_dev != queue.st_dev || marks.st_ino != queue.st_ino)) {
      // The queue file was replaced meanwhile: this wait alone goes past it.
      ::close(l.marks);
      l.marks = -1;
    }
  }
  if (l.marks >= 0 && lockByte(l.marks, F_RDLCK, kPassedMarks + ticket))
    l.marked.insert(ticket);
}

void FileTurns::forgetGoneMarks(Lock& l) {
  for (auto it = l.marked.begin(); it != l.marked.end();) {
    if (ticketIn(l.marks, *it, *it + 1) != 0) {
      ++it;
      continue;
    }
    lockByte(l.marks, F_UNLCK, kPassedMarks + *it);
    it = l.marked.erase(it);
  }
  if (l.marked.isEmpty() && l.marks >= 0) {
    ::close(l.marks);
    l.marks = -1;
  }
}

bool FileTurns::grant(Lock& l, bool looking) {
  if (l.queue < 0) return take(l) != TurnLock::Take::Held;
  forgetGoneMarks(l);
  std::vector<off_t> ahead = waitingTickets(l.queue, l.ticket);
  // Those passed in this wait are gone past too, marked or not.
  std::erase_if(ahead, [&l](off_t t) { return l.passed.contains(t); });
  if (ahead.empty()) return take(l) != TurnLock::Take::Held;

  // A waiter ahead: its turn, unless it leaves a free turn standing. Only the timer's looks
  // try the turn then (taking it for a moment, and giving it back wakes the waiter ahead).
  const qint64 first = *std::min_element(ahead.begin(), ahead.end());
  if (first != l.ahead) {
    l.ahead = first;
    l.freeAhead.invalidate();
  }
  if (!looking) return false;
  const TurnLock::Take taken = take(l);
  if (taken == TurnLock::Take::Held) {
    l.freeAhead.invalidate();
    return false;
  }
  if (taken == TurnLock::Take::Alone) return true;
  if (!l.freeAhead.isValid()) {
    l.freeAhead.start();
  } else if (l.freeAhead.elapsed() >= kPassStuckWaiterMs) {
    // Stopped, or hung: passed, and the next ahead (if any) has its own second. Marked so,
    // until it leaves the queue, the ticket holds no later wait of any process.
    markPassed(l, first);
    l.ahead = 0;
    l.freeAhead.invalidate();
    if (ahead.size() == 1) return true;
  }
  l.held = false;
  l.lock.give();
  return false;
}

QString FileTurns::holder(Shared what) {
  Lock& l = lock(what);
  if (l.held && !l.alone) return lockHolderText({::getpid(), ownName_, true, {}});
  // The lock file (or folder) as the lock itself finds it.
  const TurnFile file = openTurnFile(root_, l.lock.name());
  if (file.fd < 0) return {};
  QByteArray note(512, '\0');
  const ssize_t got =
      file.place == LockPlace::Root ? 0 : ::pread(file.fd, note.data(), note.size(), 0);
  note.resize(std::max<ssize_t>(got, 0));
  const LockHolderFacts facts = lockHolderOf(file.fd, note);
  ::close(file.fd);
  return facts.pid > 0 ? lockHolderText(facts) : QString();
}

void FileTurns::setLongWaitTeller(int ms, LongWait told) {
  longWaitMs_ = ms;
  longWaitTold_ = std::move(told);
}

void FileTurns::watch(const QString& folder) {
  if (inotify_ < 0 || folder.isEmpty() || watched_.contains(folder)) return;
  // The folder, not the files: a lock file made anew is watched as well. Any close counts:
  // a holder that opened its file only to read it gives its lock back as it closes it, and
  // the data root folder, when it is the lock, is opened for reading.
  const int wd = ::inotify_add_watch(inotify_, QFile::encodeName(folder).constData(),
                                     IN_CLOSE_WRITE | IN_CLOSE_NOWRITE | IN_ONLYDIR);
  if (wd >= 0) watched_.insert(folder, wd);
}

void FileTurns::startWatching() {
  if (!poll_) {
    poll_ = std::make_unique<QTimer>();
    poll_->setInterval(pollMs_);
    QObject::connect(poll_.get(), &QTimer::timeout, [this] { retryWaiters(true); });
  }
  poll_->start();
  if (inotify_ < 0) {
    inotify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotify_ >= 0) {
      notifier_ = std::make_unique<QSocketNotifier>(inotify_, QSocketNotifier::Read);
      QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
        alignas(inotify_event) char events[4096];
        while (::read(inotify_, events, sizeof events) > 0) {
        }
        retryWaiters(false);
      });
    }
  }
  for (const std::unique_ptr<Lock>& l : locks_) {
    if (!l->waiter) continue;
    watch(l->lock.folder());
    watch(l->queueFolder);
  }
}

void FileTurns::wait(Shared what, std::function<void()> granted) {
  Lock& l = lock(what);
  l.waiter = std::move(granted);
  takeTicket(l);
  l.lock.locate();  // the folder to watch
  startWatching();
  if (longWaitTold_) {
    l.longWait = std::make_unique<QTimer>();
    l.longWait->setSingleShot(true);
    QObject::connect(l.longWait.get(), &QTimer::timeout, [this, what] {
      if (lock(what).waiter && longWaitTold_) longWaitTold_(what, holder(what));
    });
    l.longWait->start(longWaitMs_);
  }
  // A holder that gave the lock back before the watch was there is seen at once.
  QTimer::singleShot(0, poll_.get(), [this] { retryWaiters(false); });
}

void FileTurns::cancelWait(Shared what) {
  Lock& l = lock(what);
  l.waiter = nullptr;
  l.longWait.reset();
  leaveQueue(l);
  stopPollingWhenNobodyWaits();
}

void FileTurns::stopPollingWhenNobodyWaits() {
  for (const std::unique_ptr<Lock>& l : locks_)
    if (l->waiter) return;
  if (poll_) poll_->stop();
}

void FileTurns::retryWaiters(bool looking) {
  for (const std::unique_ptr<Lock>& l : locks_) {
    if (!l->waiter || l->held || !grant(*l, looking)) continue;
    std::function<void()> granted = std::move(l->waiter);
    l->waiter = nullptr;
    l->longWait.reset();
    leaveQueue(*l);
    granted();
  }
  stopPollingWhenNobodyWaits();
}

void FileTurns::give(Shared what) {
  Lock& l = lock(what);
  if (!l.held) return;
  l.held = false;
  if (l.alone) {
    l.alone = false;
    return;
  }
  // Closing the file gives the lock back and tells the waiters' watches.
  l.lock.give();
}

bool FileTurns::held(Shared what) const { return lock(what).held; }

}  // namespace vendolin
