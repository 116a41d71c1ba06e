#pragma once
// One element's place in a scene: its element, id (drawing order), parent and children, GUID text, and
// one animation per transition, of which one is active. Nodes are shared by reference count; the last
// release deletes the node.
//
// Threads: the user-interface thread edits keys and transitions; a channel's play thread reads frame
// values and draws. The transition map and the active animation are guarded by the node's lock; key edits
// and cache builds by its edit lock. The play thread reads only published caches (snapshots it keeps for
// as long as it holds them) and atomic timing words, and takes the edit lock only to build a missing cache.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "scene/FrameCache.h"
#include "scene/KeyFrame.h"
#include "scene/LiveMark.h"

namespace kesto {

class Archive;
class CKeyTrack;
class CNodeAnimation;
class CPrimitive;
class IDispatch;
class INodeChannel;
class INodeDocument;
class INodeScene;

// Node ids stay below this: stored ones are checked against it, and counting on from it cannot overflow.
constexpr int32_t kMaxNodeId = 1 << 30;

class CNode {
public:
  static constexpr size_t kMaxNameLength = 128;

  CNode(CPrimitive* element, INodeScene* scene, bool withAnimation);
  CNode(const CNode&) = delete;
  CNode& operator=(const CNode&) = delete;

  // ---- lifetime ----
  int32_t AddRef();
  // Drops one reference; the last one deletes the node (with a rendering context current). Returns the
  // references left, 0 once the node is gone.
  static int32_t Release(CNode* node);
  int32_t GetRefCount() const { return m_refs.load(); }
  // Adds a reference only while the node still has one (false once its last release has begun).
  bool TryAddRef();
  // Cleared as the node goes; automation objects hold it instead of the node.
  const LiveMarkPtr& GetLiveMark() const { return m_live; }

  // ---- automation ----
  // The node object maker the automation layer installs (context: the scene object handing it out).
  using ProxyMaker = IDispatch* (*)(CNode* node, void* context);
  static void SetProxyMaker(ProxyMaker maker);
  // Without a context: the node's own object, made on first use and kept (one reference) until the
  // node goes; with one: a new object on every call. Both come with a reference for the caller; null
  // without a maker.
  IDispatch* GetProxy(void* context = nullptr);

  // ---- tree ----
  CNode* GetParent() const { return m_parent; }
  // Sets only the parent field; the parent's child map is the caller's business.
  void SetParent(CNode* parent) { m_parent = parent; }
  bool HasChildEntry(int32_t id, const CNode* child) const {
    auto it = m_children.find(id);
    return it != m_children.end() && it->second == child;
  }
  CNode* GetRoot();
  CNode* GetNextChild(const CNode* after) const;
  CNode* GetPrevChild(const CNode* before) const;
  int32_t GetNextChildId(int32_t id) const;
  int32_t GetChildCount() const { return int32_t(m_children.size()); }
  bool AddChild(CNode* child);
  bool RemoveChild(CNode* child);
  bool EraseChildEntry(int32_t id);
  void ClearChildEntries() { m_children.clear(); }
  int32_t SetId(int32_t id);
  int32_t GetId() const { return m_id; }

  // ---- identity and element ----
  void SetName(const std::string& name);
  const std::string& GetName() const { return m_name; }
  void GetUniqueName(std::string& out, bool preferElementName);
  const std::string& GetGuid() const { return m_guid; }
  // Installs an element without deleting the previous one, which is returned (the caller owns it).
  CPrimitive* SetPrimitive(CPrimitive* element);
  CPrimitive* GetPrimitive() const { return m_element; }
  INodeScene* GetScene() const { return m_scene; }
  void SetScene(INodeScene* scene) { m_scene = scene; }
  INodeChannel* GetChannel() const;
  int32_t GetUITextColor() const;
  void SetUITextColor(int32_t colour);
  void CallElementHook(int32_t arg);
  int32_t MarkComplete(int32_t arg);
  void ClearComplete() { m_completion = 0; }
  int32_t GetCompletionState() const { return m_completion; }
  int32_t GetEditLevel() const { return m_editLevel; }
  void SetEditLevel(int32_t level) { m_editLevel = level; }
  // Whether the play-out page shows the node (not stored with the node).
  bool GetPlayoutVisible() const { return m_playoutVisible; }
  void SetPlayoutVisible(bool on) { m_playoutVisible = on; }
  bool IsModified() const { return m_modified; }
  bool IsStatic() const { return m_static; }
  void ClearStatic() { m_static = false; }
  int32_t GetLoadMode() const { return m_loadMode; }
  void SetLoadMode(int32_t mode) { m_loadMode = mode; }
  int32_t GetPendingInFrame() const { return m_pendingInFrame; }
  // Moves the active animation to the in-frame read from the node record, once.
  void ApplyPendingInFrame() {
    SetInFrame(m_pendingInFrame, true);
    m_pendingInFrame = 0;
  }
  bool GetRecordFlag() const { return m_recordFlag; }

