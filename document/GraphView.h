#pragma once
// The key-frame graph: for every selected node of the current scene, the evaluated values of the
// document's graph parameters plotted against the frame, with the keys and the spline tangent handles,
// and the mouse, menu and key editing of those keys. The curves are the node's cached frame values; keys
// change only through the node's key operations (the handles and the tangent lock are written into the
// key record itself, which no node operation covers).
//
// Picking runs on the CPU over the same picture that is drawn: a key beats a handle beats a curve, and
// the larger pick name wins among equals. Names are 64-bit, so no node id overflows them.
//
// Qt-free: the window (document/ui) owns a drawing surface and passes sizes, the pointer, keys and
// commands in; the view draws with OpenGL into a window context of its own on that surface.
//
// Threads: the user-interface thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "document/TimelineDocHost.h"
#include "platform/WinTypes.h"
#include "scene/KeyFrame.h"

namespace kesto {

class CNode;
class CTimelineDoc;
class CTimeSlider;
class CVerticalAxisGrid;
class ICanvasSurface;
class CUndoTrackEdit;
struct HGLRC__;

enum class GraphCursor { Arrow, Key, Curve, Handle };

// The view's tooltip: one tool over the whole view whose text is empty, made in the initial update and
// gone with the window. Every message of the view is relayed to it first; a tool with text would show
// it after the automatic delay.
struct GraphTooltip {
  static constexpr int32_t kAutomaticDelayMs = 1000;
  static constexpr int32_t kReshowDelayMs = 1000;
  bool created = false;
  std::string text;
  uint32_t relayed = 0;      // messages relayed since it was made
  uint32_t lastMessage = 0;  // the last of them
  void Relay(uint32_t message) {
    if (!created) return;
    ++relayed;
    lastMessage = message;
  }
};

// One item of the view's context menu. id 0: an item without command; -1 the "Show graph for:" item.
struct GraphMenuItem {
  std::string text;
  int32_t id = 0;
  bool separator = false;
  bool checked = false;
  bool enabled = true;
  std::vector<GraphMenuItem> submenu;
};

struct GraphMenu {
  std::vector<GraphMenuItem> items;
  bool IsEmpty() const { return items.empty(); }
  // The first item (submenus included) with this command, or null.
  const GraphMenuItem* Find(int32_t id) const;
  const GraphMenuItem* FindText(const std::string& text) const;
};

// What the view asks of the window and the program around it (every answer has a neutral default).
class IGraphViewHost {
public:
  virtual ~IGraphViewHost() = default;
  // The main frame's message line.
  virtual void ShowStatus(const std::string& text) { (void)text; }
  // The graph frame's caption.
  virtual void SetCaption(const std::string& caption) { (void)caption; }
  virtual void Repaint() {}
  // The axis ruler and the time slider repaint.
  virtual void RepaintBars() {}
  virtual void SetCursor(GraphCursor cursor) { (void)cursor; }
  // The colour dialog; false when cancelled.
  virtual bool ChooseColour(COLORREF& colour) {
    (void)colour;
    return false;
  }
  // Commands 32912, 32906 and 32908 to the frame window of the document's first view.
  virtual void SendFrameCommand(uint32_t id) { (void)id; }
  // Message 0x806B (0, frame) to the graph frame.
  virtual void SendFrameChangeToFrame(int32_t frame) { (void)frame; }
  // The main frame places the graph frame again (message 0x4AE).
  virtual void PlaceWindow() {}
  // The scene's transitions or its record changed: the frame's tab bar lists them again.
  virtual void TransitionsChanged() {}
};

// The picture the view draws and picks from. Frames are absolute, values as drawn (0 for a value that
// is not a finite number).
struct GraphCurve {
  CNode* node = nullptr;
  int32_t param = -1;
  int64_t name = 0;
  COLORREF colour = 0;
  std::vector<std::pair<double, double>> points;
};
struct GraphKeyMark {
  CNode* node = nullptr;
  int32_t param = -1;
  int64_t name = 0;
  int32_t frame = 0;  // relative to the node's in-frame
  double x = 0, y = 0;
};
struct GraphHandleMark {
  CNode* node = nullptr;
  int32_t param = -1;
  int64_t name = 0;
  int32_t keyFrame = 0;  // relative
  int32_t side = 1;      // 1 out-handle, 2 in-handle
  double kx = 0, ky = 0, hx = 0, hy = 0;
  KeyPoint arrow[2]{};   // absolute frames
  bool dashed = false;
};
struct GraphPicture {
  std::vector<GraphCurve> curves;
  std::vector<GraphKeyMark> keys;
  std::vector<GraphHandleMark> handles;
};

// The modes 3 to 6: the four ease types.
bool IsKeyKindInRange3To6(int32_t mode);

class CGraphView : public ITimelineView {
public:
  // Commands.
  static constexpr uint32_t kChangeBkgColor = 32899;
  static constexpr uint32_t kShowGrid = 32901;
  static constexpr uint32_t kCopyKeyValue = 32936;
  static constexpr uint32_t kCopyTrack = 32937;
  static constexpr uint32_t kAddKey = 32938;
  static constexpr uint32_t kCopyNode = 32939;
  static constexpr uint32_t kLinear = 32940, kSpline = 32941, kJump = 32942, kEase = 33277;
  static constexpr uint32_t kLockTangent = 32985, kBreakTangent = 32986;
  static constexpr uint32_t kDeleteKey = 33251;
  // "Show graph for:" items: the first parameter's command; one per parameter 0-47.
  static constexpr uint32_t kShowGraphFirst = 2963;
  static constexpr uint32_t kShowGraphLast = kShowGraphFirst + 47;
  // Frame commands the arrow keys send.
  static constexpr uint32_t kPrevFrame = 32912, kNextFrame = 32906, kGoToEnd = 32908;
  // Window messages.
  static constexpr uint32_t kFrameChangeMessage = 0x806B;
  static constexpr uint32_t kPlaceMessage = 0x4AE;
  // Virtual keys the view handles.
  static constexpr int kKeyPageUp = 0x21, kKeyPageDown = 0x22, kKeyEnd = 0x23, kKeyHome = 0x24, kKeyLeft = 0x25,
                       kKeyRight = 0x27;
  // Scroll codes of the axis bar's scroll bar.
  enum ScrollCode { kLineUp = 0, kLineDown = 1, kPageUp = 2, kPageDown = 3 };
  // The smallest distance in pixels between a key and its tangent handle.
  static constexpr double kMinHandlePixels = 10.0;

