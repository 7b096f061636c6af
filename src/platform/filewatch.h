#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace vendolin {

// Tells when a file may have changed, at no cost while it does not: an inotify watch on the
// file's folder, for the file's name, so a file written in place, saved by renaming a new one
// over it (as editors and the program's own writes do), made or removed is seen alike, and a
// watch is never lost with a replaced file. `changed` runs from the event loop once the file has
// been left alone for `quietMs`, so a save made of several writes is seen once, whole. Without
// inotify (no watch can be added) nothing is told: `watching` says so. The folder itself moved
// away or removed ends the watch (what is then under the name is another folder): that is told
// as a change, and `watching` is false from then on.
class FileWatch final : public QObject {
  Q_OBJECT

 public:
  FileWatch(const QString& path, int quietMs, std::function<void()> changed,
            QObject* parent = nullptr);
  ~FileWatch() override;

  bool watching() const { return watch_ >= 0 && !lost_; }

 private:
  void readEvents();

  QByteArray name_;  // the file's name in its folder
  int inotify_ = -1;
  int watch_ = -1;
  bool lost_ = false;  // the folder watched was moved away or removed
  std::unique_ptr<QSocketNotifier> notifier_;
  QTimer quiet_;
  std::function<void()> changed_;
};

}  // namespace vendolin
