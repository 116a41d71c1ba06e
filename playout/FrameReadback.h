#pragma once
// Reading rendered frames back without waiting for them: each read goes into one of the pixel buffer
// objects of the current context, and its pixels are taken out one frame later, while the next frame
// renders. Without pixel buffer objects, or on a software driver (which reads when asked, buffer or
// not), every read is an ordinary one, done at once.
//
// An interlaced frame may be read as two fields, each drawn over the whole surface: a field's read
// keeps only its own lines (every second one) of the destination, and is done at once.
//
// Pixels read into before may say what they hold (`Held`): where the target's drawn area is followed
// (render_device/DrawnArea.h), everywhere outside the area drawn since its ground (a clear, or a
// picture put over all of it) it holds that ground, and pixels read from it hold the same outside
// that area. A read into them takes only the area drawn now and the area they were read in last: a
// crawl along the bottom of a 1080-line frame is read as its own strip, not as the whole frame.
//
// The calls go to the context current on the calling thread (the output play thread's off-screen
// context), through the platform's OpenGL.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "render_device/Ground.h"

namespace kesto {

class CFrameReadback {
public:
  static constexpr int kInFlight = 2;
  // The lines a read keeps: all of them, or those of one parity (line 0 the bottom one).
  static constexpr int32_t kAllLines = -1;
  static constexpr int32_t kEvenLines = 0;
  static constexpr int32_t kOddLines = 1;

  // What a destination holds outside the boxes it was last read in: unknown (read whole) until it is
  // read from a followed target. Whoever writes the destination otherwise makes it unknown again.
  struct Held {
    struct Part {  // the whole frame, or the lines of one parity
      bool known = false;
      kesto::render::Ground ground;  // what the pixels hold outside the area
      kesto::render::Area area;      // of the target read
    };
    const uint8_t* pixels = nullptr;  // the buffer it says this of: one exchanged for another is read whole
    int32_t width = 0, height = 0, format = 0;
    bool fields = false, halfHeight = false, swap = false, turned = false;
    Part parts[2];
  };

  // Starts reading the current frame (width x height, bottom row first) for `destination`, keeping
  // `lines` of it; the read that used this buffer before is completed first. False when the read was
  // done at once (always for the lines of one field). A field drawn at half height holds its lines
  // one under the other from the bottom of the surface. With `held` (what the destination holds,
  // made what it holds after the read) only what may have changed is read. With `turned` the
  // destination takes the frame top row first, as a board does, and the read is done at once.
  bool Start(int32_t width, int32_t height, int32_t pixelFormat, uint8_t* destination,
             int32_t lines = kAllLines, bool halfHeight = false, Held* held = nullptr, bool turned = false);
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
  // Reads that took less than the whole frame or field since the process started (tests, benchmark).
  static long long NarrowedReads();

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
  // Narrows `area` (the whole target) to what the read of `part` must take into pixels holding
  // `held`, and makes `held` what they hold after it.
  static void Narrow(Held& held, const Held& shape, int32_t part, kesto::render::Area& area);
  bool Fits(Read& read, size_t bytes);
  bool ReadsWhenAsked();
  // Whether the driver packs a read top row first on asking (GL_MESA_pack_invert).
  bool PacksInverted();

  Read m_reads[kInFlight];
  std::vector<uint8_t> m_turnedRows;  // a box read on its way into turned rows
  int m_next = 0;
  bool m_unsupported = false;
  int m_softwareDriver = -1;  // not yet asked
  int m_packsInverted = -1;
};

}  // namespace kesto
