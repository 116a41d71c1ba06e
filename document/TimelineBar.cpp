// The transition tab bar: tab order, activation, the tabs' menu and the scroll arrows.

#include "document/TimelineBar.h"

#include <algorithm>
#include <cmath>

#include "document/TimelineDoc.h"
#include "scene/DrawingServices.h"
#include "scene/SceneGraph.h"
#include "scene/SceneServices.h"
#include "scene/TransformEvent.h"

namespace kesto {

namespace {
// Keeps a list of transition names as tabs, turns tab clicks and menu commands into scene graph
// calls, and records the successful ones as script lines. RecreateTabList builds the list from the
// graph and the other tab methods work on indices into it, so it has to run again when transitions
// change. OpenTabMenu stores the name that a later rename or remove command acts on. Scrolling is
// separate: OnScroll computes a frame from the ruler's rate and zoom, keeps it and passes it to
// the host. The last thumb position below is shared by all bars.
int32_t g_lastThumb = 0;
}

std::string ScriptLiteralText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // A line break would split the recorded statement and a single quote would end its literal, so
    // A"B is written as A""B.
    if (c == '\r' || c == '\n') continue;
    if (c == '"') out += '"';
    out += c;
  }
  return out;
}

int32_t CTimelineBar::GetLastThumbPosition() { return g_lastThumb; }

CSceneGraph* CTimelineBar::Graph() const { return m_host ? m_host->GetSceneGraph() : nullptr; }

TimelineBarLayout CTimelineBar::Layout(int32_t x0, int32_t width, int32_t s, int32_t tabsHeight) {
  // Leaves room for an arrow to the left of the ruler and keeps m at 1 or more. With x0 100, width
  // 1000 and s 16, m is 85, the ruler is 883 wide and the scroll bar 915.
  x0 = std::max(x0, s);
  const int32_t m = std::max(x0 - s, 0) + 1;
  TimelineBarLayout out{};
  out.tabsX = x0 - 5;
  out.tabsY = 0;
  out.tabsWidth = std::max(width - m - s, 0);
  out.rulerX = x0;
  out.rulerY = tabsHeight;
  out.rulerWidth = std::max(width - 2 * s - m, 0);
  out.scrollX = m;
  out.scrollY = tabsHeight + 10;
  out.scrollWidth = std::max(width - m, 0);
  // More than a copy of the rectangle: a changed width makes the ruler rebuild its range.
  m_ruler.SetGeometry(out.rulerX, out.rulerWidth);
  return out;
}

bool CTimelineBar::RecreateTabList(CSceneGraph* graph) {
  // Without an argument the host's current graph is used; only when that is missing too is the
  // result false, with the old tabs kept.
  if (!graph) graph = Graph();
  if (!graph) {
    return false;
  }
  m_tabs.clear();
  m_selected = m_highlighted = -1;
  // A scene on the output side of a channel, or playing there, shows no tabs.
  if (graph->IsOutputLive()) return true;
  static const char* const kFixed[] = {"Effect In", "Effect Out", "Update In", "Update Out"};
  const std::string def = graph->GetDefaultTransitionName();
  if (graph->HasTransformEvent("Effect In")) m_tabs.push_back("Effect In");
  // The default transition always has a tab, even when its name is empty. The remaining fixed
  // names follow if they exist, then all others in the order the manager holds them.
  m_tabs.push_back(def.empty() ? "Default" : def);
  // A default that bears one of these names is already listed, so it is passed over here.
  for (int i = 1; i < 4; ++i)
    if (def != kFixed[i] && graph->HasTransformEvent(kFixed[i])) m_tabs.push_back(kFixed[i]);
  if (CTransformEventMgr* events = graph->GetTransitions())
    for (const auto& [name, event] : events->Events()) {
      (void)event;
      if (name == def || std::find(std::begin(kFixed), std::end(kFixed), name) != std::end(kFixed)) continue;
      m_tabs.push_back(name);
    }
  // Becomes -1, no selection, when the active transition has no tab.
  const int32_t active = FindTab(graph->CopyActiveTransitionName());
  m_selected = m_highlighted = active;
  if (m_host) m_host->TabsChanged();
  return true;
}

