#pragma once
// Reading rendered frames back without waiting for them: each read goes into one of the pixel buffer
// objects of the current context, and its pixels are taken out one frame later, while the next frame
// renders. Without pixel buffer objects, or on a software driver (which reads when asked, buffer or
// not), every read is an ordinary one, done at once.
//
// An interlaced frame may be read as two fields, each drawn over the whole surface: a field's read
// keeps only its own lines (every second one) of the destination, and is done at once.
//
// The calls go to the context current on the calling thread (the output play thread's off-screen
// context), through the platform's OpenGL.

#include <cstddef>
#include <cstdint>

namespace kesto {

class CFrameReadback {
public:
  static constexpr int kInFlight = 2;
  // The lines a read keeps: all of them, or those of one parity (line 0 the bottom one).
  static constexpr int32_t kAllLines = -1;
  static constexpr int32_t kEvenLines = 0;
  static constexpr int32_t kOddLines = 1;

  // Starts reading the current frame (width x height, bottom row first) for `destination`, keeping
  // `lines` of it; the read that used this buffer before is completed first. False when the read was
  // done at once (always for the lines of one field). A field drawn at half height holds its lines
  // one under the other from the bottom of the surface.
  bool Start(int32_t width, int32_t height, int32_t pixelFormat, uint8_t* destination,
             int32_t lines = kAllLines, bool halfHeight = false);
  // The lines of one parity in a frame `height` lines high.
  static int32_t FieldRowCount(int32_t height, int32_t lines) { return height > lines ? (height - lines + 1) / 2 : 0; }
  // Completes the reads of `destination` under way; true when its pixels are in place.
  bool Complete(const uint8_t* destination);
  // Completes every read under way.
  void CompleteAll();
  // Forgets the reads under way and deletes the buffers (with their context current).
  void Release();
  bool Pending(const uint8_t* destination) const;
  // Forgets the reads under way without touching the device (their destinations are going away).
  void Forget();

  // The format a frame asked for in `pixelFormat` is read in from the bound target: the order it keeps
  // its pixels in, the two differing in the order of red and blue only, swapped while the pixels are
  // copied out (blue first unless the target says otherwise).
  static int32_t ReadFormat(int32_t pixelFormat);
  // Copies `bytes` of four-byte pixels, red and blue swapped; `destination` may be `source`.
  static void CopySwappingRedAndBlue(uint8_t* destination, const uint8_t* source, size_t bytes);
  // Copies the `lines` of a frame of `height` rows of `rowBytes` from `source` into the same rows of
  // `destination`, red and blue swapped when `swap`; `destination` may be `source`.
  static void CopyLines(uint8_t* destination, const uint8_t* source, size_t rowBytes, int32_t height,
                        int32_t lines, bool swap);

private:
  struct Read {
    uint32_t buffer = 0;
    size_t size = 0;
    uint8_t* destination = nullptr;  // none: nothing under way
    size_t rowBytes = 0;
    int32_t height = 0;
    int32_t lines = kAllLines;
    bool swap = false;  // red and blue change places on the way out
  };
  bool Finish(Read& read);
  bool Fits(Read& read, size_t bytes);
  bool ReadsWhenAsked();

  Read m_reads[kInFlight];
  int m_next = 0;
  bool m_unsupported = false;
  int m_softwareDriver = -1;  // not yet asked
};

}  // namespace kesto
