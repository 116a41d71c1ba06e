#pragma once
// The transition tab bar of the timeline window: one tab per transition of the current scene, the frame
// ruler, and the scroll arrows either side of it that step the current frame. Selecting a tab activates
// that transition; the tabs' menu adds, renames and removes transitions and switches the canvas to the
// nodes of the active transition. Every transition action is echoed as a line of script while macros
// are recorded. Qt-free: the widget shows the tabs and passes clicks, keys and commands in.

#include <cstdint>
#include <string>
#include <vector>

#include "document/TimeSlider.h"

namespace kesto {

class CSceneGraph;
class IAddTransitionDialog;

class ITimelineBarHost {
public:
  virtual ~ITimelineBarHost() = default;
  // The active scene document's scene graph; null when there is none.
  virtual CSceneGraph* GetSceneGraph() const = 0;
  // The application's time display, the bar as sender.
  virtual void SetCurrentFrame(int32_t frame) { (void)frame; }
  // The rename dialog: "New name for selected transition:", at most 256 characters. False: cancelled.
  virtual bool AskTransitionName(const std::string& oldName, std::string& newName) {
    (void)oldName;
    (void)newName;
    return false;
  }
  virtual IAddTransitionDialog* GetAddTransitionDialog() { return nullptr; }
  virtual void ShowMessage(const std::string& text) { (void)text; }
  // The document's canvas view repaints.
  virtual void RepaintCanvas() {}
  // The tab list or its selection changed: the window's tab bar shows the model again.
  virtual void TabsChanged() {}
};

// The rectangles the bar's layout gives its three controls (x, y, width).
struct TimelineBarLayout {
  int32_t tabsX, tabsY, tabsWidth;
  int32_t rulerX, rulerY, rulerWidth;
  int32_t scrollX, scrollY, scrollWidth;
};

// The state of the tabs' menu for the tab last right-clicked.
struct TimelineTabMenu {
  std::string name;       // the first item's text
  bool renameEnabled;
  bool removeEnabled;
  bool showLocalChecked;
};

class CTimelineBar {
public:
  static constexpr uint32_t kRenameTransition = 41128;
  static constexpr uint32_t kAddTransition = 41127;
  static constexpr uint32_t kRemoveTransition = 41134;
  static constexpr uint32_t kShowLocalNodes = 41143;
  static constexpr int32_t kMaxNameLength = 256;

  // Scroll-bar notifications.
  enum class Scroll { LineLeft, LineRight, PageLeft, PageRight, LeftEnd, RightEnd, ThumbPosition, ThumbTrack, EndScroll };

  explicit CTimelineBar(ITimelineBarHost* host) : m_host(host) {}

  CTimeSlider& Ruler() { return m_ruler; }
  const CTimeSlider& Ruler() const { return m_ruler; }

  TimelineBarLayout Layout(int32_t x0, int32_t width, int32_t arrowWidth, int32_t tabsHeight);

  // graph null: the active scene document's. False without a scene graph.
  bool RecreateTabList(CSceneGraph* graph = nullptr);
  const std::vector<std::string>& Tabs() const { return m_tabs; }
  int32_t GetSelected() const { return m_selected; }
  int32_t GetHighlighted() const { return m_highlighted; }
  int32_t FindTab(const std::string& name) const;
  // A click on tab i (already selected by the control).
  void ClickTab(int32_t index);
  void SelectNextTab(bool previous);
  // A right click on tab i: false when the tab has no text (no menu).
  bool OpenTabMenu(int32_t index, TimelineTabMenu& menu);
  // The tabs' menu commands; false for other ids.
  bool OnCommand(uint32_t id);
  std::string TabTooltip(int32_t index) const;

  void OnScroll(Scroll code, bool ctrl, int32_t thumb = 0);
  // The ruler reported a new position: the bar's mirror follows (the time display is not called).
  void OnRulerNotify(bool thumbPosition, int32_t position);
  int32_t GetPosition() const { return m_position; }
  void SetPosition(int32_t frame) { m_position = frame; }
  static int32_t GetLastThumbPosition();

private:
  void ActivateTab(int32_t index);
  CSceneGraph* Graph() const;

  ITimelineBarHost* m_host;
  CTimeSlider m_ruler;
  std::vector<std::string> m_tabs;
  int32_t m_selected = -1;
  int32_t m_highlighted = -1;
  std::string m_menuTabName;
  int32_t m_position = 0;
};

// A name as it goes inside a recorded string literal: quotes doubled, CR and LF dropped.
std::string ScriptLiteralText(const std::string& text);

}  // namespace kesto
