#pragma once
// The "Multi FX Control" panel without Qt: plays messages on output channels 1 and 2 together, each
// lane with an image effect on the way in and one on the way out, mixed by the SD video mixer. The
// operator picks each lane's message (typed, or in turn from a message list), chooses the effects in
// set-up mode, reads the lanes, plays them in one synchronised start, and saves or recalls the panel.
// The widget (ui/MultiFxWidget) shows the state held here and calls the commands below.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "devices/mixers/SyncPlay.h"

namespace kesto {

class Archive;
class C2DObjectEffect;
class CFrameBuffer;

// What the panel needs of the program: the channels, reading a message onto one, the scene's
// signature, the status text, the operator's questions and the event pump of its waits.
class IMultiFxHost {
public:
  virtual ~IMultiFxHost() = default;
  virtual bool HasChannels() const = 0;
  virtual CFrameBuffer* Channel(int32_t number) const = 0;
  // Every output channel, for the redraw of their text windows when the panel hides.
  virtual std::vector<CFrameBuffer*> AllChannels() const { return {}; }
  // Loads the message (a number or a file) on the channel with the lane's load option and replaces the
  // channel's scene by one picture of it (CFrameBuffer::LoadMessageAsImage); false when it failed.
  virtual bool LoadMessageAsImage(CFrameBuffer& channel, const std::string& text, uint8_t option) = 0;
  // Makes the channel's picture of its scene again (CFrameBuffer::FlattenSceneToImage).
  virtual bool FlattenScene(CFrameBuffer& channel);
  // A value that changes whenever the channel's scene changes.
  virtual uint32_t SceneSignature(CFrameBuffer& channel) = 0;
  // Message 866: the main frame's status text (empty clears it).
  virtual void ShowStatus(const std::string& text) = 0;
  // The operator's answer (IDOK, IDCANCEL) to an information box with OK and Cancel.
  virtual int AskOkCancel(const std::string& text) = 0;
  // The operator's message box for an error.
  virtual void ShowError(const std::string& text) = 0;
  // Handles pending interface events during the panel's waits.
  virtual void PumpEvents() {}
  // The effect's parameter dialog; true after OK.
  virtual bool EditEffect(C2DObjectEffect& effect) {
    (void)effect;
    return false;
  }
};

struct MultiFxEffectSlot {
  bool firstFrame = true;   // the slot's first-frame/last-frame setting (command 33460)
  int32_t playForward = 1;  // 0: a new effect plays reversed
  int32_t effectType = 0;   // 0 none, else an image-effect type id
  std::unique_ptr<C2DObjectEffect> effect;
  int32_t mixerInput = 0;  // 1 or 2
  int32_t offset = 0;      // start frame on the common time line
  int32_t length = 0;      // frames
  int32_t listControl = 0;
  int32_t labelControl = 0;
};

struct MultiFxLane {
  bool on = false;
  uint8_t loadOption = 0;
  int32_t currentSlot = -1;  // 0 in, 1 out, -1 none
  uint32_t signature = 0;
  std::array<MultiFxEffectSlot, 2> effectSlots;
};

class CMultiFxControl {
public:
  enum Control : int32_t {
    kDialogId = 401,
    kLane1Check = 2554, kLane2Check = 2558,
    kLane1Message = 2551, kLane2Message = 2555,
    kLane1In = 2552, kLane1Out = 2553, kLane2In = 2556, kLane2Out = 2557,
    kLabel1In = 2570, kLabel1Out = 2571, kLabel2In = 2572, kLabel2Out = 2573,
    kUseList = 2566, kMessageList = 2569, kListEdit = 2658, kListAdd = 2659, kListRemove = 2660,
    kListClear = 2662, kAutoLoad = 2599, kTimeLine = 2587, kOffset = 2583, kScrub = 2777, kTest = 2589,
    kSetup = 2264, kRead = 2567, kPlay = 1502, kExit = 2591, kSave = 1203, kRecall = 1610,
  };
  enum Command : int32_t {
    kCmdModifyEffect = 33449,
    kCmdMixerLayer = 33451,
    kCmdFirstFrame = 33460,
    kCmdMenuFlag = 33461,
  };
  static constexpr int32_t kLanes = 5;
  static constexpr uint16_t kFileMark = 4660;
  static constexpr int32_t kStaticEffect = 1;
  static constexpr DWORD kReadyWaitMs = 30000;
  static constexpr DWORD kChannelWaitSliceMs = 20;
  static constexpr const char* kPreloadStatus = "Press ESC to exit MultiFx Preload";
  static constexpr const char* kRegistryKey = "MultiFX Control";