  // ---- transitions ----
  // Registers anim under name. Over an existing name the replaced animation goes to *replaced when given,
  // else it is deleted; the new one always gets this node as its node.
  bool AddAnimation(const std::string& name, CNodeAnimation* anim, std::unique_ptr<CNodeAnimation>* replaced = nullptr);
  CNodeAnimation* GetAnimation();
  CNodeAnimation* GetActiveAnimation() const { return m_active.load(); }
  // Makes anim (or a copy of it) active under the current animation's name; the previous active
  // animation leaves the map and is returned to the caller.
  std::unique_ptr<CNodeAnimation> SetAnimation(CNodeAnimation* anim, bool copy);
  bool SelectTransition(const std::string& name, bool unused = false);
  bool AddTransition(const std::string& name, bool keepCurrent, const FrameValues* initial, int32_t inFrame);
  bool AddTransitionFromCurrent(const std::string& newName, const std::string& currentName, int32_t inFrame);
  bool DeleteTransition(INodeDocument* doc, const std::string& name);
  bool RenameTransition(const std::string& oldName, const std::string& newName);
  std::unique_ptr<CNodeAnimation> DetachTransition(const std::string& name);
  bool DeleteAllTransitions();
  bool HasTransition(const std::string& name) const;
  CNodeAnimation* FindTransition(const std::string& name) const;
  void GetTransitionName(std::string& out) const;
  bool CopyTransitionName(std::string& out) const;
  bool GetNextTransitionName(std::string& name) const;
  int32_t GetTransitionCount() const;
  bool IsInTransition(const std::string* name) const;
  bool IsInTransitionOrAncestors(const char* name) const;
  bool IsLooping() const;
  void SetLooping(bool loop);
  bool IsHoldingLastFrame() const;
  void SetHoldLastFrame(bool hold);
  void SetNextTransition(const std::string& name);
  // Nothing is left to play: the scene is on a channel and not playing, the node has no active animation,
  // or that animation has finished (with honourHold, one that holds its last frame never finishes).
  bool IsAnimationFinished(bool honourHold) const;
  // The per-frame step of a playing node: its animation moves on one frame and, at its end, into its next
  // transition. False when the node has nothing left to play.
  bool AdvanceToNextTransition();

  // ---- the node record ----
  void Serialize(Archive& ar, const int32_t* baseFrame);
  // Storing: every animation (or only the active one), each saying whether another follows, within the
  // window {start, span}. Loading: the records into this node, registered under their transition names.
  void SerializeAnimations(Archive& ar, const int32_t window[2], bool allTransitions);

  // ---- drawing ----
  bool Draw(int32_t frame, int32_t field);
  bool DrawTemplate(int32_t frame, int32_t field);
  bool GetSortDepth(int32_t frame, int32_t field, bool countIdleControls, bool suppressIdleControls,
                    bool countTransparent, double* z);
  bool IsDrawnInPass() const;
  // Keeps coplanar elements apart: nodes sharing a z position get -0.01, -0.02, ... in list order.
  float GetTieOffset() const { return m_tieOffset.load(std::memory_order_relaxed); }
  void SetTieOffset(float offset) { m_tieOffset.store(offset, std::memory_order_relaxed); }

  // ---- timing ----
  int32_t GetInFrame() const;
  int32_t GetOutFrame() const;
  int32_t GetDuration() const;
  bool IsFrameInRange(int32_t frame) const;
  void SetInFrame(int32_t frame, bool moveChildren);
  bool SetOutFrame(int32_t frame, bool scale, bool applyToChildren);
  bool SetOutFrameEx(int32_t frame, int32_t valuesFrame, int32_t flags);
  bool BeginScale();
  bool RestoreScale();
  bool ResetPlayback(int32_t startFrame);
  int32_t GetPlaybackFrame() const;
  bool UpdateStatic();

  // ---- caches and values ----
  void RebuildFrameCache(CNodeAnimation* anim = nullptr);
  void AllocFieldCache(bool all);
  void EvaluateAnimation(FrameValues* buffer, bool fields, CNodeAnimation* anim = nullptr);
  FrameCachePtr GetFrameCache() const;
  FrameCachePtr GetFieldCache() const;
  // The values of a frame (field 0) or field (1, 2); empty when there are none.
  FrameValuesRef GetFrameValues(int32_t frame, int32_t field, bool exactField);
  bool GetParamValue(int32_t param, double* out, int32_t frame, int32_t field);
  // Overrides one value of the frame (or field) GetFrameValues answers, until the caches are rebuilt:
  // the published cache is copied with the new value (readers keep the one they hold). False when there
  // are no such values.
  bool SetFrameValue(int32_t frame, int32_t field, int32_t param, double value);

