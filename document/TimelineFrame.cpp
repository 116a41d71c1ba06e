// The timeline frame: its messages, the current-frame line, the title and the layout.

#include "document/TimelineFrame.h"

#include "document/TimelineDoc.h"
#include "document/TimelineItem.h"
#include "document/TimelineView.h"
#include "document/UndoList.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"

namespace kesto {

// Keeps the tab bar, the ruler and the current-frame line on the same frame, and passes requests
// between the bar, the document, the view and the host. A frame change from the user goes to the
// host first and then through OnFrameChange, which moves the ruler and the line and asks for a
// repaint. Layout and frame changes both compare the ruler's range with the last known one and
// notify the document's views if it differs. Most host calls are skipped when there is no host.
CTimelineFrame::CTimelineFrame(CTimelineDoc* doc, ITimelineFrameHost* host) : m_doc(doc), m_host(host), m_bar(this) {
  m_bar.Ruler().SetHost(this);
}

CTimelineFrame::~CTimelineFrame() = default;

// The ruler gets its rate before the first frame change, since that change computes the line's
// position from the ruler. The tab list is built last.
void CTimelineFrame::Create(int32_t currentFrame, float rate) {
  Ruler().SetPos(0);
  SetFrameRate(&rate);
  OnFrameChange(false, currentFrame);
  m_bar.RecreateTabList(nullptr);
}

void CTimelineFrame::Close() {
  if (m_host) m_host->SavePlacement();
}

std::string CTimelineFrame::GetTitle() const {
  const int32_t channel = m_doc ? m_doc->GetCurrentChannelNumber() : 0;
  // Channel 2 gives "FB2 Timeline"; with no document or no positive channel number the title is
  // just "Timeline".
  return channel > 0 ? "FB" + std::to_string(channel) + " Timeline" : "Timeline";
}

void CTimelineFrame::RecalcLayout(int32_t x0, int32_t width, int32_t arrowWidth, int32_t tabsHeight) {
  m_layout = m_bar.Layout(x0, width, arrowWidth, tabsHeight);
  // The line is computed after the bar has been laid out, because the same frame falls on another
  // x when the ruler's geometry changes.
  m_lineX = FrameToX(GetCurrentFrame());
  if (Ruler().GetRangeMin() != m_knownMin || Ruler().GetRangeMax() != m_knownMax) {
    // The new range is remembered before the views are notified, so a layout or frame change
    // triggered by the notification does not announce it again.
    m_knownMin = Ruler().GetRangeMin();
    m_knownMax = Ruler().GetRangeMax();
    if (m_doc) m_doc->NotifyViews(nullptr, kHintTiming, nullptr);
  }
}

int32_t CTimelineFrame::GetRange(int32_t* min, int32_t* max) const {
  // When the frame is not ready, both outputs stay untouched, so the caller has to check for the
  // 0.
  if (!m_ready) return 0;
  if (min) *min = Ruler().GetRangeMin();
  if (max) *max = Ruler().GetRangeMax();
  return 1;
}

int32_t CTimelineFrame::OnFrameChange(bool sliderOnly, int32_t frame) {
  if (!m_ready) return 0;
  // The arrows step from the frame shown, however it was set (a click on the ruler moves the mark first).
  m_bar.SetPosition(frame);
  if (Ruler().GetPos() != frame) Ruler().SetPos(frame);
  // A slider-only change ends here: the bar and the ruler have moved, but the line, the range
  // check and the repaint are left out.
  if (sliderOnly) return 1;
  m_lineX = FrameToX(frame);
  if (Ruler().GetRangeMin() != m_knownMin || Ruler().GetRangeMax() != m_knownMax) {
    m_knownMin = Ruler().GetRangeMin();
    m_knownMax = Ruler().GetRangeMax();
    if (m_doc) m_doc->NotifyViews(nullptr, kHintTiming, nullptr);
  }
  if (m_host) m_host->Repaint();
  return 1;
}

int32_t CTimelineFrame::FrameToX(int32_t frame) const { return m_ready ? Ruler().FrameToX(frame) : 0; }
int32_t CTimelineFrame::XToFrame(int32_t x) const { return m_ready ? Ruler().XToFrame(x) : 0; }

const float* CTimelineFrame::SetFrameRate(const float* rate) {
  // The caller's pointer is returned in every case, so the result does not tell whether the rate
  // was taken.
  if (!m_ready || !rate) return rate;
  m_rate = *rate;
  Ruler().SetFrameRate(*rate);
  return rate;
}

int32_t CTimelineFrame::SetCoarseZoom(bool on) {
  if (!m_ready) return 0;
  m_coarse = on;
  return 1;
}

void CTimelineFrame::SelectTimebox(CTimelineItem* item) {
  if (m_view) m_view->OnSelectTimebox(item);
}

void CTimelineFrame::KeyChanged(CTimelineItem* item) {
  if (m_view) m_view->OnKeyChange(item);
}

// The frame takes over the event: it goes to the undo list, or is deleted if there is none. The
// caller must not use it afterwards. The active scene's document has priority over the frame's
// own.
void CTimelineFrame::PushUndo(CUndoEvent* event) {
  CTimelineDoc* doc = CTimelineDoc::GetActiveSceneDoc();
  if (!doc) doc = m_doc;
  if (doc && doc->GetUndoList())
    doc->GetUndoList()->Push(event);
  else
    delete event;
}

void CTimelineFrame::RebuildCurrentMotionPath() {
  if (CNode* node = m_doc ? m_doc->GetCurrentNode() : nullptr) node->RebuildMotionPath();
}

void CTimelineFrame::ShowStatus(const std::string& text) {
  if (m_host) m_host->ShowStatus(text);
}

void CTimelineFrame::SetCurrentFrame(int32_t frame, bool dragStep) {
  if (m_host) m_host->SetCurrentFrame(frame, dragStep);
  // The time display does not come back to its sender: the frame follows here.
  OnFrameChange(false, frame);
}

int32_t CTimelineFrame::GetCurrentFrame() const { return m_host ? m_host->GetCurrentFrame() : 0; }

int32_t CTimelineFrame::GetLastOutFrame() const {
  CSceneGraph* graph = GetSceneGraph();
  return graph ? graph->GetLastOutFrame() : 0;
}

void CTimelineFrame::ModifyAnimationLength() {
  if (m_host) m_host->ModifyAnimationLength();
}

CSceneGraph* CTimelineFrame::GetSceneGraph() const {
  CTimelineDoc* doc = CTimelineDoc::GetActiveSceneDoc();
  if (!doc) doc = m_doc;
  return doc ? doc->GetSceneGraph() : nullptr;
}

bool CTimelineFrame::AskTransitionName(const std::string& oldName, std::string& newName) {
  return m_host && m_host->AskTransitionName(oldName, newName);
}

namespace {
// These three are shared by all frames in the program. They are plain pointers that nothing here
// deletes, so an installed dialog must outlive its use or be replaced with null.
IAddTransitionDialog* g_addTransitionDialog = nullptr;
TransitionRenameAsker g_renameAsker = nullptr;
TransitionHotkeyEditor g_hotkeyEditor = nullptr;
}  // namespace

void SetTimelineTransitionHotkeyEditor(TransitionHotkeyEditor editor) { g_hotkeyEditor = editor; }
bool HasTimelineTransitionHotkeyEditor() { return g_hotkeyEditor != nullptr; }
bool EditTimelineTransitionHotkey(CSceneGraph& scene, const std::string& name) {
  // Without an editor the answer is false, the same as for a refused edit;
  // HasTimelineTransitionHotkeyEditor tells the two apart.
  return g_hotkeyEditor != nullptr && g_hotkeyEditor(scene, name);
}

void SetTimelineTransitionDialogs(IAddTransitionDialog* add, TransitionRenameAsker rename) {
  g_addTransitionDialog = add;
  g_renameAsker = rename;
}

// This is the fallback for hosts that do not override the question: the request goes from the
// frame to its host and from there to the installed asker.
bool ITimelineFrameHost::AskTransitionName(const std::string& oldName, std::string& newName) {
  return g_renameAsker != nullptr && g_renameAsker(oldName, newName);
}

IAddTransitionDialog* TimelineAddTransitionDialog() { return g_addTransitionDialog; }

IAddTransitionDialog* ITimelineFrameHost::GetAddTransitionDialog() { return g_addTransitionDialog; }

IAddTransitionDialog* CTimelineFrame::GetAddTransitionDialog() {
  return m_host ? m_host->GetAddTransitionDialog() : nullptr;
}

void CTimelineFrame::ShowMessage(const std::string& text) {
  if (m_host) m_host->ShowMessage(text);
}

void CTimelineFrame::RepaintCanvas() {
  if (m_host) m_host->RepaintCanvas();
}

}  // namespace kesto
