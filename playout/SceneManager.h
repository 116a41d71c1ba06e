#pragma once
// The scenes of one side of an output channel: the canvas side, where messages are read and edited,
// or the output side, whose scenes are on air and rendered by the play thread. The manager keeps the
// scenes in a play map ordered by priority (the drawing order), queues scenes that arrive while the
// output side plays and activation requests for the play thread, and steers every scene through its
// play state.
//
// Ownership: the manager owns the scenes in its play map and its pending queue and deletes them when it
// drops them; a scene handed to another manager or to the main frame is no longer its own.
//
// Threads: the user-interface thread reads, transfers, plays and erases; the play thread takes pending
// scenes, runs activations and HandlePlayStates. Lock order: the playing lock before the play-map lock
// and before the activation lock; the pending lock before the play-map lock. The current scene, the
// output scene and the global request are atomics so the play thread always reads a whole value.

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "playout/PlayState.h"
#include "scene/SceneElements.h"

namespace kesto {

class CSceneGraph;
class ISceneChannel;

// One queued activation of transitions on the scenes of an output side.
// Match modes compare lower-cased texts: 1 begins with, 2 ends with, 3 contains, any other: equal.
struct GlobalActivationItem {
  std::string scenePattern;  // empty: every scene
  std::string transition;
  int32_t sceneMode = 0;
  int32_t transitionMode = 0;
};

// Window messages of the scene manager.
enum SceneManagerMessage : UINT {
  kMsgReadIntoCanvas = 1125,   // lParam and block: the message path (std::string) to read
  kMsgSceneTreeRefresh = 1615,
  kMsgReturnToCanvas = 1620,   // wParam and block: the scene (std::unique_ptr<CSceneElements>); lParam its channel
  kMsgDeleteScene = 1621,      // wParam and block: the scene; lParam its channel
};

// AddScene flags.
enum AddSceneFlag : uint32_t {
  kAddHold = 0x2,
  kAddKeepCurrent = 0x10,
  kAddIdle = 0x200,
  kAddCutIn = 0x400,
  kAddOwnCutIn = 0x800,
  kAddTakeCutIn = 0x1000,
  kAddDefaultTransition = 0x2000,
  kAddResetMedia = 0x4000,
};

// True when `text` matches `pattern` by a match mode (lower-cased).
bool MatchesByMode(const std::string& text, const std::string& pattern, int32_t mode);

class CSceneManager {
public:
  CSceneManager(ISceneChannel* channel, bool outputSide);
  virtual ~CSceneManager();
  CSceneManager(const CSceneManager&) = delete;
  CSceneManager& operator=(const CSceneManager&) = delete;

  // The manager a scene record is owned by (none when it has no owner or another kind of owner).
  static CSceneManager* FromOwner(ISceneManager* owner);
  ISceneManager* AsOwner() { return &m_owner; }

  // ---- construction and state ----
  bool IsPlayThread() const;
  bool IsPlaying() const;
  bool IsOutputSide() const { return m_outputSide; }
  int GetSceneCount() const;
  // Every scene, from the highest play-map key to the lowest.
  void GetScenes(std::vector<CSceneElements*>& list) const;
  ISceneChannel* GetChannel() const { return m_channel; }

  // ---- current scene ----
  CSceneElements* GetCurrentScene();
  CSceneElements* PeekCurrentScene() const { return m_current.load(); }
  CSceneElements* GetOutputScene() const { return m_outputScene.load(); }
  CSceneElements* GetActiveScene();
  CSceneGraph* GetCurrentSceneGraph();
  void SetCurrentSceneUnchecked(CSceneElements* scene);
  bool SetCurrentScene(CSceneElements* scene);
  bool ActivateScene(CSceneElements* scene);
  void ReleaseCanvasScene(CSceneElements* scene);
  CSceneElements* GetNextScene();
  CSceneElements* GetPreviousScene();

  // ---- lookups ----
  CSceneElements* FindSceneBySerial(int32_t serial) const;
  CSceneElements* FindSceneByName(const std::string& text) const;
  CSceneElements* FindSceneByMessage(const std::string& text) const;
  CSceneElements* FindSceneByDescription(const std::string& text) const;
  bool IsInPlayMap(const CSceneElements* scene) const;

  // ---- adding, removing, moving ----
  int32_t AddScene(CSceneElements* scene, uint32_t flags, bool synchronous = false);
  bool AddToPlayMap(CSceneElements* scene, CSceneElements* updatePartner);
  int32_t RemoveScene(CSceneElements* scene);
  void ClearScene();
  void DiscardUntouchedScenes(CSceneElements* keep);
  bool ExpelScene(CSceneElements* scene, bool notify);
  void ReportSceneException(char code, CSceneElements* scene, bool notify);
  bool TakeScenes(CSceneManager* source, bool currentOnly);
  bool Play(CSceneManager* source);
  bool Restart();
  void ClearAndReset();
  void DetachAllScenes(std::vector<CSceneElements*>& list);
  void AttachScenes(const std::vector<CSceneElements*>& list, bool synchronous = false);

  // ---- play-thread bookkeeping ----
  CSceneElements* TakePendingScenes();
  CSceneElements* PairUpdateScenes(CSceneElements* scene);
  // A scene coming on air takes over the free-running media counters of the scenes it replaces.
  void TakeOverMedia(CSceneElements* scene, CSceneElements* partner);
  void AlertNonPersistent(CSceneElements* keep, bool apply);
  void HandlePlayStates();
  void DismissAllScenes();
  void StopAllScenes();
  size_t GetPendingCount() const;

