#pragma once
// The DVI output channel: a channel whose "board" is a desktop window (on a second monitor that feeds
// the video system). The play thread renders frames off-screen into the channel's frame queue; the
// channel's output thread takes them off at the channel's frame rate and shows them in its output
// window. The output thread is started suspended on the first playback, resumed for it, and runs one
// output loop per playback; the destructor stops and joins it before anything it uses goes.
//
// Also here: the cue-or-play of every board channel (Tarq, Leitch, AJA, DVI), which plays the scenes
// through the channel's output scene manager instead of the cue/play worker.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "boards/dvi/OutputClock.h"
#include "boards/dvi/VirtualOutputWnd.h"
#include "platform/Sync.h"
#include "playout/FrameBuffer.h"
#include "playout/MemorySrc.h"

namespace kesto {

class Worker;

// The shared board cue-or-play: true when the channel has an output scene manager and it accepted the
// scenes of the canvas side (of the output side itself while the output is swapped).
bool CueOrPlayOnBoard(CFrameBuffer& channel, bool prompt);

class CFrameBufferDVI : public CFrameBuffer {
public:
  static constexpr int32_t kQueueLength = 10;
  static constexpr int32_t kUnlimitedFrames = 0x7FFFFFFF;

  explicit CFrameBufferDVI(IChannelManager* manager, int32_t standard = 2);
  ~CFrameBufferDVI() override;

  bool InitBoard(int32_t count, const int32_t* devices, bool takeOver) override;
  int32_t GetBoardKind() const override { return kBoardKindDVI; }
  bool GetBoardVersionText(std::string* text) override;
  bool GetBoardId(std::string* id) override;
  bool IsInterlaced() const override { return false; }
  bool SetVideoOption(int32_t code, int32_t value) override;
  bool StartBoardPlayback(int32_t frames) override;
  bool RenderFrameToBoard(int32_t frame, bool progressive, const std::vector<CSceneElements*>& scenes) override;
  bool EndBoardPlayback(int32_t lastFrame, bool wait, bool stop) override;
  bool DownloadAnimation(CSceneElements* record, const uint8_t* pixels) override;
  bool CueOrPlay(bool prompt, int32_t frame, int32_t value) override;
  bool SetVideoStandard(int32_t standard) override;
  bool IsStandardSupported(int32_t standard) const override {
    (void)standard;
    return true;
  }
  int32_t GetMaxPreloadFrames() const override { return kQueueLength; }
  int32_t GetMinPreloadFrames() const override { return kQueueLength; }
  bool BeginPreload(int32_t frames) override {
    (void)frames;
    return true;
  }

  // Shows pixels (bottom row first, BGRA) in the output window, making the window at the frame's size
  // when there is none; 0 x 0 means the channel's size.
  void ShowPixels(const uint8_t* pixels, int32_t width, int32_t height);
  // One playback of the output loop (the output thread's); true when a frame was shown.
  bool RunOutput();

  CVirtualOutputWnd* GetOutputWindow() const { return m_window.get(); }
  CMemorySrc* GetFrameQueue() const { return m_queue.get(); }
  HANDLE GetCueCompleteEvent() const { return m_cueComplete; }
  HANDLE GetPlayCompleteEvent() const { return m_playComplete; }
  int32_t GetFrameLimit() const { return m_frameLimit.load(); }
  void SetStopFlag(bool on) { m_stop.store(on); }
  // Frames shown by the last output loop.
  int32_t GetShownCount() const { return m_shown.load(); }
  bool IsRenderingToBoard() const { return m_renderingMark.load(); }

  // Ends the output loop and joins the output thread (the next playback makes a new one). The destructor
  // calls it; a subclass whose overrides the loop calls (the frame rate) calls it first in its own.
  void StopOutputThread();

  // The clock the output loop paces by (none: the steady clock). Not owned; set before playback.
  void SetClock(IOutputClock* clock) { m_clock = clock ? clock : &m_steady; }
  // How output windows get their presenter (none: the X11 window when a display is there, else memory).
  static void SetPresenterMaker(OutputPresenterMaker maker);

private:
  bool CreateOutputWindow(const RECT& placement);
  DWORD OutputThreadProc(HANDLE stopEvent);

  // The number the manager gives the channel (its highest plus one); the caption and event names use it
  // before the manager has numbered the channel.
  int32_t m_firstNumber = 0;
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_renderingMark{false};  // the play thread renders into the queue
  std::atomic<int32_t> m_frameLimit{0};
  std::atomic<int32_t> m_shown{0};
  HANDLE m_cueComplete = nullptr;
  HANDLE m_playComplete = nullptr;
  HANDLE m_runEvent = nullptr;  // one output loop per set
  std::unique_ptr<CVirtualOutputWnd> m_window;
  std::mutex m_windowLock;  // making the window
  std::vector<uint8_t> m_ownPixels;
  std::unique_ptr<CMemorySrc> m_queue;
  SteadyOutputClock m_steady;
  IOutputClock* m_clock = &m_steady;
  // Last: it goes first, so the output thread never outlives what it uses.
  std::unique_ptr<Worker> m_output;
  bool m_outputStarted = false;
};

}  // namespace kesto
