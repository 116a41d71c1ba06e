#pragma once
// The memory output channel: a channel without hardware whose rendered frames go to a frame memory
// source that tests and the end-to-end playout read, and, when asked, to a folder as PNG files
// (frame-NNNNNN.png, the emulated board's naming). It stands in for a board until the board back-ends
// exist. Every video standard is supported; a frame is rendered in the channel's off-screen context at
// the output size, RGBA, bottom row first.

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

#include "playout/ChannelTargets.h"
#include "playout/FrameBuffer.h"
#include "playout/FrameFileWriter.h"
#include "playout/FrameReadback.h"
#include "playout/MemorySrc.h"

namespace kesto {

// Board kind of the memory channel: a bit of its own, so kind masks never take it for a board.
constexpr int32_t kBoardKindMemory = 64;

class CFrameBufferMemory : public CFrameBuffer {
public:
  // frameCount: slots of the frame memory source.
  explicit CFrameBufferMemory(IChannelManager* manager, int32_t frameCount = 4);
  ~CFrameBufferMemory() override;

  bool InitBoard(int32_t count, const int32_t* devices, bool takeOver) override;
  void ShutdownBoard() override;
  int32_t GetBoardKind() const override { return kBoardKindMemory; }
  bool GetBoardTypeText(std::string* text) override;
  bool IsHighDefinition() const override;
  bool SetVideoStandard(int32_t standard) override;
  bool IsStandardSupported(int32_t standard) const override { return standard >= 0 && standard <= 3; }
  float GetFrameRate() const override;
  bool ClearOutput(uint32_t option) override;
  // The output goes off air as a board's does: once the play has ended, an empty frame follows the
  // last one shown.
  void Erase() override;
  bool StartBoardPlayback(int32_t param) override;
  bool RenderFrameToBoard(int32_t frame, bool progressive) override;
  // The play thread's frame: the output side renders the scenes into a free slot, which is queued.
  bool RenderFrameToBoard(int32_t frame, bool progressive, const std::vector<CSceneElements*>& scenes) override;
  bool EndBoardPlayback(int32_t frame, bool wait, bool aborted) override;
  // The play thread's reads go through two pixel buffer objects: a frame is queued once the next one
  // has been drawn (or at once when it is the last).
  void ReadOutputFrame(int32_t width, int32_t height, int32_t pixelFormat, uint8_t* pixels) override;
  // Each field of an interlaced frame is read apart, keeping its own lines, through the same reads.
  void ReadOutputField(int32_t width, int32_t height, int32_t pixelFormat, uint8_t* pixels, int32_t lines,
                       bool halfHeight) override;
  // Fields drawn at half height go to an RGBA target of their own rows, one for each parity: each then
  // keeps its field's picture from one frame to the next (render_device/DrawnArea.h).
  bool BindFieldTarget(bool on, int32_t width, int32_t rows, int32_t lines) override;
  bool BeginPreload(int32_t frames) override;
  bool PreloadFrame(int32_t frame, bool progressive) override;
  int32_t GetMaxPreloadFrames() const override { return m_frameCount; }
  int32_t GetMinPreloadFrames() const override { return 1; }
  bool IsBoardInterfaceReady() const override { return m_source != nullptr; }
  bool GetBoardStatusText(std::string* text) override;
  // The memory board cues like the Obel board: an animated scene plays on the cue/play worker, frame
  // by frame into the source (PlayLegacy); a static one is taken at once as one frame.
  bool CueOrPlay(bool prompt, int32_t frame, int32_t value) override;
  int32_t PlayLegacy() override;
  bool TakeWithEffect(bool prepareOnly, int32_t effect, int32_t frame) override;

  // The frames rendered so far, oldest first; the caller returns each slot with ReturnFrame.
  CMemorySrc* GetMemorySource() const { return m_source.get(); }
  // Also writes the rendered frames to the folder as PNG files (empty: no files): each frame that
  // differs from the last one written, by a writer thread of its own.
  void SetFrameFolder(const std::filesystem::path& folder);
  // The frame files' writer; null without a frame folder.
  FrameFileWriter* GetFrameWriter() const { return m_frameWriter.get(); }
  // The emulated board's frame folder (KESTO_QUON_FRAMES, else its "FrameFolder" setting); empty
  // when none is set.
  static std::filesystem::path BoardFrameFolder();
  // Frames rendered since the board was initialised.
  int32_t GetRenderedCount() const { return m_rendered.load(); }

private:
  bool RenderInto(CCaptureFrameItem& slot, int32_t frame);
  void WriteFrameFile(const CCaptureFrameItem& slot) const;
  // Queues the slot whose read-back is complete (play thread).
  void QueueRendered(std::unique_ptr<CCaptureFrameItem> slot);
  // Completes and queues the frame still being read back (play thread, its context current).
  void FlushReadback();

  std::unique_ptr<CMemorySrc> m_source;
  std::unique_ptr<FrameFileWriter> m_frameWriter;
  int32_t m_frameCount;
  std::atomic<int32_t> m_rendered{0};  // read by other threads while the play renders
  // The play thread's read-backs, and the slot whose pixels are still on their way (play thread).
  CFrameReadback m_readback;
  std::unique_ptr<CCaptureFrameItem> m_reading;
  // What the pool's slot the play thread renders into holds, and its pixels (while it renders).
  CFrameReadback::Held* m_held = nullptr;
  const uint8_t* m_heldPixels = nullptr;
  CFrameReadback::Held* HeldBy(const uint8_t* pixels) const;
  // What the play thread draws its frames into (on the play thread's context).
  CChannelTargets m_targets;
};

}  // namespace kesto
