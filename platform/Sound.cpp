/*
 * Plays one WAV file at a time through ALSA on a worker thread. PlayWaveFileAsync checks and
 * decodes the file in the caller's thread, ends the previous sound with StopSound and hands the
 * samples to Play. The worker polls the stop flag between chunks and reports its end through the
 * shared SoundState, whose other fields are used under its lock.
 */
#include "platform/Sound.h"

#include <alsa/asoundlib.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>


namespace kesto {
namespace {

// Longer sounds than this are refused: an expiry sound is a short cue.
constexpr sf_count_t kMaxFrames = sf_count_t(48000) * 60 * 10;

struct SoundState {
  std::mutex lock;
  std::condition_variable idle;
  std::thread worker;
  std::atomic<bool> stop{false};
  bool playing = false;
  std::string device = "default";
  int finished = 0;
};

SoundState& State() {
  static SoundState* state = new SoundState;  // outlives static destruction: a worker may still end
  return *state;
}

// A cheap test before libsndfile opens the file: "RIFF" at byte 0 and "WAVE" at byte 8, with the
// four size bytes between them ignored. Only regular files pass, so fopen cannot hang on a pipe.
bool HasWaveHeader(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 44) return false;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  char header[12] = {};
  const size_t n = std::fread(header, 1, sizeof header, file);
  std::fclose(file);
  return n == sizeof header && std::memcmp(header, "RIFF", 4) == 0 && std::memcmp(header + 8, "WAVE", 4) == 0;
}

struct SoundData {
  std::vector<int16_t> samples;
  int channels = 0;
  int rate = 0;
};

bool ReadWave(const std::string& path, SoundData& out) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) return false;
  // Checked before the buffer is sized from these numbers. The limit counts frames, 28,800,000 of
  // them: ten minutes at 48000 Hz but only 150 seconds at 192000 Hz.
  const bool sane = (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV && info.channels >= 1 && info.channels <= 8 &&
                    info.samplerate >= 4000 && info.samplerate <= 192000 && info.frames > 0 && info.frames <= kMaxFrames;
  if (!sane) {
    sf_close(file);
    return false;
  }
  out.channels = info.channels;
  out.rate = info.samplerate;
  out.samples.resize(size_t(info.frames) * size_t(info.channels));
  const sf_count_t read = sf_readf_short(file, out.samples.data(), info.frames);
  sf_close(file);
  // Cuts the buffer to what was really read: a stereo file that promises 1000 frames but yields
  // 600 keeps 1200 samples.
  out.samples.resize(size_t(read > 0 ? read : 0) * size_t(info.channels));
  return read > 0;
}

void Play(SoundData data, std::string device) {
  SoundState& state = State();
  snd_pcm_t* pcm = nullptr;
  if (snd_pcm_open(&pcm, device.c_str(), SND_PCM_STREAM_PLAYBACK, 0) == 0) {
    if (snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, unsigned(data.channels),
                           unsigned(data.rate), 1, 200000) == 0) {
      const snd_pcm_uframes_t total = data.samples.size() / size_t(data.channels);
      snd_pcm_uframes_t done = 0;
      while (done < total && !state.stop.load()) {
        // Small chunks keep StopSound quick: 1024 frames last about 21 ms at 48000 Hz.
        const snd_pcm_uframes_t chunk = std::min<snd_pcm_uframes_t>(total - done, 1024);
        snd_pcm_sframes_t written = snd_pcm_writei(pcm, data.samples.data() + done * size_t(data.channels), chunk);
        // After an underrun or a suspend, recover answers 0 on success, so done stays put and the
        // same chunk is written again.
        if (written < 0) written = snd_pcm_recover(pcm, int(written), 1);
        if (written < 0) break;
        done += snd_pcm_uframes_t(written);
      }
      // Lets the buffered rest play out; skipped after a stop, so that StopSound need not wait for
      // it.
      if (!state.stop.load()) snd_pcm_drain(pcm);
    }
    snd_pcm_close(pcm);
  }
  std::lock_guard<std::mutex> guard(state.lock);
  state.playing = false;
  // Counts every worker that ends, including sounds cut short and devices that would not open.
  ++state.finished;
  state.idle.notify_all();
}

}  // namespace

void StopSound() {
  SoundState& state = State();
  std::thread worker;
  {
    std::lock_guard<std::mutex> guard(state.lock);
    state.stop.store(true);
    worker.swap(state.worker);
  }
  // Joined outside the lock, because Play takes that lock at its end and would otherwise never
  // finish. The flag is cleared only after the join, or the worker could miss it.
  if (worker.joinable()) worker.join();
  state.stop.store(false);
}

bool PlayWaveFileAsync(const std::string& path) {
  if (path.empty() || !HasWaveHeader(path)) return false;
  SoundData data;
  if (!ReadWave(path, data)) return false;
  // Comes after decoding, so a bad file leaves the current sound playing. It also leaves
  // state.worker empty, which the assignment below needs: assigning over a joinable thread ends
  // the program.
  StopSound();
  SoundState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  // Set before the thread starts, so a WaitForSoundIdle right after this call waits for the new
  // sound.
  state.playing = true;
  try {
    state.worker = std::thread(Play, std::move(data), state.device);
  } catch (const std::system_error&) {
    state.playing = false;
    return false;
  }
  return true;
}

void SetSoundDevice(const std::string& device) {
  SoundState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  // Takes effect with the next sound, as a running worker has its own copy of the name.
  state.device = device.empty() ? "default" : device;
}

bool SoundOutputAvailable() {
  std::string device;
  {
    SoundState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    device = state.device;
  }
  snd_pcm_t* pcm = nullptr;
  // Non-blocking, so a device in use answers with an error instead of making the caller wait.
  if (snd_pcm_open(&pcm, device.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) != 0) return false;
  snd_pcm_close(pcm);
  return true;
}

int SoundsFinished() {
  SoundState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  return state.finished;
}

bool WaitForSoundIdle(int milliseconds) {
  SoundState& state = State();
  std::unique_lock<std::mutex> guard(state.lock);
  // Returns true at once when nothing plays, and false when the time runs out first.
  return state.idle.wait_for(guard, std::chrono::milliseconds(milliseconds), [&] { return !state.playing; });
}

}  // namespace kesto
