#pragma once
// Movie files made by the tests with FFmpeg's own encoders: a few small frames of known colours as AVI
// (rawvideo, mjpeg) and MOV (qtrle), matte twins, and an AVI whose first stream is audio.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include "media/MovieFile.h"

namespace kesto::testing {

struct Rgb {
  uint8_t r = 0, g = 0, b = 0, a = 255;
  bool operator==(const Rgb&) const = default;
};

// Frame f: the top half one colour, the bottom half another, both depending on f.
inline Rgb TopColour(int f) { return {uint8_t(40 + 20 * f), 200, 30}; }
inline Rgb BottomColour(int f) { return {30, 60, uint8_t(100 + 20 * f)}; }
inline Rgb TopBottom(int f, int, int y, int height) { return y < height / 2 ? TopColour(f) : BottomColour(f); }

struct MovieShape {
  std::string container = "avi";
  std::string encoder = "rawvideo";
  int width = 16, height = 8, frames = 5, fps = 25;
  MoviePixels pixels = MoviePixels::Bgr24;
  // The colour of pixel (x, y) of frame f, y from the top.
  std::function<Rgb(int f, int x, int y)> colour;
};

// Pixels of one frame in the writer's layout, top row first.
inline std::vector<uint8_t> FramePixels(const MovieShape& shape, int f) {
  const int bytes = shape.pixels == MoviePixels::Rgb24 || shape.pixels == MoviePixels::Bgr24 ? 3 : 4;
  std::vector<uint8_t> out(size_t(shape.width) * shape.height * bytes);
  for (int y = 0; y < shape.height; ++y)
    for (int x = 0; x < shape.width; ++x) {
      const Rgb c = shape.colour ? shape.colour(f, x, y) : TopBottom(f, x, y, shape.height);
      uint8_t* p = &out[(size_t(y) * shape.width + x) * bytes];
      switch (shape.pixels) {
        case MoviePixels::Rgb24: p[0] = c.r, p[1] = c.g, p[2] = c.b; break;
        case MoviePixels::Bgr24: p[0] = c.b, p[1] = c.g, p[2] = c.r; break;
        case MoviePixels::Argb: p[0] = c.a, p[1] = c.r, p[2] = c.g, p[3] = c.b; break;
        case MoviePixels::Bgra: p[0] = c.b, p[1] = c.g, p[2] = c.r, p[3] = c.a; break;
      }
    }
  return out;
}

inline void WriteMovie(const std::string& path, const MovieShape& shape) {
  MovieFileWriter writer;
  MovieSettings settings;
  settings.container = shape.container;
  settings.encoder = shape.encoder;
  settings.width = shape.width;
  settings.height = shape.height;
  settings.timeScale = shape.container == "mov" ? shape.fps * 100 : shape.fps;
  settings.frameTicks = shape.container == "mov" ? 100 : 1;
  settings.quality = 1023;
  settings.pixels = shape.pixels;
  ASSERT_TRUE(writer.Open(path, settings)) << writer.Error();
  const int bytes = shape.pixels == MoviePixels::Rgb24 || shape.pixels == MoviePixels::Bgr24 ? 3 : 4;
  for (int f = 0; f < shape.frames; ++f) {
    const std::vector<uint8_t> pixels = FramePixels(shape, f);
    ASSERT_TRUE(writer.WriteFrame(pixels.data(), shape.width * bytes)) << writer.Error();
  }
  ASSERT_TRUE(writer.Finish()) << writer.Error();
}

// An AVI whose first stream is audio (silence) and whose second is the video of the shape (rawvideo).
inline void WriteAudioFirstAvi(const std::string& path, const MovieShape& shape) {
  AVFormatContext* format = nullptr;
  ASSERT_GE(avformat_alloc_output_context2(&format, nullptr, "avi", path.c_str()), 0);
  AVStream* audio = avformat_new_stream(format, nullptr);
  audio->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
  audio->codecpar->codec_id = AV_CODEC_ID_PCM_S16LE;
  audio->codecpar->sample_rate = 8000;
  av_channel_layout_default(&audio->codecpar->ch_layout, 1);
  audio->codecpar->format = AV_SAMPLE_FMT_S16;
  audio->codecpar->block_align = 2;
  audio->codecpar->bits_per_coded_sample = 16;
  audio->time_base = av_make_q(1, 8000);
  AVStream* video = avformat_new_stream(format, nullptr);
  video->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
  video->codecpar->codec_id = AV_CODEC_ID_RAWVIDEO;
  video->codecpar->format = AV_PIX_FMT_BGR24;
  video->codecpar->width = shape.width;
  video->codecpar->height = shape.height;
  video->codecpar->bits_per_coded_sample = 24;
  video->time_base = av_make_q(1, shape.fps);
  video->avg_frame_rate = av_make_q(shape.fps, 1);
  ASSERT_GE(avio_open(&format->pb, path.c_str(), AVIO_FLAG_WRITE), 0);
  ASSERT_GE(avformat_write_header(format, nullptr), 0);
  AVPacket* packet = av_packet_alloc();
  const int samples = 8000 / shape.fps;
  for (int f = 0; f < shape.frames; ++f) {
    std::vector<uint8_t> silence(size_t(samples) * 2, 0);
    av_new_packet(packet, int(silence.size()));
    packet->stream_index = audio->index;
    packet->pts = packet->dts = av_rescale_q(int64_t(f) * samples, av_make_q(1, 8000), audio->time_base);
    packet->duration = av_rescale_q(samples, av_make_q(1, 8000), audio->time_base);
    ASSERT_GE(av_interleaved_write_frame(format, packet), 0);
    // Rows stored as FFmpeg's own avi muxer stores raw BGR frames: padded to 4 bytes, in the order its
    // demuxer gives them back the right way up.
    MovieShape bgr = shape;
    bgr.pixels = MoviePixels::Bgr24;
    const std::vector<uint8_t> top = FramePixels(bgr, f);
    const int row = shape.width * 3, stride = (row + 3) & ~3;
    av_new_packet(packet, stride * shape.height);
    std::fill(packet->data, packet->data + packet->size, 0);
    for (int y = 0; y < shape.height; ++y)
      std::copy_n(&top[size_t(y) * row], row, packet->data + size_t(y) * stride);
    packet->stream_index = video->index;
    packet->pts = packet->dts = av_rescale_q(f, av_make_q(1, shape.fps), video->time_base);
    packet->duration = av_rescale_q(1, av_make_q(1, shape.fps), video->time_base);
    packet->flags |= AV_PKT_FLAG_KEY;
    ASSERT_GE(av_interleaved_write_frame(format, packet), 0);
  }
  av_packet_free(&packet);
  ASSERT_GE(av_write_trailer(format), 0);
  avio_closep(&format->pb);
  avformat_free_context(format);
}

// A scratch folder for the movies of one test, removed with them.
class MovieFolder {
public:
  MovieFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kesto-movies-XXXXXX").string();
    if (char* made = ::mkdtemp(pattern.data())) m_path = made;
  }
  ~MovieFolder() {
    std::error_code ignored;
    if (!m_path.empty()) std::filesystem::remove_all(m_path, ignored);
  }
  std::string File(const std::string& name) const { return (m_path / name).string(); }
  std::string Movie(const std::string& name, const MovieShape& shape) const {
    const std::string path = File(name);
    WriteMovie(path, shape);
    return path;
  }

private:
  std::filesystem::path m_path;
};

// A row of delivered frame data: its pixel x as colour, for 3- or 4-byte layouts in the given order.
inline Rgb PixelAt(const uint8_t* rows, int stride, int bytes, bool bgr, int x, int row) {
  const uint8_t* p = rows + size_t(row) * stride + size_t(x) * bytes;
  if (bytes == 4 && !bgr) return {p[1], p[2], p[3], p[0]};  // QuickTime: A, R, G, B
  if (bgr) return {p[2], p[1], p[0], uint8_t(bytes == 4 ? p[3] : 255)};
  return {p[0], p[1], p[2], 255};
}

inline bool Near(const Rgb& a, const Rgb& b, int tolerance) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

inline std::ostream& operator<<(std::ostream& out, const Rgb& c) {
  return out << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ", " << int(c.a) << ")";
}

}  // namespace kesto::testing
