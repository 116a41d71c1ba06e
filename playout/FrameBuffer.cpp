/*
 * Holds the common body of an output channel: number, options, status text, frame counters,
 * events, clocks and view regions, with base answers to the board calls. Scenes and records reach
 * it through the nested NodeChannel, which forwards to the channel and chooses the GL context by
 * the calling thread. The displayed frame is the play frame while playing and the current frame
 * otherwise. Playlist lines go to the main frame as messages that own their parameters. Many
 * shared flags and counters are atomic, while the status texts have a lock of their own.
 */
#include "playout/FrameBuffer.h"

#include <chrono>
#include <cstdio>

#include "gl_resources/contexts/GLExtensions.h"
#include "gl_resources/contexts/PBufferContext.h"
#include "gl_resources/shaders/ContextBorrowing.h"
#include "gl_resources/contexts/QuonGLContext.h"
#include "playout/ChannelRaster.h"
#include "playout/ChannelTargets.h"
#include "playout/PlayThread.h"
#include "playout/SceneGraphOps.h"
#include "playout/SceneManager.h"
#include "render_device/GL.h"
#include "render_device/ThreadDeviceState.h"
#include "render_device/PrecisionTimer.h"
#include "scene/DrawingServices.h"
#include "scene/SceneElements.h"
#include "scene/SceneGraph.h"

