#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <map>
#include <optional>

#include "platform/transfer.h"

namespace vendolin {

class Clock;

// Whether the thread that made it has waited since (or since `restart`): its event loop slept
// waiting for events (a box, a pause, an order run, a transfer awaited), or more than
// `kLongMs` went by on the clock meanwhile (a blocking pause). Work that runs in between without
// waiting takes milliseconds.
class WaitWatch {
 public:
  static constexpr qint64 kLongMs = 1000;
  explicit WaitWatch(const Clock& clock);
  ~WaitWatch();
  WaitWatch(const WaitWatch&) = delete;
  WaitWatch& operator=(const WaitWatch&) = delete;

  bool waited() const;
  void restart();

 private:
  struct Hook;
  const Clock& clock_;
  qint64 startMs_ = 0;
  std::unique_ptr<Hook> hook_;
};

// The line files of a tick's rows (channels), downloaded together at the tick's start, and each
// row's file as it stands when the row's turn comes: a row whose turn comes after anything
// waited (an earlier row's question or order run, a box opened meanwhile) is downloaded again
// before it is read, together with every row after it, so a site that answers nothing holds a
// tick one download limit, and one more only after a wait.
class TurnFetches {
 public:
  struct Fetched {
    QString url;
    QString localPath;
    TransferResult result;
  };
  // A row to download: its number and its file.
  struct Row {
    int row = 0;
    LineFile file;
  };
  // The rows to download from `first` on, as the boxes give them now.
  using RowsFrom = std::function<QList<Row>(int first)>;

  // Downloads the rows from the first on.
  TurnFetches(Transfer& transfer, const Clock& clock, RowsFrom rows);
  // Row `row`'s file as its turn finds it: downloaded again, with the rows after it, when the
  // thread waited since the last download. None for a row that was not downloaded.
  std::optional<Fetched> atTurn(int row);
  // Whether the thread waited since the last download.
  bool stale() const { return watch_.waited(); }

 private:
  void fetchFrom(int first);

  Transfer& transfer_;
  RowsFrom rows_;
  WaitWatch watch_;
  std::map<int, Fetched> fetched_;
};

}  // namespace vendolin
