#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace vendolin {

// Takes the lock, across the program's processes, of the file at a local path that windows of
// several processes change (the platform's is SharedFileLocks, platform/sharedfiles.h): held
// while what it returns lives; none when another process has held it too long, and the change
// is then not made (it loses nothing: its caller tells that it did not go).
using FileLocker = std::function<std::shared_ptr<void>(const QString& localPath)>;

// What a change that could not take its file's lock tells the user, after what was not done:
// `shownFile` (a path as the messages name it) is being changed by another window of the
// program, which has held it too long.
QString sharedFileBusyText(const QString& shownFile);

}  // namespace vendolin
