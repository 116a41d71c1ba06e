#pragma once
// The output channel of the Sabr and Tarq boards (board kind 8). The channel renders on the host with
// the base channel's machinery; plays and preloads go into its main frame source, takes with an effect
// into its effect source, and the board's field thread (CZirnInterface) moves them into the board's
// field memory. A still goes straight into board memory. Also here: the board's identity, formats,
// genlock and output options, the squeeze board's settings, the first-aid entry and the video capture.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "playout/FrameBuffer.h"
#include "playout/MemorySrc.h"

namespace kesto {

class CZirnInterface;

// The squeeze board's settings as the squeezeback panel keeps them.
struct FsqBoardSettings {
  uint32_t background = 0;
  uint32_t graphicPlane = 0;
  uint32_t graphicPlaneOnTop = 0;
};

// Window message of the first-aid entry "reboot": wParam the channel number, lParam the channel.
constexpr UINT kMsgRebootBoard = 1633;

class CFrameBufferTarq : public CFrameBuffer {
public:
  static constexpr int32_t kMinPreload = 3;
  static constexpr int32_t kMaxPreload = 600;
  static constexpr int32_t kEffectFrames = 3;
  static constexpr int32_t kCaptureSamples = 8;
  static constexpr int32_t kHorizontalMin = -511;
  static constexpr int32_t kHorizontalMax = 511;
  static constexpr int32_t kVerticalMin = 0;
  static constexpr int32_t kVerticalMax = 7;

  // standard: 0 NTSC, 1 PAL.
  explicit CFrameBufferTarq(IChannelManager* manager, int32_t standard = 1);
  ~CFrameBufferTarq() override;

  // ---- the board ----
  bool InitBoard(int32_t count, const int32_t* devices, bool takeOver) override;
  void ShutdownBoard() override;
  int32_t GetBoardKind() const override { return kBoardKindTarq; }
  int32_t GetBoardIndex() const override { return m_board; }
  bool SwapBoardWith(int32_t kindMask, CFrameBuffer* other) override;
  int32_t GetBoardCapabilities() override;
  bool GetBoardVersionText(std::string* text) override;
  // The timing ranges: mode 1 horizontal (-511, 0, 511), else vertical (0, 0, 7).
  bool GetOutputGeometry(int32_t* minimum, int32_t* nominal, int32_t* maximum, int32_t mode) override;
  bool GetBoardId(std::string* id) override;
  bool GetBoardTypeText(std::string* text) override;
  bool SetGenlockSource(int32_t source) override;
  bool SetVideoFormat(int32_t code) override;
  int32_t GetGenlockSourceMask() override;
  // The output options: the base records the option's bits, the board gets the option.
  bool SetVideoOption(int32_t code, int32_t value) override;
  std::string GetSerialNumberText() const override;
  bool GetBoardSerialNumber(std::string* text) const override;
  bool ClearOutput(uint32_t option) override;
  bool IsBoardInterfaceReady() const override;
  bool WaitBoardReady(DWORD milliseconds) override;
  bool SupportsVideoInput() const override { return true; }
  bool SupportsKeyInput() const override { return true; }
  bool SupportsCaptureInput() const override { return false; }
  bool SupportsAncillaryData() const override;
  bool HasAdvancedSettings() const override;
  // The "ZIRN Board First Aid Kit" entry: "break", "reboot" or "newfbo"; true for OK.
  bool ShowAdvancedSettings(AdvancedSettingsParent* parent) override;
  bool SetVideoStandard(int32_t standard) override;
  bool IsStandardSupported(int32_t standard) const override { return standard == 0 || standard == 1; }
  int32_t GetMaxPreloadFrames() const override { return kMaxPreload; }
  int32_t GetMinPreloadFrames() const override { return kMinPreload; }
  // The frame on the output read into the buffer (the channel's own without one).
  uint8_t* GetOutgoingFrame(uint8_t* buffer) override;
  using CFrameBuffer::GetOutgoingFrame;
  bool IsSqueezeBackBoard() const;
  bool IsBoardBooted() const;
  // Saves the squeeze board's settings (settings given) or sends the stored ones to a squeeze board.
  void SerializeFsqSettings(bool save, const FsqBoardSettings* settings);

