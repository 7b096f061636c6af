#include "platform/turnfetches.h"

#include <QAbstractEventDispatcher>
#include <QMetaObject>
#include <QThread>

#include <atomic>
#include <memory>

#include "platform/clock.h"

namespace vendolin {

// The event loop's sleeps on the thread that made the watch.
struct WaitWatch::Hook {
  QMetaObject::Connection connection;
  std::shared_ptr<std::atomic<bool>> slept = std::make_shared<std::atomic<bool>>(false);
};

WaitWatch::WaitWatch(const Clock& clock) : clock_(clock), hook_(std::make_unique<Hook>()) {
  if (QAbstractEventDispatcher* events = QAbstractEventDispatcher::instance()) {
    hook_->connection = QObject::connect(events, &QAbstractEventDispatcher::aboutToBlock,
                                         [slept = hook_->slept] { *slept = true; });
  }
  restart();
}

WaitWatch::~WaitWatch() { QObject::disconnect(hook_->connection); }

bool WaitWatch::waited() const {
  return *hook_->slept || clock_.monotonicMs() - startMs_ > kLongMs;
}

void WaitWatch::restart() {
  *hook_->slept = false;
  startMs_ = clock_.monotonicMs();
}

TurnFetches::TurnFetches(Transfer& transfer, const Clock& clock, RowsFrom rows)
    : transfer_(transfer), rows_(std::move(rows)), watch_(clock) {
  fetchFrom(0);
}

void TurnFetches::fetchFrom(int first) {
  const QList<Row> rows = rows_(first);
  QList<LineFile> files;
  for (const Row& r : rows) files.append(r.file);
  // All at once: a site that answers none holds the call one download limit, not one per row.
  const QList<TransferResult> results =
      files.isEmpty() ? QList<TransferResult>() : transfer_.downloadTogether(files);
  for (auto it = fetched_.lower_bound(first); it != fetched_.end();) it = fetched_.erase(it);
  for (qsizetype i = 0; i < rows.size(); ++i)
    fetched_[rows[i].row] = Fetched{rows[i].file.url, rows[i].file.localPath, results.value(i)};
  watch_.restart();
}

std::optional<TurnFetches::Fetched> TurnFetches::atTurn(int row) {
  if (watch_.waited()) fetchFrom(row);
  const auto it = fetched_.find(row);
  if (it == fetched_.end()) return std::nullopt;
  return it->second;
}

}  // namespace vendolin
