#pragma once
// The playlist window: the grid with its header row, Play, Take and Stop with their states and the
// Take button's colour, the take and air markers, the timecode part, and the requests of the GPI
// manager, the take key and automation. Its running part (the executor, its reports and the waits)
// is CPlayListRun's; the window adds what the buttons, markers and keys do around it. A Qt-free model:
// its view (the Qt window, or a test) shows the state and is told when it changed.
//
// It lives on the hub's (user-interface) thread; its receiver is the grid's notify window.

#include <cstdint>
#include <ctime>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/InputState.h"
#include "platform/MessageHub.h"
#include "platform/Registry.h"
#include "platform/Sync.h"
#include "platform/WinTypes.h"
#include "playlist/PlayListColumns.h"
#include "playlist/PlayListCtrl.h"
#include "playlist/PlayListRun.h"
#include "playlist/PlayListTimecodes.h"

namespace kesto {

class Archive;
class CCutEffectDlg;
class CPlayListConfig;
struct CCmdUI;
struct PlayListFileData;

// The five line defaults ("Set As De&fault"), stored under "%s\\Preference" as "PLAYLIST EFFECT",
// "PLAYLIST CONTROL", "PLAYLIST PARAM", "PLAYLIST SPEED" and "PLAYLIST CHANNEL".
struct PlayListLineDefaults {
  std::string effect, control, parameter, speed, channel;
};

// The PARAMETER editor a line's CONTROL asks for, kept as PARAMETER's item data.
enum PlayListParameterEditor : uintptr_t {
  kParameterEditorNone = 0,
  kParameterEditorNumeric = 1,
  kParameterEditorLoop = 2,
  kParameterEditorTimeCode = 3,
};
const char* PlayListParameterEditorClass(uintptr_t itemData);

// The playlist display colours the window uses: 0 take (idle), 1 cued with clip take, 2 cued,
// 3 the take marker, 4 the air marker.
COLORREF PlayListDisplayColour(int32_t index);
// Per channel, clamped to 0..255.
COLORREF LightenColour(COLORREF colour, int32_t amount);
COLORREF DarkenColour(COLORREF colour, int32_t amount);

namespace plmsg {
constexpr UINT kLineUpDown = 1606;        // from the GPI manager: wParam -1 up, 1 down; lParam update the Take colour
constexpr UINT kResolveCached = 1631;     // automation released the playlist lock
constexpr UINT kCommand = 0x0111;         // WM_COMMAND: wParam the command id
}  // namespace plmsg

// A line marker (`CPlayListCursor`): kind 0 the take line, 1 the air line. Its rectangle is in the
// grid's client coordinates for y and the marker column's for x.
struct PlayListMarker {
  int32_t kind = 0;
  bool visible = false;
  RECT rect{};
};

class CPlayListDialog;

// Holds the grid so that it is made before the running part and outlives it.
struct PlayListDialogGrid {
  explicit PlayListDialogGrid(MessageHub& hub) : grid(&hub) {}
  CPlayListCtrl grid;
};

class CPlayListDialog : private PlayListDialogGrid, public CPlayListRun, public IPlayListGridOwner {
public:
  static constexpr int32_t kDialogId = 132;
  static constexpr UINT kPlayButton = 1024, kTakeButton = 1027, kStopButton = 1030, kConfigButton = 4544;
  static constexpr int32_t kStandardLineHeight = 22;

  // What the window is shown through.
  class View {
  public:
    virtual ~View() = default;
    // Buttons, colours, markers or texts changed.
    virtual void Refresh() {}
    virtual void FocusParentView() {}
    virtual void ActivateFrame() {}
    // Runs "Playlist Configuration" (4544) modally; true for OK (none: Cancel).
    virtual bool RunConfiguration(CPlayListConfig& dialog) {
      (void)dialog;
      return false;
    }
    // The parent frame becomes wide enough for the columns: its width changes by `change` pixels.
    virtual void ResizeFrameWidth(int32_t change) { (void)change; }
    // The cut-effect dialog of a line, modal; true for OK.
    virtual bool RunCutEffectDialog(CCutEffectDlg& dialog) {
      (void)dialog;
      return false;
    }
    // The row is repainted at once.
    virtual void RepaintRow(int32_t row) { (void)row; }
  };

  explicit CPlayListDialog(MessageHub& hub, std::string layoutText = {});
  ~CPlayListDialog() override;
  CPlayListDialog(const CPlayListDialog&) = delete;
  CPlayListDialog& operator=(const CPlayListDialog&) = delete;

