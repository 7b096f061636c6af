#include "sources/signalfolder.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include "common/regularfile.h"

namespace vendolin::sources {

namespace {

std::optional<QString> removeFile(const QString& localPath) {
  QFile file(localPath);
  if (file.remove()) return std::nullopt;
  return file.errorString();
}

}  // namespace

SignalFolder::SignalFolder(QObject* parent) : QObject(parent), remover_(&removeFile) {
  soon_.setSingleShot(true);
  soon_.setInterval(0);
  connect(&soon_, &QTimer::timeout, this, &SignalFolder::changed);
  connect(&watcher_, &QFileSystemWatcher::directoryChanged, &soon_, qOverload<>(&QTimer::start));
  connect(&watcher_, &QFileSystemWatcher::fileChanged, &soon_, qOverload<>(&QTimer::start));
}

void SignalFolder::setLocalFolder(const QString& localFolder) {
  if (localFolder == folder_) return;
  const bool watching = watching_;
  watch(false);
  folder_ = localFolder;
  kept_.clear();
  told_.clear();
  watch(watching);
}

QList<SignalFile> SignalFolder::present() const {
  QList<SignalFile> files;
  if (folder_.isEmpty()) return files;
  // Regular files (and links, which a read refuses and tells): opening a pipe or a device of
  // that name could wait for ever.
  QDirIterator it(folder_, QDir::Files);
  while (it.hasNext()) {
    it.next();
    if (const std::optional<int> number = signalFileNumber(it.fileName()))
      files.append({*number, it.filePath()});
  }
  std::sort(files.begin(), files.end(), [](const SignalFile& a, const SignalFile& b) {
    return a.number != b.number ? a.number < b.number : a.localPath < b.localPath;
  });
  return files;
}

SignalFolder::Opened SignalFolder::open(const QString& localPath) const {
  // Only a regular file of that name: a link could name any file the user can read (and send
  // its first line to every client), a pipe would hold the window for ever.
  RegularFileRead read = readRegularFileHead(localPath, kSignalFileBytes);
  if (!read.head) return {std::nullopt, read.reason, read.missing};
  return {Stamp{std::move(read.head->bytes), read.head->size, read.head->modified}, {}};
}

QString SignalFolder::tellOnce(const QString& localPath, const QString& text) {
  return told_.insert(localPath).second ? text : QString();
}

std::optional<QString> SignalFolder::remove(const QString& localPath) const {
  std::optional<QString> why = remover_(localPath);
  // Deleted by its writer meanwhile: gone all the same.
  if (why && !QFileInfo(localPath).exists() && !QFileInfo(localPath).isSymLink()) why.reset();
  return why;
}

void SignalFolder::forget(const QString& localPath) {
  kept_.erase(localPath);
  told_.erase(localPath);
}

SignalFolder::Reading SignalFolder::read(const SignalFile& file) {
  Reading reading;
  const Opened opened = open(file.localPath);
  if (opened.missing) {
    // Deleted by its writer since the listing: nothing to read, nothing to tell.
    forget(file.localPath);
    return reading;
  }
  if (!opened.stamp) {
    reading.problem =
        tellOnce(file.localPath, signalFileUnreadableText(file.localPath, opened.reason));
    return reading;
  }
  reading.stamp = *opened.stamp;
  const auto kept = kept_.find(file.localPath);
  if (kept != kept_.end() && kept->second == reading.stamp) return reading;
  reading.text = readSignalText(reading.stamp.bytes);
  return reading;
}

QString SignalFolder::removeDispatched(const SignalFile& file, const Reading& reading) {
  if (const std::optional<QString> why = remove(file.localPath)) {
    kept_[file.localPath] = reading.stamp;
    return tellOnce(file.localPath, signalFileNotDeletedText(file.localPath, *why));
  }
  forget(file.localPath);
  return {};
}

QStringList SignalFolder::discardAll() {
  QStringList problems;
  for (const SignalFile& file : present()) {
    if (const std::optional<QString> why = remove(file.localPath)) {
      if (const Opened opened = open(file.localPath); opened.stamp)
        kept_[file.localPath] = *opened.stamp;
      const QString told =
          tellOnce(file.localPath, signalFileNotDiscardedText(file.localPath, *why));
      if (!told.isEmpty()) problems.append(told);
    } else {
      forget(file.localPath);
    }
  }
  return problems;
}

void SignalFolder::forgetGone(const QList<SignalFile>& present) {
  const auto isPresent = [&](const QString& path) {
    return std::any_of(present.begin(), present.end(),
                       [&](const SignalFile& f) { return f.localPath == path; });
  };
  std::erase_if(kept_, [&](const auto& entry) { return !isPresent(entry.first); });
  std::erase_if(told_, [&](const QString& path) { return !isPresent(path); });
}

void SignalFolder::watch(bool on) {
  watching_ = on && !folder_.isEmpty();
  if (!watching_) {
    soon_.stop();
    const QStringList watched = watcher_.files() + watcher_.directories();
    if (!watched.isEmpty()) watcher_.removePaths(watched);
    return;
  }
  watchFiles(present());
}

void SignalFolder::watchFiles(const QList<SignalFile>& present) {
  if (!watching_) return;
  // The folder may be made after the reception started.
  QStringList add;
  if (watcher_.directories().isEmpty() && QFileInfo(folder_).isDir()) add.append(folder_);
  const QStringList watched = watcher_.files();
  for (const SignalFile& file : present)
    if (!watched.contains(file.localPath)) add.append(file.localPath);
  if (!add.isEmpty()) watcher_.addPaths(add);
}

QString signalFileUnreadableText(const QString& localPath, const QString& reason) {
  return QStringLiteral(
             "Attenzione: impossibile leggere il file dei segnali %1 (%2). Il segnale non è "
             "stato inviato: il file verrà letto di nuovo.")
      .arg(localPath, reason);
}

QString signalFileNotDeletedText(const QString& localPath, const QString& reason) {
  return QStringLiteral(
             "Attenzione: il segnale del file %1 è stato inviato, ma il file non si può "
             "cancellare (%2). Non verrà inviato di nuovo finché resta com'è: cancellarlo a "
             "mano.")
      .arg(localPath, reason);
}

QString signalFileNotDiscardedText(const QString& localPath, const QString& reason) {
  return QStringLiteral(
             "Attenzione: il file dei segnali %1, rimasto da prima di START, non si può "
             "cancellare (%2). Il suo segnale non verrà inviato finché il file resta com'è: "
             "cancellarlo a mano.")
      .arg(localPath, reason);
}

}  // namespace vendolin::sources