  CGraphView(CTimelineDoc* doc, IGraphViewHost* host);
  ~CGraphView() override;
  CGraphView(const CGraphView&) = delete;
  CGraphView& operator=(const CGraphView&) = delete;

  // ITimelineView.
  TimelineViewKind GetViewKind() const override { return TimelineViewKind::KeyframeGraph; }
  void OnUpdate(ITimelineView* sender, uint32_t hint, void* object) override;

  // ---- window life ----
  // The window context on the surface: double-buffered RGBA with alpha and depth. 0, or -1 when no
  // context can be made (the view still works as a model then, and draws nothing).
  int OnCreate(ICanvasSurface* surface);
  void OnDestroy();
  // Every message of the view passes the tooltip before the view handles it.
  void PreTranslateMessage(uint32_t message) { m_tooltip.Relay(message); }
  const GraphTooltip& Tooltip() const { return m_tooltip; }
  bool HasContext() const { return m_context != nullptr; }
  // The first update: the rate the time display reports, the slider's rate, the ruler's tick
  // frequency, then the ranges.
  void OnInitialUpdate(float rate);
  void OnSize(int32_t width, int32_t height);
  void OnSetFocus();
  void OnKillFocus();
  // Draws into the surface and presents the frame.
  void OnDraw();
  void SetAxisControls(CVerticalAxisGrid* grid, CTimeSlider* slider);
  CVerticalAxisGrid* GetAxisGrid() const { return m_grid; }
  CTimeSlider* GetTimeSlider() const { return m_slider; }

  // ---- model ----
  void ComputeRanges();
  // Widens the value range to the lowest and highest finite key and handle values of the listed tracks.
  void WidenToKeys(double& bottom, double& top) const;
  void UpdateProjection();
  void UpdateTitle();
  const std::string& GetTitle() const { return m_title; }
  GraphPicture BuildPicture() const;
  // A client point (top-left origin) as (frame relative to the picked in-frame, value).
  std::pair<double, double> PointToGraph(int32_t x, int32_t y) const;
  // A graph point (absolute frame, value) as a client point, unrounded.
  std::pair<double, double> GraphToPoint(double frame, double value) const;
  // The pick name under a client point, -1 for none.
  int64_t HitTest(int32_t x, int32_t y) const;
  // Sets the pick from a name; frame is absolute. False: no hit.
  bool SelectFromHit(int64_t name, double frame, double value);
  static int64_t PickName(int32_t nodeId, int32_t param, int32_t kind) {
    return 100000LL * (int64_t(nodeId) + 1) + 100LL * param + kind;
  }

