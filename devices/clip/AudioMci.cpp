/*
 * Loads wave files whole into memory and plays them through ALSA, with a thread for each sound
 * being played. OpenElement checks and decodes the file and stores the Sound under a new id, by
 * which the other calls find it. The lock covers the map and the id counter, while position and
 * stop are atomics shared between callers and the player thread. Play, Stop, SeekToStart and Close
 * go through Halt, which joins a running player. The position outlives a stop, so the next Play
 * resumes there.
 */
#include "devices/clip/AudioMci.h"

#include <alsa/asoundlib.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace kesto::mci {
namespace {

// Counts samples over all channels, not frames: 57,600,000 values of two bytes, about 115 MB for
// one sound. A mono file at 48 kHz may therefore last twenty minutes.
constexpr size_t kMaxSamples = size_t(48000) * 2 * 600;  // ten minutes of 48 kHz stereo

// Shared by the map, calls in progress and the player thread, so the samples outlive a Close that
// comes during playback.
struct Sound {
  std::string alias;
  std::vector<int16_t> samples;  // interleaved
  int channels = 0, rate = 0;
  std::atomic<size_t> position{0};  // frames
  std::atomic<bool> stop{false};
  std::thread player;
};

std::mutex g_lock;
std::map<int, std::shared_ptr<Sound>> g_sounds;
int g_nextId = 1;

// Looks at the first 12 bytes: "RIFF" at offset 0 and "WAVE" at offset 8, ignoring the four bytes
// between. A shorter file fails the test.
bool IsWave(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  char header[12] = {};
  const size_t n = std::fread(header, 1, sizeof header, file);
  std::fclose(file);
  return n == sizeof header && std::memcmp(header, "RIFF", 4) == 0 && std::memcmp(header + 8, "WAVE", 4) == 0;
}

// The whole file as interleaved 16-bit samples at its own rate and channel count.
bool Decode(const std::string& path, Sound* sound) {
  AVFormatContext* format = nullptr;
  // FFmpeg frees the context itself when the open fails, so nothing is left to release here.
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return false;
  bool ok = avformat_find_stream_info(format, nullptr) >= 0;
  const int index = ok ? av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) : -1;
  AVCodecContext* codec = nullptr;
  SwrContext* resample = nullptr;
  if (index >= 0) {
    const AVCodecParameters* parameters = format->streams[index]->codecpar;
    const AVCodec* decoder = avcodec_find_decoder(parameters->codec_id);
    codec = decoder ? avcodec_alloc_context3(decoder) : nullptr;
    ok = codec && avcodec_parameters_to_context(codec, parameters) >= 0 && avcodec_open2(codec, decoder, nullptr) >= 0;
    ok = ok && codec->ch_layout.nb_channels > 0 && codec->ch_layout.nb_channels <= 8 && codec->sample_rate > 0 &&
         codec->sample_rate <= 192000;
    if (ok) {
      sound->channels = codec->ch_layout.nb_channels;
      sound->rate = codec->sample_rate;
      // Layout and rate are the same on both sides, so only the sample format changes and the
      // frame count stays. That is why drain can size its buffer from nb_samples.
      ok = swr_alloc_set_opts2(&resample, &codec->ch_layout, AV_SAMPLE_FMT_S16, codec->sample_rate, &codec->ch_layout,
                               codec->sample_fmt, codec->sample_rate, 0, nullptr) >= 0 &&
           swr_init(resample) >= 0;
    }
  } else {
    ok = false;
  }
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  auto drain = [&] {
    while (ok && avcodec_receive_frame(codec, frame) >= 0) {
      std::vector<int16_t> out(size_t(frame->nb_samples) * size_t(sound->channels));
      uint8_t* planes[1] = {reinterpret_cast<uint8_t*>(out.data())};
      const int n = swr_convert(resample, planes, frame->nb_samples, const_cast<const uint8_t**>(frame->extended_data),
                                frame->nb_samples);
      // Tested before the append: a sound over the limit fails as a whole instead of being cut
      // short.
      if (n < 0 || sound->samples.size() + size_t(n) * size_t(sound->channels) > kMaxSamples) {
        ok = false;
        break;
      }
      sound->samples.insert(sound->samples.end(), out.begin(), out.begin() + long(n) * sound->channels);
    }
  };
  while (ok && av_read_frame(format, packet) >= 0) {
    if (packet->stream_index == index) ok = avcodec_send_packet(codec, packet) >= 0;
    av_packet_unref(packet);
    drain();
  }
  if (ok) {
    // A null packet flushes the decoder; without it the frames it still holds would be missing
    // from the end.
    avcodec_send_packet(codec, nullptr);
    drain();
  }
  av_frame_free(&frame);
  av_packet_free(&packet);
  swr_free(&resample);
  avcodec_free_context(&codec);
  avformat_close_input(&format);
  return ok;
}

std::shared_ptr<Sound> Find(int id) {
  std::lock_guard lock(g_lock);
  auto it = g_sounds.find(id);
  return it == g_sounds.end() ? nullptr : it->second;
}

