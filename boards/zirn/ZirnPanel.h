#pragma once
// The main frame's interface object for the Sabr boards: a copy of the board set-up, the page-locked
// memory manager, the boards' channel services other subsystems ask for, and the clean-up of the boards'
// transfer files when the program closes. The program makes one at start-up, after the board
// configuration is loaded, and keeps it to the end.

#include <atomic>
#include <memory>
#include <string>

#include "boards/zirn/PgLkMemMgr.h"
#include "boards/zirn/SabrBoardConfig.h"
#include "boards/zirn/SqueezeBackSettings.h"
#include "platform/WinTypes.h"

namespace kesto {

class CFrameBufferMgr;
class CFrameBufferTarq;
class CZirnPanel;
class ISqueezeQuickKeys;

// What the panel asks of the program above it.
class IZirnPanelHost {
public:
  virtual ~IZirnPanelHost() = default;
  // The output-channel manager of the active scene document, or none.
  virtual CFrameBufferMgr* SceneChannelManager() { return nullptr; }
  // The main frame's read-to-output state (with the current channel's copy and the status bar).
  virtual void SetReadToOutput(bool on) { (void)on; }
  // Clears the current channel's stream-error status, posting the main frame's refresh.
  virtual void ClearStreamError() {}
  // The messages folder that holds the squeezeback settings files; empty: none.
  virtual std::string MessagesDirectory() { return {}; }
  // The stored board configuration, as the main frame loads it.
  virtual bool LoadBoardConfig(SabrBoardConfig& config) { return config.Load(); }
  // Makes the squeezeback quick-keys tool owned by the panel (486 lines, no effect shown), placed where
  // the main frame keeps the window "Squeeze Quick Keys"; none when the program has no such tool.
  virtual std::unique_ptr<ISqueezeQuickKeys> MakeSqueezeQuickKeys(CZirnPanel& panel) {
    (void)panel;
    return nullptr;
  }
};

// The squeezeback quick-keys tool while it is open (its own subsystem fills it in).
class ISqueezeQuickKeys {
public:
  virtual ~ISqueezeQuickKeys() = default;
  // Loads its records again: from the squeezeback file at `path`, or from "SqueezeBack.ini" when empty.
  virtual void Reload(const std::string& path) { (void)path; }
  virtual void Show(bool show) { (void)show; }
  virtual bool IsVisible() const { return false; }
  // A GPI assigned to squeezeback fired: the effects whose IN or OUT GPI it is fire.
  virtual void OnGpiTriggered(int gpi) { (void)gpi; }
  // Effect codes 11-20 fire effects 1-10 in, 21-30 out; false for any other code.
  virtual bool RunEffectCode(int code) {
    (void)code;
    return false;
  }
  // The squeezeback panel set the primary video: the tool shows it too.
  virtual void ShowPrimaryVideo() {}
};

// The squeezeback panel while it is open.
class ISqueezeBackPanel {
public:
  virtual ~ISqueezeBackPanel() = default;
  virtual void OnGPITrigger(int gpi, WPARAM wParam, LPARAM lParam) = 0;
};

// Messages of the panel's window.
enum : UINT { kMsgZirnPanel1596 = 1596, kMsgZirnPanel1598 = 1598, kMsgZirnPanelIdle = 1599, kMsgZirnGpiInput = 1532 };

class CBBoxMgr {
public:
  CBBoxMgr(void* panel, void* owner) : m_panel(panel), m_owner(owner) {}
  size_t Count() const { return m_count; }

private:
  void* m_panel;
  void* m_owner;
  size_t m_count = 0;  // nothing adds entries
};

class CZirnPanel {
public:
  explicit CZirnPanel(IZirnPanelHost* host);
  ~CZirnPanel();  // deletes the boards' transfer files and the memory manager
  CZirnPanel(const CZirnPanel&) = delete;
  CZirnPanel& operator=(const CZirnPanel&) = delete;

  bool SetBoardSetup(const BoardSetup& setup);
  const BoardSetup& GetBoardSetup() const { return m_setup; }

  // Polls the board (-1: the current channel's) until it is ready: false when it became ready or the
  // current channel is no Tarq channel; true, with `timedOut` set, when the time ran out.
  bool WaitForBoard(int board, int pollMs, int timeoutMs, bool* timedOut = nullptr);
  // Makes the memory manager on a save, or clears the current channel's stream error when there is one
  // already; writes no file and answers false.
  bool SaveFieldFile(bool save, const std::string& path);
  void ReleaseLockedMemory() {}
  void DeleteMemoryManager();
  CPgLkMemMgr* MemoryManager() const { return m_memory.get(); }
  bool IsTransferArmed(int side) const {
    (void)side;
    return false;
  }
  bool IsBusy() const { return m_busy.load(); }
  // The panel window's messages.
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);

