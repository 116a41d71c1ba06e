#pragma once
// The output channel on an AJA Xena high-definition board (board kind 4). It renders off-screen like
// every channel and hands the frames to the AJA video engine: plays go into the play source's slots
// (the renderer writes straight into the slot buffer, which the sink transfers by DMA: no frame is
// copied between render and board), a sequencer thread per run delivers them, and the Xena sink
// streams them into the board's AutoCirculate ring. Stills go straight to the board's last two frame
// buffers; take transitions run through the display source. CSinkCallback follows the frames the
// board emitted with the timeline and reports dropped frames. Also here: the board's identity,
// formats, rates, genlock, output options and the capture of its video input.
//
// Threads: the user-interface thread (set-up, stills, options, capture), the play thread (rendering
// into the play source) and the sequencer's time-critical worker (delivery, sink, callback).

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "boards/aja/Ntv2Kit.h"
#include "boards/aja/VideoEngine.h"
#include "boards/aja/XenaSink.h"
#include "playout/FrameBuffer.h"

namespace kesto {

class CFrameBufferAja;

// The AJA video format codes of the channel (standard, scan and rate nibbles) to kit formats and back;
// -1 for a value not in the table. The read-only SD codes are found by KitFormatToCode only.
int32_t AjaKitFormatToCode(int32_t kitFormat);
int32_t AjaCodeToKitFormat(int32_t code);
// Frames per second of the kit's rate code (register 0 bits 0-2).
float AjaFrameRateOfCode(uint32_t rateCode);
// The video kind of a standard: 2 -> 0 (1080), 3 -> 1 (720), 0 -> 2, 1 -> 3.
int32_t AjaVideoKindOf(int32_t standard);

// For the channel manager and the set-up pages, without a channel.
bool GetAjaBoardId(int32_t board, uint32_t* id);
int32_t GetAjaGenlockSourceMask(uint32_t identity);
std::string GetAjaBoardTypeText();

// The stop of a board channel's play, shared by the AJA and Leitch channels: a play to the board is
// finished (its thread's questions cancelled, the templates prepared again, the status text cleared,
// the playing flag cleared); the loop and pause records always go.
void StopBoardChannelPlayback(CFrameBuffer& channel);

class CSinkCallback : public IFrameSinkCallback {
public:
  explicit CSinkCallback(CFrameBufferAja* owner) : m_owner(owner) {}
  void FramesSequencedOut(int32_t) override {}
  void FramesDropped(int32_t, int32_t, int32_t) override {}
  void SinkProcessedFrame(int32_t emitted, int32_t dropped) override;

  void Reset();
  void SetIgnoreThreshold(int32_t threshold);
  int32_t GetIgnoreThreshold() const;
  int32_t GetLastReported() const;
  bool HasReported() const;

private:
  CFrameBufferAja* m_owner;
  mutable std::mutex m_lock;
  int32_t m_lastReported = -1;
  bool m_reported = false;
  int32_t m_ignoreThreshold = 0;
};

// The seven values of a saved routing.
struct AjaSavedRouting {
  uint32_t ch1Input = 0;
  uint32_t ch2Input = 0;
  uint32_t ch1Shown = 0;
  uint32_t ch2Shown = 0;
  uint32_t ch1Access = 0;
  uint32_t ch2Access = 0;
  uint32_t ch1PixelFormat = 0;
};

class CFrameBufferAja : public CFrameBuffer {
public:
  static constexpr int32_t kMinPreload = 5;
  static constexpr int32_t kMaxPreload = 121;
  static constexpr int32_t kDisplaySlots = 5;
  static constexpr DWORD kSlotPollMs = 10;

  explicit CFrameBufferAja(IChannelManager* manager, int32_t standard = 2);
  ~CFrameBufferAja() override;

  // ---- the board ----
  bool InitBoard(int32_t count, const int32_t* devices, bool takeOver) override;
  void ShutdownBoard() override;
  int32_t GetBoardKind() const override { return kBoardKindAja; }
  int32_t GetBoardIndex() const override { return m_board; }
  // Exchanges card, sink, last output frame (with its display source) and board; still false.
  bool SwapBoardWith(int32_t kindMask, CFrameBuffer* other) override;
  bool ClearOutput(uint32_t option) override;
  bool SetVideoStandard(int32_t standard) override;
  bool IsStandardSupported(int32_t standard) const override { return standard == 2 || standard == 3; }
  int32_t GetMaxPreloadFrames() const override { return kMaxPreload; }
  int32_t GetMinPreloadFrames() const override { return kMinPreload; }
  uint8_t* GetOutgoingFrame(uint8_t* pixels) override;
  using CFrameBuffer::GetOutgoingFrame;
  bool ReleaseBoardBuffers() override;
  bool HasPendingPlayData() const override;

