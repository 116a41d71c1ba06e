#pragma once
// The output channel on a Leitch board of the Sorrel family (board kind 32). It renders off-screen
// like every channel and hands each frame to the board's renderer (one per board, from the Leitch
// registry): a play renders into free slots of the renderer's input ring and the renderer's workers
// write them into the board's framestores and put them on air; a still is written straight into the
// framestore on air. Also here: the board's identity, formats, rates and the frame queue limits.
//
// Threads: the user-interface thread (set-up, stills, options) and the play thread (rendering into
// the input ring). The renderer's event worker reaches the channel through the frame event handler.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "boards/leitch/LeitchBoards.h"
#include "boards/leitch/LeitchRenderer.h"
#include "playout/FrameBuffer.h"

class CGLSLProgram;

namespace kesto {

class CLtvPixelBuffer;

// The pixel type of a framestore taking transcoded frames, and the option that has the shader
// transcode them before they are read.
inline constexpr uint32_t kLeitchTranscodedType = 17;
inline constexpr int32_t kLeitchTranscodeOption = 37;

// What the Leitch settings dialog edits: the output delay, the vertical adjustment and whether board
// discovery gives channels to the Leitch boards in reverse order.
// Opened from the board settings page, it also edits the page's options word and sits over the page.
struct LeitchSettings {
  int32_t outputDelay = 0;
  int32_t verticalAdjust = 0;
  bool reverseAssignment = false;
  uint32_t* pageOptions = nullptr;  // the page's options word, when the page opened it
  void* pageWindow = nullptr;
};
// The dialog, as the program installs it.
class ILeitchSettingsDialog {
public:
  virtual ~ILeitchSettingsDialog() = default;
  // True on OK with the settings changed in place.
  virtual bool Run(void* parent, LeitchSettings* settings) = 0;
  virtual bool GetReverseAssignment() const = 0;
  virtual void SetReverseAssignment(bool on) = 0;
};
void SetLeitchSettingsDialog(ILeitchSettingsDialog* dialog);  // not owned
ILeitchSettingsDialog* LeitchSettingsDialog();

// A captured frame's key: without a keyed input every alpha is opaque; otherwise each pixel keeps the
// larger of its brightest colour and its key (taken from video range unless the key is full range),
// and every fourth pixel repeats the key of the pixel before it.
void ApplyLeitchCaptureAlpha(uint8_t* pixels, size_t count, bool keyed, bool fullRangeKey);

class CFrameBufferLeitch : public CFrameBuffer, public ILeitchRendererOwner {
public:
  static constexpr int32_t kMinPreload = 4;
  static constexpr int32_t kMinPreloadWithFramePlugin = 8;
  static constexpr int32_t kMaxPreload = 300;
  static constexpr int32_t kMaxOutputDelay = 7;

  explicit CFrameBufferLeitch(IChannelManager* manager, int32_t standard = 2);
  ~CFrameBufferLeitch() override;

