#include "platform/handovers.h"

#include <QCoreApplication>
#include <QEventLoopLocker>
#include <QObject>
#include <QTimer>

#include <map>
#include <utility>

namespace vendolin {

struct HandOvers::State {
  std::map<quint64, QString> work;
  quint64 next = 1;
  // Held from the first piece of work until the event loop has run once with none.
  std::unique_ptr<QEventLoopLocker> locker;
  bool unlockAsked = false;
  QObject context;  // the unlocking goes with the registry
};

HandOvers::Hold::Hold(Hold&& other) noexcept
    : state_(std::move(other.state_)), id_(std::exchange(other.id_, 0)) {}

HandOvers::Hold& HandOvers::Hold::operator=(Hold&& other) noexcept {
  if (this != &other) {
    release();
    state_ = std::move(other.state_);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

void HandOvers::Hold::release() {
  const quint64 id = std::exchange(id_, 0);
  const std::shared_ptr<State> state = state_.lock();
  state_.reset();
  if (id == 0 || !state) return;
  state->work.erase(id);
  if (!state->work.empty() || !state->locker || state->unlockAsked) return;
  // Not at once: work that ends by handing on to the next piece (one file after another, a
  // run's outcome that queues the next run) takes its hold before the event loop runs again.
  state->unlockAsked = true;
  const std::weak_ptr<State> weak = state;
  QTimer::singleShot(0, &state->context, [weak] {
    const std::shared_ptr<State> s = weak.lock();
    if (!s) return;
    s->unlockAsked = false;
    if (s->work.empty()) s->locker.reset();
  });
}

void HandOvers::Hold::rename(const QString& what) {
  const std::shared_ptr<State> state = state_.lock();
  if (id_ == 0 || !state) return;
  const auto it = state->work.find(id_);
  if (it != state->work.end()) it->second = what;
}

HandOvers::HandOvers() : state_(std::make_shared<State>()) {}

HandOvers::~HandOvers() = default;

HandOvers::Hold HandOvers::hold(const QString& what) {
  const quint64 id = state_->next++;
  state_->work.emplace(id, what);
  if (!state_->locker && QCoreApplication::instance())
    state_->locker = std::make_unique<QEventLoopLocker>();
  return Hold(state_, id);
}

QStringList HandOvers::pendingWork() const {
  QStringList out;
  for (const auto& [id, what] : state_->work) out.append(what);
  return out;
}

int HandOvers::pending() const { return static_cast<int>(state_->work.size()); }

bool HandOvers::holding() const { return state_->locker != nullptr; }

QString unfinishedWorkLine(const QString& what) {
  return QStringLiteral("vendolin: non completato per la chiusura del programma: ") + what;
}

}  // namespace vendolin
