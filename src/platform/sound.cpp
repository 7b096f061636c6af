#include "platform/sound.h"

#include <QApplication>
#include <QFileInfo>
#include <QSoundEffect>
#include <QUrl>

namespace vendolin {

QtSound::QtSound() = default;

QtSound::~QtSound() { qDeleteAll(effects_); }

void QtSound::play(const QString& localPath) {
  const QFileInfo info(localPath);
  if (!info.isFile()) return;
  const QString key = info.absoluteFilePath();
  QSoundEffect*& effect = effects_[key];
  if (effect == nullptr) {
    effect = new QSoundEffect();
    effect->setSource(QUrl::fromLocalFile(key));
  }
  // A sound asked for again starts over, as a new playback replaces the one under way.
  effect->stop();
  effect->play();
}

void QtSound::beep() { QApplication::beep(); }

}  // namespace vendolin
