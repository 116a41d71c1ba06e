#pragma once
// The board end of the AJA video engine: the Xena sink, which streams the frames the sequencer
// delivers into the board's AutoCirculate ring (frames 0 to N - 2 of a board of N frame buffers; the
// last frame buffer holds the picture on air during preroll, and stills alternate between the last
// two), the callback through which it reports progress and dropped frames, and VEXenaConfig, which
// finds the boards, reads their version texts and programs the video processor and output timing.
//
// Threads: the sink's own kit object serves the run (Configure and Preload on the starting thread,
// then the sequencer's worker) and FreeEngine's blank frame, never at the same time; ShowStill and
// VEXenaConfig open kit objects of their own for each access.

#include <atomic>
#include <cstdint>
#include <string>

#include "boards/aja/Ntv2Kit.h"
#include "boards/aja/VideoEngine.h"

namespace kesto {

class IFrameSinkCallback {
public:
  virtual ~IFrameSinkCallback() = default;
  virtual void FramesSequencedOut(int32_t count) = 0;
  virtual void FramesDropped(int32_t frame, int32_t dropped, int32_t count) = 0;
  virtual void SinkProcessedFrame(int32_t emitted, int32_t dropped) = 0;
};

class VEXenaSink : public VEFrameSink {
public:
  static constexpr int kTransferAttempts = 10;
  static constexpr int kDrainIntervals = 100;

  VEXenaSink(int32_t board, int32_t kind, int32_t pixelFormat);
  ~VEXenaSink() override;

  bool OnFrame(VEFrameBuffer* frame) override;
  bool Configure(VEFrameBuffer* frame) override;
  int32_t GetPrerollDepth() override { return m_prerollDepth.load(); }
  bool Preload(int32_t depth, bool flag) override;
  bool Start() override;
  void BlockUntilLastFrameEmitted() override;
  bool Stop() override;

  // One frame on air outside AutoCirculate, in the last frame buffer not now shown; false when the
  // sink is not configured or there are no pixels.
  bool ShowStill(const uint8_t* pixels);
  // Configure with a temporary frame of pixel format 3 and the kind.
  bool ConfigureForKind(int32_t kind);

  void SetPrerollDepth(int32_t depth) { m_prerollDepth.store(depth); }
  void SetCallback(IFrameSinkCallback* callback) { m_callback.store(callback); }
  IFrameSinkCallback* GetCallback() const { return m_callback.load(); }
  bool IsConfigured() const { return m_configured.load(); }
  bool IsRunning() const { return m_running.load(); }
  int32_t GetFirstRingFrame() const { return m_firstFrame; }
  int32_t GetLastRingFrame() const { return m_lastFrame; }
  int32_t GetRingLength() const { return m_ringLength; }
  // Transfers that failed every attempt (each is reported as a dropped frame).
  int32_t GetFailedTransfers() const { return m_failedTransfers.load(); }

private:
  bool ReadStatus(Ntv2AutoCirculateStatus* status);

  CNTV2Status m_kit;
  std::atomic<bool> m_configured{false};
  std::atomic<bool> m_running{false};
  int32_t m_outputChannel = 1;
  int32_t m_acChannel = 0;
  int32_t m_firstFrame = 0;
  int32_t m_lastFrame = 0;
  int32_t m_ringLength = 0;
  Ntv2TransferRecord m_transfer;
  Ntv2AutoCirculateStatus m_status;
  std::atomic<int32_t> m_prerollDepth{3};
  bool m_showFirstFrame = false;
  std::atomic<IFrameSinkCallback*> m_callback{nullptr};
  std::atomic<int32_t> m_failedTransfers{0};
};

// Board set-up. Process-wide: ten kit status objects (boards 0 to 9) and the board count, made on the
// first construction.
class VEXenaConfig {
public:
  static constexpr int kStatusObjects = 10;
  static constexpr int kMaxBoards = 8;

  VEXenaConfig();
  ~VEXenaConfig() = default;

  int32_t GetBoardCount() const;
  std::string GetVersionText(int32_t board) const;
  // 2 when the processor is in keyed mode (register 9 bit 10), else 0.
  static int32_t GetKeyMode(int32_t board);
  // which: bit 0 of register 9; otherwise: bit 6 of register 9 is clear.
  static bool GetProcessorBit(int32_t board, bool which);
  static bool SetUpProcessor(int32_t board, int32_t mode, bool primary, bool b, bool c);
  // Index 0 for 1080, 1 for 720; false for another index.
  static bool GetVerticalRange(int32_t* minimum, int32_t* nominal, int32_t* maximum, int32_t index);
  static bool GetHorizontalRange(int32_t* minimum, int32_t* nominal, int32_t* maximum, int32_t index);
  static bool SetVerticalTiming(int32_t board, int32_t value);
  static bool SetHorizontalTiming(int32_t board, int32_t value);
  static bool SetOutputControl(int32_t board, bool on);

  // Forgets the boards found (tests start each case with other boards).
  static void ResetForTesting();
};

// The number of AJA boards (a temporary configuration object).
int32_t GetXenaBoardCount();
// Clears every frame buffer of the board; with showLast channel 1 shows the last one, else frame 0.
void InitXenaBoard(int32_t board, bool showLast);

}  // namespace kesto