// The flag is cleared only after the join. Cleared earlier, the player could miss it; left set, it
// would end the next Play at once.
void Halt(Sound& sound) {
  sound.stop.store(true);
  if (sound.player.joinable()) sound.player.join();
  sound.stop.store(false);
}

snd_pcm_t* OpenOutput(const std::string& output, int channels, int rate) {
  snd_pcm_t* pcm = nullptr;
  if (snd_pcm_open(&pcm, output.c_str(), SND_PCM_STREAM_PLAYBACK, 0) < 0) return nullptr;
  // Zero channels skips the set-up, as OpenType only asks whether the output opens. Otherwise ALSA
  // may resample, with a latency of 100000 microseconds, a tenth of a second.
  if (channels > 0 &&
      snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, unsigned(channels), unsigned(rate),
                         1, 100000) < 0) {
    snd_pcm_close(pcm);
    return nullptr;
  }
  return pcm;
}

}  // namespace

int OpenElement(const std::string& file, const std::string& alias, int* id) {
  struct stat info {};
  if (file.empty() || ::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return kErrorFileNotFound;
  if (!IsWave(file)) return kErrorInvalidFile;
  auto sound = std::make_shared<Sound>();
  sound->alias = alias;
  if (!Decode(file, sound.get())) return kErrorInvalidFile;
  // Decoding is done by now, so a long file does not hold up other calls on the lock.
  std::lock_guard lock(g_lock);
  *id = g_nextId++;
  g_sounds[*id] = std::move(sound);
  return 0;
}

int OpenType(const std::string& output) {
  snd_pcm_t* pcm = OpenOutput(output, 0, 0);
  if (!pcm) return kErrorNoOutput;
  snd_pcm_close(pcm);
  return 0;
}

int Play(int id, const std::string& output, Notify notify) {
  std::shared_ptr<Sound> sound = Find(id);
  if (!sound) return kErrorBadDeviceId;
  // The old player has to end first: it holds the output open and still writes the position.
  Halt(*sound);
  snd_pcm_t* pcm = OpenOutput(output, sound->channels, sound->rate);
  if (!pcm) return kErrorNoOutput;
  sound->player = std::thread([sound, pcm, id, notify = std::move(notify)] {
    const size_t frames = sound->samples.size() / size_t(sound->channels);
    // At 44100 Hz this is 882 frames, which bounds what is written between two looks at the stop
    // flag.
    const size_t chunk = size_t(sound->rate / 50);  // 20 ms
    bool failed = false;
    // A sound already at its end skips the loop and counts as completed; SeekToStart is needed to
    // hear it again.
    while (!sound->stop.load() && sound->position.load() < frames) {
      const size_t at = sound->position.load();
      const size_t n = std::min(chunk, frames - at);
      snd_pcm_sframes_t written =
          snd_pcm_writei(pcm, sound->samples.data() + at * size_t(sound->channels), snd_pcm_uframes_t(n));
      // A successful recovery returns 0, so the position stays and the same chunk is written
      // again.
      if (written < 0) written = snd_pcm_recover(pcm, int(written), 1);
      if (written < 0) {
        failed = true;
        break;
      }
      sound->position.store(at + size_t(written));
    }
    const bool completed = !failed && !sound->stop.load();
    // Draining waits until the buffered sound has been played; dropping discards it, so a stop
    // takes effect quickly.
    if (completed) snd_pcm_drain(pcm);
    else snd_pcm_drop(pcm);
    snd_pcm_close(pcm);
    // Runs on the player thread, after the output is closed.
    if (notify) notify(id, completed);
  });
  return 0;
}

int Stop(int id) {
  std::shared_ptr<Sound> sound = Find(id);
  if (!sound) return kErrorBadDeviceId;
  Halt(*sound);
  return 0;
}

int SeekToStart(int id) {
  std::shared_ptr<Sound> sound = Find(id);
  if (!sound) return kErrorBadDeviceId;
  Halt(*sound);
  // Must follow Halt, since a running player would overwrite the zero with its own next position.
  sound->position.store(0);
  return 0;
}

int Close(int id) {
  std::shared_ptr<Sound> sound;
  {
    std::lock_guard lock(g_lock);
    auto it = g_sounds.find(id);
    if (it == g_sounds.end()) return kErrorBadDeviceId;
    sound = it->second;
    g_sounds.erase(it);
  }
  // Done outside the lock: the join also waits for the notify callback, which would deadlock if it
  // called Alias or another function that takes the lock.
  Halt(*sound);
  return 0;
}

std::string Alias(int id) {
  std::shared_ptr<Sound> sound = Find(id);
  return sound ? sound->alias : std::string();
}

std::string ErrorText(int error) {
  switch (error) {
    case kErrorFileNotFound: return "The audio file cannot be found";
    case kErrorDeviceNotReady: return "The audio device is not ready: no file is open";
    case kErrorInvalidFile: return "The audio file is not a WAVE file";
    case kErrorCannotPlay: return "The sound output cannot play the audio file";
    case kErrorNoOutput: return "The sound output cannot be opened";
    case kErrorBadDeviceId: return "The audio device is not open";
    default: return {};
  }
}

}  // namespace kesto::mci
