#pragma once

#include <QHash>
#include <QString>

class QSoundEffect;

namespace vendolin {

// Wave sounds played without waiting, and the system beep.
class Sound {
 public:
  virtual ~Sound() = default;
  // Plays a wave file (a local path) and returns at once; a missing file is silent.
  virtual void play(const QString& localPath) = 0;
  virtual void beep() = 0;
};

class QtSound final : public Sound {
 public:
  QtSound();
  ~QtSound() override;
  void play(const QString& localPath) override;
  void beep() override;

 private:
  QHash<QString, QSoundEffect*> effects_;
};

}  // namespace vendolin
