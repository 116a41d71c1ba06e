/*
 * Writes small clips with predictable content and gives the player tests a fixture around the
 * emulated board. WriteClip encodes grey frames into an AVI, and WriteWav writes silence of
 * matching length. EmulatedBoardTest points the registry at a scratch folder, so a derived fixture
 * must run the base SetUp before it writes settings of its own. Tests then move time on with Step,
 * which waits for the players to settle after each frame.
 */
#pragma once
// Clip files made for the tests with FFmpeg: short MJPEG clips at 25 frames a second and WAV companions.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "outside/matrox/MtxEmulator.h"
#include "platform/Registry.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

namespace tolvex::testing {

// Writes `frames` frames; frame n is a flat grey of level base + n, so a decoded frame tells its number.
inline bool WriteClip(const std::filesystem::path& path, int frames, int base, AVCodecID id) {
  AVFormatContext* out = nullptr;
  if (avformat_alloc_output_context2(&out, nullptr, "avi", path.c_str()) < 0) return false;
  const AVCodec* codec = avcodec_find_encoder(id);
  AVStream* stream = avformat_new_stream(out, nullptr);
  AVCodecContext* c = avcodec_alloc_context3(codec);
  c->width = 32, c->height = 16, c->pix_fmt = id == AV_CODEC_ID_MJPEG ? AV_PIX_FMT_YUVJ420P : AV_PIX_FMT_YUV420P;
  c->time_base = {1, 25}, c->framerate = {25, 1};
  // From here ok gathers the result of each setup step, and a failure skips the later ones while
  // the cleanup at the end still runs.
  bool ok = avcodec_open2(c, codec, nullptr) >= 0 && avcodec_parameters_from_context(stream->codecpar, c) >= 0;
  stream->time_base = c->time_base;
  ok = ok && avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header(out, nullptr) >= 0;
  AVFrame* frame = av_frame_alloc();
  frame->format = c->pix_fmt, frame->width = c->width, frame->height = c->height;
  ok = ok && av_frame_get_buffer(frame, 0) >= 0;
  AVPacket* packet = av_packet_alloc();
  // Runs one pass more than there are frames: with 10 frames, passes 0 to 9 encode and pass 10
  // sends a null frame, which makes the encoder give up what it still holds.
  for (int n = 0; ok && n <= frames; ++n) {
    if (n < frames) {
      // The encoder may still hold a reference to the last frame's buffer, so the frame needs a
      // buffer of its own before it is overwritten.
      av_frame_make_writable(frame);
      for (int p = 0; p < 3; ++p) {
        const int h = p ? c->height / 2 : c->height;
        // Plane 0 is luma and wraps at 256, so base 100 with n = 200 gives 44. The chroma planes
        // have half the height and the neutral value 128, which keeps the picture grey.
        for (int y = 0; y < h; ++y) memset(frame->data[p] + y * frame->linesize[p], p ? 128 : (base + n) % 256, size_t(frame->linesize[p]));
      }
      frame->pts = n;
    }
    ok = avcodec_send_frame(c, n < frames ? frame : nullptr) >= 0;
    while (ok && avcodec_receive_packet(c, packet) >= 0) {
      // The encoder counts in 1/25 s, but the muxer may have changed the stream's time base when
      // the header was written.
      av_packet_rescale_ts(packet, c->time_base, stream->time_base);
      packet->stream_index = stream->index;
      av_interleaved_write_frame(out, packet);
    }
  }
  // A trailer may follow only a written header, so it is skipped when setup failed.
  if (ok) av_write_trailer(out);
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&c);
  avio_closep(&out->pb);
  avformat_free_context(out);
  return ok;
}

inline bool WriteMjpeg(const std::filesystem::path& path, int frames, int base = 0) {
  return WriteClip(path, frames, base, AV_CODEC_ID_MJPEG);
}

// A 16-bit WAV of `frames` video frames' length (1920 samples a frame at 48 kHz), mono unless told.
inline bool WriteWav(const std::filesystem::path& path, int frames, uint16_t channels = 1) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  // One mono frame is 48000 / 25 = 1920 samples, so 10 frames give 19200 samples and 38400 bytes.
  const uint32_t samples = uint32_t(frames) * 1920 * channels, bytes = samples * 2;
  auto u32 = [f](uint32_t v) { std::fwrite(&v, 4, 1, f); };
  auto u16 = [f](uint16_t v) { std::fwrite(&v, 2, 1, f); };
  // The RIFF size leaves out its own 8-byte chunk head: 36 bytes of header follow it, then the
  // samples.
  std::fwrite("RIFF", 1, 4, f), u32(36 + bytes), std::fwrite("WAVEfmt ", 1, 8, f);
  u32(16), u16(1), u16(channels), u32(48000), u32(96000u * channels), u16(uint16_t(2 * channels)), u16(16);
  std::fwrite("data", 1, 4, f), u32(bytes);
  for (uint32_t i = 0; i < samples; ++i) u16(0);
  std::fclose(f);
  return true;
}

inline void SetHklmDword(const char* key, const char* name, DWORD value) {
  kesto::HKEY k = nullptr;
  kesto::RegCreateKeyEx(kesto::HKEY_LOCAL_MACHINE, key, &k);
  kesto::RegSetDword(k, name, value);
  kesto::RegCloseKey(k);
}

inline void SetHklmString(const char* key, const char* name, const char* value) {
  kesto::HKEY k = nullptr;
  kesto::RegCreateKeyEx(kesto::HKEY_LOCAL_MACHINE, key, &k);
  kesto::RegSetString(k, name, value);
  kesto::RegCloseKey(k);
}

// A scratch folder with its own settings, a PAL backplane (as the clips) and the emulated board on its
// stepped clock with no failures armed.
class EmulatedBoardTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Process id, suite and test name together keep test processes running side by side out of
    // each other's folders.
    m_folder = std::filesystem::temp_directory_path() /
               ("tolvex_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name() + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(m_folder);
    std::filesystem::create_directories(m_folder / "settings");
    // Must come before the settings are written, so that they land in the scratch folder.
    kesto::Registry::SetFolder(m_folder / "settings");
    SetHklmDword("Software\\MOVIE2\\BACKPLANE0\\Settings", "VideoStandard", 1);
    mtx::emu::Emulator::Get().SetSteppedClock(true);
    mtx::emu::Emulator::Get().ClearFailures();
    mtx::emu::Emulator::Get().ClearFrames();
  }
  void TearDown() override {
    mtx::emu::Emulator::Get().ClearFailures();
    // The registry lets go of the folder before it is deleted.
    kesto::Registry::SetFolder({});
    std::filesystem::remove_all(m_folder);
  }
  // Advances one frame at a time so that the work a frame sets off is finished before the next
  // one. A failed wait ends Step itself, not the calling test.
  void Step(int frames) {
    for (int i = 0; i < frames; ++i) {
      mtx::emu::Emulator::Get().Step(1);
      ASSERT_TRUE(mtx::emu::Emulator::Get().WaitIdle(10000));
    }
  }
  std::filesystem::path m_folder;
};

}  // namespace tolvex::testing