  void SetView(View* view) { m_view = view; }
  CPlayListCtrl& Grid() { return grid; }
  const CPlayListCtrl& Grid() const { return grid; }
  PlayListColumnSet& Columns() { return m_columns; }
  CPlayListTimecodes& Timecodes() { return m_timecodes; }
  const std::vector<std::string>& ChannelChoices() const { return m_channelChoices; }

  // ---- life ----
  // The column table, the channel choices, the buttons' first states, the frame rate, the Take
  // colours, this window made the active one with its take key.
  void OnInitDialog();
  // The grid's lines (blank ones for a new playlist) with the window as the undo window.
  // `undoWindow` hears the undo stack's changes (0: this window).
  void ResizeToFit(bool insertBlank, ReceiverId undoWindow = 0);
  // The playlist document follows the status text and the take and air lines (packed as its
  // SetLineNumbers takes them).
  std::function<void(const std::string&)> onDocumentStatus;
  std::function<void(uint32_t)> onDocumentLines;
  // The view shows the window's state again.
  void NotifyChanged() { Changed(); }
  bool IsInitialised() const { return m_initialised; }

  // ---- the buttons ----
  void OnPlay();
  bool OnTake();
  void OnStop() override;
  void OnExecutorEnded() override;
  // WM_COMMAND of the buttons and the edit menu; false for a command the window does not take.
  bool OnCommand(UINT id);
  // The state of a command (0x7F0 and the edit menu); false for a command the window does not know.
  bool OnUpdateCommand(CCmdUI* cmd);
  // The update handler of 1027: the face from the board control panel's transfer.
  void OnUpdateTakeCommand(CCmdUI* cmd);
  void UpdateTakeButton(bool reset);
  COLORREF GetTakeFace() const { return m_takeFace; }
  COLORREF GetTakeText() const { return m_takeText; }

  // ---- what the main frame, the view and automation ask ----
  bool IsExecutorRunning() const override { return CPlayListRun::IsExecutorRunning(); }
  void RemoveExecutorLine(int32_t row) override { CPlayListRun::RemoveExecutorLine(row); }
  void ShiftLineMarkers() override;
  void EditLineCutEffects(int32_t row) override;
  int32_t EditorFramesPerSecond() const override;
  void CheckEditorDropFrame(const std::string& text) override;
  bool IsTakeLineForChannel(int32_t channelNumber);
  void SetAirLine(int32_t line);
  void SetTakeLineFromView(uint32_t packed);
  bool CanModifyLine(int32_t mode, int32_t line) const;
  void ClearAllLines() { grid.ClearAllLines(); }
  // The open wait dialog's text; empty without one.
  std::string GetWaitText() { return GetWaits()->WaitText(); }
  bool WaitForCurrentWait(int32_t flags) { return GetWaits()->WaitForCurrentWait(flags); }
  bool IsModifyLocked() const override;
  HANDLE GetModifyLockEvent() const { return m_modifyLock; }

  // ---- columns, line defaults and cut effects ----
  const std::string& GetLayoutText() const { return m_layoutText; }
  void SetLayoutText(const std::string& text) { m_layoutText = text; }
  // "C:" name ",", "H:" caption "," and "S:" caption ";" width "," items, in that order.
  void ApplyLayoutText();
  // The header widths for a custom playlist font.
  void LayoutHeaders();
  // The frame's width follows the columns; the line defaults are read.
  void FitFrameToColumns();
  // 0x7E9: column id << 16 | row; non-zero: the grid repaints the row.
  LRESULT OnCellChanged(WPARAM wParam, CPlayListLine* line);
  // The PARAMETER editor and state a CONTROL asks for; with `setText` the text too (through the grid).
  void ApplyControlEditor(CPlayListLine& line, bool setText, int32_t row = -1);
  bool ApplyLineDefaults(CPlayListLine* line, int32_t row);
  void OnViewCommand(UINT id);
  void OnUpdateViewCommand(CCmdUI* cmd);
  void SetAsDefault();
  PlayListLineDefaults& LineDefaults() { return m_defaults; }
  // Reads (save false) or writes the five defaults under the open key.
  void LoadSaveLineDefaults(HKEY key, bool save);
  void RefreshCutEffects(int32_t channel, bool release);
  // A point in the window's client coordinates on a FILE NAME cell.
  bool IsFileCellAt(POINT point) const;
  void OnDropFile(POINT point, const std::string& path);
  bool IsLoadingFile() const { return m_loadingFile; }

