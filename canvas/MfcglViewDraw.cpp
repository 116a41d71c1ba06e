// The canvas's drawing: the draw call with the output refresh that keeps an edit-on-output board in
// step, the preview clone read-back, window sizing, the two scroll bars that pan the canvas camera, and
// relayout with the background preferences.
#include <GL/gl.h>
#include <GL/glext.h>

#include <atomic>
#include <optional>
#include <thread>

#include "canvas/CanvasLayout.h"
#include "canvas/MfcglView.h"
#include "document/TimelineDoc.h"
#include "gl_resources/contexts/GLExtensions.h"
#include "platform/Registry.h"
#include "playout/ChannelHooks.h"
#include "playout/FrameBuffer.h"
#include "playout/FrameBufferMgr.h"
#include "scene/SceneElements.h"
#include "scene/SceneGraph.h"

namespace kesto {
namespace {

// Draws the playout channel into the canvas window and keeps the edited board's output in step
// with it. OnDraw collects the channel's and the view's state into one DrawState, lets
// canvas::PlanDraw decide, and then carries out the plan: refresh, draw or yield, read back the
// clone, refresh. Scrolling changes the view offsets and invalidates, so its effect shows at the
// next draw. Sizing and relayout reset the buffers, viewports and preferences that later draws
// use. Whatever the view needs from the application around it goes through the output host, which
// falls back to a default object when none is set.
CMfcglView::IOutputHost g_noOutputHost;
// Holds a borrowed pointer: storing a new host does not delete the old one, so a host must be
// unset before it is destroyed.
std::atomic<CMfcglView::IOutputHost*> g_outputHost{nullptr};

constexpr const char* kPreferenceKey = "Software\\Velmar\\Kesto\\Preference";
// 191 * 65536 + 191 * 256 + 191 = 12566463. With the three channels equal, the byte order of a
// COLORREF makes no difference.
constexpr int32_t kDefaultBackgroundColour = 12566463;  // red, green and blue 191
constexpr int32_t kDrawFull = 8;
constexpr int32_t kDrawRefresh = 0;

// An inverted rectangle counts as empty too, so a right edge left of the left edge is not taken
// for an area.
bool IsEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

}  // namespace

// ---- the output host ----

void CMfcglView::SetOutputHost(IOutputHost* host) { g_outputHost.store(host); }

CMfcglView::IOutputHost& CMfcglView::OutputHost() {
  // The pointer is loaded once, so the null test and the dereference see the same host even if
  // another thread stores a new one in between.
  IOutputHost* host = g_outputHost.load();
  return host ? *host : g_noOutputHost;
}

// A missing key and a missing value both give the fallback. The stored DWORD is reinterpreted as
// signed, so 0xFFFFFFFF comes back as -1.
int32_t CMfcglView::IOutputHost::GetPreference(const std::string& name, int32_t fallback) const {
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, kPreferenceKey, &key) != 0) return fallback;
  DWORD value = 0;
  const bool found = RegGetDword(key, name, &value) == 0;
  RegCloseKey(key);
  return found ? int32_t(value) : fallback;
}

bool CMfcglView::IOutputHost::IsLogging() const { return ChannelServices::IsLogging(); }

void CMfcglView::IOutputHost::WriteLog(const std::string& category, int32_t level, const std::string& text) {
  // The text goes in as an argument of "%s", so a percent sign inside it is printed and not read
  // as a format.
  ChannelServices::Log(category.c_str(), level, "%s", text.c_str());
}

// ---- drawing ----

namespace {

// Without a channel the state keeps its defaults. A channel may also have no current scene, hence
// the null test before the scene's play request is read.
canvas::DrawState ChannelDrawState(CFrameBuffer* channel) {
  canvas::DrawState state;
  if (!channel) return state;
  state.hasChannel = true;
  state.boardPlaying = channel->IsCueWorkerRunning();
  state.playing = channel->IsPlaying();
  state.preloading = channel->IsPreloading();
  CSceneElements* scene = channel->GetCurrentScene();
  state.sceneRequestsPlay = scene && scene->IsRequestBit2();
  state.hasOutputManager = channel->GetOutputSceneManager() != nullptr;
  return state;
}

}  // namespace

// Fills in the channel's part of the state and leaves the view's flags at their defaults, so a
// forced draw or an empty clip box has no influence on this answer.
bool CMfcglView::IsChannelBusyForDrawing(CFrameBuffer* channel) const {
  return canvas::IsBusyForDrawing(ChannelDrawState(channel));
}

