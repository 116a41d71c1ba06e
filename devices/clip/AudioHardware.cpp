#include "devices/clip/AudioHardware.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "devices/clip/ClipDevices.h"
#include "platform/Sound.h"

namespace kesto {
namespace {

const char* ErrorText(int error) {
  switch (error) {
    case CAudioHardware::kErrorNotReady: return "The audio device is not ready: no file is open";
    case CAudioHardware::kErrorNoFile: return "The audio file cannot be found";
    case CAudioHardware::kErrorNotWave: return "The audio file is not a WAVE file";
    case CAudioHardware::kErrorCannotPlay: return "The sound output cannot play the audio file";
    case CAudioHardware::kErrorNoOutput: return "The sound output cannot be opened";
    default: return nullptr;
  }
}

// 0 for a regular file with a RIFF/WAVE header, else its error number.
int CheckWave(const std::string& path) {
  struct stat info {};
  if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return CAudioHardware::kErrorNoFile;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return CAudioHardware::kErrorNoFile;
  char header[12] = {};
  const size_t n = std::fread(header, 1, sizeof header, file);
  std::fclose(file);
  const bool wave = n == sizeof header && std::memcmp(header, "RIFF", 4) == 0 && std::memcmp(header + 8, "WAVE", 4) == 0;
  return wave ? 0 : CAudioHardware::kErrorNotWave;
}

}  // namespace

CAudioHardware::~CAudioHardware() { Shutdown(10000); }

bool CAudioHardware::Load(int, const std::string& clip, int, int, int, int, int, int) {
  std::lock_guard lock(m_lock);
  // The file already open only goes back to its start.
  if (!m_openFile.empty() && m_openFile == clip) {
    m_lastError = 0;
    ToStartLocked();
    return true;
  }
  CloseLocked();
  m_lastError = CheckWave(clip);
  if (m_lastError != 0) return false;
  m_openFile = clip;
  m_alias = std::string(kAudioDeviceName) + std::to_string(m_aliasCounter++);
  m_position = 0;
  return true;
}

bool CAudioHardware::Play(int, int, int, int, bool) {
  std::lock_guard lock(m_lock);
  if (m_openFile.empty()) {
    m_lastError = kErrorNotReady;
    return false;
  }
  // A sound still running is stopped by the new one; what has finished by then is not this play's end.
  StopSound();
  m_finishedAtPlay = SoundsFinished();
  if (!PlayWaveFileAsync(m_openFile)) {
    m_lastError = kErrorCannotPlay;
    return false;
  }
  m_lastError = 0;
  m_position = -1;
  m_playing = true;
  return true;
}

bool CAudioHardware::Stop(int) {
  std::lock_guard lock(m_lock);
  if (!m_openFile.empty() && m_position != 0) {
    if (m_playing) StopSound();
    m_playing = false;
  }
  return m_lastError == 0;
}

bool CAudioHardware::ToStartLocked() {
  if (m_openFile.empty()) {
    m_lastError = kErrorNotReady;
    return false;
  }
  if (m_position != 0) {
    if (m_playing) StopSound();
    m_position = 0;
    m_playing = false;
  }
  m_lastError = 0;
  return true;
}

bool CAudioHardware::Rewind(int) {
  std::lock_guard lock(m_lock);
  return ToStartLocked();
}

bool CAudioHardware::SetTimeCode(int, int) {
  std::lock_guard lock(m_lock);
  return ToStartLocked();
}

bool CAudioHardware::IsConnected(int) {
  std::lock_guard lock(m_lock);
  // With a file open the device answers at once; otherwise the sound output must open.
  if (!m_openFile.empty() || SoundOutputAvailable()) {
    m_lastError = 0;
    return true;
  }
  m_lastError = kErrorNoOutput;
  return false;
}

void CAudioHardware::CloseLocked() {
  if (m_openFile.empty()) return;
  if (m_playing) StopSound();
  m_playing = false;
  m_openFile.clear();
  m_alias.clear();
  m_position = -1;
}

bool CAudioHardware::Shutdown(uint32_t) {
  std::lock_guard lock(m_lock);
  CloseLocked();
  return true;
}

int CAudioHardware::GetLastError(char* buffer, int size) {
  std::lock_guard lock(m_lock);
  const char* text = ErrorText(m_lastError);
  if (buffer != nullptr && size > 0) buffer[0] = '\0';
  if (m_lastError == 0 || text == nullptr || buffer == nullptr || size <= 0) return 0;
  std::snprintf(buffer, size_t(size), "%s", text);
  return m_lastError;
}

bool CAudioHardware::VerifyFile(const std::string& path) {
  struct stat info {};
  return !path.empty() && ::stat(path.c_str(), &info) == 0;
}

bool CAudioHardware::GetPlayingFlag() {
  std::lock_guard lock(m_lock);
  if (m_playing && SoundsFinished() != m_finishedAtPlay) m_playing = false;
  return m_playing;
}

void CAudioHardware::SetPlayingFlag(bool on) {
  std::lock_guard lock(m_lock);
  m_playing = on;
}

std::string CAudioHardware::OpenAlias() {
  std::lock_guard lock(m_lock);
  return m_alias;
}

bool CAudioHardware::IsAtStart() {
  std::lock_guard lock(m_lock);
  return !m_openFile.empty() && m_position == 0;
}

int CAudioHardware::LastErrorNumber() {
  std::lock_guard lock(m_lock);
  return m_lastError;
}

CAllHardware* BuiltInAudioDevice() {
  static CAudioHardware* device = new CAudioHardware();
  return device;
}

}  // namespace kesto
