/*
 * Lets scripts read and drive the canvas: its selection, frame position, text style, picture
 * format, and mouse and key input. An object takes the bound view when it is made and joins a live
 * list, through which RepointCanvasObjects hands a new view, or none, to every object alive;
 * members therefore have to cope with a null view. Input goes to the window that CanvasWindowOf
 * picks, and format changes pass through SetCanvasFormat to the view's channel and the main frame.
 * The bound view, the window override and the safe-title area are shared by all canvas objects.
 */
#include "automation/CanvasProxy.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <vector>

#include "automation/AutomationErrors.h"
#include "automation/AutomationShell.h"
#include "automation/CanvasWindow.h"
#include "automation/FontProxy.h"
#include "automation/StyleSources.h"
#include "automation/ObjectMakers.h"
#include "automation/Selection.h"
#include "automation/ValueObjects.h"
#include "canvas/MfcglView.h"
#include "canvas/MfcglViewHost.h"
#include "document/TimelineDoc.h"
#include "outside/velmar2dcg/Velmar2dCGWnd.h"
#include "platform/Registry.h"
#include "playout/FrameBuffer.h"
#include "scene/SceneGraph.h"

namespace kesto {
namespace {

// Plain pointers that own nothing: the constructor adds the object and the destructor takes it
// out.
std::vector<CActiveCanvasProxy*> g_liveCanvasObjects;
CMfcglView* g_boundView = nullptr;
ISelectionOwner* g_windowOverride = nullptr;

// The safe-title area scripts set and read (x, y, width, height).
struct SafeTitleArea {
  float x = 0, y = 0, width = 0, height = 0;
};
// One area for the whole process, so a value set through one canvas object is read back through
// any other, and it outlasts a change of view.
SafeTitleArea g_safeTitle;

// The character message, in which Ctrl with a letter arrives as the letter's place in the
// alphabet: Z gives 26 and Y gives 25.
constexpr UINT kCharMessage = 0x0102;
constexpr int32_t kUndoKey = 26;  // Ctrl+Z
constexpr int32_t kRedoKey = 25;  // Ctrl+Y
constexpr const char* kUserResolutionKey = "Software\\Velmar\\Kesto\\User Resolution";
constexpr const char* kPluginResolutionKey = "Software\\Velmar\\Kesto\\User Resolution\\Plugin";

IAutomationFrame* MainFrame() { return AutomationMainFrame(); }

// A result of object type that holds null, so a member declared VT_DISPATCH still answers with
// that type when there is nothing to hand out.
Variant NoObject() { return Variant::Dispatch(nullptr); }

CFrameBuffer* ChannelOf(CMfcglView* view) { return view ? view->GetCurrentFrameBuffer() : nullptr; }

// A text longer than 63 characters is cut off but still terminated, since snprintf is given the
// buffer's size.
std::string Printed(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// Stores the format as text, so a rate of 29.97 is written as "29.970000". The values go into the
// Plugin subkey first and the parent key's Selected entry is set to that subkey's name afterwards.
// Each key is handled on its own: if one cannot be opened it is skipped without an error, and the
// other is still tried.
void WriteUserResolution(int32_t width, int32_t height, double rate, double aspect) {
  HKEY key = nullptr;
  if (RegCreateKeyEx(HKEY_CURRENT_USER, kPluginResolutionKey, &key) == ERROR_SUCCESS) {
    RegSetString(key, "Width", std::to_string(width));
    RegSetString(key, "Height", std::to_string(height));
    RegSetString(key, "FPS", Printed("%f", rate));
    RegSetString(key, "PixelAspect", Printed("%f", aspect));
    RegSetString(key, "AspectGraphics", "1");
    RegCloseKey(key);
  }
  if (RegCreateKeyEx(HKEY_CURRENT_USER, kUserResolutionKey, &key) == ERROR_SUCCESS) {
    RegSetString(key, "Selected", "Plugin");
    RegCloseKey(key);
  }
}

}  // namespace

// ---- the live list ----

CActiveCanvasProxy::CActiveCanvasProxy() : m_view(g_boundView) { g_liveCanvasObjects.push_back(this); }

// Without this removal the next RepointCanvasObjects would call SetView on a destroyed object.
CActiveCanvasProxy::~CActiveCanvasProxy() {
  g_liveCanvasObjects.erase(std::remove(g_liveCanvasObjects.begin(), g_liveCanvasObjects.end(), this),
                            g_liveCanvasObjects.end());
}

// Stores the view before the loop, so objects made later start with it too. Passing null detaches
// every live object, and their members then fall back to their results for no view.
void RepointCanvasObjects(CMfcglView* view) {
  g_boundView = view;
  for (CActiveCanvasProxy* object : g_liveCanvasObjects) object->SetView(view);
}

CMfcglView* GetBoundCanvasView() { return g_boundView; }

void SetCanvasWindowOverride(ISelectionOwner* window) { g_windowOverride = window; }

// The null check comes first, so the override counts only while there is a view; callers may take
// a non-null window as proof that their view is non-null. Without an override the window comes
// from the view's selection, and the result is null if that selection is missing or is not a
// CSelectionOwnerSource.
ISelectionOwner* CanvasWindowOf(CMfcglView* view) {
  if (view == nullptr) return nullptr;
  if (g_windowOverride) return g_windowOverride;
  auto* selection = dynamic_cast<CSelectionOwnerSource*>(view->GetSelection());
  return selection ? selection->OwnerWindow() : nullptr;
}

// ---- the canvas format ----

std::pair<int32_t, int32_t> PixelAspectFraction(double aspect) {
  // Five decimals over 10^5, reduced: the same fraction the decimal steps would give, without
  // numerators past 32 bits for values just below a whole number.
  const int64_t denominator = 100000;
  const int64_t numerator = std::llround(aspect * double(denominator));
  // Zero, negative values and positive ones too small for five decimals fall back to square
  // pixels, which also keeps a zero numerator out of the raster.
  if (numerator <= 0) return {1, 1};
  const int64_t divisor = std::gcd(numerator, denominator);
  // For 1.2 the numerator is 120000 and the divisor 20000, which gives 6/5; 0.9 gives 9/10. The
  // limit is applied after reducing, so only a numerator that is still too large is cut to
  // INT32_MAX.
  return {int32_t(std::min<int64_t>(numerator / divisor, INT32_MAX)), int32_t(denominator / divisor)};
}

// Two values mean "leave as it is": -1.0 for the pixel aspect and 0.0 for the frame rate. Without
// a main frame nothing changes, not even the channel. Without a channel the aspect and rate still
// reach the main frame, but the width and height go nowhere, as only the raster takes them.
void SetCanvasFormat(int32_t width, int32_t height, double pixelAspect, double frameRate) {
  IAutomationFrame* frame = MainFrame();
  if (frame == nullptr) return;
  CMfcglView* view = g_boundView;
  CFrameBuffer* channel = ChannelOf(view);
  const bool keepAspect = pixelAspect == -1.0;
  const bool keepRate = frameRate == 0.0;
  if (channel != nullptr) {
    // The raster is read, altered and set back as a whole, so the fields not touched here keep
    // their values.
    SceneRaster raster = channel->GetRaster();
    raster.width = width;
    raster.height = height;
    if (!keepAspect) std::tie(raster.aspectNum, raster.aspectDen) = PixelAspectFraction(pixelAspect);
    if (!keepRate) raster.frameRate = float(frameRate);
    channel->SetRaster(raster);
  }
  if (!keepAspect) frame->SetPixelAspect(pixelAspect);
  if (!keepRate) frame->SetFramesPerSecond(float(frameRate));
}

// Scales a point from a picture of the sender's size to the client area and packs it as mouse
// messages expect, y in the high word and x in the low. With a 1920 by 1080 client area, the point
// 100,50 in a 960 by 540 picture becomes 200,100, packed as 100 * 65536 + 200 = 6553800. A zero
// width or height would divide by zero, so it yields point 0,0.
LPARAM RemoteMousePoint(int32_t clientWidth, int32_t clientHeight, int32_t x, int32_t y, int32_t width, int32_t height) {
  if (width == 0 || height == 0) return 0;
  const auto px = int32_t(double(clientWidth) / double(width) * double(x) + 0.5);
  const auto py = int32_t(double(clientHeight) / double(height) * double(y) + 0.5);
  // The mask on x matters for negative values, whose upper bits would otherwise overwrite y in the
  // high word.
  return LPARAM((uint32_t(py & 0xFFFF) << 16) | uint32_t(px & 0xFFFF));
}

// ---- the members ----

Variant CActiveCanvasProxy::GetSelection(const DispatchArgs&) {
  if (m_view == nullptr) return NoObject();
  return Variant::AttachDispatch(m_view->GetSelectionDispatch());
}

// The count is the scene graph's last out frame, or 0 when the view, document or graph is missing.
Variant CActiveCanvasProxy::GetFrameCount(const DispatchArgs&) {
  CTimelineDoc* document = m_view ? m_view->GetDocument() : nullptr;
  CSceneGraph* graph = document ? document->GetSceneGraph() : nullptr;
  return Variant(graph ? graph->GetLastOutFrame() : 0);
}

// The rectangle starts zeroed, so without a view the script gets a size object of 0 by 0 and not a
// null object.
Variant CActiveCanvasProxy::GetWindowDimension(const DispatchArgs&) {
  RECT client{};
  if (m_view) client = m_view->ClientRect();
  return Variant::AttachDispatch(new CSizeProxy(client.right - client.left, client.bottom - client.top));
}

Variant CActiveCanvasProxy::GetCurrentMessage(const DispatchArgs&) {
  CTimelineDoc* document = m_view ? m_view->GetDocument() : nullptr;
  return Variant(document ? document->GetPathName() : std::string());
}

Variant CActiveCanvasProxy::GetPlaying(const DispatchArgs&) { return Variant::Bool(m_view && m_view->IsChannelPlaying()); }

Variant CActiveCanvasProxy::GetField(const DispatchArgs&) {
  CFrameBuffer* channel = ChannelOf(m_view);
  return Variant(channel ? channel->GetFieldMode() : 0);
}

void CActiveCanvasProxy::SetField(const DispatchArgs&, const Variant& value) {
  if (m_view) m_view->SetChannelFieldMode(value.I4());
}

// The view's translation mode; without a view it reads true.
Variant CActiveCanvasProxy::GetTranslationMode(const DispatchArgs&) {
  // Tests only the translate bit, so other input mode bits do not affect the answer.
  return Variant::Bool(m_view == nullptr || (m_view->GetInputMode() & CMfcglView::kInputTranslate) != 0);
}

void CActiveCanvasProxy::SetTranslationMode(const DispatchArgs&, const Variant& value) {
  if (m_view == nullptr) return;
  Variant on;
  // A value that cannot be converted to a boolean leaves both the input mode and the translation
  // pane as they were.
  if (FAILED(VariantChangeType(on, FollowReferences(value).Dereferenced(), 0, VT_BOOL))) return;
  const bool translate = on.BoolValue() != VARIANT_FALSE;
  m_view->SetInputMode(translate ? CMfcglView::kInputTranslate : 0);
  canvas::ViewHost().ShowTranslationPane(translate);
}

Variant CActiveCanvasProxy::GetOverstrikeEnabled(const DispatchArgs&) {
  IAutomationFrame* frame = MainFrame();
  return Variant::Bool(frame != nullptr && !frame->IsInsertMode());
}

void CActiveCanvasProxy::SetOverstrikeEnabled(const DispatchArgs&, const Variant& value) {
  IAutomationFrame* frame = MainFrame();
  if (frame == nullptr) return;
  // Insert mode is the opposite of overstrike, so equal flags mean the wrong mode is on. Asking
  // for overstrike while insert is on compares true with true and flips; asking again compares
  // true with false and does nothing.
  const bool overstrike = value.BoolValue() != VARIANT_FALSE;
  // The insert/overstrike command flips the main frame's mode.
  if (overstrike == frame->IsInsertMode()) frame->SetInsertMode(!frame->IsInsertMode());
}

// Returns the document's path whether or not a save is running, the same value as CurrentMessage,
// and an empty string without a document.
Variant CActiveCanvasProxy::GetDocumentBeingSaved(const DispatchArgs&) {
  CTimelineDoc* document = m_view ? m_view->GetDocument() : nullptr;
  return Variant(document ? document->GetPathName() : std::string());
}

Variant CActiveCanvasProxy::GetRenderToQuon(const DispatchArgs&) {
  return Variant::Bool(m_view && m_view->IsEditingOnOutput());
}

Variant CActiveCanvasProxy::GetSafeTitle(const DispatchArgs&) {
  // The area is kept as position and size but handed out as edges: a stored 10,20 with size 100 by
  // 50 becomes the rectangle 10,20,110,70.
  const SafeTitleArea& a = g_safeTitle;
  return Variant::AttachDispatch(
      new CRectProxy(int32_t(a.x), int32_t(a.y), int32_t(a.x + a.width), int32_t(a.y + a.height)));
}

void CActiveCanvasProxy::SetSafeTitle(const DispatchArgs&, const Variant& value) {
  auto* rect = dynamic_cast<CRectProxy*>(value.DispatchValue());
  if (rect == nullptr) return;  // anything but a rectangle object is ignored
  // Turns edges back into a size, the reverse of GetSafeTitle. The area is stored even without a
  // view; only the redraw needs one.
  g_safeTitle = {float(rect->Left()), float(rect->Top()), float(rect->Right() - rect->Left()),
                 float(rect->Bottom() - rect->Top())};
  if (m_view) m_view->OnDraw(nullptr);
}

Variant CActiveCanvasProxy::GetScene(const DispatchArgs&) {
  CSceneGraph* graph = m_view ? m_view->GetActiveSceneGraph() : nullptr;
  if (graph == nullptr) return NoObject();
  // This record is a local, so its address is good only until the call returns.
  SceneObjectCaller caller{m_applicationPrefix};
  return Variant::AttachDispatch(graph->GetProxy(&caller));
}

// Without a view the coordinate comes back unchanged; ClientToScreenY does the same.
Variant CActiveCanvasProxy::ClientToScreenX(const DispatchArgs& args) {
  return Variant(m_view ? m_view->ClientToScreenX(args.I4(0)) : args.I4(0));
}

Variant CActiveCanvasProxy::ClientToScreenY(const DispatchArgs& args) {
  return Variant(m_view ? m_view->ClientToScreenY(args.I4(0)) : args.I4(0));
}

// The arguments are the message, its WPARAM, the point, and the size of the picture the point was
// measured in, which need not match the canvas window.
Variant CActiveCanvasProxy::RemoteMouse(const DispatchArgs& args) {
  ISelectionOwner* window = CanvasWindowOf(m_view);
  if (window == nullptr) return {};
  // No check of m_view is needed here, because CanvasWindowOf returns null for a null view.
  const RECT client = m_view->ClientRect();
  const LPARAM point = RemoteMousePoint(client.right - client.left, client.bottom - client.top, args.I4(2), args.I4(3),
                                        args.I4(4), args.I4(5));
  // Going through uint32_t stops sign extension where WPARAM has 64 bits: -1 arrives as
  // 0xFFFFFFFF.
  window->SendMessage(UINT(args.I4(0)), WPARAM(uint32_t(args.I4(1))), point);
  return {};
}

Variant CActiveCanvasProxy::RemoteKey(const DispatchArgs& args) {
  ISelectionOwner* window = CanvasWindowOf(m_view);
  if (window == nullptr) return {};
  const UINT message = UINT(args.I4(0));
  const int32_t key = args.I4(1);
  // Only character messages are turned into undo and redo commands. Another message that carries
  // 25 or 26 as its key is passed on as it stands.
  if (message == kCharMessage && (key == kUndoKey || key == kRedoKey)) {
    window->SendMessage(keys::kCommand, WPARAM(key == kUndoKey ? kCanvasUndoCommand : kCanvasRedoCommand), 0);
    return {};
  }
  // Argument 2 fills the low word and argument 3 the part above it, so 1 and 30 give 30 * 65536 +
  // 1 = 1966081. The shift is done in 64 bits because a high word of 0x8000 or more would overflow
  // 32.
  const LPARAM parameter = LPARAM((int64_t(args.I4(3)) << 16) + (args.I4(2) & 0xFFFF));
  window->SendMessage(message, WPARAM(uint32_t(key)), parameter);
  return {};
}

Variant CActiveCanvasProxy::Update(const DispatchArgs&) {
  if (m_view) m_view->OnDraw(nullptr);
  return {};
}

Variant CActiveCanvasProxy::SetResolution(const DispatchArgs& args) {
  SetCanvasFormat(args.I4(0), args.I4(1), -1.0, 0.0);
  return {};
}

// The document's current text style, through a font object that reads and writes it at each member.
Variant CActiveCanvasProxy::GetFont(const DispatchArgs&) {
  if (m_view == nullptr || m_view->GetDocument() == nullptr) return NoObject();
  return Variant::AttachDispatch(new CFontProxy(MakeCanvasDocumentStyleSource()));
}

Variant CActiveCanvasProxy::GetActiveFont(const DispatchArgs& args) { return GetFont(args); }

// Copies the style out of the given font object and applies it once, so later changes to that
// object have no effect through this call. If no style can be read from the value, nothing is
// applied.
void CActiveCanvasProxy::SetActiveFont(const DispatchArgs&, const Variant& value) {
  LOGFONTA font;
  EFFPAR eff;
  if (m_view == nullptr || !FontStyleOfObject(FollowReferences(value).DispatchValue(), font, eff)) return;
  ApplyStyleThroughCanvas(font, eff);
}

Variant CActiveCanvasProxy::SetPixelAspect(const DispatchArgs& args) {
  if (IAutomationFrame* frame = MainFrame()) frame->SetPixelAspect(args.R8(0));
  return {};
}

// Accepts a frame number or a timecode string; a value of another type, such as a double, is
// ignored. References are followed first, since a by-reference type would match none of the cases.
Variant CActiveCanvasProxy::SetFrame(const DispatchArgs& args) {
  const Variant& given = FollowReferences(args[0]);
  int32_t frame = 0;
  switch (given.Type()) {
    case VT_I2:
    case VT_I4: frame = given.I4(); break;
    case VT_BSTR: {
      CFrameBuffer* channel = ChannelOf(m_view);
      // The parser takes a whole rate, so 29.97 is rounded to 30 while 25 stays 25. ChannelOf
      // accepts a null view, which then also gives 30.
      const auto rate = int32_t(std::lround(channel ? channel->GetFrameRate() : 29.97f));
      frame = CSceneGraph::ParseTimecodeFrames(given.Str(), rate);
      break;
    }
    default: return {};
  }
  if (m_view == nullptr) return {};
  m_view->SetChannelFrame(frame);
  // Has to follow SetChannelFrame, or the old frame would be drawn.
  m_view->OnDraw(nullptr);
  return {};
}

Variant CActiveCanvasProxy::GetFrame(const DispatchArgs&) { return Variant(m_view ? m_view->GetCurrentFrame() : 0); }

Variant CActiveCanvasProxy::MakeCurrent(const DispatchArgs& args) {
  CFrameBuffer* channel = ChannelOf(m_view);
  return Variant::Bool(channel != nullptr && channel->SetGLContextActive(args.Bool(0), args.Bool(1)));
}

Variant CActiveCanvasProxy::SetFormat(const DispatchArgs& args) {
  const int32_t width = args.I4(0);
  const int32_t height = args.I4(1);
  const double rate = args.R8(2);
  const double aspect = args.R8(3);
  WriteUserResolution(width, height, rate, aspect);
  // Scripts pass the rate before the aspect, but SetCanvasFormat takes the aspect first; both are
  // doubles, so the compiler would not notice a swap.
  SetCanvasFormat(width, height, aspect, rate);
  return {};
}

Variant CActiveCanvasProxy::GetScalingIncrement(const DispatchArgs&) { return Variant(int32_t(CVelmar2dCGWnd::M_iScaleIncrement)); }

// The increment is a static of the window class, so it holds beyond this canvas object and its
// view. Zero and negative values are ignored and the former increment stays.
void CActiveCanvasProxy::SetScalingIncrement(const DispatchArgs&, const Variant& value) {
  if (value.I4() > 0) CVelmar2dCGWnd::M_iScaleIncrement = value.I4();
}

namespace {

// The type lists must cover the argument indexes the members read: RemoteMouse reads 0 to 5 and so
// lists six types. SetFrame takes a VT_VARIANT because it sorts out the type itself. The numbers
// on the right run in entry order and Default uses up 25, so an entry added in the middle would
// shift all those after it.
DispatchTable MakeCanvasTable() {
  using C = CActiveCanvasProxy;
  return MemberList<C>()
      .ReadOnly("Selection", VT_DISPATCH, &C::GetSelection)                          // 1
      .ReadOnly("FrameCount", VT_I4, &C::GetFrameCount)                              // 2
      .ReadOnly("WindowDimension", VT_DISPATCH, &C::GetWindowDimension)              // 3
      .ReadOnly("CurrentMessage", VT_BSTR, &C::GetCurrentMessage)                    // 4
      .ReadOnly("Playing", VT_BOOL, &C::GetPlaying)                                  // 5
      .Property("Field", VT_I4, &C::GetField, &C::SetField)                          // 6
      .Property("TranslationMode", VT_BOOL, &C::GetTranslationMode, &C::SetTranslationMode)  // 7
      .Property("OverstrikeEnabled", VT_BOOL, &C::GetOverstrikeEnabled, &C::SetOverstrikeEnabled)  // 8
      .ReadOnly("DocumentBeingSaved", VT_BSTR, &C::GetDocumentBeingSaved)            // 9
      .ReadOnly("RenderToQuon", VT_BOOL, &C::GetRenderToQuon)                        // 10
      .Property("SafeTitle", VT_DISPATCH, &C::GetSafeTitle, &C::SetSafeTitle)        // 11
      .ReadOnly("Scene", VT_DISPATCH, &C::GetScene)                                  // 12
      .Method("ClientToScreenX", {VT_I4}, VT_I4, &C::ClientToScreenX)                // 13
      .Method("ClientToScreenY", {VT_I4}, VT_I4, &C::ClientToScreenY)                // 14
      .Method("RemoteMouse", {VT_I4, VT_I4, VT_I4, VT_I4, VT_I4, VT_I4}, VT_EMPTY, &C::RemoteMouse)  // 15
      .Method("RemoteKey", {VT_I4, VT_I4, VT_I4, VT_I4}, VT_EMPTY, &C::RemoteKey)   // 16
      .Method("Update", {}, VT_EMPTY, &C::Update)                                    // 17
      .Method("SetResolution", {VT_I4, VT_I4}, VT_EMPTY, &C::SetResolution)          // 18
      .Method("GetFont", {}, VT_DISPATCH, &C::GetFont)                               // 19
      .Method("SetPixelAspect", {VT_R8}, VT_EMPTY, &C::SetPixelAspect)               // 20
      .Method("SetFrame", {VT_VARIANT}, VT_EMPTY, &C::SetFrame)                      // 21
      .Method("GetFrame", {}, VT_I4, &C::GetFrame)                                   // 22
      .Method("MakeCurrent", {VT_BOOL, VT_BOOL}, VT_BOOL, &C::MakeCurrent)           // 23
      .Method("SetFormat", {VT_I4, VT_I4, VT_R8, VT_R8}, VT_EMPTY, &C::SetFormat)    // 24
      .Default("Selection")                                                          // 25
      .Property("ActiveFont", VT_DISPATCH, &C::GetActiveFont, &C::SetActiveFont)     // 26
      .Property("ScalingIncrement", VT_I4, &C::GetScalingIncrement, &C::SetScalingIncrement)  // 27
      .Build();
}

}  // namespace

const DispatchTable& CActiveCanvasProxy::Table() const {
  // Built on the first call and then shared by every canvas object; the language makes sure a
  // static local is initialized only once, even with several threads.
  static const DispatchTable table = MakeCanvasTable();
  return table;
}

}  // namespace kesto