  // ---- key editing ----
  bool SetKey(int32_t param, int32_t frame, double value, int32_t mode, bool create, CNodeAnimation* anim = nullptr);
  bool KeyAllParameters(int32_t frame, int32_t easeLength, int32_t mode, bool create);
  bool SetKeyInterpolation(int32_t frame, int32_t param, int32_t easeLength, int32_t mode, bool clearPrevious);
  bool SetKeyFrom(int32_t param, int32_t frame, double value, int32_t mode, bool create, int32_t sourceFrame,
                  const KeyFrame& source);
  bool GetKeyFrame(int32_t frame, int32_t param, int32_t* easeLength, int32_t* mode, int32_t* previousMode,
                   CNodeAnimation* anim = nullptr) const;
  bool GetKeyAt(int32_t param, int32_t frame, double* value, int32_t* mode, CNodeAnimation* anim = nullptr) const;
  bool GetKeyRecord(int32_t param, int32_t frame, double* value, int32_t* mode, KeyFrame* out) const;
  bool MoveKey(int32_t param, int32_t frame, int32_t newFrame);
  bool DeleteKey(int32_t param, int32_t frame, CNodeAnimation* anim = nullptr);
  bool RemoveKey(int32_t param, int32_t frame, bool viaDeleteKey);
  bool DeleteTrack(int32_t param, CNodeAnimation* anim = nullptr);
  CKeyTrack* ImportTrack(const CKeyTrack& track);
  bool OffsetParameter(int32_t param, int32_t frame, double value, bool keyAtFrame);
  bool ScaleParameter(int32_t param, double factor);
  bool RevertEaseKeys(int32_t frame);
  bool RefreshKeyRange(int32_t param, int32_t frame, int32_t otherFrame);
  void ReverseKeyFrames();
  int32_t CountKeysAt(int32_t frame) const;
  int32_t NextParamWithKeyAt(int32_t param, int32_t frame) const;

  // ---- pauses ----
  bool SetPause(int32_t frame, int32_t enabled, int32_t type, int32_t timeout);
  bool GetPause(int32_t frame, int32_t* enabled, int32_t* type, int32_t* timeout);

  // ---- key searches (absolute frames, -1 for none) ----
  virtual int32_t NextKey(int32_t frame);
  virtual int32_t PrevKey(int32_t frame);
  virtual int32_t NextPauseKey(int32_t frame, int32_t type, bool enabledOnly);
  virtual int32_t PrevPauseKey(int32_t frame, int32_t type);
  virtual int32_t NthPauseKey(int32_t n, int32_t type);

  void RebuildMotionPath();

protected:
  virtual ~CNode();

private:
  using TransitionMap = std::map<std::string, std::unique_ptr<CNodeAnimation>>;

  CNodeAnimation* Resolve(CNodeAnimation* anim) const { return anim ? anim : m_active.load(); }
  bool Owns(const CNodeAnimation* anim) const;
  // After keys of anim changed: republish its frame cache (only param's column when param >= 0 and a
  // cache exists) and rebuild a field cache that exists, so no cache is ever left stale.
  void RefreshAfterEdit(CNodeAnimation* anim, int32_t param);
  void BuildFieldCache(CNodeAnimation* anim);
  std::string DefaultTransitionName() const;
  void NotifyDocument(int32_t hint);

  int32_t m_id = -1;
  std::string m_name;
  std::map<int32_t, CNode*> m_children;
  std::string m_guid;
  int32_t m_loadMode = 2;
  std::atomic<int32_t> m_refs{0};
  CPrimitive* m_element = nullptr;
  std::atomic<CNodeAnimation*> m_active{nullptr};
  TransitionMap m_transitions;
  mutable std::recursive_mutex m_lock;
  mutable std::recursive_mutex m_editLock;
  CNode* m_parent = nullptr;
  bool m_modified = false;
  int32_t m_pendingInFrame = 0;
  INodeScene* m_scene = nullptr;
  bool m_static = true;
  int32_t m_editLevel = 3;
  bool m_playoutVisible = true;
  bool m_recordFlag = false;
  std::atomic<int32_t> m_completion{0};  // cleared by the thread that puts the frame on air
  std::atomic<float> m_tieOffset{0.0f};
  LiveMarkPtr m_live = std::make_shared<CLiveMark>(this);
  std::mutex m_proxyLock;
  IDispatch* m_proxy = nullptr;  // the node's own automation object, one reference
};

}  // namespace kesto