namespace kesto {
namespace {

constexpr float kFrameRateWithoutManager = 29.97f;
constexpr DWORD kPumpStepMs = 10;

// The buffer bounds the result to 63 characters; a longer text is cut, not overrun.
std::string Format(const char* format, int32_t number) {
  char text[64];
  std::snprintf(text, sizeof text, format, number);
  return text;
}

// One bit per video option code: the codes of each pair set and clear it; the value codes take it
// from the value given.
struct OptionCode {
  int32_t code;
  uint32_t bit;
  int32_t state;  // 1 on, 0 off, -1 from the value
};

// A pair shares one bit: code 0 sets 0x1 and code 1 clears it, while of 2 and 3 it is the higher
// code that sets 0x4. Codes 27 to 41 climb one bit at a time from 0x200 to 0x800000 and follow the
// value given.
constexpr OptionCode kOptionCodes[] = {
    {0, 0x1, 1},         {1, 0x1, 0},         {19, 0x2, 1},        {20, 0x2, 0},        {3, 0x4, 1},
    {2, 0x4, 0},         {9, 0x8, 1},         {8, 0x8, 0},         {6, 0x10, 1},        {7, 0x10, 0},
    {23, 0x20, 1},       {24, 0x20, 0},       {27, 0x200, -1},     {28, 0x400, -1},     {29, 0x800, -1},
    {30, 0x1000, -1},    {31, 0x2000, -1},    {32, 0x4000, -1},    {33, 0x8000, -1},    {34, 0x10000, -1},
    {35, 0x20000, -1},   {36, 0x40000, -1},   {37, 0x80000, -1},   {38, 0x100000, -1},  {39, 0x200000, -1},
    {40, 0x400000, -1},  {41, 0x800000, -1},
};

const OptionCode* FindOption(int32_t code) {
  // Null tells the callers that a code has no bit here; they answer false and change nothing.
  for (const OptionCode& option : kOptionCodes) {
    if (option.code == code) return &option;
  }
  return nullptr;
}

// The still a reset request draws of a record (its scene prepared for the frame).
constexpr int32_t kStillResetFlags = 0x40;

// Two neighbouring indices share a label: 3 and 4 both give 4x. Index 0 and anything above 8 add
// nothing.
const char* AntialiasSuffix(int32_t index) {
  switch (index) {
  case 1: case 2: return "- [2x]";
  case 3: case 4: return "- [4x]";
  case 5: case 6: return "- [8x]";
  case 7: case 8: return "- [16x]";
  default: return "";
  }
}

}  // namespace

// The channel as scene nodes and records see it.
class CFrameBuffer::NodeChannel : public INodeChannel, public IRenderChannel {
public:
  explicit NodeChannel(CFrameBuffer& channel) : m_channel(channel) {}
  bool IsPlaying() const override { return m_channel.IsPlaying(); }
  bool IsHeldByView() const override { return m_channel.IsHeldByView(); }
  bool IsLoopMode() const override { return m_channel.IsLoopMode(); }
  bool GetOverlayFlag(bool) const override { return false; }
  // The false leaves the transport's frame target and its bar as they are.
  void SetJumpToFrame(int32_t frame) override { m_channel.SetCurrentFrame(frame, false); }
  // The document's canvas view, while the channel has one.
  ICanvasView* GetCanvasView() const override { return m_channel.GetCanvasViewWindow() ? &m_view : nullptr; }
  // The channel holds its document under another interface, so the cast gives null both without a
  // document and for one that does not implement INodeDocument.
  INodeDocument* GetDocument() const override { return dynamic_cast<INodeDocument*>(m_channel.GetChannelDocument()); }
  // The scene of the side the calling thread works on: the output side's on its play thread, the
  // canvas's elsewhere. The canvas side changes its scene on the user-interface thread while the play
  // thread draws (a transfer hands the canvas scene to the output before the canvas has its next one).
  INodeScene* GetCurrentScene() const override {
    CSceneElements* scene = m_channel.GetCurrentScene();
    return scene ? scene->GetSceneGraph() : nullptr;
  }
  bool IsCurrentChannel() const override { return m_channel.IsCurrentChannel(); }
  int32_t GetCurrentFrame() const override { return m_channel.GetCurrentFrame(); }
  int32_t GetCurrentField() const override { return m_channel.GetFieldMode(); }
  bool FieldsOn() const override { return m_channel.GetFieldMode() != 0; }
  bool GetVideoOption(int32_t code) const override { return m_channel.GetVideoOption(code); }
  int32_t GetChannelNumber() const override { return m_channel.GetNumber(); }
  ISqueezeBackMgr* GetSqueezeBackMgr() const override { return m_channel.GetSqueezeBackMgr(); }
  int32_t GetBoardKind() const override { return m_channel.GetBoardKind(); }
  int32_t GetDisplayFrame() const override { return m_channel.GetDisplayFrame(); }
  double GetFrameRate() const override { return m_channel.GetFrameRate(); }
  int32_t GetFieldMode() const override { return m_channel.GetFieldMode(); }
  bool IsContinueRequested() const override { return m_channel.IsContinueRequested(); }
  // The main frame's preload preference, for a scene that names none; none without one (the play thread's own fallback of 5 frames is
  // its count for a channel with nothing to start, not a scene's preload).
  int32_t GetPreloadPreference() const override {
    const IPlayPreferences* preferences = InstalledPlayPreferences();
    return preferences ? preferences->GetTarqPreloadFrames() : -1;
  }
  void SetStatusText(const std::string& text) override { m_channel.SetStatusText(text); }
  // A deleted element, or the elements of an erased scene, leave nothing behind in the channel.
  void ForgetElement(CPrimitive* element) override { m_channel.ForgetClipElement(element); }
  void ForgetSceneElement(INodeScene* scene) override {
    // A scene that is no CSceneGraph, or null, is passed over without an error, here and in the
    // similar calls below.
    if (auto* graph = dynamic_cast<CSceneGraph*>(scene)) m_channel.ForgetPendingClip(graph);
  }
  void SetMediaFrame(INodeScene* scene, int32_t frame) override {
    if (auto* graph = dynamic_cast<CSceneGraph*>(scene)) SceneGraphOps().SetMediaFrame(*graph, frame);
  }
  bool RenderStill(CSceneElements* record) override {
    if (!record || !record->GetSceneGraph()) return false;
    // The still is requested first and the graph prepared after it; the answer is that of the
    // preparation alone.
    m_channel.RenderStill(kStillResetFlags, record, -1, -1);
    return m_channel.PrepareSceneGraph(record->GetSceneGraph());
  }
  bool RenderRecordStill(CSceneElements* record) override { return record && m_channel.RenderScene(0, record); }
  void SetTextWindowsFlag(INodeScene* scene, bool on) override {
    if (auto* graph = dynamic_cast<CSceneGraph*>(scene)) SceneGraphOps().SetTextWindowsFlag(*graph, on);
  }
  void StartPendingClip(INodeScene* scene) override {
    if (auto* graph = dynamic_cast<CSceneGraph*>(scene)) m_channel.StartPendingClip(graph);
  }
  IGpiManager* GetGpiManager() const override {
    IChannelMainFrame* frame = m_channel.GetChannelMainFrame();
    return frame != nullptr ? frame->GetGpiManager() : nullptr;
  }
  void SetRenderedFrame(int32_t frame) override { m_renderedFrame.store(frame); }
  int32_t GetPlayFrame() const override { return m_channel.GetPlayFrame(); }
  // Index 0 means no antialiasing, in line with the empty caption suffix it gets.
  bool GetMultisample() const override { return m_channel.GetAntialiasIndex() > 0; }
  bool TakesWithEffects() const override { return m_channel.IsCutTake(); }
  bool HasDefaultCutOut() const override {
    ICutTransitions* cuts = m_channel.GetCutTransitions();
    // The argument picks the side: true is the cut out, false the cut in, also in the two takes
    // below.
    return cuts && cuts->HasDefault(true);
  }
  ICutEffect* TakeNextCutOut() override {
    ICutTransitions* cuts = m_channel.GetCutTransitions();
    return cuts ? cuts->TakeNext(true) : nullptr;
  }
  ICutEffect* TakeNextCutIn() override {
    ICutTransitions* cuts = m_channel.GetCutTransitions();
    return cuts ? cuts->TakeNext(false) : nullptr;
  }
  // A play thread draws the object textures of its scenes in its own context, through frame-buffer
  // objects; the user-interface thread in the canvas view's.
  bool UsesFrameBufferObjects() const override {
    if (!gl::MayBorrowCanvasContext()) return GLExtensions().framebufferObject && m_threadView.HasContext();
    return m_channel.UsesObjectTextureFBO();
  }
  bool SnapshotToLayerWithFBO(CNode* source, CNode* target, int32_t part, int32_t layer) override {
    // The last argument selects the method: true draws through frame-buffer objects, false through
    // a p-buffer.
    return m_channel.SnapshotToLayer(source, target, part, layer, true);
  }
  bool SnapshotToLayerWithPBuffer(CNode* source, CNode* target, int32_t part, int32_t layer) override {
    return m_channel.SnapshotToLayer(source, target, part, layer, false);
  }
  CDib* SnapshotWithFBO(CNode* source, int32_t kind) override { return m_channel.SnapshotWithFBO(source, kind); }
  CDib* SnapshotWithPBuffer(CNode* source, int32_t kind, int32_t flag) override {
    return m_channel.SnapshotWithPBuffer(source, kind, flag);
  }
  bool OnUserInterfaceThread() const override { return gl::MayBorrowCanvasContext(); }
  void InvalidateCanvas() override {
    if (IChannelView* view = m_channel.GetCanvasViewWindow()) view->Invalidate();
  }
  // Object textures draw through the channel's canvas view, or on a play thread in its own context.
  ICanvasView* GetObjectTextureView() const override {
    // The thread decides which view is handed out, so a play thread never gets the canvas view's
    // context from here. Null means there is no context to draw in.
    if (!gl::MayBorrowCanvasContext()) return m_threadView.HasContext() ? &m_threadView : nullptr;
    return m_view.GetContext() ? &m_view : nullptr;
  }
  bool GetCurrentViewMatrix(double matrix[16]) const override {
    // Masking keeps the index within the four regions: a value of 5 would read region 1.
    const ViewRegion& region = m_channel.m_regions[m_channel.m_currentRegion & 3];
    for (int i = 0; i < 16; ++i) matrix[i] = region.modelView[size_t(i)];
    return true;
  }

