#pragma once
// The media control calls the audio device makes, as a small layer of our own: a wave file opened under
// an alias is decoded whole (FFmpeg) and played from its position through ALSA on a device the caller
// names; play tells its end through a notify callback, once, with whether it played to the end (a stop
// or close ends it early). Results are the media control error numbers, 0 for success. Any thread.

#include <functional>
#include <string>

namespace kesto::mci {

constexpr int kErrorFileNotFound = 275;   // no such regular file
constexpr int kErrorDeviceNotReady = 276;  // nothing is open
constexpr int kErrorInvalidFile = 277;     // not a wave file FFmpeg can decode
constexpr int kErrorCannotPlay = 278;      // the output refused the sound
constexpr int kErrorNoOutput = 279;        // the output device cannot be opened
constexpr int kErrorBadDeviceId = 257;     // no device of that id

using Notify = std::function<void(int id, bool completed)>;

// MCI_OPEN of an element under an alias; writes the new device id (above 0).
int OpenElement(const std::string& file, const std::string& alias, int* id);
// MCI_OPEN of the wave-audio device by type, closed again at once: whether the output opens.
int OpenType(const std::string& output);
// MCI_PLAY from the current position on the output device, with the notify callback (may be empty).
int Play(int id, const std::string& output, Notify notify);
int Stop(int id);
int SeekToStart(int id);
int Close(int id);
// The alias a device was opened under; empty for none.
std::string Alias(int id);
// The text of an error number; empty for numbers that have none.
std::string ErrorText(int error);

}  // namespace kesto::mci
