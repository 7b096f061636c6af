#include "platform/turnqueue.h"

#include <QFile>

#include <algorithm>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// The queue file, when it can be kept (a file that can be written, in a folder of the turns):
// -1 otherwise.
int openQueue(const QString& root, const QString& name, QString* folder, LockPlace* place) {
  const TurnFile file = openTurnFile(root, name);
  if (file.fd >= 0 && (file.place == LockPlace::Root || !file.writable)) {
    ::close(file.fd);
    return -1;
  }
  if (folder) *folder = file.folder;
  if (place) *place = file.place;
  return file.fd;
}

}  // namespace

TurnQueue::TurnQueue(QString dataRoot, QString name)
    : root_(std::move(dataRoot)), name_(std::move(name)) {}

TurnQueue::~TurnQueue() {
  leave();
  if (marks_ >= 0) ::close(marks_);
  if (probe_ >= 0) ::close(probe_);
  if (probeAgreement_ >= 0) ::close(probeAgreement_);
}

bool TurnQueue::othersWait() const {
  if (probe_ >= 0 && !turnFileStillSound(probe_, probeFolder_, name_)) {
    ::close(probe_);
    probe_ = -1;
  }
  if (probe_ < 0) probe_ = openQueue(root_, name_, &probeFolder_, &probePlace_);
  if (probe_ < 0) return false;
  if (!waitingTickets(probe_, kPassedMarks).empty()) return true;
  // Waiters of the queue where it was, while the turns move, wait all the same.
  if (probeAgreement_ < 0)
    probeAgreement_ =
        ::open(QFile::encodeName(root_).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return placeHeldElsewhere(probeAgreement_, name_, probePlace_).has_value();
}

void TurnQueue::join() {
  if (queue_ >= 0) return;
  queue_ = openQueue(root_, name_, &folder_, &place_);
  if (queue_ < 0) return;
  // Its place is agreed as a lock's is: while waiters hold tickets where the queue was, this
  // one waits without a ticket.
  agreement_ = ::open(QFile::encodeName(root_).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  holdPlace(agreement_, name_, place_, true);
  if (placeHeldElsewhere(agreement_, name_, place_)) {
    leave();
    return;
  }
  // One above the highest ticket held; two askers at one moment try the same byte, and the
  // one that does not get it tries the next. Checked afterwards: a ticket held above this one
  // (its asker counted while this one did) sends this one above it.
  forgetGoneMarks();
  std::vector<off_t> held;
  ticketsIn(queue_, 1, kPassedMarks, held);
  std::vector<off_t> marks;
  ticketsIn(queue_, kPassedMarks + 1, kToTheEnd, marks);
  for (const off_t mark : marks) held.push_back(mark - kPassedMarks);
  off_t ticket = held.empty() ? 1 : *std::max_element(held.begin(), held.end()) + 1;
  for (int tries = 0; tries < 64; ++tries) {
    if (!lockByte(queue_, F_WRLCK, ticket)) {
      ++ticket;
      continue;
    }
    // A ticket, or a mark of one, above.
    off_t above = ticketIn(queue_, ticket + 1, kPassedMarks);
    if (above == 0) {
      const off_t mark = ticketIn(queue_, kPassedMarks + ticket + 1, kToTheEnd);
      if (mark > 0) above = mark - kPassedMarks;
    }
    if (above == 0) {
      ticket_ = ticket;
      return;
    }
    lockByte(queue_, F_UNLCK, ticket);
    ticket = above + 1;
  }
  // A queue that keeps changing under us: wait without a ticket.
  leave();
}

void TurnQueue::leave() {
  if (agreement_ >= 0) ::close(std::exchange(agreement_, -1));  // the place's mark goes
  if (queue_ < 0) return;
  // Closing the file gives the ticket back and tells the other waiters' watches.
  ::close(queue_);
  queue_ = -1;
  ticket_ = 0;
  ahead_ = 0;
  passed_.clear();
}

std::vector<qint64> TurnQueue::ticketsAhead() {
  forgetGoneMarks();
  const std::vector<off_t> held = waitingTickets(queue_, ticket_);
  std::vector<qint64> ahead;
  // Those passed in this wait are gone past too, marked or not.
  for (const off_t t : held)
    if (!passed_.contains(t)) ahead.push_back(t);
  return ahead;
}

int TurnQueue::waitingAhead() {
  if (queue_ < 0) return 0;
  return static_cast<int>(ticketsAhead().size());
}

void TurnQueue::markPassed(qint64 ticket) {
  passed_.insert(ticket);
  if (marks_ < 0) {
    marks_ = openQueue(root_, name_, nullptr, nullptr);
    struct stat marks {};
    struct stat queue {};
    if (marks_ >= 0 && (::fstat(marks_, &marks) != 0 || ::fstat(queue_, &queue) != 0 ||
                        marks.st_dev != queue.st_dev || marks.st_ino != queue.st_ino)) {
      // The queue file was replaced meanwhile: this wait alone goes past it.
      ::close(marks_);
      marks_ = -1;
    }
  }
  if (marks_ >= 0 && lockByte(marks_, F_RDLCK, kPassedMarks + ticket)) marked_.insert(ticket);
}

void TurnQueue::forgetGoneMarks() {
  for (auto it = marked_.begin(); it != marked_.end();) {
    if (ticketIn(marks_, *it, *it + 1) != 0) {
      ++it;
      continue;
    }
    lockByte(marks_, F_UNLCK, kPassedMarks + *it);
    it = marked_.erase(it);
  }
  if (marked_.isEmpty() && marks_ >= 0) {
    ::close(marks_);
    marks_ = -1;
  }
}

bool TurnQueue::grant(bool looking, const std::function<TurnLock::Take()>& take,
                      const std::function<void()>& give) {
  if (queue_ < 0) return take() != TurnLock::Take::Held;
  const std::vector<qint64> ahead = ticketsAhead();
  if (ahead.empty()) return take() != TurnLock::Take::Held;

  // A waiter ahead: its turn, unless it leaves a free lock standing. Only the timer's looks
  // try the lock then (taking it for a moment, and giving it back wakes the waiter ahead).
  const qint64 first = *std::min_element(ahead.begin(), ahead.end());
  if (first != ahead_) {
    ahead_ = first;
    freeAhead_.invalidate();
  }
  if (!looking) return false;
  const TurnLock::Take taken = take();
  if (taken == TurnLock::Take::Held) {
    freeAhead_.invalidate();
    return false;
  }
  if (taken == TurnLock::Take::Alone) return true;
  if (!freeAhead_.isValid()) {
    freeAhead_.start();
  } else if (freeAhead_.elapsed() >= kPassStuckWaiterMs) {
    // Stopped, or hung: passed, and the next ahead (if any) has its own second. Marked so,
    // until it leaves the queue, the ticket holds no later wait of any process.
    markPassed(first);
    ahead_ = 0;
    freeAhead_.invalidate();
    if (ahead.size() == 1) return true;
  }
  give();
  return false;
}

}  // namespace vendolin
