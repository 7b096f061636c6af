#pragma once

// The wave player module (vendolin-sound, beside the program): Qt Multimedia and the sound
// system's libraries are loaded with it when the first sound plays, not with the program, whose
// first window needs none of them. Plain C calls, so that the module is found and called by
// name.
extern "C" {
// A player; null when none can be made.
void* vendolin_sound_open();
// Plays a wave file (its local path, UTF-8) without waiting; a sound played again starts over.
void vendolin_sound_play(void* player, const char* localPath);
void vendolin_sound_close(void* player);
}