  // ---- the board ----
  bool InitBoard(int32_t count, const int32_t* devices, bool takeOver) override;
  void ShutdownBoard() override;
  int32_t GetBoardKind() const override { return kBoardKindLeitch; }
  int32_t GetBoardIndex() const override { return m_board; }
  // Exchanges the two board numbers (the renderers stay with their boards); always false.
  bool SwapBoardWith(int32_t kindMask, CFrameBuffer* other) override;
  bool SelectNextOutput();
  bool GetBoardVersionText(std::string* text) override;
  bool GetBoardId(std::string* id) override;
  bool GetBoardTypeText(std::string* text) override;
  int32_t GetGenlockSourceMask() override { return kLeitchGenlockSourceMask; }
  bool GetVideoFormat(int32_t* code) override;
  bool SetVideoFormat(int32_t code) override;
  bool IsHighDefinition() const override;
  float GetFrameRate() const override;
  bool SetVideoStandard(int32_t standard) override;
  bool IsStandardSupported(int32_t standard) const override { return standard >= 0 && standard <= 3; }
  std::string GetCaptionSuffix() const override;
  bool HasAdvancedSettings() const override { return true; }
  // The settings dialog over parent; refused with a message while the channel plays.
  bool ShowAdvancedSettings(AdvancedSettingsParent* parent) override;
  // Timing ranges: 0, 0 and the samples per line (mode 1) or lines of the board's standard.
  bool GetOutputGeometry(int32_t* minimum, int32_t* nominal, int32_t* maximum, int32_t mode) override;
  std::string GetSerialNumberText() const override;
  // The clip player of the board: the Mako plug-in's clip device is cleared for this board.
  void SelectClipDevicePort() override;
  // The output options; option 37 prepares the output transcode, its absence deletes it.
  bool SetVideoOptions(uint32_t mask) override;
  bool SetVideoOption(int32_t code, int32_t value) override;
  bool GetGenlockSource(int32_t* source) override;
  bool SetGenlockSource(int32_t source) override;
  bool SupportsAncillaryData() const override;
  bool SupportsVideoInput() const override;
  bool SupportsKeyInput() const override;

  // ---- video input ----
  // Option 0 is the live input on the board's output.
  void SetVideoInputOption(int32_t option, bool on) override;
  // Captures the video input into the still buffer with its key (options 3 keyed, 8 full-range key,
  // 1 one field); shows it on air; ends the capture with a cleared output.
  bool CaptureStill(int32_t sample) override;
  bool FreezeCapture(int32_t sample) override;
  bool ReleaseCapture(int32_t sample) override;
  uint8_t* GetCapturedFrame() override;
  bool SupportsCaptureInput() const override { return SupportsVideoInput(); }

  // ---- playback ----
  bool ClearOutput(uint32_t option) override;
  bool StartBoardPlayback(int32_t frames) override;
  bool RenderFrameToBoard(int32_t frame, bool progressive, const std::vector<CSceneElements*>& scenes) override;
  bool EndBoardPlayback(int32_t lastFrame, bool wait, bool stop) override;
  bool TakeWithEffect(bool prepareOnly, int32_t effect, int32_t frame) override;
  // Shows one still; answers false in every case (the still may still have reached the board).
  bool DownloadAnimation(CSceneElements* record, const uint8_t* pixels) override;
  bool CueOrPlay(bool prompt, int32_t frame, int32_t value) override;
  void StopPlayback(bool force) override;
  uint8_t* GetOutgoingFrame(uint8_t* pixels) override;
  using CFrameBuffer::GetOutgoingFrame;
  bool SignalBoardAbort() override { return AbortBoardOutput(); }
  bool AbortBoardOutput();
  void SetAbort(bool on) override;
  void ReleaseNonDisplayContext() override;
  bool ReleaseBoardBuffers() override { return ReleasePlaybackResources(); }
  bool ReleasePlaybackResources();
  bool HasPendingPlayData() const override;
  int32_t GetMaxPreloadFrames() const override { return kMaxPreload; }
  int32_t GetMinPreloadFrames() const override;
  bool BeginPreload(int32_t frames) override { return PrepareFrameQueue(frames); }
  bool PreloadFrame(int32_t frame, bool progressive) override { return ShowQueuedFrame(frame, progressive); }
  bool PrepareFrameQueue(int32_t frames);
  bool ShowQueuedFrame(int32_t frame, bool oneFrame);