void CMfcglView::OnDraw(void* dc) {
  // Taken before MakeCurrent below; afterwards the context would look current whatever the caller
  // had, and the restore at the end would be wrong.
  const bool wasCurrent = m_pGLContext && m_pGLContext->IsCurrent();
  if (m_pGLContext) MakeCurrent();
  CFrameBuffer* channel = GetCurrentFrameBuffer();

  canvas::DrawState state = ChannelDrawState(channel);
  state.pbufferSupport = GLExtensions().pbuffer;
  state.clipEmpty = m_bClipBoxEmpty || IsEmpty(ClientRect());
  state.forceDraw = m_bForceDraw;
  state.serverMode = OutputHost().IsServerMode();
  const canvas::DrawPlan plan = canvas::PlanDraw(state);

  if (plan.refreshBefore) RefreshOutput();
  if (plan.drawChannel || plan.yieldOnly) {
    // Made current again because a refresh may have run channel code since the first call.
    MakeCurrent();
    if (plan.drawChannel) {
      DrawFrameBuffer(dc, false);
    } else {
      std::this_thread::yield();
    }
    ReadPreviewClone();
  }
  if (plan.refreshAfter) RefreshOutput();
  // The channel's draw releases the context; leave it as it was on entry.
  if (wasCurrent) {
    MakeCurrent();
  } else if (m_pGLContext && m_pGLContext->IsCurrent()) {
    MakeContextCurrent(false);
  }
  // Cleared after both refreshes, because RefreshOutput skips the take while this flag is set.
  m_bDrawPending = false;
  m_bDrawn = true;
}

bool CMfcglView::DrawFrameBuffer(void* dc, bool full) {
  CFrameBuffer* channel = GetCurrentFrameBuffer();
  if (!channel) return false;
  return channel->DrawToWindow(full ? kDrawFull : kDrawRefresh, dc);
}

// Copies the drawn pixels to the preview clone. A missing clone, or one that does not take pixels,
// ends it here at no cost to the draw.
void CMfcglView::ReadPreviewClone() {
  auto* clone = dynamic_cast<IPreviewPixels*>(m_pPreviewClone);
  if (!clone) return;
  const RECT client = ClientRect();
  const int32_t width = client.right - client.left;
  const int32_t height = client.bottom - client.top;
  if (width <= 0 || height <= 0) return;
  // The buffer follows the client size on WM_SIZE; a draw before the first one sizes it here so the
  // read never writes past its end.
  const size_t bytes = size_t(width) * size_t(height) * 4;
  if (m_PreviewPixels.size() != bytes) {
    m_PreviewPixels.assign(bytes, 0);
    m_PreviewSize = SIZE{width, height};
  }
  if (!MakeCurrent()) return;
  // Rows must be packed without padding to fit the buffer. Under an alignment of 8, for example, a
  // 3 pixel row of 12 bytes would take 16.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // OpenGL reads from the lower left corner, so the clone receives the bottom row first.
  glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, m_PreviewPixels.data());
  clone->ShowWindow();
  clone->SetPixels(m_PreviewPixels.data(), width, height);
  // The context is released here; OnDraw makes it current again afterwards if it was so on entry.
  MakeContextCurrent(false);
}

// Takes an idle board to the output again when edit-on-output is on. Read state 0 takes at each
// refresh with no draw pending and posts the status. Read state 1 takes once as build-only and
// marks the output started, so the next refresh skips it.
void CMfcglView::RefreshOutput() {
  CFrameBuffer* channel = GetCurrentFrameBuffer();
  if (!channel) return;
  if (channel->IsLoopMode() || m_bSuspendOutput.load()) return;
  IOutputHost& host = OutputHost();
  const int32_t readState = host.GetMessageReadState();
  const bool noRead = readState == 0;
  if (channel->HasBoardContext() && !channel->IsPlaying()) {
    if (!m_bEditOnOutput) return;
    if (!m_bDrawPending) {
      if (noRead || !m_bOutputStarted.load()) {
        const bool buildOnly = readState == 1;
        // Raised just for the length of the take, so code that reads the flag can tell that a
        // transfer is running.
        m_bTransferring.store(true);
        channel->TakeWithEffect(buildOnly, 0, -1);
        m_bTransferring.store(false);
        // The take ends by marking the output started with its mode; the channel cannot reach the
        // view's flag, so the canvas records it.
        m_bOutputStarted.store(buildOnly);
        if (noRead) host.PostChannelStatus(channel, true);
      }
      if (noRead) m_bOutputStarted.store(false);
    }
  }
  // The order matters: the download is started when the three tests before it hold, and the status
  // is posted if it reports success.
  if (m_bEditOnOutput && IsBackEndChannel(channel) && noRead && channel->DownloadAnimation(nullptr, nullptr))
    host.PostChannelStatus(channel, true);
}

// ---- sizing ----