int32_t CTimelineBar::FindTab(const std::string& name) const {
  for (size_t i = 0; i < m_tabs.size(); ++i) {
    // An empty tab text ends the search, so tabs after it are not found.
    if (m_tabs[i].empty()) return -1;
    if (m_tabs[i] == name) return int32_t(i);
  }
  return -1;
}

void CTimelineBar::ActivateTab(int32_t index) {
  CSceneGraph* graph = Graph();
  if (!graph || index < 0 || index >= int32_t(m_tabs.size())) return;
  m_selected = m_highlighted = index;
  // A copy, because a rebuild of the tabs during the activation would invalidate a reference, and
  // the name is still needed for the macro line.
  const std::string name = m_tabs[size_t(index)];
  graph->ActivateTransition(name, true);
  RecordMacroLine("ActiveCanvas.Scene.Transition(\"%s\").Activate\r\n", ScriptLiteralText(name).c_str());
  if (m_host) m_host->TabsChanged();
}

void CTimelineBar::ClickTab(int32_t index) {
  if (index < 0 || index >= int32_t(m_tabs.size()) || m_tabs[size_t(index)].empty()) return;
  m_selected = index;
  ActivateTab(index);
}

void CTimelineBar::SelectNextTab(bool previous) {
  const int32_t n = int32_t(m_tabs.size());
  if (n <= 1 || !Graph()) return;
  // Wraps at both ends: with three tabs, next from 2 gives 0 and previous from 0 gives 2. Without
  // a selection both directions start at 0.
  int32_t next = m_selected < 0 ? 0 : m_selected + (previous ? -1 : 1);
  if (next >= n) next = 0;
  if (next < 0) next = n - 1;
  ActivateTab(next);
}

bool CTimelineBar::OpenTabMenu(int32_t index, TimelineTabMenu& menu) {
  if (index < 0 || index >= int32_t(m_tabs.size()) || m_tabs[size_t(index)].empty()) return false;
  // Remembered for OnCommand, which gets only a command id and no tab.
  m_menuTabName = m_tabs[size_t(index)];
  CSceneGraph* graph = Graph();
  const std::string def = graph ? graph->GetDefaultTransitionName() : std::string("Default");
  menu.name = m_menuTabName;
  // The default transition can be neither renamed nor removed from the menu.
  menu.renameEnabled = menu.removeEnabled = m_menuTabName != def;
  menu.showLocalChecked = SceneDrawSettings::ShowLocalNodes();
  return true;
}

