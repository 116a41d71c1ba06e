/*
 * Carries the playlist window's behaviour without drawing: hub messages, buttons, keys and delayed
 * requests change the state here, and Changed() tells the view to show it again. The constructor
 * registers the window and its message handlers, OnInitDialog builds the columns and makes the
 * window the active one, and the destructor takes these ties apart before the members go. The take
 * and air lines are held by the grid, by the window and as the document's numbers, and the marker
 * methods carry values between them. A line move that meets another holder of the playlist lock is
 * queued, and OnResolveCachedRequests runs it once this window's id heads the lock.
 */
#include "playlist/PlayListDialog.h"

#include <algorithm>
#include <cstdio>

#include "platform/CommandTarget.h"
#include "playlist/PlayListDisplay.h"
#include "playlist/PlayListHost.h"
#include "playlist/PlayListLine.h"
#include "playlist/PlayListWaits.h"

namespace kesto {
namespace {

std::vector<CPlayListDialog*> g_dialogs;  // the user-interface thread's
CPlayListDialog* g_activeDialog = nullptr;

constexpr COLORREF kButtonFaceColour = 0xC0C0C0;  // COLOR_BTNFACE
constexpr COLORREF kButtonTextColour = 0x000000;  // COLOR_BTNTEXT
constexpr UINT kWaitKeyFlags = 0x150;

int32_t Clamp255(int32_t v) { return std::clamp(v, 0, 255); }

}  // namespace

// An index outside the playlist colours gives the button face and never reaches GetPlaylistColor.
COLORREF PlayListDisplayColour(int32_t index) {
  return index >= 0 && index < kPlayListColourCount ? GetPlaylistColor(index) : kButtonFaceColour;
}

// Each channel is widened to a signed integer before the sum, so it can leave the byte range and
// be clamped: RGB(250, 100, 0) lightened by 20 becomes RGB(255, 120, 20), and a channel of 192
// darkened by 200 stops at 0.
COLORREF LightenColour(COLORREF c, int32_t amount) {
  return RGB(Clamp255(GetRValue(c) + amount), Clamp255(GetGValue(c) + amount), Clamp255(GetBValue(c) + amount));
}

COLORREF DarkenColour(COLORREF c, int32_t amount) { return LightenColour(c, -amount); }

CPlayListDialog* FirstPlayListDialog() { return g_dialogs.empty() ? nullptr : g_dialogs.front(); }
CPlayListDialog* ActivePlayListDialog() { return g_activeDialog; }
const std::vector<CPlayListDialog*>& OpenPlayListDialogs() { return g_dialogs; }

// The event is manual-reset and starts unsignalled, so the polls in IsModifyLocked do not consume
// a signal. The hub and grid are ready here because both base classes are built before this body
// runs.
CPlayListDialog::CPlayListDialog(MessageHub& hub, std::string layoutText)
    : PlayListDialogGrid(hub),
      CPlayListRun(hub, grid),
      m_layoutText(std::move(layoutText)),
      m_modifyLock(CreateEvent(nullptr, TRUE, FALSE, "ModifyLockForKeif")) {
  grid.SetNotifyWindow(GetReceiver());
  grid.SetOwner(this);
  // These callbacks and the handlers installed below capture `this`, so the destructor has to
  // detach them before the window's members are gone.
  onStatusText = [this](const std::string& text) {
    if (onDocumentStatus) onDocumentStatus(text);
    Changed();
  };
  onFrameToFront = [this] {
    if (m_view) m_view->ActivateFrame();
  };
  onCacheRequest = [this](int32_t kind) { CacheRequest(kind); };
  InstallWindowHandlers();
  g_dialogs.push_back(this);
}

// The base classes are destroyed after this body, so whatever they could still call must stop
// leading into the window first. The initialised flags fall before anything else is taken down.
CPlayListDialog::~CPlayListDialog() {
  m_initialised = false;
  m_timecodes.SetInitialised(false);
  // From here on the messages of a run that still ends reach only the running part.
  for (UINT message : {plmsg::kTakeMarker, plmsg::kPlaceMarkers, plmsg::kTakeLineMoved, plmsg::kCellChanged,
                       plmsg::kMenuCommandUi, plmsg::kUndoChanged, plmsg::kCommand, plmsg::kLineUpDown,
                       plmsg::kResolveCached}) {
    Hub().SetHandler(GetReceiver(), message, [](Message&) -> LRESULT { return 0; });
  }
  onStatusText = nullptr;
  onFrameToFront = nullptr;
  onCacheRequest = nullptr;
  grid.SetOwner(nullptr);
  if (m_hookInstalled) {
    // The watcher is a member of this window; left registered, it would be called after its memory
    // is gone.
    if (InputState* input = GetInputState()) input->RemoveKeyWatcher(&m_takeKeyWatcher);
    m_hookInstalled = false;
  }
  // Another window may have become active since, and its registration must survive this one's end.
  if (g_activeDialog == this) g_activeDialog = nullptr;
  std::erase(g_dialogs, this);
  if (m_modifyLock) CloseHandle(m_modifyLock);
}

void CPlayListDialog::Changed() {
  if (m_view) m_view->Refresh();
}

void CPlayListDialog::InstallWindowHandlers() {
  MessageHub& hub = Hub();
  const ReceiverId me = GetReceiver();
  hub.SetHandler(me, plmsg::kTakeMarker, [this](Message& m) -> LRESULT {
    m_takeLine = int32_t(m.wParam);
    // The message gives the row and its top edge in pixels, negative to hide the marker. With a
    // row height of 22 and y 44 the rectangle is {1, 44, 18, 61}, a square of 17 pixels.
    const int32_t h = grid.GetView()->ItemHeight();
    const int32_t y = int32_t(m.lParam);
    m_takeMarker.visible = y >= 0;
    m_takeMarker.rect = RECT{1, y, 1 + h - 5, y + h - 5};
    Changed();
    return 0;
  });
  hub.SetHandler(me, plmsg::kPlaceMarkers, [this](Message& m) -> LRESULT {
    PlaceAirMarker(m.wParam != 0);
    return 0;
  });
  hub.SetHandler(me, plmsg::kTakeLineMoved, [this](Message& m) -> LRESULT {
    SetLineNumbers(uint32_t(m.wParam));
    return 0;
  });
  hub.SetHandler(me, plmsg::kCellChanged, [this](Message& m) -> LRESULT {
    return OnCellChanged(m.wParam, reinterpret_cast<CPlayListLine*>(m.lParam));
  });
  hub.SetHandler(me, plmsg::kMenuCommandUi, [this](Message& m) -> LRESULT {
    OnUpdateCommand(reinterpret_cast<CCmdUI*>(m.lParam));
    return 0;
  });
  hub.SetHandler(me, plmsg::kUndoChanged, [this](Message&) -> LRESULT {
    Changed();
    return 0;
  });
  hub.SetHandler(me, plmsg::kCommand, [this](Message& m) -> LRESULT {
    // The hub gets 0 for a command that was taken and 1 for one that was not, the reverse of
    // OnCommand's result.
    return OnCommand(UINT(m.wParam & 0xFFFF)) ? 0 : 1;
  });
  hub.SetHandler(me, plmsg::kLineUpDown, [this](Message& m) -> LRESULT {
    // The cast through intptr_t brings a direction of -1 back out of the unsigned wParam.
    return OnLineUpDown(int32_t(intptr_t(m.wParam)), m.lParam != 0);
  });
  hub.SetHandler(me, plmsg::kResolveCached, [this](Message&) -> LRESULT { return OnResolveCachedRequests() ? 1 : 0; });
}

// The order matters: the channel choices feed the column set, the layout text then adds and hides
// columns, and LayoutHeaders places the headers, all before the grid is given its columns and the
// frame is fitted to them.
void CPlayListDialog::OnInitDialog() {
  IPlayListHost& host = PlayListHost();
  m_channelChoices = PlayListChannelChoices(host.HasChannel(3), host.HasChannel(4));
  m_columns = BuildStandardColumnSet(m_channelChoices);
  ApplyLayoutText();
  LoadSaveAssignments(false);
  LayoutHeaders();
  m_initialised = true;
  m_timecodes.SetInitialised(true);
  grid.SetHasCustomColumns(m_columns.customCount > 0);
  for (const ColumnInfo& column : m_columns.table) {
    // A negative id ends the column table, so the entries behind it are not columns.
    if (column.id < 0) break;
    grid.AddColumn(column);
  }
  // A click on the PARAMETER header does not select its column.
  for (const auto& button : m_columns.buttons) {
    if (button->GetCaption() == "Parameter") button->SetClickable(false);
  }
  // The first call clears the cue state and drops a pending board panel transfer; the second works
  // from the cleared state. The face they choose is replaced further down by the plain button
  // face.
  UpdateTakeButton(true);
  UpdateTakeButton(false);
  m_timecodes.SetFrameRate(host.GetFramesPerSecond());
  PlayListTimeCode now;
  now.rate = host.GetFramesPerSecond();
  now.SetToCurrentTime();
  m_timecodes.SetCurrentTimecode(now);
  m_takeFace = kButtonFaceColour;
  m_takeText = kButtonTextColour;
  g_activeDialog = this;
  PassTakeKeys();
  m_airMarker.visible = false;
  FitFrameToColumns();
  Changed();
}

// A second call changes nothing, so the watcher is registered once. Without an input state the
// flag stays false and the destructor has nothing to remove.
void CPlayListDialog::PassTakeKeys() {
  InputState* input = GetInputState();
  if (input == nullptr || m_hookInstalled) return;
  input->AddKeyWatcher(&m_takeKeyWatcher);
  m_hookInstalled = true;
}

// The take key reaches the active playlist window only.
bool CPlayListDialog::TakeKeyWatcher::OnKey(const KeyEvent& key) {
  // The modifier keys themselves are passed on; their state is looked at only when the take key
  // goes down.
  if (key.virtualKey == VK_SHIFT || key.virtualKey == VK_CONTROL || key.virtualKey == VK_MENU) return false;
  // Only the first press counts: a held key sends repeats, which would otherwise take line after
  // line.
  if (!key.down || key.repeat || key.scanWord != m_owner.takeKey || g_activeDialog != &m_owner) return false;
  // The modifiers' states must match the assignment's.
  if (IsKeyDown(VK_CONTROL) != m_owner.takeKeyCtrl || IsKeyDown(VK_MENU) != m_owner.takeKeyAlt ||
      IsKeyDown(VK_SHIFT) != m_owner.takeKeyShift)
    return false;
  // The key counts as handled even when OnTake refuses the take.
  m_owner.OnTake();
  return true;
}

void CPlayListDialog::ResizeToFit(bool insertBlank, ReceiverId undoWindow) {
  grid.InitLines(insertBlank, undoWindow != 0 ? undoWindow : GetReceiver());
  Changed();
}

// ---- markers ----

void CPlayListDialog::SetLineNumbers(uint32_t packed) {
  // The low word is the take line and the high word the air line, and 0xFFFF in either leaves that
  // number alone. So 0x0005FFFF sets the air line to 5 and keeps the take line.
  const uint32_t take = packed & 0xFFFF, air = (packed >> 16) & 0xFFFF;
  if (take != 0xFFFF) m_docTake = int32_t(take);
  if (air != 0xFFFF) m_docAir = int32_t(air);
  if (onDocumentLines) onDocumentLines(packed);
}

void CPlayListDialog::PlaceAirMarker(bool set) {
  if (set) SetLineNumbers((uint32_t(grid.GetTakeLine()) & 0xFFFF) << 16 | 0xFFFF);
  m_airLineShown = m_docAir;
  const int32_t h = grid.GetView()->ItemHeight();
  // The position counts from the first row in view, so a line scrolled off the top gets a negative
  // y and its marker is hidden.
  const int32_t y = (m_airLineShown - grid.GetView()->TopIndex()) * h;
  m_airMarker.visible = m_airLineShown >= 0 && y >= 0;
  int32_t x = 1, width = h - 5;
  // Both markers stay visible on one line: the air marker takes the right part of the column.
  if (m_airLineShown == m_takeLine) {
    // With a row height of 22, x is 8 and the width 9, so the air marker covers 8 to 17 inside the
    // take marker's 1 to 18.
    x = (h - 6) / 2;
    width = h - 5 - x;
  }
  m_airMarker.rect = RECT{x, y, x + width, y + h - 5};
  if (onMarkersChanged) onMarkersChanged();
  Changed();
}

// Sets both copies of the number only; the marker's rectangle changes at the next PlaceAirMarker,
// and onDocumentLines is not called.
void CPlayListDialog::SetAirLine(int32_t line) {
  m_docAir = line;
  m_airLineShown = line;
}

void CPlayListDialog::SetTakeLineFromView(uint32_t packed) {
  const int32_t line = int32_t(packed & 0xFFFF);
  if (line != grid.GetTakeLine()) {
    m_takeLine = line;
    grid.SetTakeLine(line);
  }
  if (packed & (1u << 30)) UpdateTakeButton(true);
}

void CPlayListDialog::ShiftLineMarkers() {
  // Both lines move up by one row. The document's numbers are copied from the window's and not
  // sent through SetLineNumbers, so onDocumentLines stays silent. They must be current before
  // PlaceAirMarker, which reads m_docAir.
  m_takeLine -= 1;
  m_airLineShown -= 1;
  m_docTake = m_takeLine;
  m_docAir = m_airLineShown;
  PlaceAirMarker(false);
}

// ---- the buttons ----

void CPlayListDialog::OnPlay() {
  if (GetMainFrame() == 0) return;
  CPlayListRun::OnPlay();
  if (m_view) m_view->FocusParentView();
  Changed();
}

bool CPlayListDialog::OnTake() {
  // A refused take ends here, with the selection, the target cell and the timecodes untouched.
  if (!CPlayListRun::OnTake()) {
    Changed();
    return false;
  }
  if (m_view) m_view->FocusParentView();
  grid.SetAllSelection(false);
  // The grid's own Down (or Up) rule brings the target row onto the take line.
  const int32_t t = grid.GetTakeLine();
  grid.SetTargetCell(t > 0 ? t - 1 : 1, grid.GetTargetColumn());
  grid.OnKey(t > 0 ? plkey::kDown : plkey::kUp);
  m_timecodes.OnTake();
  Changed();
  return true;
}

void CPlayListDialog::OnStop() {
  if (GetMainFrame() == 0) return;
  CPlayListRun::OnStop();
  if (m_view) m_view->FocusParentView();
  Changed();
}

void CPlayListDialog::OnExecutorEnded() {
  // The running part finishes first, so the button's colour is chosen from the cue state it leaves
  // behind.
  CPlayListRun::OnExecutorEnded();
  UpdateTakeButton(false);
  Changed();
}

void CPlayListDialog::UpdateTakeButton(bool reset) {
  IPlayListHost& host = PlayListHost();
  if (reset) {
    // A reset also gives up a transfer prepared on the board control panel, then clears the cue
    // state so that the choice below starts from idle.
    if (host.HasBoardControlPanel()) host.DropBoardPanelTransfer();
    cueState.store(0);
    cueing.store(0);
  }
  clipTakeOption.store((playlistFlags & 1) != 0);
  const int32_t cue = cueState.load();
  int32_t index = 0;
  // Colour 1 needs clip take, a cue state other than 0 and 4, and no cueing under way. With clip
  // take on, cue 2 gives 1, but cue 4, or cue 2 while cueing, gives 2. Cue 0 gives 0 in either
  // case.
  if ((playlistFlags & 1) && cue != 0 && cue != 4 && cueing.load() == 0) index = 1;
  else if (cue != 0) index = 2;
  m_takeText = kButtonTextColour;
  m_takeFace = PlayListDisplayColour(index);
  Changed();
}

void CPlayListDialog::OnUpdateTakeCommand(CCmdUI* cmd) {
  (void)cmd;
  const IPlayListHost& host = PlayListHost();
  // Only the face is set here; the command's enabled state comes from OnUpdateCommand.
  if (!host.HasBoardControlPanel()) m_takeFace = kButtonFaceColour;
  else m_takeFace = PlayListDisplayColour(host.IsBoardPanelTransferReady() ? 2 : 0);
  Changed();
}

bool CPlayListDialog::OnUpdateCommand(CCmdUI* cmd) {
  if (!cmd) return false;
  switch (cmd->id) {
    case kPlayButton: cmd->Enable(IsPlayEnabled()); return true;
    case kTakeButton: cmd->Enable(IsTakeEnabled()); return true;
    case kStopButton: cmd->Enable(IsStopEnabled()); return true;
    case plcmd::kAddOffset: OnUpdateViewCommand(cmd); return true;
    default: return grid.UpdateCommandUI(cmd);
  }
}

bool CPlayListDialog::OnCommand(UINT id) {
  switch (id) {
    case kPlayButton: OnPlay(); return true;
    // True means that the window took the command, even if the take itself was refused.
    case kTakeButton: OnTake(); return true;
    case kStopButton: OnStop(); return true;
    case kConfigButton:
      OnConfiguration();
      return true;
    case plcmd::kAddOffset:
      m_timecodes.OnAddOffset(grid);
      return true;
    case plcmd::kEffectProperties: {
      int32_t row = -1;
      grid.GetFocusCell(&row, nullptr);
      EditLineCutEffects(row);
      return true;
    }
    case plcmd::kSetAsDefault:
      SetAsDefault();
      return true;
    default: {
      // A command that is disabled now does not run (an accelerator reaches here without a menu).
      CCmdUI state(id);
      // False tells the caller that the grid does not know the id either. A known but disabled
      // command still returns true, so it counts as taken without having run.
      if (!grid.UpdateCommandUI(&state)) return false;
      if (state.enabled) grid.OnCommand(id);
      Changed();
      return true;
    }
  }
}

// ---- the main frame's and automation's questions ----

bool CPlayListDialog::IsTakeLineForChannel(int32_t channelNumber) {
  CPlayListLine* line = grid.GetLineAt(grid.GetTakeLine());
  if (!line) return false;
  // An empty CHANNEL field matches whatever channel is asked for. A match also resets the Take
  // button, so this question has a side effect.
  if (!line->FieldText(plcol::kChannel).empty() && line->ChannelNumber() != channelNumber) return false;
  UpdateTakeButton(true);
  return true;
}

bool CPlayListDialog::CanModifyLine(int32_t mode, int32_t line) const {
  if (mode != 0 && mode != 1) return false;
  // Without a running executor each line may be changed, even -1. During a run changes are allowed
  // only while it waits for a key, and then not on the air line or the take line.
  if (!CPlayListRun::IsExecutorRunning()) return true;
  if (const_cast<CPlayListDialog*>(this)->GetWaits()->CurrentWaitKind() != kWaitKey) return false;
  return line != -1 && line != m_airLineShown && line != m_takeLine;
}

bool CPlayListDialog::IsModifyLocked() const {
  // A timeout of 0 makes this a poll that returns at once. Without an event the playlist counts as
  // unlocked.
  return m_modifyLock != nullptr && WaitForSingleObject(m_modifyLock, 0) == WAIT_OBJECT_0;
}

// ---- keys and clicks ----

void CPlayListDialog::OnListKeyDown(int key, int repeat, UINT flags) {
  (void)repeat;
  (void)flags;
  // An open wait dialog has the keyboard.
  if (GetWaits()->HasOpenDialog()) return;
  const bool shift = IsKeyDown(VK_SHIFT);
  // Shift+Home brings the target back to the take line with the same neighbour-row step as OnTake.
  if (key == plkey::kHome && shift) {
    grid.SetAllSelection(false);
    const int32_t t = grid.GetTakeLine();
    grid.SetTargetCell(t > 0 ? t - 1 : 1, grid.GetTargetColumn());
    grid.OnKey(t > 0 ? plkey::kDown : plkey::kUp);
  } else if ((key == 'X' || key == 'x') && grid.GetTargetColumn() == plcol::kEffect) {
    int32_t row = -1;
    grid.GetFocusCell(&row, nullptr);
    EditLineCutEffects(row);
  } else if (key == plkey::kReturn && shift) {
    int32_t row = -1;
    grid.GetFocusCell(&row, nullptr);
    if (row >= 0 && row < grid.GetLineCount()) grid.SetTakeLine(row);
    UpdateTakeButton(true);
  } else {
    // A key handled by the grid can move the take line; the cue belonged to the old line, so the
    // Take button is reset when the number differs.
    const int32_t before = grid.GetTakeLine();
    grid.OnKey(key);
    if (grid.GetTakeLine() != before) UpdateTakeButton(true);
  }
  (void)kWaitKeyFlags;
  if (m_columns.customCount == 0 && m_view) m_view->ActivateFrame();
  Changed();
}

void CPlayListDialog::OnClickBeside(int32_t row) {
  if (row < 0 || row >= grid.GetLineCount()) return;
  m_takeLine = row;
  grid.SetTakeLine(row);
  UpdateTakeButton(true);
}

// ---- requests that wait for the playlist lock ----

void CPlayListDialog::CacheRequest(int32_t kind) {
  // A capacity of 0 or less turns caching off and the request is dropped. Otherwise the oldest
  // entries make room, so with the default capacity of 1 the newest request replaces the one
  // before it.
  if (cacheCapacity <= 0) return;
  while (int32_t(m_cached.size()) >= cacheCapacity) m_cached.pop_front();
  m_cached.push_back(CachedRequest{std::time(nullptr), kind});
}

LRESULT CPlayListDialog::OnLineUpDown(int32_t direction, bool updateColour) {
  IPlayListHost& host = PlayListHost();
  // A head of 0 means that the lock is free, and kLockId that it is this window's already.
  const int32_t head = host.PlaylistLockHead();
  if (head != 0 && head != kLockId) {
    // The lock is still asked for, so that this id can come to the head later. Until then the move
    // waits as kind 5 (down) or 6 (up), and 0 is returned without a move.
    host.AcquirePlaylistLock(kLockId);
    Log("Playlist line up/down recevied, will be cached.");
    if (direction == 1) CacheRequest(5);
    else if (direction == -1) CacheRequest(6);
    return 0;
  }
  if (head == 0) host.AcquirePlaylistLock(kLockId);
  const int32_t before = grid.GetTakeLine();
  LRESULT result = 0;
  if (direction == 1) grid.MoveByKey(plkey::kDown, true);
  else if (direction == -1) grid.MoveByKey(plkey::kUp, true);
  else result = 1;
  if (updateColour && grid.GetTakeLine() != before) UpdateTakeButton(true);
  // The lock is held only for the move (also for a direction that moved nothing).
  if (host.PlaylistLockHead() != 0) host.ReleasePlaylistLockHead();
  Changed();
  return result;
}

bool CPlayListDialog::OnResolveCachedRequests() {
  IPlayListHost& host = PlayListHost();
  std::string text = "Resolving cached GPIs... ";
  if (host.PlaylistLockHead() != kLockId) return false;
  while (!m_cached.empty()) {
    // Requests sit in order of arrival, so expired ones are dropped from the front. With a limit
    // of 10 seconds an age of 9 still runs and an age of 10 is dropped. The clock is read again in
    // each round because the requests themselves take time.
    const std::time_t now = std::time(nullptr);
    while (!m_cached.empty() && !(now - m_cached.front().time < std::time_t(cacheMaxAgeSeconds))) m_cached.pop_front();
    if (m_cached.empty()) break;
    const CachedRequest request = m_cached.front();
    // The request is copied and removed before it runs, since running it can change the queue.
    m_cached.pop_front();
    char part[40];
    std::snprintf(part, sizeof(part), " -cached GPI (%d)- ", int(request.kind));
    text += part;
    // Kind 3 is a take; a kind other than 3, 5 and 6 is logged and does nothing.
    if (request.kind == 3) OnTake();
    else if (request.kind == 5) OnLineUpDown(1, false);
    else if (request.kind == 6) OnLineUpDown(-1, false);
  }
  // The loop after the log entry releases until this id no longer heads the lock, because each
  // delayed move asked for the lock on its own.
  if (host.IsLogging()) host.WriteLog(text, "unspecified", 1);
  while (host.PlaylistLockHead() == kLockId) host.ReleasePlaylistLockHead();
  return true;
}

}  // namespace kesto

namespace kesto {

// ---- the in-place editors' questions ----

int32_t CPlayListDialog::EditorFramesPerSecond() const {
  // Rounds to the nearest whole rate: 29.97 gives 30 and 25 stays 25, where a plain cast would
  // turn 29.97 into 29.
  return int32_t(PlayListHost().GetFramesPerSecond() + 0.5f);
}

void CPlayListDialog::CheckEditorDropFrame(const std::string& text) { m_timecodes.CheckDropFrame(text); }

}  // namespace kesto
