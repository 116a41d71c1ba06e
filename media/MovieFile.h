#pragma once
// Movie files through FFmpeg: a writer that encodes frames into a mov or avi container on a private
// temporary sibling of the chosen path (renamed over it only when the movie is complete), and a reader
// that decodes any frame of a movie's first video stream.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kesto {

// Pixel layouts the writer takes, top row first.
enum class MoviePixels { Rgb24, Bgr24, Argb, Bgra };

struct MovieSettings {
  std::string container;   // "mov" or "avi"
  std::string encoder;     // FFmpeg encoder name ("qtrle", "mjpeg", "rawvideo", ...)
  uint32_t codecTag = 0;   // the four-character code written in the stream header, 0: the muxer's
  int width = 0, height = 0;
  int timeScale = 0;       // ticks per second of the stream
  int frameTicks = 0;      // ticks per frame
  int quality = 512;       // 0..1024, mapped to the encoder's quality
  MoviePixels pixels = MoviePixels::Rgb24;
};

class MovieFileWriter {
public:
  MovieFileWriter();
  ~MovieFileWriter();  // an unfinished movie is removed
  // False with the reason in Error() when the encoder is missing or the file cannot be made.
  bool Open(const std::string& path, const MovieSettings& settings);
  bool WriteFrame(const uint8_t* pixels, int stride);
  // Flushes the encoder, closes the container and renames it over the chosen path.
  bool Finish();
  // Removes the partial movie.
  void Abort();
  const std::string& Error() const { return m_error; }

  static bool HasEncoder(const std::string& name);

private:
  struct State;
  std::unique_ptr<State> m_state;
  std::string m_error;
};

// Four characters as a little-endian code ("rle " -> 'r' | 'l' << 8 ...).
uint32_t FourCc(const std::string& code);

// The QuickTime codecs offered, by their four-character codes, and the quality table.
struct MovieCodec {
  const char* code;
  const char* name;
  const char* encoder;
};
const std::vector<MovieCodec>& MovieCodecList();
extern const int kMovieQualities[6];  // min, low, normal, high, max, lossless

// The movie of one file: its box, depth, frame count and rate, and the pixels of any frame.
class CQuickTime {
public:
  CQuickTime();  // a writer's settings holder, codec "rle " and quality 512
  explicit CQuickTime(const std::string& path);
  ~CQuickTime();

  bool OpenMovie(const std::string& path);
  // The frame's pixels, top row first: RGB with depth 24, ARGB with depth 32; none past the end.
  const uint8_t* GetFrame(int index);
  // Codec list index and quality table index; out of range leaves the value.
  void SetCompression(int codecIndex, int qualityIndex);

  bool Done = false;
  int Width = 0, Height = 0, Depth = 0;
  int Duration = 0, TimeScale = 0, FrameDuration = 0;
  float FrameCount = 0;
  int FramesPerSecond = 0;
  std::string MovieName;
  std::string CodecType = "rle ";
  int Quality = 512;

private:
  void Close();
  struct Reader;
  std::unique_ptr<Reader> m_reader;
  std::vector<uint8_t> m_pixels;
};

}  // namespace kesto