  // ---- queries used by the channel ----
  bool AreScenesReadyAtFrame(int32_t frame);
  bool HasPlayingScene() const;
  bool IsEndTriggerPending(int32_t mode);
  std::string GetSceneStatusText();

  // ---- activations ----
  bool QueueGlobalActivation(const std::string& pattern, const std::string& transition, int32_t sceneMode,
                             int32_t transitionMode);
  // The play thread takes the next queued activation (none when the queue is empty).
  std::unique_ptr<GlobalActivationItem> TakeActivationItem();
  bool RunActivationItem(std::unique_ptr<GlobalActivationItem> item);
  bool ActivateTransitionOnScenes(const std::string& pattern, const std::string& transition, int32_t sceneMode,
                                  int32_t transitionMode);

  // ---- the play thread (run by the channel) ----
  bool StartPlayThread();
  void StopPlayThread();
  void SetPlaying(bool playing);
  void SetPlayThreadId(uint32_t id) { m_playThreadId.store(id); }
  uint32_t GetPlayThreadId() const { return m_playThreadId.load(); }
  bool GetNoPromptStart() const { return m_noPromptStart.load(); }
  void SetNoPromptStart(bool on) { m_noPromptStart.store(on); }
  bool GetQuit() const { return m_quit.load(); }
  void SetQuit(bool on) { m_quit.store(on); }
  // A play-state request for every output scene, taken by the next HandlePlayStates.
  void SetGlobalRequest(uint32_t request) { m_globalRequest.exchange(request); }
  uint32_t PeekGlobalRequest() const { return m_globalRequest.load(); }
  std::recursive_mutex& PlayingLock() const { return m_playingLock; }
  std::recursive_mutex& PendingLock() const { return m_pendingLock; }

  // ---- files ----
  int32_t SaveSceneList(const std::string& path);
  int32_t ReadSceneList(const std::string& path);
  bool IsReadingSceneList() const { return m_readingSceneList.load(); }

private:
  // The owner the scene records see; it answers for the manager.
  class Owner : public ISceneManager {
  public:
    explicit Owner(CSceneManager& manager) : m_manager(manager) {}
    bool IsOutputSide() const override { return m_manager.m_outputSide; }
    // A manager is ready for what waits on air (a GPI's "Effect Out") when it is the output side.
    bool IsReady() const override { return m_manager.m_outputSide; }
    CSceneElements* GetCurrentScene() const override { return m_manager.m_current.load(); }
    void SetCurrentScene(CSceneElements* record) override { m_manager.m_current.store(record); }
    void ReRegister(CSceneElements* record, const std::function<void()>& change) override {
      m_manager.RemoveScene(record);
      change();
      m_manager.AddScene(record, kAddIdle);
    }
    CSceneManager& m_manager;
  };
  using PlayMap = std::multimap<int32_t, CSceneElements*>;

  int32_t PriorityOf(CSceneElements* scene) const;
  PlayMap::iterator FindPlayMapEntry(CSceneElements* scene);
  PlayMap::const_iterator FindEntry(const CSceneElements* scene) const;
  void EraseEntry(PlayMap::iterator it);
  PlayMap::iterator InsertEntry(int32_t key, CSceneElements* scene);
  CSceneElements* FirstScene() const;
  CSceneElements* SceneOf(CSceneManager* source) const;
  void SetStateFromFlags(CSceneElements* scene, uint32_t flags);
  void DeleteScene(CSceneElements* scene);
  void DeleteScenesOutsideLock(const std::vector<CSceneElements*>& scenes);
  void ReturnToCanvas(CSceneElements* scene);
  void DisposeScene(CSceneElements* scene);
  bool IsMainFrameTakeWithEffect() const;
  const char* SideName() const { return m_outputSide ? "Output" : "Canvas"; }
  template <class Pred>
  CSceneElements* FindScene(Pred pred) const;

  Owner m_owner{*this};
  std::atomic<uint32_t> m_playThreadId{0};
  std::atomic<bool> m_readingSceneList{false};
  std::atomic<uint32_t> m_globalRequest{PS_NONE};
  std::deque<std::unique_ptr<GlobalActivationItem>> m_activations;
  std::deque<CSceneElements*> m_pending;
  // A scene of the pending queue was queued by a read with take (under the pending lock).
  bool m_pendingReadWithTake = false;
  std::atomic<bool> m_noPromptStart{false};
  std::atomic<CSceneElements*> m_outputScene{nullptr};
  bool m_playing = false;
  std::atomic<bool> m_quit{false};
  std::map<int32_t, CSceneElements*> m_registry;  // serial -> non-persistent scene
  PlayMap m_playMap;
  // The key each scene went in under: a priority changed in the message properties while the scene
  // is held must not make it unfindable.
  std::map<const CSceneElements*, int32_t> m_keys;
  std::atomic<CSceneElements*> m_current{nullptr};
  ISceneChannel* m_channel;
  bool m_outputSide;
  mutable std::recursive_mutex m_playMapLock, m_playingLock, m_pendingLock, m_activationLock;
};

}  // namespace kesto
