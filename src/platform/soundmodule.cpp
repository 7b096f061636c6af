#include "platform/soundmodule.h"

#include <QHash>
#include <QSoundEffect>
#include <QString>
#include <QUrl>

namespace {

// One sound effect per file, made at its first playing and kept.
struct Player {
  QHash<QString, QSoundEffect*> effects;
  ~Player() { qDeleteAll(effects); }
};

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void* vendolin_sound_open() { return new Player; }

__attribute__((visibility("default"))) void vendolin_sound_play(void* player,
                                                                 const char* localPath) {
  if (!player || !localPath) return;
  const QString key = QString::fromUtf8(localPath);
  QSoundEffect*& effect = static_cast<Player*>(player)->effects[key];
  if (effect == nullptr) {
    effect = new QSoundEffect();
    effect->setSource(QUrl::fromLocalFile(key));
  }
  // A sound asked for again starts over, as a new playback replaces the one under way.
  effect->stop();
  effect->play();
}

__attribute__((visibility("default"))) void vendolin_sound_close(void* player) {
  delete static_cast<Player*>(player);
}
}
