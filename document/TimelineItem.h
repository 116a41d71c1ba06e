#pragma once
// One timebox of the timeline window: the span of a node's animation in the active transition (a node
// row), or one animated parameter of that node (a child row). Grabbing and dragging keys, moving and
// stretching the span, the status texts and the "Timeline menu" texts live here; the widget paints
// from KeyMarks() and passes the pointer in, in frame client coordinates.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kesto {

class CNode;
class CKeyTrack;
class CTimelineFrame;

struct TimelineRect {
  int32_t x = 0, y = 0, width = 0, height = 0;
  int32_t Right() const { return x + width; }
};

// A key mark of a timebox, x relative to the box: the bar runs [left, right].
struct TimelineKeyMark {
  int32_t frame;  // absolute
  int32_t left, right;
};

class CTimelineItem {
public:
  // param -1: a node row. The timebox keeps its parameter id and looks its track up in the node's
  // animation whenever it needs it, so a replaced or removed track never leaves it dangling.
  CTimelineItem(CNode* node, int32_t param, CTimelineFrame* frame);
  ~CTimelineItem();
  CTimelineItem(const CTimelineItem&) = delete;
  CTimelineItem& operator=(const CTimelineItem&) = delete;

  CNode* GetNode() const { return m_node; }
  // The view clears the node before it deletes the node itself.
  void DetachNode();
  int32_t GetParam() const { return m_param; }
  bool IsNodeRow() const { return m_param < 0; }
  CKeyTrack* GetTrack() const;
  const std::string& GetText() const { return m_text; }
  void SetText(const std::string& text) { m_text = text; }

  void SetSelected(bool on) { m_selected = on; }
  bool IsSelected() const { return m_selected; }
  bool IsVisible() const { return m_visible; }
  void SetVisible(bool on) { m_visible = on; }
  const TimelineRect& Rect() const { return m_rect; }
  void SetRect(const TimelineRect& rect) { m_rect = rect; }

  int32_t GetGrabbedKeyFrame() const { return m_grabbedKey; }
  void SetGrabbedKeyFrame(int32_t frame) { m_grabbedKey = frame; }
  int32_t GetGrabbedParam() const { return m_grabbedParam; }
  const std::vector<int32_t>& GetGrabbedParams() const { return m_grabbedParams; }
  int32_t GetStartShift() const { return m_startShift; }
  int32_t GetEndShift() const { return m_endShift; }
  bool IsKeyMoving() const { return m_keyMoved; }

  // The key marks and the current-frame line (x relative to the box, -1 when outside it).
  std::vector<TimelineKeyMark> KeyMarks() const;
  int32_t LineX() const;

  // Pointer, x and y in frame client coordinates. OnLeftDown returns true when a key was grabbed
  // (a key drag follows); otherwise the widget runs a span drag and ends it with EndSpanDrag.
  bool OnLeftDown(int32_t x, int32_t y);
  void OnMouseMove(int32_t x, bool leftDown);
  void OnLeftUp();
  // A span drag ended with the tracked rectangle's new left and right edges relative to the box.
  // False when neither edge moved.
  bool EndSpanDrag(int32_t left, int32_t right);
  // The status text of a tracked rectangle.
  std::string SpanStatusText(int32_t left, int32_t right) const;
  // True while the pointer at x is within the grab distance of a key (the key cursor shows).
  bool IsOverKey(int32_t x, int32_t y) const;

  // The "Timeline menu" texts: the four heading items, then the informational items.
  std::vector<std::string> MenuTexts(bool* modifyEnabled, bool* addEnabled, bool* deleteEnabled) const;

  bool DeleteKeysAt(int32_t frame, std::vector<std::pair<int32_t, double>>& deleted);
  bool SetKeyValueAtCurrentFrame(double value);

private:
  bool KeyNear(int32_t keyX, int32_t x) const;
  int32_t KeyX(int32_t relativeFrame) const;

  CNode* m_node;
  int32_t m_param;
  CTimelineFrame* m_frame;
  std::string m_text;
  bool m_selected = false;
  bool m_visible = false;
  TimelineRect m_rect;
  std::vector<int32_t> m_grabbedParams;
  int32_t m_grabbedKey = -1;
  int32_t m_grabbedParam = -1;
  int32_t m_dragStart = -1;
  bool m_keyMoved = false;
  int32_t m_startShift = 0;
  int32_t m_endShift = 0;
};

}  // namespace kesto