  // ---- playback ----
  bool StartBoardPlayback(int32_t frames) override;
  bool RenderFrameToBoard(int32_t frame, bool progressive, const std::vector<CSceneElements*>& scenes) override;
  bool EndBoardPlayback(int32_t lastFrame, bool wait, bool reset) override;
  bool TakeWithEffect(bool prepareOnly, int32_t effect, int32_t frame) override;
  bool DownloadAnimation(CSceneElements* record, const uint8_t* pixels) override;
  bool CueOrPlay(bool prompt, int32_t frame, int32_t value) override;
  void StopPlayback(bool force) override;
  // The preload: the main source sized to the frames (3 to 600).
  bool BeginPreload(int32_t frames) override { return PrepareFrameQueue(frames); }
  bool PreloadFrame(int32_t frame, bool progressive) override { return ShowQueuedFrame(frame, progressive); }
  bool PrepareFrameQueue(int32_t frames);
  // A preload count within 3 to 600.
  static int32_t ClampPreload(int32_t frames);
  bool ShowQueuedFrame(int32_t frame, bool oneFrame);
  // Runs a take's transition (or a one-frame still) through the effect source; true when the board
  // started.
  bool PlayEffectOnBoard(const uint8_t* pixels, bool still);
  // One whole frame of the current scene into the buffer (width x height 32-bit pixels, line 0 first).
  bool RenderSceneToBuffer(uint8_t* buffer);
  void CreateFrameSources();
  // A still shows its scene's active transition at the channel's display frame.
  void MoveTransitionToDisplayFrame();

  // ---- video capture ----
  int32_t GetCaptureCount() const override { return kCaptureSamples; }
  bool CaptureStill(int32_t sample) override;
  bool FreezeCapture(int32_t sample) override;
  bool ReleaseCapture(int32_t sample) override;
  uint8_t* GetCapturedFrame() override;
  void FreeCapturedFrame(uint8_t* pixels) override;
  void SetVideoInputOption(int32_t option, bool on) override;
  int32_t GetVideoInputValue() const { return m_videoInputValue.load(); }
  void SetVideoInputValue(int32_t value) { m_videoInputValue.store(value); }

  CZirnInterface* GetZirnInterface() const { return m_zirn.get(); }
  CMemorySrc* GetMainSource() const { return m_mainSource.get(); }
  CMemorySrc* GetEffectSource() const { return m_effectSource.get(); }
  const uint32_t* GetOutputBuffer() const { return m_outputBuffer.data(); }

private:
  int32_t BoardType() const;
  bool IsPalBoard() const;
  bool RenderIntoSlot(CCaptureFrameItem& slot, const std::vector<CSceneElements*>* scenes, uint8_t* finished);
  void AllocateFrameBuffers();
  // The channel's off-screen context current on this thread; wasCurrent: it was before.
  bool SampleInRange(int32_t sample) const { return sample >= 0 && sample <= kCaptureSamples; }

  int32_t m_board = -1;
  std::unique_ptr<CZirnInterface> m_zirn;
  std::unique_ptr<CMemorySrc> m_mainSource;
  std::unique_ptr<CMemorySrc> m_effectSource;
  int32_t m_preloadCount = kMinPreload;
  // width x (height + 7) pixels, the first width x height zeroed; and a second frame of width x height.
  std::vector<uint32_t> m_outputBuffer;
  std::vector<uint32_t> m_secondBuffer;
  std::vector<uint32_t> m_rowSwap;  // one line, for turning a read-back frame top row first
  std::atomic<bool> m_renderingMark{false};
  std::atomic<int32_t> m_videoInputValue{0};
};

}  // namespace kesto