  // ---- the playlist file ----
  void StoreFile(Archive& ar);
  // Reads the window's part (and the grid's) into `data`; throws the archive's error.
  void ReadFile(Archive& ar, PlayListFileData& data) const;
  void ApplyFile(PlayListFileData& data);

  // ---- keys, clicks and remote requests ----
  void OnListKeyDown(int key, int repeat, UINT flags);
  // A left click at a point of the window: beside the grid in the take marker's column it sets the
  // take line. `row` is the grid row at that height (-1: none).
  void OnClickBeside(int32_t row);
  // 0x646: the take line moves up (-1) or down (1); 1 for another direction.
  LRESULT OnLineUpDown(int32_t direction, bool updateColour);
  // 0x65F: the cached take and line moves run; false when the playlist does not hold the lock.
  bool OnResolveCachedRequests();
  size_t CachedRequestCount() const { return m_cached.size(); }
  int32_t cacheCapacity = 1;
  int32_t cacheMaxAgeSeconds = 2147483647;
  // The take key: a scan-code word (63: F5).
  uint16_t takeKey = 63;
  int32_t playlistFlags = 0;  // bit 0: clip take
  // ---- the GPI and key assignments and the playlist preferences ----
  int32_t takeGpi = -1;      // GPI inputs 1 to 64; -1 none
  int32_t lineUpGpi = -1;
  int32_t lineDownGpi = -1;
  bool takeKeyCtrl = false, takeKeyAlt = false, takeKeyShift = false;
  int32_t scrollOffset = 50;  // 0 to 100
  int32_t configWords[4] = {0, 0, 0, 0};
  // "PLAYLIST TAKE KEY": bit 0 Ctrl, bit 1 Alt, bit 2 Shift, bits 16 to 31 the scan code.
  uint32_t PackedTakeKey() const;
  void UnpackTakeKey(uint32_t packed);
  // Reads (save false; a new key is written) or writes the preferences under "<root>\Preference", then
  // assigns the three GPIs with the GPI manager.
  void LoadSaveAssignments(bool save);
  // 4544: the configuration dialog filled with the assignments; on OK they are taken back and saved.
  void OnConfiguration();

  // ---- markers ----
  const PlayListMarker& TakeMarker() const { return m_takeMarker; }
  const PlayListMarker& AirMarker() const { return m_airMarker; }
  int32_t GetWindowAirLine() const { return m_airLineShown; }
  // The line numbers the playlist document keeps (the take line, the air line).
  int32_t GetDocumentTakeLine() const { return m_docTake; }
  int32_t GetDocumentAirLine() const { return m_docAir; }

private:
  class TakeKeyWatcher : public IKeyWatcher {
  public:
    explicit TakeKeyWatcher(CPlayListDialog& owner) : m_owner(owner) {}
    bool OnKey(const KeyEvent& key) override;

  private:
    CPlayListDialog& m_owner;
  };
  struct CachedRequest {
    std::time_t time = 0;
    int32_t kind = 0;
  };

  void InstallWindowHandlers();
  void PlaceAirMarker(bool set);
  void SetLineNumbers(uint32_t packed);
  void CacheRequest(int32_t kind);
  void Changed();
  void PassTakeKeys();

  static constexpr uint32_t kWindowFormatOlder = 2;
  View* m_view = nullptr;
  std::string m_layoutText;
  PlayListLineDefaults m_defaults;
  bool m_loadingFile = false;
  PlayListColumnSet m_columns;
  std::vector<std::string> m_channelChoices;
  CPlayListTimecodes m_timecodes;
  HANDLE m_modifyLock = nullptr;
  TakeKeyWatcher m_takeKeyWatcher{*this};
  bool m_hookInstalled = false;
  bool m_initialised = false;
  int32_t m_takeLine = 0;
  int32_t m_docTake = 0;
  int32_t m_docAir = -1;
  int32_t m_airLineShown = -1;
  PlayListMarker m_takeMarker{0};
  PlayListMarker m_airMarker{1};
  COLORREF m_takeFace = 0xC0C0C0;
  COLORREF m_takeText = 0;
  std::deque<CachedRequest> m_cached;
};

// The open playlist windows, first opened first; the active one (last initialised) takes the take key.
CPlayListDialog* FirstPlayListDialog();
CPlayListDialog* ActivePlayListDialog();
const std::vector<CPlayListDialog*>& OpenPlayListDialogs();

}  // namespace kesto
