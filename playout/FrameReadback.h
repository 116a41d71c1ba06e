#pragma once
// Reading rendered frames back without waiting for them: each read goes into one of two pixel buffer
// objects of the current context, and its pixels are taken out one frame later, while the next frame
// renders. Without pixel buffer objects every read is an ordinary one, done at once.
//
// The calls go to the context current on the calling thread (the output play thread's off-screen
// context), through the platform's OpenGL.

#include <cstddef>
#include <cstdint>

namespace kesto {

class CFrameReadback {
public:
  static constexpr int kInFlight = 2;

  // Starts reading the current frame (width x height, bottom row first) for `destination`; the read
  // that used this buffer before is completed first. False when the read was done at once.
  bool Start(int32_t width, int32_t height, int32_t pixelFormat, uint8_t* destination);
  // Completes the read of `destination` when one is under way; true when its pixels are in place.
  bool Complete(const uint8_t* destination);
  // Completes every read under way.
  void CompleteAll();
  // Forgets the reads under way and deletes the buffers (with their context current).
  void Release();
  bool Pending(const uint8_t* destination) const;
  // Forgets the reads under way without touching the device (their destinations are going away).
  void Forget();

private:
  struct Read {
    uint32_t buffer = 0;
    size_t size = 0;
    uint8_t* destination = nullptr;  // none: nothing under way
    size_t bytes = 0;
  };
  bool Finish(Read& read);
  bool Fits(Read& read, size_t bytes);

  Read m_reads[kInFlight];
  int m_next = 0;
  bool m_unsupported = false;
};

}  // namespace kesto