  bool GetSceneRaster(const INodeScene* scene, SceneRaster& out) const override {
    const auto* graph = dynamic_cast<const CSceneGraph*>(scene);
    // A scene of another class is asked for as a null record, so `out` is filled in either case
    // and the answer is true.
    out = m_channel.GetSceneRaster(graph ? graph->GetRecord() : nullptr);
    return true;
  }
  bool SetCurrentSceneRaster(const SceneRaster& raster) override { return m_channel.SetCurrentSceneRaster(raster); }

  CFrameBuffer& Channel() const { return m_channel; }

private:
  // The channel's canvas view as the scene sees it: its context, and what its selection drawing asks.
  class ViewLink : public ICanvasView, public ICanvasDrawing {
  public:
    explicit ViewLink(CFrameBuffer& channel) : m_channel(channel) {}
    bool IsSelectionDrawingOn() const override {
      // The view is looked up on each question and not kept, so a canvas view may come and go.
      // Without one the answers are false, null or 0.
      ICanvasDrawing* canvas = Drawing();
      return canvas && canvas->IsSelectionDrawingOn();
    }
    CPrimitive* GetFocusedElement() const override {
      ICanvasDrawing* canvas = Drawing();
      return canvas ? canvas->GetFocusedElement() : nullptr;
    }
    bool IsNodeSelected(const CNode* node) const override {
      ICanvasDrawing* canvas = Drawing();
      return canvas && canvas->IsNodeSelected(node);
    }
    // The modelview the channel's current view region drew with.
    void GetViewMatrix(double matrix[16]) const override {
      const ViewRegion& region = m_channel.m_regions[m_channel.m_currentRegion & 3];
      for (int i = 0; i < 16; ++i) matrix[i] = region.modelView[size_t(i)];
    }
    uint32_t GetFontListBase() const override {
      ICanvasDrawing* canvas = Drawing();
      return canvas ? canvas->GetFontListBase() : 0;
    }
    bool IsChannelMultiView() const override { return m_channel.IsChannelMultiView(); }
    CGLContext* GetContext() const {
      IChannelView* view = m_channel.GetCanvasViewWindow();
      return view ? view->GetContext() : nullptr;
    }
    bool HasContext() const override { return GetContext() != nullptr; }
    bool MakeContextCurrent(bool current) override {
      IChannelView* view = m_channel.GetCanvasViewWindow();
      return view && view->MakeContextCurrent(current);
    }

  private:
    ICanvasDrawing* Drawing() const {
      IChannelView* view = m_channel.GetCanvasViewWindow();
      return view ? view->GetCanvasDrawing() : nullptr;
    }
    CFrameBuffer& m_channel;
  };

  // The host context current on the calling thread; it stays current throughout. A board's own device
  // draws no frame-buffer objects.
  class ThreadContextLink : public ICanvasView {
  public:
    bool HasContext() const override {
      CGL* gl = GL(kThreadType);
      return gl && gl != render::InstalledDevices().board && gl->GetCurrentContext();
    }
    bool MakeContextCurrent(bool) override { return HasContext(); }
  };

