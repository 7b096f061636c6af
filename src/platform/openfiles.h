#pragma once

#include <QtGlobal>

namespace vendolin {

// Raises this process's soft limit of open files to its hard limit, so that a signal server
// can hold more clients than the usual soft limit of 1,024 files allows. Returns the soft limit
// in force afterwards (unchanged when it could not be raised), 0 when it cannot be read.
quint64 raiseOpenFilesLimit();

}  // namespace vendolin
