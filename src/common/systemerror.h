#pragma once

#include <QString>

namespace vendolin {

// Why a call of the system failed, in Italian for the causes a user can act on (no right, a
// read-only file system, a full disk, a missing file), else in the system's own words.
QString systemErrorText(int error);

}  // namespace vendolin
