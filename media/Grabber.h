#pragma once
// Movie frame grabbers: each reads the frames of one movie file and puts a frame into the frame
// rectangle of a GL texture on request. CVFWGrabber reads AVI files (FFmpeg's avi demuxer, the file's
// first video stream, any decoder FFmpeg has), CQTGrabber reads QuickTime movies through CQuickTime.
// Every decoded pixel format is converted to the 24- or 32-bit rows the upload takes.
//
// Threads: a grabber is used by one thread at a time, the one that draws its owner, with its GL context
// current during UploadFrame.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kesto {

class CQuickTime;

// The program-wide quiet flag: while it is set the grabbers show no "Couldn't open movie" boxes.
void SetMovieQuiet(bool quiet);
bool IsMovieQuiet();

// The largest frame a grabber opens (the largest frame texture, per side).
constexpr int kMaxMovieSide = 2048;

class CGrabber {
public:
  explicit CGrabber(std::string path) : Path(std::move(path)) {}
  virtual ~CGrabber() = default;
  CGrabber(const CGrabber&) = delete;
  CGrabber& operator=(const CGrabber&) = delete;

  // Field filtering, then the frame into the texture's corner; false when the frame has no data.
  virtual bool UploadFrame(uint32_t texture, int frame);
  // The frame's rows (bottom row first for AVI, top row first for QuickTime); none when it cannot be read.
  virtual uint8_t* GetFrameData(int frame) = 0;
  virtual bool Open() { return true; }
  // Bytes of one frame, each row padded to a multiple of 4 bytes.
  virtual int GetImageSize() const;
  virtual int GetHeight() const { return Height; }
  virtual int GetWidth() const { return Width; }
  virtual int GetBitsPerPixel() const { return BitsPerPixel; }
  virtual int GetFrameCount() const { return FrameCount; }
  virtual uint32_t GetPixelFormat() const { return PixelFormat; }
  virtual float GetFrameRate() const { return FrameRate; }
  virtual std::string GetPath() const { return Path; }
  virtual bool IsTopDown() const { return false; }
  virtual bool IsMovieReader() const { return false; }
  virtual bool Supports(int) const { return false; }
  // Bytes from one row to the next in the delivered frame.
  virtual int RowStride() const;
  // The unpack alignment the delivered rows need.
  virtual int RowAlignment() const { return 4; }
  // A QuickTime grabber (the movie source reorders 32-bit QuickTime frames).
  virtual bool IsQuickTime() const { return false; }

  // Field filtering in place: mode 1 copies row 2k over 2k + 1, mode 2 row 2k + 1 over 2k.
  static void FilterFields(uint8_t* rows, int width, int height, int bytesPerPixel, int stride, int mode);

  int BitsPerPixel = 0;
  uint32_t PixelFormat = 0;
  int FrameCount = 0;
  float FrameRate = 0.0f;
  int Width = 0, Height = 0;
  int InterlaceMode = 0;
  std::string Path;
};

// AVI movies, bottom row first, BGR or BGRA rows padded to 4 bytes.
class CVFWGrabber : public CGrabber {
public:
  explicit CVFWGrabber(std::string path);
  ~CVFWGrabber() override;
  bool Open() override;
  uint8_t* GetFrameData(int frame) override;
  bool IsMovieReader() const override { return true; }

private:
  struct Stream;
  std::unique_ptr<Stream> m_stream;  // the opened video stream and its decoder; none until opened
  std::vector<uint8_t> m_frame;
};

// QuickTime movies through the movie reader, top row first, RGB or ARGB rows without padding.
class CQTGrabber : public CGrabber {
public:
  explicit CQTGrabber(std::string path);
  ~CQTGrabber() override;
  bool Open() override;
  uint8_t* GetFrameData(int frame) override;
  bool IsTopDown() const override { return true; }
  bool IsMovieReader() const override { return true; }
  int RowStride() const override;
  int RowAlignment() const override { return 1; }
  bool IsQuickTime() const override { return true; }

  std::unique_ptr<CQuickTime> Movie;

private:
  std::vector<uint8_t> m_frame;
};

}  // namespace kesto
