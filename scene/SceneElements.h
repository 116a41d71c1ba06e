#pragma once
// The record of one scene on one side of an output channel: where the scene came from, its play state as
// two words (reached and requested) changed only through SetState, its serial number and its own cut
// transitions. It owns its scene graph.
//
// Threads: requests come from the user-interface thread and automation, the play thread applies them.
// Each word is one atomic; a request and an apply are each one atomic read-modify-write, so neither
// loses the other's bits.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/Sync.h"
#include "platform/WinTypes.h"
#include "scene/Primitive.h"
#include "scene/SceneServices.h"

namespace kesto {

class CSceneGraph;

// A scene manager of a channel side, as records see it.
class ISceneManager {
public:
  virtual ~ISceneManager() = default;
  virtual bool IsOutputSide() const = 0;
  virtual CSceneElements* GetCurrentScene() const = 0;
  virtual void SetCurrentScene(CSceneElements* record) = 0;
  // The manager is ready to play (a GPI's "Effect Out" waits for it).
  virtual bool IsReady() const { return true; }
  // Takes the record out, runs the change and adds the record back idle, so it is sorted anew.
  virtual void ReRegister(CSceneElements* record, const std::function<void()>& change) {
    (void)record;
    change();
  }
};

constexpr uint32_t StateReset = 0x4000, StateNone = 0x80000000u;

class CSceneElements {
public:
  CSceneElements(CSceneGraph* scene, const SceneRaster& raster1, const SceneRaster& raster2);
  virtual ~CSceneElements();
  CSceneElements(const CSceneElements&) = delete;
  CSceneElements& operator=(const CSceneElements&) = delete;

  CSceneGraph* GetSceneGraph() const { return m_scene.get(); }
  void SetFrameBuffer(INodeChannel* channel);
  INodeChannel* GetFrameBuffer() const { return m_channel; }
  void SetOwner(ISceneManager* manager);
  ISceneManager* GetOwner() const { return m_owner.load(); }
  // Asks the owning scene manager whether it is ready; false without an owner.
  bool IsOwnerReady() const {
    ISceneManager* owner = m_owner.load();
    return owner != nullptr && owner->IsReady();
  }
  bool IsOnOutputSide() const;

  // ---- names and files ----
  const std::string& GetName() const { return m_name; }
  void SetName(const std::string& name) { m_name = name; }
  std::string GetSceneName() const;
  std::string GetDescription() const;
  std::string GetFilePath(bool raw) const;
  void SetFilePath(const std::string& path) { m_filePath = path; }
  void SetMessageName(const std::string& name) { m_messageName = name; }
  std::string GetMessageNumber() const;
  std::string GetMessageNumberFromName() const;
  std::string GetTitle() const;
  void ResetObjectCounters();
  // The counters that number new objects, one per object kind 0 to 7 (0 outside).
  int16_t GetObjectCounter(int32_t kind) const { return kind >= 0 && kind < 8 ? m_objectCounters[kind] : 0; }
  void SetObjectCounter(int32_t kind, int16_t value) {
    if (kind >= 0 && kind < 8) m_objectCounters[kind] = value;
  }

  // ---- play state ----
  static uint32_t ApplyStateRequest(uint32_t word, uint32_t request);
  void SetState(uint32_t request, bool applyNow);
  // At the end of a play: holds the scene (cued, at once) unless a play was asked for meanwhile, which
  // the next play takes. The question and the hold are one step: a play asked for between them is kept.
  bool HoldUnlessAskedToPlay();
  void ApplyPendingState();
  bool UpdateFrameState(bool applyPending);
  uint32_t GetState() const { return m_state.load(); }
  uint32_t GetRequested() const { return m_requested.load(); }
  int32_t GetCutFrameCounter() const { return m_cutFrames.load(); }
  void SetCutFrameCounter(int32_t frames) { m_cutFrames.store(frames); }