  // ---- editing ----
  void BeginEdit(int32_t x, int32_t y, bool add);
  void DragEdit(int32_t x, int32_t y, bool leftDown);
  void EndEdit();
  // Commands; false for other ids.
  bool OnCommand(uint32_t id);
  bool IsCommandHandled(uint32_t id) const;
  // The context menu at a client point; an empty menu shows nothing.
  GraphMenu OnContextMenu(int32_t x, int32_t y);
  // WM_KEYDOWN / WM_SYSKEYDOWN; false for keys the view leaves to the default handling.
  bool OnKeyDown(int virtualKey, bool ctrl, bool alt);
  void OnAxisScroll(int32_t code);
  // Message 0x806B.
  void OnFrameChange(uintptr_t flag, int32_t frame);
  // Message 0x4AE.
  void OnPlace(uintptr_t wParam, intptr_t lParam);

  // ---- state ----
  CTimelineDoc* GetDocument() const { return m_doc; }
  CNode* GetPickedNode() const { return m_node; }
  int32_t GetPickedParam() const { return m_param; }
  int32_t GetPickedKey() const { return m_key; }
  int32_t GetPickedHandleKey() const { return m_handleKey; }
  int32_t GetPickedHandleSide() const { return m_handleSide; }
  int32_t GetPickedInFrame() const { return m_pickedIn; }
  double GetValueBottom() const { return m_bottom; }
  double GetValueTop() const { return m_top; }
  double GetValueStep() const { return m_step; }
  double GetFrameLeft() const { return m_left; }
  double GetFrameRight() const { return m_right; }
  int32_t GetVerticalScale() const { return m_scale; }
  int32_t GetFrameRate() const { return m_rate; }
  bool IsDirty() const { return m_dirty; }
  void SetDirty() { m_dirty = true; }
  bool IsGridShown() const { return m_showGrid; }
  COLORREF GetBackgroundColour() const { return m_background; }
  int32_t ClientWidth() const { return m_width; }
  int32_t ClientHeight() const { return m_height; }
  // The position parameters of the node follow a motion path.
  static bool FollowsMotionPath(const CNode* node);
  static std::string ParamName(int32_t param);
  static constexpr COLORREF kKeyColour = 0x0000DC;  // RGB(220, 0, 0)
  static constexpr COLORREF kGridColour = 0x646464;

private:
  void ClearPick();
  void Notify(ITimelineView* sender);
  std::string Timecode(int32_t frame) const;
  bool MakeCurrent();
  void ReleaseCurrent();
  void SetViewport();
  void DragKey(double f, double v);
  void DragHandle(double f, double v);
  void ClampHandleDistance(double kx, double ky, double& hx, double& hy) const;
  void SetInterpolation(uint32_t id);
  void CopyKeyValue();
  void CopyTrack();
  void DeleteKey();
  void ToggleTangentLock();
  void ScrollValues(double by);
  // Every edit of the picked track is one step of the document's undo list.
  void BeginUndo(const char* text);
  void EndUndo();

  CTimelineDoc* m_doc;
  IGraphViewHost* m_host;
  IGraphViewHost m_noHost;
  CNode* m_node = nullptr;
  int32_t m_param = -1;
  int32_t m_key = -1;
  int32_t m_handleKey = -1;
  int32_t m_handleSide = -1;
  int32_t m_scale = 1;
  double m_bottom = 0.0, m_top = 100.0, m_step = 10.0;
  double m_left = 0.0, m_right = 90.0;
  CVerticalAxisGrid* m_grid = nullptr;
  GraphTooltip m_tooltip;
  CTimeSlider* m_slider = nullptr;
  ICanvasSurface* m_surface = nullptr;
  void* m_dc = nullptr;
  HGLRC__* m_context = nullptr;
  void* m_savedDc = nullptr;
  HGLRC__* m_savedContext = nullptr;
  int32_t m_currentDepth = 0;
  int32_t m_width = 0, m_height = 0;
  COLORREF m_background = 0x3C3C3C;
  bool m_dirty = false;
  bool m_showGrid = true;
  bool m_firstDrawDone = false;
  int32_t m_rate = 30;
  bool m_hasAlpha = false;
  int32_t m_pickedIn = 0;
  bool m_leftDown = false;
  // The client point of the last context menu (Add Keyframe adds there).
  int32_t m_menuX = 0, m_menuY = 0;
  std::string m_title = "Keyframe Graph";
  std::unique_ptr<CUndoTrackEdit> m_undo;
};

}  // namespace kesto
