#pragma once

#include <QMetaObject>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/failurenotice.h"
#include "tsservers/positionwatch.h"

class QTimer;

namespace vendolin {
class DrivePaths;
class Services;
}  // namespace vendolin

namespace vendolin::tsservers {

class AlertsWatch;

// What differs between the ticks of the two TradeStation windows.
struct PositionTickProfile {
  int intervalMs;  // `Timer3`'s interval
  bool keepsRoom;  // a change carries the row's room (and "vuq" with it), or no room at all
};
inline constexpr PositionTickProfile kPositionTickVendolin3{3001, true};
inline constexpr PositionTickProfile kPositionTickTSServer{1289, false};

// The received and executed logs every tick writes: one single-text record per line.
inline constexpr auto kReceivedLog = "c:\\vendolin\\vendolin_segnali_ricevuti.txt";
inline constexpr auto kExecutedLog = "c:\\vendolin\\vendolin_segnali_eseguiti.txt";

// What a TradeStation window gives its tick: its rows, read from and shown in its controls,
// and the change steps that follow a row's change.
class PositionWindow {
 public:
  virtual ~PositionWindow() = default;
  // `numerosimboli`: rows 1 to this are scanned.
  virtual int positionRows() const = 0;
  virtual PositionRow positionRow(int row) const = 0;
  virtual void showPositionRow(int row, const PositionRow& shown) = 0;
  // A tick begins, before its first row: the window takes `tol` from its platform list.
  virtual void scanStarts() {}
  // A line for the window's list ("Storico Segnali"): a failure the tick found.
  virtual void listLine(const QString& line) = 0;
  // The window's steps for a change, run before the next row is scanned. They may wait and let
  // window events run; `Timer3` is off meanwhile. They write their received lines through
  // `PositionTick::logReceived` where their order puts them, an order's executed line through
  // `PositionTick::logExecuted` once the order was handed over (so the log never says executed
  // of an order that did not go), and read `tol` from the platform list themselves.
  virtual void changeSteps(const PositionChange& change) = 0;
};

// The tick of `Timer3` that `Vendolin3` and `TSServer` share. A tick reads the table, scans
// rows 1 to `numerosimboli` in order and runs the window's change steps right after each row
// whose position changed; it reads the table again after each change steps (they wait, and
// the next row must see the table as it stands), while rows scanned back to back share one
// read. Every tick opens the received and the executed log first, making each when missing. From the first change to the tick's end `Timer3` is off; every tick ends by switching
// it on. A tick never runs inside another: one that comes due while the steps wait (the timer
// switched on again meanwhile) is dropped, and the running tick goes on. A log that cannot be
// written is told once (a line of the window's list and a notice, which holds no tick) until a
// line reaches it again; the tick goes on without it.
class PositionTick {
 public:
  // `timer` is the window's `Timer3`: its interval is set here and its timeouts run the tick;
  // the window starts it when its load is done.
  PositionTick(Services& services, AlertsWatch& watch, PositionWindow& window, QTimer& timer,
               const PositionTickProfile& profile);
  ~PositionTick();
  PositionTick(const PositionTick&) = delete;
  PositionTick& operator=(const PositionTick&) = delete;

  // One tick (`Timer3_Timer`).
  void run();
  bool running() const { return running_; }

  // Appends a line to the received log (change steps), as one record.
  void logReceived(const QString& line);
  // Appends the executed line of an order handed over to the executed log, as one record.
  void logExecuted(const QString& line);
  // A line appended to a log as one record, without telling a failure (an order whose driver
  // run ends after its window has gone). False when it could not be written.
  static bool appendLine(const DrivePaths& paths, const QString& windowsPath, const QString& line);

  // What the last scan left in the window's values, which the manual buttons read: the tick's
  // date `data` (empty before the first tick) and `variazione` of the last row scanned (0 when
  // that row did not change).
  const QString& data() const { return data_; }
  double variazione() const { return variazione_; }
  // The time of day as lines carry it, read now: each line reads it anew.
  QString timeNow() const;

 private:
  void log(const QString& windowsPath, const QString& line);
  // Opens a log for appending, which makes it when it is missing.
  void openLog(const QString& windowsPath);
  // The failure told when the log at `localPath` cannot be written.
  LastingFailure& unwritable(const QString& localPath);

  Services& services_;
  AlertsWatch& watch_;
  PositionWindow& window_;
  QTimer& timer_;
  PositionTickProfile profile_;
  QMetaObject::Connection connection_;
  std::vector<RowMemory> memory_;  // each row's, for the strategy and symbol it watches
  bool running_ = false;
  int scannedOpen_ = -1;    // the opening of the table that the last scan read
  std::map<QString, LastingFailure> unwritable_;  // by log file
  QString data_;
  double variazione_ = 0;
  std::shared_ptr<bool> alive_;  // false once the tick is gone (steps may close the window)
};

// The message of a log that cannot be written; `file` as messages name it
// (`DrivePaths::shownPath`).
QString logFailureText(const QString& file);

}  // namespace vendolin::tsservers