  CFrameBuffer& m_channel;
  // Built from m_channel, so it must stay declared after it. Both links are mutable because const
  // getters hand out non-const pointers to them.
  mutable ViewLink m_view{m_channel};
  mutable ThreadContextLink m_threadView;
  std::atomic<int32_t> m_renderedFrame{0};
};

// The signal hangs on the block's destruction and not on a handler's success, so a sender waiting
// in PlayLine is let go also when the message is dropped. INVALID_HANDLE_VALUE marks a line sent
// synchronously, with nobody waiting.
CFrameBuffer::PlayLineBlock::~PlayLineBlock() {
  if (event && event != INVALID_HANDLE_VALUE) SetEvent(event);
}

INodeChannel* CFrameBuffer::GetNodeChannel() { return m_nodeChannel.get(); }

// Gives null for a null link and for a link that is not a NodeChannel, so callers must check the
// result.
CFrameBuffer* CFrameBuffer::FromNodeChannel(INodeChannel* link) {
  auto* own = dynamic_cast<NodeChannel*>(link);
  return own ? &own->Channel() : nullptr;
}

std::unique_ptr<CFrameBuffer> CFrameBuffer::CreateObject() { return std::make_unique<CFrameBuffer>(nullptr); }

CFrameBuffer::CFrameBuffer(IChannelManager* manager) : m_manager(manager) {
  m_pauseTable.reserve(10);
  m_loopTable.reserve(10);
  for (int i = 0; i < 4; ++i) m_regions[i].kind = i;
  // One above the highest number in use, or 0 without a manager. It is settled before the events
  // are made because their names contain it.
  m_number.store(manager ? manager->GetHighestChannelNumber() + 1 : 0);
  const int32_t number = m_number.load();
  m_asyncStopEvent = CreateEvent(nullptr, TRUE, FALSE, Format("FB%d Async Stop", number).c_str());
  // Manual-reset and signalled from the start: the end of a play signals it, so those who wait for
  // it pass while the channel is idle.
  m_playingEvent = CreateEvent(nullptr, TRUE, TRUE, Format("FB%d Playing Event", number).c_str());
  // Auto-reset, so one signal releases one waiter and needs no reset afterwards.
  m_pauseReleaseEvent = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  if (auto make = ChannelServices::GetTransportMaker()) m_transport = make(this);
  if (auto make = ChannelServices::GetCutTransitionsMaker()) {
    // m_ownCuts owns the object and m_cutTransitions only points at it. Without an installed maker
    // both stay empty, which the cut calls of NodeChannel allow for.
    m_ownCuts = make(this);
    m_cutTransitions.store(m_ownCuts.get());
  }
  m_extensionEvent = CreateEvent(nullptr, FALSE, FALSE, Format("FB%d Accel Play", number).c_str());
  m_timer = std::make_unique<CPrecisionTimer>();
  m_nodeChannel = std::make_unique<NodeChannel>(*this);
  // The managers receive this channel while its constructor is still running, so the events, timer
  // and node channel are made before them.
  m_outputManager = std::make_unique<CSceneManager>(this, true);
  m_canvasManager = std::make_unique<CSceneManager>(this, false);
}

CFrameBuffer::~CFrameBuffer() {
  // Done while the node channel still exists, since its address is what identifies it there.
  SceneDrawSettings::ForgetCurrentChannel(m_nodeChannel.get());
  // Workers and play threads are stopped before the scene managers, event handles and transport
  // go, because a running job may still use them.
  StopWorkers();
  StopPlayThreads();
  DetachSyncPlay();
  ForgetPromptReceiver();
  m_canvasManager.reset();
  m_outputManager.reset();
  // Derived parts are already destroyed at this point, so only this class's own body can run; a
  // derived class has to shut its board down in its own destructor.
  CFrameBuffer::ShutdownBoard();
  // A view that is also the canvas view is left alone; only a separate one is destroyed here.
  if (IChannelView* view = GetView(); view && view != GetCanvasViewWindow()) view->Destroy();
  CloseHandle(m_asyncStopEvent);
  CloseHandle(m_playingEvent);
  CloseHandle(m_pauseReleaseEvent);
  m_aborting.store(true);
  m_boardPlayAbort.store(true);
  m_pauseTable.clear();
  m_loopTable.clear();
  m_transport.reset();
  CloseHandle(m_extensionEvent);
  m_alternate.reset();
  m_offscreen.reset();
  m_timer.reset();
}

// ---- board contract: base bodies ----

bool CFrameBuffer::MakeCurrentChannel(bool notify) { return m_manager && m_manager->MakeCurrentChannel(this, notify); }

// Compares numbers, not objects, and is false for a channel without a manager.
bool CFrameBuffer::IsCurrentChannel() const {
  return m_manager && m_manager->GetCurrentChannelNumber() == m_number.load();
}

// This refusal and those that follow leave their output parameters untouched, so a caller must not
// read them after false.
bool CFrameBuffer::SwapBoardWith(int32_t, CFrameBuffer*) { return false; }
bool CFrameBuffer::GetBoardVersionText(std::string*) { return false; }
bool CFrameBuffer::GetOutputGeometry(int32_t*, int32_t*, int32_t*, int32_t) { return false; }
bool CFrameBuffer::InitTranscodeShader(bool) { return false; }
bool CFrameBuffer::GetBoardId(std::string*) { return false; }
bool CFrameBuffer::GetGenlockSource(int32_t*) { return false; }
bool CFrameBuffer::SetGenlockSource(int32_t) { return false; }
// A channel with a board context draws each frame on the board as it comes (RenderFrameToBoard).
bool CFrameBuffer::StartBoardPlayback(int32_t) { return HasBoardContext(); }
bool CFrameBuffer::RenderFrameToBoard(int32_t, bool) { return false; }
bool CFrameBuffer::EndBoardPlayback(int32_t, bool, bool) {
  // Cleared whether or not there is a board context; the answer tells only about the context.
  m_boardCutPlaying.store(false);
  return HasBoardContext();
}
bool CFrameBuffer::Cue(bool, int32_t) { return false; }
bool CFrameBuffer::PreloadFrame(int32_t, bool) { return false; }
bool CFrameBuffer::SetVideoStandard(int32_t) { return false; }

void CFrameBuffer::SelectClipDevicePort() {
  ChannelServices::IClipDevice* device = ChannelServices::ClipDevice();
  if (!device) return;
  const int32_t ports = device->PortCount();
  // The port carries the channel's number. With 2 ports channel 3 leaves the active port as it is.
  if (ports >= m_number.load()) device->SetActivePort(m_number.load());
  // The cued clip is forgotten as soon as the device has any port, even if the active one was not
  // changed above.
  if (ports > 0) {
    if (IChannelMainFrame* frame = GetChannelMainFrame()) frame->ForgetCuedClip();
  }
}

int32_t CFrameBuffer::GetSwitcherDelay() const {
  ChannelServices::IClipDevice* device = ChannelServices::ClipDevice();
  return device ? device->SwitcherDelay() : 0;
}

bool CFrameBuffer::GetBoardTypeText(std::string* text) {
  if (!text) return false;
  // The text is filled in although the answer is false, so false does not mean an empty text here.
  if (!m_boardContext) {
    *text = "Offline";
    return false;
  }
  *text = m_manager && m_manager->IsStandardDefinitionBoard() ? "Obel/SD" : "Obel/HD";
  return true;
}

bool CFrameBuffer::GetVideoFormat(int32_t* code) {
  if (!code) return false;
  *code = m_videoFormat;
  return true;
}

// The low four bits name the video standard and the next four the scan. The whole code is kept
// even when SetVideoStandard refuses the standard.
bool CFrameBuffer::SetVideoFormat(int32_t code) {
  m_videoFormat = code;
  return SetVideoStandard(code & 0xF);
}

// Scan 1 is interlaced, 2 and 3 are not, and other scans leave it to the standard, of which only 3
// (1280 x 720) is not interlaced. So 0x13 gives true, and 0x03 false.
bool CFrameBuffer::IsInterlaced() const {
  switch ((m_videoFormat >> 4) & 0xF) {
  case 1: return true;
  case 2: case 3: return false;
  default: return (m_videoFormat & 0xF) != 3;
  }
}

// Scan 0 leaves the choice to the standard: 0x03 is progressive, 0x02 is not. Scans above 3 answer
// false here whatever the standard, so this is not the plain inverse of IsInterlaced.
bool CFrameBuffer::IsProgressive() const {
  const int32_t scan = (m_videoFormat >> 4) & 0xF;
  return scan == 2 || scan == 3 || (scan == 0 && (m_videoFormat & 0xF) == 3);
}

// For the base kind the document decides. Without a document both this and
// SupportsStandardDefinitionKind answer true.
bool CFrameBuffer::IsHighDefinitionKind(int32_t kind, int32_t, const IChannelDocument* document) {
  if (kind == kBoardKindBase) return !(document && document->IsStandardDefinition());
  return kind == kBoardKindAja || kind == kBoardKindDVI || kind == kBoardKindLeitch;
}

bool CFrameBuffer::SupportsStandardDefinitionKind(int32_t kind, const IChannelDocument* document) {
  if (kind == kBoardKindBase) return !document || document->IsStandardDefinition();
  return kind == 2 || kind == kBoardKindTarq || kind == kBoardKindDVI || kind == kBoardKindLeitch;
}

bool CFrameBuffer::IsHighDefinition() const {
  return IsHighDefinitionKind(GetBoardKind(), m_boardIndex, GetChannelDocument());
}

bool CFrameBuffer::SupportsStandardDefinition() const {
  return SupportsStandardDefinitionKind(GetBoardKind(), GetChannelDocument());
}

bool CFrameBuffer::IsExternalBoard() const {
  const int32_t kind = GetBoardKind();
  // Kind 2 counts as external but is not one of the back-ends, so the two questions differ for it.
  return kind == 2 || IsBoardBackEnd();
}

bool CFrameBuffer::IsBoardBackEnd() const {
  const int32_t kind = GetBoardKind();
  return kind == kBoardKindAja || kind == kBoardKindTarq || kind == kBoardKindDVI || kind == kBoardKindLeitch;
}

bool CFrameBuffer::SetOptionBits(uint32_t mask, bool on) {
  if (on) {
    // One atomic step in either direction, so two threads changing different bits do not undo each
    // other's change.
    m_videoOptions.fetch_or(mask);
  } else {
    m_videoOptions.fetch_and(~mask);
  }
  return true;
}

bool CFrameBuffer::GetVideoOption(int32_t code) const {
  const OptionCode* option = FindOption(code);
  if (!option) return false;
  // With bit 0x1 set, code 0 answers true and code 1 false.
  const bool set = (m_videoOptions.load() & option->bit) != 0;
  // A pair's off code answers whether the option is off.
  return option->state == 0 ? !set : set;
}

bool CFrameBuffer::SetVideoOption(int32_t code, int32_t value) {
  const OptionCode* option = FindOption(code);
  if (!option) return false;
  // The value matters only for codes with state -1. A paired code ignores it: code 1 clears its
  // bit even with value 1.
  const bool on = option->state < 0 ? value != 0 : option->state == 1;
  return SetOptionBits(option->bit, on);
}

bool CFrameBuffer::SetVideoOptions(uint32_t mask) {
  bool all = true;
  for (int32_t bit = 0; bit <= 15; ++bit) {
    // Bit 1 goes to code 27 and bit 14 to code 40. The loop goes on after a refusal, so the
    // remaining bits are still applied.
    const int32_t code = bit == 15 ? 41 : 26 + bit;
    if (!SetVideoOption(code, (mask >> bit) & 1)) all = false;
  }
  return all;
}

void CFrameBuffer::SetVideoInputOption(int32_t option, bool on) {
  // An option out of range is ignored here and reads as false in GetVideoInputOption, which also
  // keeps a negative shift from happening.
  if (option < 0 || option >= kVideoInputOptions) return;
  if (on) {
    m_videoInputOptions.fetch_or(1u << option);
  } else {
    m_videoInputOptions.fetch_and(~(1u << option));
  }
}

bool CFrameBuffer::GetVideoInputOption(int32_t option) const {
  if (option < 0 || option >= kVideoInputOptions) return false;
  return (m_videoInputOptions.load() >> option) & 1u;
}

bool CFrameBuffer::GetBoardStatusText(std::string* text) {
  if (text) *text = "N/A";
  return false;
}

bool CFrameBuffer::GetBoardFlag(int32_t bit) const {
  // Nine flags, bits 0 to 8; another bit reads as false and cannot be set.
  if (bit < 0 || bit > 8) return false;
  return (m_boardFlags >> bit) & 1;
}

void CFrameBuffer::SetBoardFlag(int32_t bit, bool on) {
  if (bit < 0 || bit > 8) return;
  if (on) {
    m_boardFlags |= 1u << bit;
  } else {
    m_boardFlags &= ~(1u << bit);
  }
}

bool CFrameBuffer::ApplyBoardSettings(const BoardConfigRecord& config) {
  const int32_t slot = GetBoardSlot();
  // The slot is the index into the record's outputs, so a channel without a slot from 0 to 3 stops
  // before anything is changed.
  if (slot < 0 || slot > 3) return false;
  const BoardOutputSettings& p = config.outputs[slot];
  bool ok = SetVideoFormat(p.videoFormat);
  // Setting 1 sends the first code of its row, any other value the second: settings[3] at 1 sends
  // code 9, at 0 code 8.
  static constexpr int32_t kPairs[5][2] = {{0, 1}, {2, 3}, {19, 20}, {9, 8}, {6, 7}};
  // The call stands to the left of `&& ok`, here and below, so that a refused setting does not
  // keep the later ones from being applied.
  for (int i = 0; i < 5; ++i) ok = SetVideoOption(p.settings[i] == 1 ? kPairs[i][0] : kPairs[i][1], 0) && ok;
  ok = SetVideoOption(18, p.option18) && ok;
  ok = SetVideoOption(17, p.option17) && ok;
  ok = SetBoardWordB(p.boardWordB) && ok;
  ok = SetVideoOption(25, p.option25) && ok;
  ok = SetGenlockSource(p.genlockSource) && ok;
  ok = SetVideoOption(p.option23Setting == 1 ? 23 : 24, p.option23Value) && ok;
  ok = SetVideoOptions(p.optionMask) && ok;
  // The version is looked at last: a record of version 2 or above answers false with its settings
  // already sent.
  return ok && config.version < 2;
}

bool CFrameBuffer::GoToFrame(int32_t frame) {
  // The event goes out before the scenes are asked. Their answer is not used, so the result is
  // true even if they are not ready.
  if (IChannelEvents* events = ChannelServices::ChannelEvents()) events->FireKestoFrame(1, m_number.load(), frame);
  m_outputManager->AreScenesReadyAtFrame(frame);
  return true;
}

bool CFrameBuffer::ReportStreamError(int32_t code) {
  IChannelMainFrame* frame = GetChannelMainFrame();
  // False covers both a missing main frame and one that suppresses these errors; in neither case
  // is the code passed on.
  if (!frame || frame->SuppressesStreamErrors()) return false;
  return frame->ReportStreamError(code, m_number.load());
}

bool CFrameBuffer::SetPlaying(bool on) {
  m_playing.store(on);
  if (IChannelView* view = GetView()) view->SetPlaying(on);
  return true;
}

void CFrameBuffer::SetAbort(bool on) {
  // Both flags move together here, but either of them alone makes IsAborted true.
  m_aborting.store(on);
  m_boardPlayAbort.store(on);
}

bool CFrameBuffer::IsAborted() const { return m_aborting.load() || m_boardPlayAbort.load(); }

void CFrameBuffer::SetContinue(bool on) {
  // Continuing is a release of a key pause of type 1. Switching it off has no effect, since a
  // released pause is not taken back.
  if (on) ReleaseKeyPause(1);
}

bool CFrameBuffer::ReleaseKeyPause(int32_t type) {
  // A held pause comes first and ends the call; the end triggers are looked at only when nothing
  // was held.
  if (ReleaseHeldPause()) return true;
  if (type == 1) {
    // Type 1 asks one side only: the output manager while the output is swapped, otherwise the
    // canvas manager.
    CSceneManager* side = m_outputSwapped.load() ? m_outputManager.get() : m_canvasManager.get();
    return side->IsEndTriggerPending(1);
  }
  if (type == 2) return FireEndTriggers(2);
  return false;
}

bool CFrameBuffer::FireEndTriggers(int32_t kind) {
  if (kind != 2) return false;
  // The two sides are asked in separate statements, so the canvas manager is asked even if the
  // output has already said yes.
  const bool output = m_outputManager && m_outputManager->IsEndTriggerPending(2);
  const bool canvas = m_canvasManager && m_canvasManager->IsEndTriggerPending(2);
  return output || canvas;
}

float CFrameBuffer::GetFrameRate() const { return m_manager ? m_manager->GetFrameRate() : kFrameRateWithoutManager; }

// ---- caption and label ----

std::string CFrameBuffer::GetChannelLabel() const {
  return Format("FB%d", m_number.load()) + (IsHighDefinition() ? " (HD)" : " (SD)");
}

// More than a query: for the current channel it also renews the frame window's text, and with a
// main frame it refreshes the channel's status display. A channel that is not current gets a short
// form without base and folder.
std::string CFrameBuffer::GetCaption() {
  CSceneElements* scene = GetCurrentScene();
  const std::string mark = scene && scene->IsModified() ? "*" : " ";
  const std::string message = GetCurrentMessageName();
  std::string caption;
  if (IsCurrentChannel()) {
    IChannelMainFrame* frame = GetChannelMainFrame();
    const std::string folder = frame ? frame->GetAssetDirectory("Messages") : std::string();
    const std::string base = GetSceneBaseName(scene);
    // With a base scene the mark of a modified scene moves behind the base name: message 12 on
    // base 7 gives "Msg: 12  Base: 7*", without a base "Msg: 12*".
    if (!base.empty()) {
      caption = "Msg: " + message + "  Base: " + base + mark + "   Dir: " + folder + "   ";
    } else {
      caption = "Msg: " + message + mark + "  Dir: " + folder + "   ";
    }
    if (GetView() && GetView()->HasFrameWindow()) {
      GetView()->SetFrameWindowText("Msg: " + message + mark + "  " + GetChannelLabel() + GetCaptionSuffix());
    }
  } else {
    caption = "Msg: " + message + mark + "  ";
  }
  caption += GetChannelLabel() + GetCaptionSuffix();
  if (m_antialiasActive) caption += " : Full Scene Antialias Active";
  caption += AntialiasSuffix(m_antialiasIndex);
  if (IChannelMainFrame* frame = GetChannelMainFrame()) frame->RefreshChannelStatus(*this);
  return caption;
}

// ---- status ----

bool CFrameBuffer::ReportStatusChange(const std::string& text) {
  std::string stored;
  {
    // Held only for the copy. The event and the log run without the lock, because a handler that
    // asks for the status text would otherwise wait for itself.
    std::lock_guard<std::mutex> lock(m_statusLock);
    stored = m_statusText;
  }
  // The comparison is with the stored text, which this method does not update. The caller has to
  // store the new one afterwards, or the same change is reported again.
  if (stored == text) return false;
  // An empty text is reported as "Resumed": channel 2 sends "FB2 Resumed".
  const std::string reported = "FB" + std::to_string(m_number.load()) + " " + (text.empty() ? "Resumed" : text);
  if (IChannelEvents* events = ChannelServices::ChannelEvents()) events->FireKestoStatus(6, reported);
  ChannelServices::Log("StatusText", 3, "%s", reported.c_str());
  return true;
}

std::string CFrameBuffer::GetStatusText() {
  std::string text = m_outputManager->GetSceneStatusText();
  // The output side has precedence; the canvas's text counts only during a preview and when the
  // output has none.
  if (text.empty() && m_previewPlaying.load()) text = m_canvasManager->GetSceneStatusText();
  // Reported before the text is stored, since the report compares it with the old one. Asking for
  // the status can therefore fire an event.
  ReportStatusChange(text);
  std::lock_guard<std::mutex> lock(m_statusLock);
  m_statusText = text;
  return m_statusText;
}

bool CFrameBuffer::HasStatusText() const {
  std::lock_guard<std::mutex> lock(m_statusLock);
  return !m_statusText.empty();
}

void CFrameBuffer::SetStatusText(const std::string& text) {
  if (text.empty()) {
    // An empty text does not blank the status: it is worked out again from the scenes.
    GetStatusText();
  } else {
    ReportStatusChange(text);
    std::lock_guard<std::mutex> lock(m_statusLock);
    m_statusText = text;
  }
  // The last parameter is 1 here and 0 in PostStatusText, which tells the two refreshes apart.
  if (const ReceiverId frame = GetMainFrame()) PostMessage(frame, kMsgStatusRefresh, 0, 1);
}

void CFrameBuffer::ShowStatusText(const std::string& text) {
  // SetStatusText reports the change and posts the refresh itself: one report per change.
  SetStatusText(text);
}

void CFrameBuffer::PostStatusText(const std::string& text) {
  {
    std::lock_guard<std::mutex> lock(m_statusLock);
    // Kept apart from m_statusText: a posted text neither replaces the status nor is reported as a
    // change of it.
    m_postedStatus = text;
  }
  if (const ReceiverId frame = GetMainFrame()) PostMessage(frame, kMsgStatusRefresh, 0, 0);
}

bool CFrameBuffer::HasPostedStatus() const {
  std::lock_guard<std::mutex> lock(m_statusLock);
  return !m_postedStatus.empty();
}

std::string CFrameBuffer::GetPostedStatus() const {
  std::lock_guard<std::mutex> lock(m_statusLock);
  return m_postedStatus;
}

// ---- playlist lines ----

bool CFrameBuffer::PlayLine(bool synchronous, const PlayLineRequest* line) {
  if (!line) return false;
  HANDLE done = INVALID_HANDLE_VALUE;
  // Only a posted line needs an event: SendMessage hands the line over within the call, while
  // PostMessage returns at once and the wait further down ends when the block is destroyed.
  if (!synchronous) {
    const long clock = long(std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now().time_since_epoch())
                                .count());
    char name[48];
    std::snprintf(name, sizeof name, "PlayMsgDone%ld", clock);
    done = CreateEvent(nullptr, TRUE, FALSE, name);
  }
  // The effect is set up on the calling thread before the message leaves, with the GL context
  // active just for that step.
  if (line->cutNeedsSetup) {
    SetGLContextActive(true, false);
    SetupCutEffect(line);
    SetGLContextActive(false, false);
  }
  auto block = std::make_unique<PlayLineBlock>();
  block->channel = m_number.load();
  block->event = done;
  block->line = line->line;
  const ReceiverId frame = GetMainFrame();
  bool delivered = false;
  if (synchronous) {
    // The result of SendMessage is not used, so delivery is judged beforehand by whether the main
    // frame has a receiver on the hub.
    delivered = frame != 0 && GetMessageHub() && GetMessageHub()->HasReceiver(frame);
    if (delivered) SendMessage(frame, kMsgPlayLine, WPARAM(line->number), 0, ParamBlock(std::move(block)));
  } else if (frame) {
    // Ownership of the block moves into the message; after this line the sender holds only the
    // event handle.
    delivered = PostMessage(frame, kMsgPlayLine, WPARAM(line->number), 0, ParamBlock(std::move(block))) != FALSE;
  }
  // An undelivered line is not waited for, nor is one whose event could not be created.
  if (delivered && !synchronous && done) {
    MessageHub* hub = GetMessageHub();
    // On the hub's own thread a plain wait would block the thread that has to handle the message.
    // It therefore waits in steps of 10 ms and pumps in between, while other threads can simply
    // wait.
    if (hub && hub->IsHubThread()) {
      while (WaitForSingleObject(done, kPumpStepMs) == WAIT_TIMEOUT) hub->PumpMessages();
    } else {
      WaitForSingleObject(done, INFINITE);
    }
  }
  // Closed only after the wait, as the block signals this handle when it is destroyed.
  if (done != INVALID_HANDLE_VALUE && done) CloseHandle(done);
  return delivered;
}

