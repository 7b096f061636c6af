#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace vendolin {

// The lock, across the program's processes, of a file that windows of several processes change,
// as a FileLocker gives it: held while `hold` lives; none when another process has held it too
// long (`holder` says who, as the user reads it: "la finestra Form1 del programma (processo
// 1234)"), and the change is then not made (it loses nothing: its caller tells that it did not
// go).
struct FileLock {
  std::shared_ptr<void> hold;
  QString holder;
  explicit operator bool() const { return hold != nullptr; }
};

// Takes the lock of the file at a local path (the platform's is SharedFileLocks,
// platform/sharedfiles.h).
using FileLocker = std::function<FileLock(const QString& localPath)>;

// What a change that could not take its file's lock tells the user, after what was not done:
// `shownFile` (a path as the messages name it) has been held too long by `holder` (as
// FileLock::holder says it; empty: not known).
QString sharedFileBusyText(const QString& shownFile, const QString& holder);

}  // namespace vendolin