  explicit CMultiFxControl(IMultiFxHost& host);
  ~CMultiFxControl();
  CMultiFxControl(const CMultiFxControl&) = delete;
  CMultiFxControl& operator=(const CMultiFxControl&) = delete;

  // ---- state the widget shows ----
  bool setupMode = false;
  bool useList = false;
  bool autoLoad = false;
  bool menuFlag = false;
  std::array<std::string, 2> messages;  // lane 1 and 2 message texts
  std::string listEdit;
  std::vector<std::string> messageList;
  int32_t listSelection = -1;
  int32_t currentLane = 0;  // 1 or 2, 0 none
  // The control that should take the focus after a play (0 none).
  int32_t focusControl = 0;

  MultiFxLane& Lane(int32_t lane) { return m_lanes[size_t(lane - 1)]; }
  const MultiFxLane& Lane(int32_t lane) const { return m_lanes[size_t(lane - 1)]; }
  static const char* SetupCaption(bool setup) { return setup ? "Exit S&etup" : "S&etup"; }
  bool CanReadOrPlay() const { return Lane(1).on || Lane(2).on; }

  // ---- commands ----
  void OnSetup() { setupMode = !setupMode; }
  // A lane check box: false (and the box cleared) when refused with its message.
  bool OnLaneCheck(int32_t lane, bool on);
  // An effect list chose a type for a slot (0 in, 1 out).
  void OnEffectChanged(int32_t lane, int32_t slot, int32_t type);
  // The effect lists' context menu, opened on the list `control`.
  void OnContextCommand(int32_t control, int32_t command);
  void OnListAdd();
  void OnListRemove();
  void OnListClear();
  void OnListSelect(int32_t row);
  bool OnRead();
  void OnPlay();
  // Test: stops a play, switches each lane's mixer input at once, prepares the effects and shows
  // every frame of the combined time line in turn; answers the scrub range (frames).
  int32_t OnTest();
  // The scrub slider: stops a play and shows the frame of every lane together.
  void OnScrub(int32_t frame);
  int32_t ScrubRange() const { return m_scrubRange; }
  // Hiding the panel: stops a play and gives every channel's scene back its text windows, redrawn.
  void OnHide();

  // The time line: one row per slot of every lane that is on ("FB1 In", ...), and the offset of a row.
  struct TimeLineRow {
    int32_t lane, slot;
    std::string name;
  };
  std::vector<TimeLineRow> TimeLine() const;
  void SetRowOffset(size_t row, int32_t offset);

  bool Save(const std::string& path);
  bool Recall(const std::string& path);
  void Serialize(Archive& ar);

  bool HasPlay() const { return m_play != nullptr; }
  CSyncPlay* Play() const { return m_play.get(); }
  // The lane's channel (lane 1 is FB1, lane 2 FB2).
  CFrameBuffer* ChannelOf(int32_t lane) const;

private:
  void PrepareEffects(bool remake);
  bool BuildPlay();
  void StopPlay();
  bool ReadLane(int32_t lane);
  void AdvanceLanes();
  void MakeEffect(MultiFxEffectSlot& slot);
  std::vector<CSyncXferData> TransferLanes();
  MultiFxEffectSlot* SlotOfList(int32_t control, int32_t* lane);

  IMultiFxHost& m_host;
  std::array<MultiFxLane, kLanes> m_lanes;
  std::shared_ptr<CSyncPlay> m_play;
  std::array<SyncEffectSlot, 2> m_transferSlots;
  int32_t m_scrubRange = 0;
};

}  // namespace kesto