void CMfcglView::OnSize(UINT type, int cx, int cy) {
  CFBView::OnSize(type, cx, cy);
  m_bBarsMoved = false;
  // A negative size is clamped first; cast to size_t it would turn into a huge allocation. A 0 by
  // 0 window gives an empty buffer, which ReadPreviewClone leaves untouched.
  const int32_t width = cx > 0 ? cx : 0;
  const int32_t height = cy > 0 ? cy : 0;
  m_PreviewPixels.assign(size_t(width) * size_t(height) * 4, 0);
  m_PreviewSize = SIZE{width, height};
  LayoutViewports();
}

// ---- scrolling ----

void CMfcglView::OnHScroll(UINT code, UINT position, const void* bar) { OnScroll(false, code, position, bar); }

void CMfcglView::OnVScroll(UINT code, UINT position, const void* bar) { OnScroll(true, code, position, bar); }

// Both bars share this body. The low word of the position is read as signed, so 0xFFF6 means -10
// and not 65526.
void CMfcglView::OnScroll(bool vertical, UINT code, UINT position, const void* bar) {
  // Another window's bar (a text window's own) takes the default handling.
  if (bar) return;
  if (CFrameBuffer* channel = GetCurrentFrameBuffer(); channel && channel->IsBusy()) return;
  if (code > canvas::kThumbTrack) return;
  canvas::ScrollLimits limits;
  limits.range = m_ScrollRange;
  limits.line = m_ScrollLine;
  limits.page = m_ScrollPage;
  limits.units = m_ScrollUnits;
  // The bar's position is a signed 16-bit value in the message.
  const int32_t thumb = int16_t(position & 0xFFFF);
  float& view = vertical ? m_ViewY : m_ViewX;
  const std::optional<canvas::ScrollMove> move = vertical ? canvas::ScrollVertical(view, int32_t(code), thumb, limits)
                                                          : canvas::ScrollHorizontal(view, int32_t(code), thumb, limits);
  if (!move) return;
  // Must be computed before the view is overwritten. Moving from 1.5 to 2.0 adds 0.5 to the axis's
  // drag delta.
  const double change = double(move->view) - double(view);
  view = move->view;
  (vertical ? m_DragDeltaY : m_DragDeltaX) += change;
  SetScrollPos(vertical, move->position);
  UpdateResetViewButton();
  Invalidate();
}

// ---- relayout ----

int CMfcglView::Relayout(int a, int b) {
  IOutputHost& host = OutputHost();
  // One nonzero argument is enough to count as a resolution change; Relayout(0, 0) just refreshes
  // the layout.
  const bool resolutionChanged = a != 0 || b != 0;
  if (host.HasMainFrame() && resolutionChanged) host.SerializeChannelResolutions(0);
  CFBView::Relayout(a, b);
  for (int32_t hint : canvas::RelayoutHints()) OnUpdate(this, uint32_t(hint), nullptr);
  RefreshAnimationLength();
  PlaceCanvasFrameWindow();
  if (resolutionChanged && host.HasBarDockState("ChildToolBar")) host.LoadFrameBarState("ChildToolBar");
  ReadBackgroundPreferences();
  canvas::ViewHost().CheckToolbarButton(kCmdDefaultBackground, m_bDefaultBackground);
  return 1;
}

// A playing graph keeps its length, since changing the frame count would disturb the run. With no
// graph the count drops to 0, provided there is a channel and it is idle.
void CMfcglView::RefreshAnimationLength() {
  CFrameBuffer* channel = GetCurrentFrameBuffer();
  CTimelineDoc* document = GetDocument();
  CSceneGraph* graph = document ? document->GetSceneGraph() : nullptr;
  if (graph) {
    if (graph->IsPlaying()) return;
    SetFrameCount(graph->GetLastOutFrameFiltered(false));
    UpdatePlayButton(nullptr);
    return;
  }
  if (channel && !channel->IsPlaying()) SetFrameCount(0);
}

void CMfcglView::PlaceCanvasFrameWindow() {
  IOutputHost& host = OutputHost();
  RECT frame;
  if (!host.GetCanvasFrameRect(&frame)) return;
  RECT client;
  // Without a client rectangle the saved frame is restored as it stands.
  if (host.GetMdiClientRect(&client)) frame = canvas::PlaceCanvasFrame(frame, client, host.GetScreenHeight());
  host.RestorePanePlacement("Canvas", frame);
}

void CMfcglView::ReadBackgroundPreferences() {
  const IOutputHost& host = OutputHost();
  m_BackgroundColor = COLORREF(host.GetPreference("BGCOLOR_COLOR", kDefaultBackgroundColour));
  m_bCheckerBackground = host.GetPreference("BGCOLOR_CHECKER", 0) != 0;
  m_bDefaultBackground = host.GetPreference("BGCOLOR_ENABLE", 0) != 0;
}

}  // namespace kesto
