#pragma once
// Every output channel of the open scene document: channel 0 (canvas only, always present) and the
// board channels 1..n, numbered without gaps in creation order and renumbered when one is removed, in
// one map behind one lock. The manager knows the current channel, keeps the system frame rate, swaps the
// scenes of two channels, places the channels' view windows and loads and stores the default cut
// transitions. Board discovery (BoardDiscovery.cpp, BoardConfig.cpp) probes the Obel devices, reads the
// board slots and their registry settings, and makes one channel per board found.
//
// Lifetime: the manager owns its channels. A lookup hands out a shared reference, so a channel found
// by another thread stays alive while that thread uses it even when the user-interface thread removes it
// meanwhile; it is destroyed when its last user lets it go.
//
// Threads: creation, removal, renumbering and switching run on the user-interface thread; lookups and
// walks also come from the play threads and the protocol thread. The lock guards the map only; the
// current number and the frame rate are atomics.

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "playout/ChannelHooks.h"
#include "playout/FrameBufferMgrHooks.h"
#include "scene/KeyboardHook.h"

namespace kesto {

class CFrameBuffer;
struct BoardConfigRecord;

class IBoardDiscoveryHost;
class IStartupRenderTest;

// One board slot of board discovery: the board of one of the three board families in it and its
// settings.
struct BoardSlotRecord {
  bool fsa = false;
  int32_t fsaSetting = 0;  // 0 to 8
  int32_t boardKind = 0;   // 8, 4 or 32; 0 for none
  bool enabled = false;
  std::string use = "UNUSED";  // "AIR", "PREVIEW" or "UNUSED"
};

class CFrameBufferMgr : public IChannelManager, public IHotKeyChannels {
public:
  using ChannelPtr = std::shared_ptr<CFrameBuffer>;
  static constexpr int32_t kBoardSlots = 5;
  static constexpr int32_t kObelDevices = 5;

  explicit CFrameBufferMgr(IChannelManagerHost* host = nullptr);
  // With a board host the construction also probes the Obel devices and reads the board set-up.
  CFrameBufferMgr(IChannelManagerHost* host, IBoardDiscoveryHost* boards);
  ~CFrameBufferMgr() override;
  CFrameBufferMgr(const CFrameBufferMgr&) = delete;
  CFrameBufferMgr& operator=(const CFrameBufferMgr&) = delete;

  // The maker of the board back-end channels (none: only kind 1 can be made); returns the one it replaces.
  static ChannelFactory SetChannelFactory(ChannelFactory factory);

  // ---- creation and removal ----
  ChannelPtr CreateChannel(int32_t kind, int32_t deviceCount, const int32_t* devices, bool takeOver,
                           const int32_t* boardSlot = nullptr);
  int32_t CreateObelChannel(int32_t deviceCount, const int32_t* devices, bool takeOver);
  bool RemoveChannel(CFrameBuffer* channel);
  void DeleteAllChannels();
  void CloseAllChannels();

  // ---- lookups ----
  ChannelPtr GetChannel(int32_t number) const;
  int32_t GetHighestChannelNumber() const override;
  // The transition hot keys' scenes of channel n (the keyboard hook's question).
  bool CollectHotKeyScenes(int32_t number, std::vector<CSceneGraph*>& scenes) const override;
  // Every channel, or every output channel (1 to the highest), in number order.
  std::vector<ChannelPtr> GetChannels(bool outputOnly) const;
  CSceneElements* GetCurrentScene() const;
  CSceneElements* GetChannelScene(int32_t number) const;
  CSceneGraph* GetCurrentSceneGraph() const;
  CQuonGLContext* GetBoardContext(int32_t number) const;
  CQuonGLContext* GetCurrentBoardContext() const;
  bool IsBoardContext(const CQuonGLContext* context) const;
  CQuonGLContext* FindBoardContextForDevice(int32_t device) const;
  ChannelPtr FindChannelByBoard(int32_t slot) const;
  ChannelPtr FindChannelByKindAndBoard(int32_t boardNumber, int32_t kindMask) const;
  int32_t NextChannelNumberForBoard(int32_t slot) const;
  bool ChannelHasKind(int32_t kindMask, int32_t number) const;
  bool IsCurrentChannelKind2() const { return ChannelHasKind(2, m_current.load()); }
  bool IsAnyChannelPlaying() const;
  IChannelView* GetDocumentCanvasView() const;
  IChannelMainFrame* GetMainFrame() const override;
  IChannelDocument* GetDocument() const override;
  IChannelView* GetCanvasView() const override { return GetDocumentCanvasView(); }
  int32_t QueryValue(int32_t a, int32_t b) const {
    (void)a;
    (void)b;
    return -1;
  }

  // ---- current channel ----
  int32_t GetCurrentChannelNumber() const override { return m_current.load(); }
  ChannelPtr GetCurrentChannel() const { return GetChannel(m_current.load()); }
  int32_t SetCurrentChannel(int32_t number, bool notify, bool update);
  void SwitchCurrentChannel(int32_t number);
  bool SelectChannel(CFrameBuffer* channel, bool update);
  int32_t ActivateCurrentScene(bool notify, bool update);
  // The channels took new rasters (the canvas resolution): the system frame rate follows the current
  // scene's raster.
  void TakeNewResolution();
  // Channel n's board context was made with another antialias flag than the channel now holds: unless
  // the channel is busy or playing, it is made again and the current scene activated again. True when a
  // new board context was made.
  bool RenewBoardContext(int32_t number);
  bool MakeCurrentChannel(CFrameBuffer* channel, bool notify) override;