  // ---- playback ----
  bool StartBoardPlayback(int32_t frames) override;
  bool RenderFrameToBoard(int32_t frame, bool progressive, const std::vector<CSceneElements*>& scenes) override;
  bool EndBoardPlayback(int32_t lastFrame, bool wait, bool stop) override;
  bool TakeWithEffect(bool prepareOnly, int32_t effect, int32_t frame) override;
  bool DownloadAnimation(CSceneElements* record, const uint8_t* pixels) override;
  bool CueOrPlay(bool prompt, int32_t frame, int32_t value) override;
  void StopPlayback(bool force) override;
  bool BeginPreload(int32_t frames) override { return PrepareFrameQueue(frames); }
  bool PreloadFrame(int32_t frame, bool progressive) override { return ShowQueuedFrame(frame, progressive); }
  bool PrepareFrameQueue(int32_t frames);
  bool ShowQueuedFrame(int32_t frame, bool progressive);
  void SetIgnoreDroppedFrames(bool on);

  // ---- board settings and capture ----
  bool GetBoardVersionText(std::string* text) override;
  // Mode 1: the horizontal range, else the vertical one; standards 2 and 3 only.
  bool GetOutputGeometry(int32_t* minimum, int32_t* nominal, int32_t* maximum, int32_t mode) override;
  bool GetBoardId(std::string* id) override;
  bool GetBoardTypeText(std::string* text) override;
  bool GetGenlockSource(int32_t* source) override;
  bool SetGenlockSource(int32_t source) override;
  int32_t GetGenlockSourceMask() override { return 15; }
  bool GetVideoFormat(int32_t* code) override;
  bool SetVideoFormat(int32_t code) override;
  float GetFrameRate() const override;
  bool SetVideoOption(int32_t code, int32_t value) override;
  bool SupportsVideoInput() const override { return true; }
  bool SupportsKeyInput() const override { return true; }
  bool SupportsCaptureInput() const override { return true; }
  bool SupportsAncillaryData() const override { return false; }
  void SetVideoInputOption(int32_t option, bool on) override;
  bool CaptureStill(int32_t sample) override;
  bool FreezeCapture(int32_t sample) override;
  bool ReleaseCapture(int32_t sample) override;
  uint8_t* GetCapturedFrame() override;
  void FreeCapturedFrame(uint8_t*) override {}

  // ---- the engine ----
  bool CreateSink(bool start);
  bool CreateDisplaySource();
  VEMemorySrc* CreatePlaySource(bool recreate);
  bool StartSequencer(VEMemorySrc* source, int32_t frames, bool startNow);
  bool FreeEngine(bool blank);
  bool SaveRouting(AjaSavedRouting* record);
  void RestoreRouting(bool captured);

  int32_t GetVideoKind() const { return AjaVideoKindOf(GetVideoStandard()); }
  bool IsPlayed() const { return m_played.load(); }
  bool IsCaptured() const { return m_captured.load(); }
  VEMemorySrc* GetPlaySource() const { return m_playSource.get(); }
  VEMemorySrc* GetDisplaySource() const { return m_displaySource.get(); }
  VEXenaSink* GetSink() const { return m_sink.get(); }
  CSinkCallback* GetSinkCallback() const { return m_callback.get(); }
  VEFrameBufferSequencer* GetSequencer() const { return m_sequencer.get(); }
  CNTV2Card* GetCard() const { return m_card.get(); }
  size_t GetSavedRoutingCount() const { return m_savedRouting.size(); }
  bool IsRenderingToBoard() const { return m_renderingMark.load(); }

private:
  // The sequencer of the last run, ended (waiting for its natural end first) and deleted; one whose
  // worker would not end is left running and forgotten.
  void RetireSequencer();
  // Waits until the sequencer's worker has delivered its last frame and drained the board.
  void WaitForSequencer();
  // The current scene, one whole frame, into the buffer (line 0 first, BGRA).
  bool RenderSceneInto(uint8_t* buffer);
  void TurnOver(uint8_t* pixels);
  void RestoreRecord(const AjaSavedRouting& record, bool withChannel2Format);

  std::atomic<bool> m_captured{false};
  std::atomic<bool> m_played{false};
  std::unique_ptr<VEFrameBufferSequencer> m_sequencer;
  std::unique_ptr<VEMemorySrc> m_displaySource;
  std::unique_ptr<VEMemorySrc> m_playSource;
  std::unique_ptr<VEXenaSink> m_sink;
  std::unique_ptr<CSinkCallback> m_callback;
  std::atomic<uint8_t*> m_lastOutput{nullptr};
  std::unique_ptr<CNTV2Card> m_card;
  std::vector<AjaSavedRouting> m_savedRouting;
  int32_t m_board = -1;
  bool m_hadSink = false;
  std::vector<uint8_t> m_ownPixels;
  std::vector<uint8_t> m_rowSwap;
  std::atomic<bool> m_renderingMark{false};
};

}  // namespace kesto
