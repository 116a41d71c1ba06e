// The canvas's live-video input: the "Video Input Settings" dialog over the process-wide live-video
// settings, and the three bits of the Quon board's video input the video elements and the mixer
// dialogs switch through the view (shaper, key capture, source). The board is touched only through the
// board context of one of the channels.

#include <mutex>

#include "canvas/MfcglView.h"
#include "canvas/VideoInputSettingsDlg.h"
#include "gl_resources/contexts/QuonGLContext.h"
#include "playout/FrameBuffer.h"
#include "playout/FrameBufferMgr.h"
#include "render_device/GL.h"
#include "render_device/ThreadDeviceState.h"
#include "render_device/VideoTexture.h"

namespace kesto {

namespace {

std::mutex g_runnerLock;
CMfcglView::VideoSettingsRunner g_runner;

CMfcglView::VideoSettingsRunner Runner() {
  std::lock_guard hold(g_runnerLock);
  return g_runner;
}

// Asking for GL(1) selects the board device for the thread; the selection it had comes back after.
class KeepDeviceSelection {
public:
  KeepDeviceSelection() : m_previous(render::CurrentThreadState().device) {}
  ~KeepDeviceSelection() { render::CurrentThreadState().device = m_previous; }
  KeepDeviceSelection(const KeepDeviceSelection&) = delete;
  KeepDeviceSelection& operator=(const KeepDeviceSelection&) = delete;

private:
  CGL* m_previous;
};

}  // namespace

void CMfcglView::SetVideoSettingsRunner(VideoSettingsRunner runner) {
  std::lock_guard hold(g_runnerLock);
  g_runner = std::move(runner);
}

void CMfcglView::InstallVideoCommands() {
  CCmdTarget::OnCommand(kCmdVideoSettings, [this](UINT) { OnVideoSettings(); });
}

bool CMfcglView::WithChannelBoardContext(const std::function<bool(CGL* board)>& work) {
  CQuonGLContext* context = m_pBoardContext;
  CFrameBufferMgr* manager = GetFrameBufferMgr();
  if (!context || !manager || !manager->IsBoardContext(context)) return false;
  KeepDeviceSelection keep;
  CGL* board = GL(kQuonDevice);
  if (!board) return false;
  CFrameBuffer* channel = GetCurrentFrameBuffer();
  const bool busy = channel && channel->IsBusy();
  const bool switchContext = !busy && !context->IsCurrent();
  if (switchContext && !context->MakeCurrent(true)) return false;
  const bool done = work(board);
  if (switchContext) context->MakeCurrent(false);
  return done;
}

bool CMfcglView::SetVideoShaper(bool enable) {
  return WithChannelBoardContext([enable](CGL* board) { return board->VideoIOShaperEnable(enable); });
}

bool CMfcglView::SetVideoIOFlag(bool enable) {
  return WithChannelBoardContext([enable](CGL* board) {
    unsigned long csr = 0;
    if (!board->VideoIOCSR(&csr)) return false;
    csr = enable ? (csr | kCsrKeyCapture) : (csr & ~kCsrKeyCapture);
    return board->VideoIOCSR(csr, vlmBitopSet);
  });
}

bool CMfcglView::SelectVideoSource() {
  return WithChannelBoardContext([](CGL* board) { return CVideoTexture::SelectSource(board); });
}

void CMfcglView::OnVideoSettings() {
  VideoSettingsRunner run = Runner();
  if (!run) return;
  CVideoInputSettingsDlg dialog;
  // The texture in use (its size, whether there is one) is the one of the view's board context.
  if (!WithChannelBoardContext([&dialog](CGL*) {
        dialog.OnInitDialog();
        return true;
      }))
    dialog.OnInitDialog();
  if (!run(dialog)) return;
  dialog.OnOK();
  SelectVideoSource();
  Invalidate();
}

}  // namespace kesto