  // ---- the output transcode (option 37, HD) ----
  // The shader program and rectangle texture that turn the rendered picture into the board's pixel
  // type 17, made in the context current now. False (and no conversion, so plain pixels of type 0)
  // when the shader file cannot be loaded or built.
  bool PrepareOutputTranscode(bool force);
  // Runs the shader over the rendered picture in place; false (nothing drawn) unless the frame being
  // rendered goes to the board as type 17 and the program is ready.
  bool TranscodeOutput();
  // Without a context current here the transcode is prepared at the next play or still.
  bool InitTranscodeShader(bool force) override;
  bool TranscodeOutputFrame() override { return TranscodeOutput(); }
  // Deletes the program and texture (a context of the share group current).
  void DeleteOutputTranscode();
  bool IsTranscodeReady() const { return m_transcodeReady.load(); }
  // Frames the shader has converted so far.
  int64_t GetShaderTranscodedFrames() const { return m_shaderFrames.load(); }
  // The shader file, always below the program's Shaders folder.
  static constexpr const char* kTranscodeShaderFile = "Shaders\\TranscodeYuva.frag";
  void SetTranscodeShaderFileForTesting(std::string file) { m_transcodeShaderFile = std::move(file); }

  // ---- settings ----
  void SetOutputDelay(int32_t frames) { m_outputDelay.store(std::clamp(frames, 0, kMaxOutputDelay)); }
  int32_t GetOutputDelay() const { return m_outputDelay.load(); }
  // Erases every framestore of the board first.
  void SetVerticalAdjust(int32_t lines);

  // ---- ILeitchRendererOwner ----
  bool IsOptionSet(int option) const override;
  int32_t GetVerticalAdjust() const override { return m_verticalAdjust.load(); }
  void SetBaseVerticalAdjust(int32_t lines) override { m_verticalAdjust.store(lines); }

  CLeitchRenderer* GetRenderer() const;
  int32_t GetQueueDepth() const { return m_queueDepth.load(); }
  // Whether the "Sorrel Mako" clip-device plug-in has its per-frame method (set at InitBoard).
  bool HasFramePlugin() const { return m_framePlugin.load(); }
  // Whether the "Sorrel Mako" plug-in was loaded when the board was bound.
  bool HasClipPlugin() const { return m_clipPlugin.load(); }
  void SetFramePlugin(bool on) { m_framePlugin.store(on); }
  bool IsRenderingToBoard() const { return m_renderingMark.load(); }

  // The handler the renderer's event worker calls: kind 1 on air, kind 2 late.
  static int32_t OnFrameEvent(int32_t frame, int32_t kind, void* channel);

private:
  // Unmaps and unbinds the pack buffer after a run.
  void ReleasePackBuffer();
  // Renders the output side (or the canvas side) into a free input slot and submits it.
  bool RenderIntoSlot(int32_t frame, bool progressive, const std::vector<CSceneElements*>* scenes, bool queued,
                      bool* gotSlot);
  int32_t RenderFlags(bool packBuffer) const;
  void TurnOver(uint8_t* pixels);
  // Prepares the transcode when option 37 asks for it on an HD standard (a context current).
  void PrepareTranscodeIfAsked();
  // Before a frame is rendered into `pixelType`: whether the shader is to convert it. After the
  // read-back, a type-17 frame the shader did not convert is converted here.
  void BeginTranscodeFrame(uint32_t pixelType);
  void EndTranscodeFrame(uint8_t* pixels);

  int32_t m_board = -1;
  std::atomic<int32_t> m_queueDepth{1};
  std::atomic<bool> m_captured{false};
  std::atomic<bool> m_framePlugin{false};
  std::atomic<bool> m_clipPlugin{false};
  std::atomic<bool> m_renderingMark{false};
  std::atomic<int32_t> m_outputDelay{2};
  std::atomic<int32_t> m_verticalAdjust{0};
  CGLSLProgram* m_transcodeProgram = nullptr;
  unsigned m_transcodeTexture = 0;
  int32_t m_transcodeWidth = 0;
  int32_t m_transcodeHeight = 0;
  std::atomic<bool> m_transcodeReady{false};
  std::atomic<bool> m_transcodeWanted{false};
  std::atomic<bool> m_transcodeDone{false};
  std::atomic<int64_t> m_shaderFrames{0};
  std::string m_transcodeShaderFile = kTranscodeShaderFile;
  std::vector<uint8_t> m_ownPixels;
  std::vector<uint8_t> m_rowSwap;
};

}  // namespace kesto