// ---- frames ----

void CFrameBuffer::SetCurrentFrame(int32_t frame, bool updateTransport) {
  // Read before the store at the end, since a queued jump needs both the old and the new frame.
  const int32_t old = m_currentFrame.load();
  IChannelView* view = GetView();
  // The jump is queued only for a canvas view, with the transport following and in field mode 2,
  // and regardless of updateTransport.
  if (m_transport && view && view->IsCanvasView() && m_transportFollow.load() && m_fieldMode.load() == 2) {
    m_transport->QueueGoTo(old, frame);
  }
  if (updateTransport && m_transport) {
    // The target is set before the signal, so that a transport woken by it finds the new frame.
    m_transport->SetFrameTarget(frame);
    if (!m_transport->IsRunning() && IsPlaying()) m_transport->Signal();
    m_transport->PostFrameToBar(frame);
  }
  m_currentFrame.store(frame);
}

void CFrameBuffer::SetFrameOrPlayFrame(int32_t frame, bool playFrame) {
  // During a play the frame goes to the play counter and the current frame keeps its value for
  // when the play ends. Without a play, playFrame makes no difference.
  if (IsPlaying() && playFrame) {
    m_playFrame.store(frame);
    return;
  }
  SetCurrentFrame(frame, false);
}

int32_t CFrameBuffer::GetDisplayFrame() const { return IsPlaying() ? m_playFrame.load() : m_currentFrame.load(); }

