#pragma once

#include <QList>
#include <QString>

#include <optional>
#include <sys/types.h>

#include "platform/startrequest.h"

namespace vendolin {

// One program per data root: two programs on one data root would each execute every signal.
// The program that starts first on a data root holds a lock there (`kProgramLockName`, a file
// of the root held with flock for as long as the program runs) and listens on a Unix socket
// beside it (`kProgramSocketName`, mode 0600, for the user alone: every peer is checked to be
// the same user). A later start on that root opens no window itself: it asks the running
// program, over that socket, for the windows it was started for, one request a line, and the
// running program brings forward those it has open and opens the others.
inline constexpr auto kProgramLockName = ".vendolin-program.lock";
inline constexpr auto kProgramSocketName = ".vendolin-program.sock";

// This program's claim on its data root.
class ProgramClaim {
 public:
  enum class State {
    Own,      // this program runs on the root: it holds the lock and, when `listening()`, the
              // socket later starts ask
    Running,  // another program of the user runs on it
    Alone,    // the root cannot hold the lock (a file system without locks, a lock file that is
              // no regular file of the user's): the program runs as if alone, and that is told
  };
  // Claims `root` for this program.
  static ProgramClaim claim(const QString& root);
  ProgramClaim(ProgramClaim&& other) noexcept;
  ProgramClaim& operator=(ProgramClaim&&) = delete;
  ~ProgramClaim();

  State state() const { return state_; }
  // Why the state is Alone, or why an Own claim does not listen (in Italian).
  const QString& problem() const { return problem_; }
  // The listening socket (non-blocking), -1 when there is none.
  int listening() const { return listen_; }

  // For a Running claim: asks the running program for each request in turn and gives its
  // answers, in their order; none when it could not be asked (`why` says why, in Italian), and
  // the running program's process in `pid` when it answered.
  std::optional<QList<StartAnswer>> ask(const QList<StartRequest>& requests, QString* why,
                                        pid_t* pid = nullptr) const;

 private:
  ProgramClaim() = default;
  State state_ = State::Alone;
  QString problem_;
  int root_ = -1;
  int lock_ = -1;
  int listen_ = -1;
};

// Accepts a waiting caller on the listening socket: its descriptor (non-blocking), or -1 when
// none waits or it is not this user.
int acceptSameUser(int listening);

}  // namespace vendolin