  // The GPI pause a playlist line holds on the panel: marked while the line waits, taken back at its
  // end, and cleared by the main frame's pause-clear messages.
  void SetGPIPausePending(bool on) { m_gpiPausePending.store(on); }
  bool TakeGPIPausePending() { return m_gpiPausePending.exchange(false); }
  bool IsGPIPausePending() const { return m_gpiPausePending.load(); }
  void ClearPause() { m_gpiPausePending.store(false); }

  IZirnPanelHost& Host() const { return *m_host; }
  void SetSqueezeQuickKeys(ISqueezeQuickKeys* tool) { m_quickKeys = tool; }
  // The squeezeback panel registers itself while it is open.
  void SetSqueezeBackPanel(ISqueezeBackPanel* panel) { m_squeezePanel = panel; }
  ISqueezeBackPanel* SqueezeBackPanel() const { return m_squeezePanel; }
  // The squeezeback effect last shown or fired (0-9).
  int CurrentSqueezeEffect() const { return m_squeezeEffect; }
  void SetCurrentSqueezeEffect(int effect) {
    if (effect >= 0 && effect < kSqueezeEffects) m_squeezeEffect = effect;
  }
  ISqueezeQuickKeys* SqueezeQuickKeys() const { return m_quickKeys; }
  CBBoxMgr& BoxManager() { return m_boxes; }

  // ---- the squeezeback settings (user-interface thread) ----
  // Record board x 10 + effect of "SqueezeBack.ini" in the messages folder, or of the file at `path`.
  // False, after an error box, when the file cannot be opened; a foreign version or a record never
  // written reads as a cleared record.
  bool ReadSqueezeRecord(int board, int effect, SqueezeRecord& record);
  bool ReadSqueezeRecord(const std::string& path, int board, int effect, SqueezeRecord& record);
  bool ReadSqueezeGraphic(int effect, SqueezeGraphicRecord& record);
  // Writing sets w0 (the record size) and clears the reserved area of the caller's record.
  bool WriteSqueezeRecord(int board, int effect, SqueezeRecord& record);
  bool WriteSqueezeGraphic(int effect, SqueezeGraphicRecord& record);
  std::string SqueezeSettingsPath(const char* fileName) const;
  // The ten graphic records the panel holds, one per effect.
  SqueezeGraphicRecord& SqueezeGraphic(int effect);
  // Every record of "SqueezeBack.ini" and the held graphics, for the squeezeback message; false at the
  // first record that cannot be read.
  bool CollectSqueezeSettings(SqueezeBackSettingsSet& set);
  // A loaded squeezeback message: its graphics held, its records and graphics stored in the settings
  // files (stopping at the first failure), the quick keys reloaded.
  bool StoreSqueezeSettings(const SqueezeBackSettingsSet& set);
  void ShowSqueezeQuickKeys(bool show);
  void ReloadSqueezeQuickKeys(const std::string& path);
  // Start-up: the squeeze boards' settings applied to every Tarq channel, the boards initialised with
  // the stored configuration.
  void InitializeSabrBoards();

private:
  IZirnPanelHost* m_host;
  IZirnPanelHost m_noHost;
  BoardSetup m_setup;
  std::unique_ptr<CPgLkMemMgr> m_memory;
  CBBoxMgr m_boxes;
  ISqueezeQuickKeys* m_quickKeys = nullptr;
  ISqueezeBackPanel* m_squeezePanel = nullptr;
  int m_squeezeEffect = 0;
  std::unique_ptr<ISqueezeQuickKeys> m_ownQuickKeys;
  std::unique_ptr<SqueezeGraphicRecord[]> m_graphics;  // made on first use
  std::atomic<bool> m_busy{false};
  std::atomic<bool> m_gpiPausePending{false};
};

// Channels 11 to 30 belong to the panel's boards when Zeltrin commands and the main frame read them.
bool IsZirnPanelChannel(int number);
// The board number of the current output channel of the active scene document when it is a Tarq channel,
// else -1.
int GetCurrentTarqBoardIndex(IZirnPanelHost& host);
// The output-channel manager of the active scene document, or none.
CFrameBufferMgr* GetSceneFrameBufferMgr(IZirnPanelHost& host);

}  // namespace kesto