int32_t CFrameBuffer::GetDisplayEndFrame() const { return IsPlaying() ? m_playEndFrame.load() : m_endFrame.load(); }

void CFrameBuffer::SetTransportFrame(int32_t frame, bool step) {
  if (!m_transport) return;
  // Moves the transport's target only; m_currentFrame is not changed, unlike in SetCurrentFrame.
  // The bar is told only for a step.
  m_transport->SetFrameTarget(frame);
  if (!m_transport->IsRunning() && IsPlaying()) m_transport->Signal();
  if (step) m_transport->PostFrameToBar(frame);
}

int32_t CFrameBuffer::GetTransportFrame() const { return m_transport ? m_transport->GetFrameTarget() : 0; }

int32_t CFrameBuffer::WaitTransportFrame(DWORD milliseconds) {
  // -1 means there was nothing to wait for, and it comes back at once without using up the time.
  if (!IsPlaying() || !m_transport) return -1;
  return m_transport->WaitFrame(milliseconds);
}

// ---- events ----

void CFrameBuffer::SetPlayingEvents(bool signalled, bool includeCanvas) {
  if (signalled) {
    SetEvent(m_playingEvent);
  } else {
    ResetEvent(m_playingEvent);
  }
  // The canvas view's own event follows only for the current channel, so other channels do not
  // change it.
  if (!includeCanvas || !IsCurrentChannel()) return;
  if (IChannelView* canvas = GetCanvasViewWindow()) canvas->SetPlayingEvent(signalled);
}

