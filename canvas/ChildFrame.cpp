/*
 * Runs the canvas frame around its four bar models: it creates and docks them, fits the
 * message-number bar to the space left, and routes transport and play commands to them. The
 * constructor fills the command table first, and Create makes the bars later, each placed by the
 * position of those before it. Changes to the bars reach the screen through the window's
 * RecalcLayout and BarsChanged. The main frame, when there is one, supplies the saved layout, the
 * lock on size and position, and the texts of some commands.
 */
#include "canvas/ChildFrame.h"

#include <algorithm>
#include <array>
#include <utility>

#include "canvas/FBView.h"
#include "document/TimelineDoc.h"
#include "playout/FrameBuffer.h"

namespace kesto {

namespace {

constexpr DWORD kViewAngleBarStyle = 0x8274;
constexpr UINT kViewAngleBitmap = 218;
constexpr UINT kResetScrollBitmap = 279;
constexpr int32_t kMessageButtonWidth = 157;
constexpr int32_t kMessageBarOverhead = 16;  // the bar's border and gripper around its button
constexpr int32_t kBarOverhead = 8;

// The status texts of the frame's own commands.
constexpr std::array<std::pair<UINT, const char*>, 14> kCommandTexts{{
    {CChildFrame::kCmdGoToBeginning, "Go to beginning"},
    {CChildFrame::kCmdGoToEnd, "Go to end"},
    {CChildFrame::kCmdFastForward, "Fast forward"},
    {CChildFrame::kCmdFastReverse, "Fast reverse"},
    {CChildFrame::kCmdNextFrame, "Go to next frame"},
    {CChildFrame::kCmdPreviousFrame, "Go to previous frame"},
    {CChildFrame::kCmdTake, "Press to play this effect to air"},
    {CChildFrame::kCmdResetScroll, "Reset Scroll Position"},
    {CChildFrame::kCmdFrontView, "Front view"},
    {CChildFrame::kCmdTopView, "Top view"},
    {CChildFrame::kCmdPerspectiveView, "Perspective view"},
    {CChildFrame::kCmdLeftView, "Left view"},
    {CChildFrame::kCmdFourViews, "Four views"},
    {0, ""},
}};

// Both ranges include their ends: 100 ids from 33338 and 200 ids from 2330.
bool IsPluginOrMacroCommand(UINT id) { return (id >= 33338 && id <= 33437) || (id >= 2330 && id <= 2529); }

int32_t ButtonsWidth(const CControlBar& bar) {
  return int32_t(bar.buttons.size()) * bar.buttonSize.cx + kBarOverhead;
}

// Puts a docked bar right of another in the other's row.
void DockBeside(CControlBar& bar, const CControlBar& left) {
  // Copies the other bar's edge as it is now: left 0 and width 300 put this bar at 300. A later
  // change of the other's width does not move it, so that width must be set first.
  bar.DockInRow(left.GetRow());
  bar.left = left.left + left.width;
}

}  // namespace

FrameMetrics ReadFrameMetrics() { return FrameMetrics{}; }

// ---- bars ----

CMessageNumber::CMessageNumber() : CControlBar(kBarId) {
  buttonSize = SIZE{kMessageButtonWidth, 22};
  buttons.push_back(BarButton{});
  width = kMessageButtonWidth + kMessageBarOverhead;
}

// The selection is kept as an index, not a name. An index past the new end is dropped: selection 4
// in a list shrunk to 4 files becomes -1. Without actions the list is empty, so nothing stays
// selected.
void CReadEffectsDlg::RefreshList() {
  m_effects = m_actions ? m_actions->ListEffectFiles() : std::vector<std::string>{};
  if (m_selected >= int32_t(m_effects.size())) m_selected = -1;
}

bool CReadEffectsDlg::PlaySelected() {
  // Select stores its index unchecked, so the range is tested here before the list is read.
  if (m_selected < 0 || m_selected >= int32_t(m_effects.size())) return false;
  if (m_actions) m_actions->PlayEffect(m_effects[size_t(m_selected)]);
  return true;
}

// ---- frame ----

CChildFrame::CChildFrame() { InstallCommandTable(); }

CChildFrame::~CChildFrame() {
  // Done first, while the bars still exist, so that the main frame lets go of this frame before it
  // is taken apart.
  if (ICanvasMainFrame* mainFrame = canvas::MainFrame()) mainFrame->UnregisterTimeWindow(this);
  m_pTransportBar.reset();
  m_pMessageNumberBar.reset();
  m_pEffectsBar.reset();
  m_pViewAngleBar.reset();
}

bool CChildFrame::PreCreateWindow(FrameCreateParams& cs) {
  m_metrics = ReadFrameMetrics();
  return CFBFrame::PreCreateWindow(cs);
}

std::unique_ptr<CTransportCtrl> CChildFrame::CreateTransportBar() {
  auto bar = std::make_unique<CTransportCtrl>();
  bar->SetActions(m_transportActions);
  return bar;
}

std::unique_ptr<CMessageNumber> CChildFrame::CreateMessageNumberBar() { return std::make_unique<CMessageNumber>(); }

std::unique_ptr<CViewAngleCtrl> CChildFrame::CreateViewAngleBar() { return std::make_unique<CViewAngleCtrl>(); }

std::unique_ptr<CReadEffectsDlg> CChildFrame::CreateEffectsBar() {
  auto bar = std::make_unique<CReadEffectsDlg>();
  bar->SetActions(m_effectsActions);
  return bar;
}

// Null when there is no window or it is a plain IFrameWindow; callers test for that and skip the
// bar notifications.
IChildFrameWindow* CChildFrame::ChildWindow() const { return dynamic_cast<IChildFrameWindow*>(m_pWindow); }

void CChildFrame::BarsChanged() {
  if (IChildFrameWindow* window = ChildWindow()) window->BarsChanged();
}

// The order matters: the message-number bar is placed from the transport bar, the view-angle bar
// from either of them, and the effects bar from the transport bar. Each creator may return null,
// so every use is guarded.
bool CChildFrame::Create(IFrameWindow* window) {
  if (!CFBFrame::Create(window)) return false;
  auto layout = [this] {
    if (m_pWindow) m_pWindow->RecalcLayout();
  };

  m_pTransportBar = CreateTransportBar();
  if (m_pTransportBar) m_pTransportBar->DockInRow(0);

  m_pMessageNumberBar = CreateMessageNumberBar();
  if (m_pMessageNumberBar) {
    // Row 1 lasts only when there is no transport bar; otherwise DockBeside moves the bar into the
    // transport's row, at its right edge.
    m_pMessageNumberBar->DockInRow(1);
    layout();
    if (m_pTransportBar) DockBeside(*m_pMessageNumberBar, *m_pTransportBar);
    layout();
  }

  m_pViewAngleBar = CreateViewAngleBar();
  if (m_pViewAngleBar) SetupViewAngleBar();
  layout();

  m_pEffectsBar = CreateEffectsBar();
  if (m_pEffectsBar) {
    // One row below the transport bar, with the same left edge and width. The bar starts hidden
    // but with its list filled, ready for OnBarCheck to show it.
    const int32_t row = m_pTransportBar ? m_pTransportBar->GetRow() + 1 : 1;
    m_pEffectsBar->DockInRow(row);
    if (m_pTransportBar) {
      m_pEffectsBar->left = m_pTransportBar->left;
      m_pEffectsBar->width = m_pTransportBar->width;
    }
    m_pEffectsBar->Show(false);
    m_pEffectsBar->RefreshList();
    layout();
  }

  ICanvasMainFrame* mainFrame = canvas::MainFrame();
  // Loaded after the default docking, which would otherwise overwrite the saved positions.
  if (mainFrame && mainFrame->LoadBarDockState(kBarStateName)) {
    if (IChildFrameWindow* child = ChildWindow()) child->LoadBarState(kBarStateName);
  }
  BarsChanged();
  return true;
}

void CChildFrame::SetupViewAngleBar() {
  CViewAngleCtrl& bar = *m_pViewAngleBar;
  bar.barStyle = kViewAngleBarStyle;
  bar.Show(true);
  bar.buttonSize = SIZE{26, 22};
  bar.bitmaps = {kViewAngleBitmap, kViewAngleBitmap, kViewAngleBitmap, kViewAngleBitmap, kViewAngleBitmap,
                 kResetScrollBitmap};
  bar.buttons.clear();
  // The 5 here and the i below match positions in the bitmaps list: 0 to 4 for the views, 5 for
  // the reset button. Only the front view gets true from i == 0.
  bar.buttons.push_back(BarButton{kCmdResetScroll, 5, false, false, true});
  const UINT views[] = {kCmdFrontView, kCmdTopView, kCmdPerspectiveView, kCmdLeftView, kCmdFourViews};
  for (int32_t i = 0; i < 5; ++i) bar.buttons.push_back(BarButton{views[i], i, true, i == 0, false});
  // Needs the buttons and their size in place: six buttons of 26 plus 8 give 164.
  bar.width = ButtonsWidth(bar);
  ICanvasMainFrame* mainFrame = canvas::MainFrame();
  // Without a main frame to ask, docking is allowed.
  const bool mayDock = !mainFrame || mainFrame->EnableBarDocking();
  if (mayDock) {
    bar.DockInRow(m_pTransportBar ? m_pTransportBar->GetRow() : 0);
    if (m_pMessageNumberBar && m_pMessageNumberBar->IsDocked())
      DockBeside(bar, *m_pMessageNumberBar);
    else if (m_pTransportBar)
      DockBeside(bar, *m_pTransportBar);
  }
  bar.text = "Reset Scroll Position";
}

bool CChildFrame::ActiveViewIsCanvas() const { return m_pActiveView && m_pActiveView->IsCanvasView(); }

// Shrinks the message-number button when its row is crowded. With a frame 700 wide and 564 taken
// by other bars, 136 remain; that is under 157 + 16 = 173, so the button gets 120 and the bar 136.
// With 173 or more left, the button has its full 157.
void CChildFrame::OnSize(UINT, int32_t cx, int32_t) {
  if (ActiveViewIsCanvas() && m_pMessageNumberBar) {
    CMessageNumber& numberBar = *m_pMessageNumberBar;
    // The frame's outer width is preferred; cx serves only when no window is attached.
    int32_t remaining = m_pWindow ? m_pWindow->Width() : cx;
    if (numberBar.IsVisible() && numberBar.IsDocked()) {
      const CControlBar* others[] = {m_pTransportBar.get(), m_pViewAngleBar.get(), m_pEffectsBar.get()};
      for (const CControlBar* bar : others) {
        // Only visible bars docked in the same row take space; a hidden bar or one in another row
        // leaves the remainder alone.
        if (bar && bar->IsVisible() && bar->IsDocked() && bar->GetRow() == numberBar.GetRow()) remaining -= bar->width;
      }
    }
    const int32_t buttonWidth =
        remaining >= kMessageButtonWidth + kMessageBarOverhead ? kMessageButtonWidth : remaining - kMessageBarOverhead;
    // A frame narrower than the bars leaves the button empty, never negative.
    numberBar.buttonSize = SIZE{std::max(0, buttonWidth), 22};
    numberBar.width = numberBar.buttonSize.cx + kMessageBarOverhead;
    BarsChanged();
  }
  if (m_pWindow) m_pWindow->RecalcLayout();
}

// The document's title is the fallback. On a canvas with a channel the caption replaces it,
// followed by " on " and the second caption if that is not empty.
void CChildFrame::OnUpdateFrameTitle(bool) {
  std::string title;
  if (m_pActiveView && m_pActiveView->GetDocument()) title = m_pActiveView->GetDocument()->GetTitle();
  CFrameBuffer* channel = m_pActiveView ? m_pActiveView->GetFrameBuffer() : nullptr;
  if (ActiveViewIsCanvas() && channel) {
    title = channel->GetCaption();
    const std::string second = GetSecondCaption(channel);
    if (!second.empty()) title += " on " + second;
  }
  SetWindowText(title);
}

// Plugin and macro ids ask the main frame first and fall through to the table when it has no text.
// The table's closing entry has id 0 and is never matched, so id 0 gives an empty string.
std::string CChildFrame::GetMessageString(UINT id) const {
  std::string text;
  if (IsPluginOrMacroCommand(id)) {
    if (ICanvasMainFrame* mainFrame = canvas::MainFrame()) text = mainFrame->GetMessageString(id);
  }
  if (!text.empty()) return text;
  for (const auto& [command, commandText] : kCommandTexts) {
    if (command == id && command != 0) return commandText;
  }
  return {};
}

bool CChildFrame::OnSysCommand(UINT command) {
  // The system uses the low four bits of the command itself, so they are masked off: a move sent
  // as 0xF012 still compares equal to kScMove.
  const UINT kind = command & 0xFFF0;
  const bool sizesOrMoves = kind == kScSize || kind == kScMove || kind == kScMinimize || kind == kScMaximize;
  ICanvasMainFrame* mainFrame = canvas::MainFrame();
  if (sizesOrMoves && mainFrame && mainFrame->GetLockCanvas()) {
    mainFrame->SetStatusText(kLockedText);
    return false;
  }
  return CFBFrame::OnSysCommand(command);
}

void CChildFrame::InstallCommandTable() {
  // The transport's steps; the stepping ones are written as macro lines.
  auto transport = [this](void (CTransportCtrl::*step)(), bool record) {
    // The bar is looked up when the command runs, because the table is built before Create makes
    // the bars. A recorded step is written even when there is no transport bar.
    return [this, step, record](UINT id) {
      if (CTransportCtrl* bar = m_pTransportBar.get()) (bar->*step)();
      if (record) RecordCommand(id);
    };
  };
  CCmdTarget::OnCommand(kCmdGoToBeginning, transport(&CTransportCtrl::OnGoToBeginning, false));
  CCmdTarget::OnCommand(kCmdGoToEnd, transport(&CTransportCtrl::OnGoToEnd, false));
  CCmdTarget::OnCommand(kCmdFastForward, transport(&CTransportCtrl::OnFastForward, true));
  CCmdTarget::OnCommand(kCmdFastReverse, transport(&CTransportCtrl::OnFastReverse, true));
  CCmdTarget::OnCommand(kCmdNextFrame, transport(&CTransportCtrl::OnNextFrame, true));
  CCmdTarget::OnCommand(kCmdPreviousFrame, transport(&CTransportCtrl::OnPreviousFrame, true));
  CCmdTarget::OnCommand(kCmdTake, [this](UINT) {
    if (m_pEffectsBar) m_pEffectsBar->PlaySelected();
  });
}

// Writes a line only when the active view is a canvas that also implements IMacroCommandRecorder;
// otherwise the command goes unrecorded.
void CChildFrame::RecordCommand(UINT id) {
  if (!ActiveViewIsCanvas()) return;
  if (auto* recorder = dynamic_cast<IMacroCommandRecorder*>(m_pActiveView)) recorder->RecordMacroCommand(id, 0, 0);
}

void CChildFrame::RefreshEffectsBar() {
  if (!m_pEffectsBar) return;
  m_pEffectsBar->RefreshList();
  BarsChanged();  // the bar's window shows the new list
}

bool CChildFrame::OnBarCheck(UINT id) {
  CControlBar* bars[] = {m_pTransportBar.get(), m_pMessageNumberBar.get(), m_pViewAngleBar.get(), m_pEffectsBar.get()};
  for (CControlBar* bar : bars) {
    if (!bar || bar->GetId() != id) continue;
    bar->Show(!bar->IsVisible());
    // Laid out before BarsChanged, so that the window is told once the new arrangement is in
    // place.
    if (m_pWindow) m_pWindow->RecalcLayout();
    BarsChanged();
    return true;
  }
  return false;
}

}  // namespace kesto
