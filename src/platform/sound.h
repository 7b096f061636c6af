#pragma once

#include <QString>

namespace vendolin {

// Wave sounds played without waiting, and the system beep.
class Sound {
 public:
  virtual ~Sound() = default;
  // Plays a wave file (a local path) and returns at once; a missing file is silent.
  virtual void play(const QString& localPath) = 0;
  virtual void beep() = 0;
};

// The wave player module, where sounds are played (platform/soundmodule.h): in the program's
// own folder when it is there, else the one the build made (test programs).
QString soundModuleFile();

// Sounds through the wave player module, loaded at the first sound that plays (a missing
// file loads nothing); without the module every sound is silent.
class QtSound final : public Sound {
 public:
  QtSound();
  ~QtSound() override;
  QtSound(const QtSound&) = delete;
  QtSound& operator=(const QtSound&) = delete;
  void play(const QString& localPath) override;
  void beep() override;

 private:
  bool loadPlayer();
  using PlayCall = void (*)(void*, const char*);
  using CloseCall = void (*)(void*);
  bool tried_ = false;
  void* player_ = nullptr;
  PlayCall play_ = nullptr;
  CloseCall close_ = nullptr;
};

}  // namespace vendolin
