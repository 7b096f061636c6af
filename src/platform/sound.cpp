#include "platform/sound.h"

#include "platform/programfiles.h"

#include <QApplication>
#include <QFileInfo>
#include <QLibrary>

#include <cstdio>

namespace vendolin {

QString soundModuleFile() {
  return programFile(QStringLiteral("libvendolin-sound.so"),
                     QStringLiteral(VENDOLIN_SOUND_MODULE_BUILT));
}

QtSound::QtSound() = default;

QtSound::~QtSound() {
  if (player_ && close_) close_(player_);
}

bool QtSound::loadPlayer() {
  if (tried_) return player_ != nullptr;
  tried_ = true;
  // The module stays loaded as long as the program (its effects may still be playing), and is
  // kept where the end of the program finds it.
  static QLibrary* const module = new QLibrary(soundModuleFile());
  using Open = void* (*)();
  const auto open = reinterpret_cast<Open>(module->resolve("vendolin_sound_open"));
  play_ = reinterpret_cast<PlayCall>(module->resolve("vendolin_sound_play"));
  close_ = reinterpret_cast<CloseCall>(module->resolve("vendolin_sound_close"));
  if (!open || !play_ || !close_) {
    // Sounds are silent without it; the program goes on.
    std::fprintf(stderr, "vendolin: i suoni non si possono riprodurre (%s).\n",
                 qPrintable(module->errorString()));
    return false;
  }
  player_ = open();
  return player_ != nullptr;
}

void QtSound::play(const QString& localPath) {
  const QFileInfo info(localPath);
  if (!info.isFile()) return;
  if (!loadPlayer()) return;
  play_(player_, info.absoluteFilePath().toUtf8().constData());
}

void QtSound::beep() { QApplication::beep(); }

}  // namespace vendolin
