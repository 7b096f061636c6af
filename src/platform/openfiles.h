#pragma once

#include <QtGlobal>

namespace vendolin {

// Raises this process's soft limit of open files to its hard limit, so that a signal server
// can hold more clients than the usual soft limit of 1,024 files allows. Returns the soft limit
// in force afterwards (unchanged when it could not be raised), 0 when it cannot be read.
quint64 raiseOpenFilesLimit();

// Marks every descriptor above standard error to be closed when the process runs another
// program (exec), so a program started inherits only its standard input, output and error:
// never a network connection, a listening socket or a file of ours. Safe between fork and exec
// (async-signal-safe calls only): a descriptor the child still writes to before the exec (the
// pipe on which QProcess hears of a failed exec) stays open until then.
void closeAboveStandardOnExec();

// The soft limit of open files in force now; the largest number when there is none.
quint64 openFilesLimit();

// The descriptors this process holds open now, every thread's, read from /proc/self/fd (which
// takes time in proportion to them); -1 when it cannot be read, as when no descriptor is free
// to read it with.
qint64 openDescriptors();

}  // namespace vendolin