// ---- numbers ----

void CFrameBuffer::SetNumber(int32_t number) {
  m_number.store(number);
  // The board context keeps the number too and has to be told, or the two would differ.
  if (m_boardContext) m_boardContext->SetChannelNumber(number);
}

// ---- small operations ----

intptr_t CFrameBuffer::GetLastUndoValue() const {
  IChannelDocument* document = GetChannelDocument();
  return document ? document->LastUndoValue() : 0;
}

void CFrameBuffer::SetMultiEffectTake(bool on) {
  // The exchange reads and sets in one step, so only a real change from on to off gets past the
  // next line.
  const bool was = m_multiEffectTake.exchange(on);
  if (!was || on) return;
  if (CSceneGraph* graph = CanvasGraph()) graph->GetLastOutFrameCached(true);
}

// ---- clocks ----

void CFrameBuffer::AttachClockManager(std::unique_ptr<IClockManager> manager) {
  m_clockManager = std::move(manager);
  // The manager is stored before the channel registers with it. Passing null drops the earlier
  // one, after which WakeClocks and ClockCommand answer false.
  if (m_clockManager) m_clockManager->RegisterChannel(this);
}

bool CFrameBuffer::WakeClocks() { return m_clockManager && m_clockManager->Wake(); }

bool CFrameBuffer::ClockCommand(const int32_t* commands) {
  if (!m_clockManager) return false;
  int32_t held = 0;
  bool stopAndWake = false;
  // The commands are a list ended by 0, carried out in order. A null list does nothing and still
  // answers true. Each 1 needs a later 2, since locks still held at the end are not released here.
  for (const int32_t* code = commands; code && *code; ++code) {
    switch (*code) {
    case 1:
      // Only the outermost lock and unlock pass stopAndWake on, and 4 must come before them to
      // count: 4, 1, 2, 0 locks and unlocks with true, while 1, 4, 2, 0 locks with false and
      // unlocks with true.
      m_clockManager->Lock(stopAndWake && held == 0);
      ++held;
      break;
    case 2:
      // An unlock without a lock from this list is skipped, so the count cannot go below zero.
      if (held == 0) break;
      --held;
      m_clockManager->Unlock(stopAndWake && held == 0);
      break;
    case 4: stopAndWake = true; break;
    case 8: m_clockManager->SetHold(true); break;
    case 16: m_clockManager->SetHold(false); break;
    case 32:
    case 64: {
      // The refresh runs under the lock: it uses the one the list already holds, or takes one for
      // itself and gives it back. Code 64 passes true, code 32 false.
      const bool lockHere = held == 0;
      if (lockHere) m_clockManager->Lock(false);
      m_clockManager->RefreshDialog(*code == 64);
      if (lockHere) m_clockManager->Unlock(false);
      break;
    }
    default: break;
    }
  }
  return true;
}

