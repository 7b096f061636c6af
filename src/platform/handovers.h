#pragma once

#include <QString>
#include <QStringList>

#include <memory>

namespace vendolin {

// What the windows of a process handed over to it: a driver run or a macro start queued for
// the desktop, a mail, an SMS, an upload of room files. Each goes on when the window that asked
// closes meanwhile, and the process ends only once they are over: while one is held, closing
// the last window does not end the event loop (Qt's quit lock, QEventLoopLocker), which ends
// once the last is over and no window is on the screen. Whoever ends the event loop on purpose
// (an end signal, the program's own end) ends it all the same; what was still held then is
// named by `pendingWork`, so the user can be told what did not go.
class HandOvers {
  struct State;

 public:
  // One piece of work handed over; the process stays while it is held. Moved, not copied.
  class Hold {
   public:
    Hold() = default;
    ~Hold() { release(); }
    Hold(Hold&& other) noexcept;
    Hold& operator=(Hold&& other) noexcept;
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

    // The work is over (also when it failed): the process need not wait for it any more.
    void release();
    // Names the work anew, as it stands now (a run that was asked to end in the middle).
    void rename(const QString& what);
    bool held() const { return id_ != 0; }

   private:
    friend class HandOvers;
    Hold(std::weak_ptr<State> state, quint64 id) : state_(std::move(state)), id_(id) {}
    std::weak_ptr<State> state_;
    quint64 id_ = 0;
  };

  HandOvers();
  ~HandOvers();
  HandOvers(const HandOvers&) = delete;
  HandOvers& operator=(const HandOvers&) = delete;

  // Holds the process for the work `what` (in Italian, as the user reads it: "e-mail a ...").
  Hold hold(const QString& what);

  // The work held now, oldest first.
  QStringList pendingWork() const;
  int pending() const;
  // Whether the process is held: from the first hold until the event loop has run once with
  // none (a piece that ends and hands on to the next in one go, a file upload followed by the
  // next one, never lets the process end in between).
  bool holding() const;

 private:
  std::shared_ptr<State> state_;
};

// The line the user reads on the error output for each piece of work the process ends
// without: "vendolin: non completato per la chiusura del programma: " and `what`.
QString unfinishedWorkLine(const QString& what);

}  // namespace vendolin
