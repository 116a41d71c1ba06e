#pragma once
// The output of the memory channel, standing in for a board until the board back-ends exist: where no
// board was found, the scene document gets one memory output channel, and this takes its rendered
// frames in order as a board would, keeps the newest one for whoever wants to see it and gives the
// slots back. The frames also go to the emulated board's frame folder as PNG files when one is set
// (KESTO_QUON_FRAMES or its "FrameFolder" setting).
//
// The drain takes one frame each frame time of the channel's rate while a play runs, as a board
// shows them; a frame time with no frame rendered is reported late by the frame source (the main
// frame's "<STREAM ERROR>").
//
// Threads: a drain thread of its own takes the frames; the newest frame is copied under a lock.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "scene/Primitive.h"

namespace kesto {

class CFrameBuffer;
class CFrameBufferMemory;
class CFrameBufferMgr;

// One output frame: RGBA, bottom row first (as GL reads it back).
struct OutputFrame {
  int32_t number = -1;  // the frame number of the play, -1 before the first
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> rgba;
  // The pixel at (x, y) counted from the top left, as 0xAABBGGRR; 0 outside the frame.
  uint32_t PixelFromTop(int32_t x, int32_t y) const;
};

class MemoryOutput {
public:
  static constexpr int32_t kFrameSlots = 4;

  // Adds a memory output channel to the manager when it has no output channel yet; none when it has
  // one or the channel cannot be made. The channel takes the video standard of the raster (the
  // canvas resolution of the settings), scanned as that standard is, unless `loadStored` gives the new
  // channel (by number) a raster stored for it: then the channel's own raster sets the standard.
  static std::unique_ptr<MemoryOutput> AddTo(CFrameBufferMgr& manager, const SceneRaster& raster,
                                             const std::function<bool(int32_t)>& loadStored = {});
  // The channel video format code of a raster: the standard of its size among the presets (D1 525,
  // D1 625, HD 1080, HD 720), scan mode 0 (interlaced but for 720p), or 1080 progressive at 24 frames
  // a second; a size that is no standard gets the first standard.
  static int32_t VideoFormatFor(const SceneRaster& raster);

  explicit MemoryOutput(std::shared_ptr<CFrameBuffer> channel);
  ~MemoryOutput();
  MemoryOutput(const MemoryOutput&) = delete;
  MemoryOutput& operator=(const MemoryOutput&) = delete;

  // Ends the drain and lets go of the channel; the channel's play threads must have stopped.
  void Stop();

  CFrameBufferMemory* Channel() const;
  int32_t ChannelNumber() const;
  // Frames taken so far.
  int64_t FrameCount() const { return m_taken.load(); }
  OutputFrame LatestFrame() const;
  // Waits until more than `count` frames were taken; false when the drain stopped first or the wait
  // timed out.
  bool WaitForFrames(int64_t count, int timeoutMs) const;

private:
  void Run();

  std::shared_ptr<CFrameBuffer> m_channel;
  CFrameBufferMemory* m_memory = nullptr;
  std::atomic<bool> m_running{true};
  std::atomic<int64_t> m_taken{0};
  mutable std::mutex m_lock;
  mutable std::condition_variable m_changed;
  OutputFrame m_latest;
  std::thread m_thread;
};

}  // namespace kesto