bool CTimelineBar::OnCommand(uint32_t id) {
  CSceneGraph* graph = Graph();
  switch (id) {
  case kAddTransition: {
    IAddTransitionDialog* dialog = m_host ? m_host->GetAddTransitionDialog() : nullptr;
    // The command counts as handled even when nothing can be done, so it isn't offered elsewhere.
    // A cancelled dialog likewise records nothing.
    if (!graph || !dialog) return true;
    if (CTransformEvent* event = graph->RunAddTransitionDialog(*dialog))
      RecordMacroLine("ActiveCanvas.Scene.AddTransition \"%s\", %s\r\n", ScriptLiteralText(event->GetName()).c_str(),
                      event->GetMemberCount() > 0 ? "true" : "false");
    return true;
  }
  case kRenameTransition: {
    if (!graph || m_menuTabName.empty() || !graph->HasTransformEvent(m_menuTabName)) return true;
    const std::string old = m_menuTabName;
    // The host's name dialog serves as the scene's string entry.
    struct HostNameEntry : IStringEntryDialog {
      // The host pointer can be dereferenced here: a graph is only found through it, and a missing
      // graph has already returned.
      explicit HostNameEntry(ITimelineBarHost& host) : host(host) {}
      bool Run(const std::string&, size_t maxLength, std::string& text) override {
        std::string name;
        if (!host.AskTransitionName(text, name)) return false;
        if (name.size() > maxLength) name.resize(maxLength);
        // The name is also kept in the entry object, because the scene graph's call returns only
        // success or failure.
        text = entered = name;
        return true;
      }
      ITimelineBarHost& host;
      std::string entered;
    } entry(*m_host);
    if (!graph->RunRenameTransitionDialog(old, entry)) return true;
    const std::string name = entry.entered;
    // The tabs must be rebuilt first, since FindTab would otherwise search the old names.
    RecreateTabList(graph);
    const int32_t tab = FindTab(name);
    // Recorded only if the new name really appears as a tab and differs from the old one. The menu
    // name then follows, so a second command finds the renamed transition.
    if (tab >= 0 && m_tabs[size_t(tab)] != old) {
      RecordMacroLine("ActiveCanvas.Scene.Transition(\"%s\").Name = \"%s\"\r\n", ScriptLiteralText(old).c_str(),
                      ScriptLiteralText(name).c_str());
      m_menuTabName = name;
    }
    return true;
  }
  case kRemoveTransition: {
    if (!graph || m_menuTabName.empty()) return true;
    const std::string name = m_menuTabName;
    // Read before the deletion, which may change what the graph reports.
    const bool isDefault = name == graph->GetDefaultTransitionName();
    graph->DeleteTransition(name, true);
    // A removal the scene graph refused (the default transition, or the operator said no) is not recorded.
    if (!isDefault && !graph->HasTransformEvent(name))
      RecordMacroLine("ActiveCanvas.Scene.DeleteTransition(\"%s\")\r\n", ScriptLiteralText(name).c_str());
    return true;
  }
  case kShowLocalNodes:
    SceneDrawSettings::SetShowLocalNodes(!SceneDrawSettings::ShowLocalNodes());
    if (m_host) m_host->RepaintCanvas();
    return true;
  default: return false;
  }
}

std::string CTimelineBar::TabTooltip(int32_t index) const {
  if (index < 0 || index >= int32_t(m_tabs.size())) return {};
  // Index 0 of three tabs named Default reads "Default (1 of 3)".
  return m_tabs[size_t(index)] + " (" + std::to_string(index + 1) + " of " + std::to_string(m_tabs.size()) + ")";
}

void CTimelineBar::OnScroll(Scroll code, bool ctrl, int32_t thumb) {
  const double k = std::lround(m_ruler.GetFrameRate()) * (1.0 / 30.0) * m_ruler.GetZoom();
  // A step is at least one frame and grows when frames are narrow: at rate 30 and zoom 0.5, k is
  // 0.5, so an arrow moves 4 frames and a page floor(30.5 * 4) = 122.
  const double d = std::max(2.0 / k, 1.0);
  // With Ctrl the arrows act as page moves; the other codes ignore it.
  if (ctrl && code == Scroll::LineLeft) code = Scroll::PageLeft;
  if (ctrl && code == Scroll::LineRight) code = Scroll::PageRight;
  const int32_t page = int32_t(std::floor((m_ruler.GetFrameRate() + 0.5) * d));
  int32_t p = m_position;
  switch (code) {
  case Scroll::LineLeft: p = std::max(int32_t(std::floor(p - d)), 0); break;
  case Scroll::LineRight: p = int32_t(std::floor(p + d)); break;
  case Scroll::PageLeft: p = std::max(p - page, 0); break;
  case Scroll::PageRight: p += page; break;
  case Scroll::LeftEnd: p = 0; break;
  case Scroll::RightEnd: p = m_ruler.GetRangeMax(); break;
  case Scroll::ThumbPosition:
  case Scroll::ThumbTrack: p = thumb; break;
  case Scroll::EndScroll: break;
  }
  m_position = p;
  // Sent for every code, so the end of a scroll repeats the unchanged position.
  if (m_host) m_host->SetCurrentFrame(p);
}

void CTimelineBar::OnRulerNotify(bool thumbPosition, int32_t position) {
  // A thumb position goes only into the shared value; other notifications copy the ruler's
  // position and leave the host alone.
  if (thumbPosition)
    g_lastThumb = position;
  else
    m_position = m_ruler.GetPos();
}

}  // namespace kesto