// ---- view regions ----

ViewRegion& CFrameBuffer::GetViewport(int32_t index) { return m_regions[index & 3]; }

// Goes by m_selectedRegion, which is separate from the m_currentRegion whose matrix scenes are
// given.
ViewRegion& CFrameBuffer::GetCurrentViewport() { return m_regions[m_selectedRegion & 3]; }

void CFrameBuffer::SetMultiView(bool on) {
  // A change asked for while cueing, held or playing is dropped and not made up for later.
  if (IsCueing() || IsHeld() || IsPlaying()) return;
  m_multiView.store(on);
}

void CFrameBuffer::SetViewport(int32_t index, const ViewRegion& region) {
  std::lock_guard lock(m_viewLock);
  m_regions[index & 3] = region;
}

void CFrameBuffer::SetViewKind(int32_t index, int32_t kind) {
  std::lock_guard lock(m_viewLock);
  m_regions[index & 3].kind = kind;
}

CFrameBuffer::ViewState CFrameBuffer::ReadViewState(int32_t index) const {
  // Kind and eye are copied under one lock, so the caller gets a pair that belongs together and
  // can use it without the lock.
  std::lock_guard lock(m_viewLock);
  const ViewRegion& region = m_regions[index & 3];
  ViewState state;
  state.kind = region.kind;
  for (size_t i = 0; i < state.eye.size(); ++i) state.eye[i] = region.camera[i];
  return state;
}

void CFrameBuffer::ResetViewRegions() {
  std::lock_guard lock(m_viewLock);
  for (ViewRegion& region : m_regions) {
    // The kind survives the reset; the other values of the region, camera and matrix included, go
    // back to their defaults.
    const int32_t kind = region.kind;
    region = ViewRegion{};
    region.kind = kind;
  }
}

}  // namespace kesto
