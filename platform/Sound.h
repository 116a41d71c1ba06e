#pragma once
// Sounds played without waiting, as PlaySound(file, SND_ASYNC | SND_NODEFAULT) did: a WAVE file read by
// libsndfile and played through ALSA on a worker. A new sound stops the one still playing.

#include <string>

namespace kesto {

// Checks that the path is a regular file with a RIFF/WAVE header that libsndfile reads, then starts
// playing it; true when it started.
bool PlayWaveFileAsync(const std::string& path);
// Stops the sound that plays, if any, and waits for its worker.
void StopSound();
// The ALSA device sounds go to ("default" until set; tests use "null").
void SetSoundDevice(const std::string& device);
// Whether the sound device can be opened for playing now (it is closed again at once).
bool SoundOutputAvailable();
// Sounds that played to their end (or to their device's refusal) since the start of the process.
int SoundsFinished();
// Waits until no sound plays; false when the time ran out.
bool WaitForSoundIdle(int milliseconds);

}  // namespace kesto