  // ---- frame rate ----
  void SetFrameRate(float rate) override;
  float GetFrameRate() const override { return m_frameRate.load(); }
  float GetFrameRate(CSceneElements* scene);
  float GetFrameRateFor(CSceneElements* scene) override { return GetFrameRate(scene); }

  // ---- other operations ----
  bool SwapChannels(CFrameBuffer* a, CFrameBuffer* b);
  bool SwapChannelsByNumber(int32_t a, int32_t b);
  std::shared_ptr<ISyncPlay> SyncPlayChannels1To5();
  std::shared_ptr<ISyncPlay> SyncPlayChannels(int32_t count, const int32_t* numbers, bool flag);
  void SetDisplayAllChannels(bool on);
  bool GetDisplayAllChannels() const { return m_displayAll.load(); }
  void SaveChannelViewPlacements();
  void PlaceChannelView(CFrameBuffer* channel);
  void DetachAllViews();
  void LoadCutEffects(bool apply, int32_t count);
  bool InitializeBoards(const BoardConfigRecord& boardSetup);
  void EraseAllChannels();
  // Every output channel from 1 up ends its play threads (bounded waits): what a crash stops.
  void StopAllChannels();
  bool ReleaseKeyPause();
  void ApplyRenderModeToAllScenes();
  bool ShowVideoCaptureDialog();
  void ForEachChannel(int32_t flag) const;

  // ---- board discovery ----
  int32_t ProbeObelDevice(int32_t device) const;
  // The open device (the board context keeps it); -1 on failure.
  int OpenObelDevice(int32_t device) const;
  bool SetObelDeviceState(int32_t device, int32_t state);
  bool SetObelDeviceAssignment(int32_t device, uint32_t assignment);
  bool ReleaseObelDevice(int32_t device);
  void ReadBoardSetup();
  int32_t GetBoardCount();
  void SetBoardCount(int32_t count) { m_boardCount = count; }
  void DiscoverBoards();
  void ReapplyObelAssignments();
  // The key "Board Configs\Board%d" below the program's root; nullptr when it cannot be opened or made.
  HKEY OpenBoardConfigKey(int32_t number, bool create) const;
  bool SerializeBoardConfig(bool save, int32_t slot);
  bool SerializeBoardConfigs(bool save);
  ChannelPtr CreateChannelForBoardSlot(int32_t slot);
  void SetBoardUse(int32_t slot, const std::string& text);
  bool GetBoardSlotKind(int32_t slot, int32_t* kind, int32_t* familyIndex) const;
  bool IsBoardSlotHD(int32_t slot) const;
  bool IsBoardSlotSD(int32_t slot) const;
  bool GetBoardSlotCaps(int32_t slot, uint32_t* out) const;
  static uint32_t GenlockSourcesForBoard(uint32_t code);
  bool ClonePreview(CFrameBuffer* channel);
  HRESULT RunStartupRenderTest(IStartupRenderTest& test);
  bool HasCommandLineSelection() const { return m_commandLineSelection; }
  int32_t GetObelDevicesPresent() const { return m_obelDevicesPresent.load(); }
  BoardSlotRecord& GetBoardSlot(int32_t slot) { return m_boardSlots.at(size_t(slot)); }
  int32_t GetObelDeviceState(int32_t device) const { return m_obelState.at(size_t(device)); }
  uint32_t GetObelDeviceAssignment(int32_t device) const { return m_obelAssignment.at(size_t(device)); }
  void SetDeviceAssignment(int32_t device, uint32_t assignment) override;
  int32_t ProbeDevice(int32_t device) override;
  void ReleaseDeviceFromHolder(int32_t device) override;

private:
  void Renumber();
  ChannelPtr FindChannel(const CFrameBuffer* channel, int32_t* number) const;
  void PlaceView(CFrameBuffer& channel, int32_t currentOnEntry);
  IChannelManagerHost& Host() const { return *m_host; }
  // ---- board discovery ----
  void ProbeObelDevices();
  void CountBoardFamilies();
  void ReadBoardSwitches(const std::string& commandLine);
  void CreateObelChannelFor(int32_t device);
  void FollowDriverOf(int32_t device);
  void DiscoverMakoBoards(int32_t count);
  void DiscoverFamily(int32_t kind, int32_t firstSlot, int32_t boards, const char* status);
  int32_t FamilyIndexOf(int32_t slot) const;
  int32_t FindChannelOnSlot(int32_t slot) const;
  IBoardDiscoveryHost& Boards() const;

  IChannelManagerHost* m_host;
  IChannelManagerHost m_noHost;
  mutable std::recursive_mutex m_lock;
  std::array<BoardSlotRecord, kBoardSlots> m_boardSlots;
  int32_t m_boardCount = -1;
  bool m_commandLineSelection = false;
  IBoardDiscoveryHost* m_boards = nullptr;  // none: no board families
  int32_t m_tarqBoards = 0;                  // s, h and m of the board set-up
  int32_t m_ajaBoards = 0;
  int32_t m_makoBoards = 0;
  bool m_familiesCounted = false;
  // Slots whose settings were read from the registry; only those are written back at the end.
  std::array<bool, kBoardSlots> m_slotLoaded{};
  bool m_discovered = false;
  std::map<int32_t, ChannelPtr> m_channels;
  std::atomic<int32_t> m_obelDevicesPresent{0};
  std::atomic<float> m_frameRate{29.97f};
  std::atomic<int32_t> m_current{0};
  std::array<int32_t, kObelDevices> m_obelState{};
  std::array<uint32_t, kObelDevices> m_obelAssignment{};
  std::atomic<bool> m_displayAll{false};
  // The main frame's read-to-output state each channel had when it stopped being current.
  std::map<const CFrameBuffer*, bool> m_readToOutput;
};

}  // namespace kesto