  bool IsStateBit0() const { return Has(StateIdle); }
  bool IsStateBit2() const { return Has(StatePlaying); }
  bool IsStateBit5() const { return Has(StateEffectOut); }
  bool IsStateBit6() const { return Has(StateUpdateIn); }
  bool IsStateBit7() const { return Has(StateUpdateOut); }
  bool IsStateBit8() const { return Has(StateCutOut); }
  bool IsStateBit9Or12() const { return Has(StateCutInCue | StateCutIn); }
  bool IsStateBit10() const { return Has(StateOwnCutOut); }
  bool IsStateBit11() const { return Has(StateOwnCutIn); }
  bool IsStateBit12() const { return Has(StateCutIn); }
  bool IsCuedOnly() const {
    const uint32_t s = m_state.load();
    return (s & StateCued) && !(s & StateCutOut);
  }
  bool IsStateClear() const { return m_state.load() == 0; }
  bool IsRequestBit2() const { return (m_requested.load() & StatePlaying) != 0; }
  bool IsRequestClear() const { return m_requested.load() == 0; }

  // ---- cut transitions and events ----
  ICutEffect* GetOwnCutIn() const { return m_ownCutIn; }
  ICutEffect* GetOwnCutOut() const { return m_ownCutOut; }
  bool TakeChannelCutIn();
  void FireSceneEvent(int32_t eventNumber);
  bool SetOnAir(bool on);
  HANDLE GetSceneEvent(bool reset);
  int32_t GetSerial() const { return m_serial; }
  bool IsModified() const { return m_modified; }
  // A record the message loader may fill instead of making a new one: on the canvas side, unmodified,
  // holding an untouched new scene (CSceneGraph::IsDefaultScene, with the full-screen 2D mode when known).
  bool IsReusableBlankScene(std::optional<bool> fullScreen2DMode = std::nullopt) const;
  void SetModified(bool modified) { m_modified = modified; }
  bool GetSwapUpdatePriority() const { return m_swapUpdatePriority; }
  void SetSwapUpdatePriority(bool on) { m_swapUpdatePriority = on; }
  const SceneRaster& GetRaster(int32_t n) const { return n == 1 ? m_raster1 : n == 2 ? m_raster2 : m_raster3; }
  void SetRaster(const SceneRaster& raster) { m_raster3 = raster; }
  // The channel's raster for the scene: its scene raster (2) and the output raster (3) that follows it.
  void SetChannelRaster(const SceneRaster& raster) {
    m_raster2 = raster;
    m_raster3 = raster;
  }
  // The standard coordinate system of the scene (the coordinate-system preference page switches it).
  bool UsesStandardCoordinates() const { return m_standardCoordinates != 0; }
  void SetStandardCoordinates(bool on) { m_standardCoordinates = on ? 1 : 0; }

private:
  enum class Word { State, Requested };
  bool Has(uint32_t bits) const { return (m_state.load() & bits) != 0; }
  bool SetStateWord(Word which, uint32_t request);
  void SetOwnEffect(ICutEffect*& slot, ICutEffect* effect);
  // A reset request's work, done once the state lock is given back: the still and the prepared scene
  // take the render lock, which the play thread holds while it may ask for the state lock.
  void ResetForFreshStart();

  std::unique_ptr<CSceneGraph> m_scene;
  SceneRaster m_raster1, m_raster2, m_raster3;
  std::string m_filePath;
  std::string m_messageName;
  std::string m_name;
  std::atomic<uint32_t> m_state{StateIdle};
  std::atomic<uint32_t> m_requested{StateIdle};
  bool m_modified = false;
  std::atomic<int32_t> m_cutFrames{-1};
  int16_t m_objectCounters[8] = {};
  ICutEffect* m_ownCutOut = nullptr;
  ICutEffect* m_ownCutIn = nullptr;
  HANDLE m_sceneEvent = nullptr;
  int32_t m_serial;
  bool m_swapUpdatePriority = false;
  uint8_t m_standardCoordinates = 1;
  std::atomic<ISceneManager*> m_owner{nullptr};  // set on the play thread as the scene moves sides, read anywhere
  std::atomic<int32_t> m_onAir{0};
  INodeChannel* m_channel = nullptr;
  // Serialises whole state changes (request, apply, take-off) so none is lost between two threads.
  std::recursive_mutex m_stateLock;
};

}  // namespace kesto
