#pragma once
// The key-frame list object: a script's view of the keys of one node's animation, taken once when the
// object is made (frame, parameter, evaluated value, interpolation, ordered by frame and then by
// parameter), with members that add, delete and query keys in the animation itself. The key-frame
// entry object is one entry of such a list; it copies the entry's four values when it is made, so it
// never reads a list that a later edit changed or freed.
//
// The list holds its node's live mark and, for a named transition, the animation with its serial:
// once the node or the animation has gone, the members give their neutral answers.

#include <cstdint>
#include <mutex>
#include <vector>

#include "automation/NodeProxy.h"
#include "platform/Dispatch.h"
#include "scene/LiveMark.h"

namespace kesto {

class CNode;
class CNodeAnimation;

struct KeyFrameListEntry {
  int32_t frame = 0;
  int32_t attribute = 0;
  double value = 0.0;
  int32_t interpolation = 0;
};

// The animation an automation object was made over, checked against its node on every use: the
// animation counts only while the node still lists it among its transitions under the same serial.
class AnimationHandle {
public:
  AnimationHandle() = default;
  AnimationHandle(CNode* node, CNodeAnimation* animation);
  // The node, held; empty once it has gone (or for an object made without one).
  NodeHold HoldNode() const;
  // The animation while its node still has it; null otherwise.
  CNodeAnimation* Resolve(CNode* node) const;
  bool HasNode() const { return m_nodeMark != nullptr; }
  bool IsExplicit() const { return m_animation != nullptr; }

private:
  LiveMarkPtr m_nodeMark;
  CNodeAnimation* m_animation = nullptr;
  uint64_t m_serial = 0;
};

// True while node lists animation among its transitions (the active one included).
bool NodeHasAnimation(CNode* node, const CNodeAnimation* animation);

class CKeyFramesProxy : public DispatchObject {
public:
  // animation: the animation to work on; null for the node's active animation at each call.
  CKeyFramesProxy(CNode* node, CNodeAnimation* animation);

  int32_t EntryCount() const;

  Variant GetCount(const DispatchArgs& args);
  Variant KeyFrame(const DispatchArgs& args);
  Variant Delete(const DispatchArgs& args);
  Variant DeleteTrack(const DispatchArgs& args);
  Variant Add(const DispatchArgs& args);
  Variant SuppressUpdates(const DispatchArgs& args);
  Variant AddMany(const DispatchArgs& args);
  Variant IsOnActiveTransition(const DispatchArgs& args);
  Variant GetKeyFrameValue(const DispatchArgs& args);
  Variant DeleteKeyframe(const DispatchArgs& args);

protected:
  const DispatchTable& Table() const override;

private:
  // The node and the animation to pass to its key operations (null: the active one); false when the
  // node or an explicit animation has gone.
  bool Target(NodeHold& node, CNodeAnimation*& animation) const;
  void Build();
  // Sets one key and appends its entry; 1 when set.
  int32_t AddKey(CNode* node, CNodeAnimation* animation, int32_t frame, int32_t attribute, double value,
                 const Variant& interpolation);
  // The node's default keys at its in-frame; with clear, every track is emptied first.
  void ResetKeys(CNode* node, CNodeAnimation* animation, bool clear);
  // The suppressible change notice, held while updates are suppressed and on other threads.
  void ChangedNotice(CNode* node);
  void RaiseSuppress();
  void LowerSuppress(CNode* node);

  AnimationHandle m_handle;
  mutable std::mutex m_lock;
  int32_t m_suppressCount = 0;   // guarded by m_lock
  bool m_updatePending = false;  // guarded by m_lock
  std::vector<KeyFrameListEntry> m_entries;  // guarded by m_lock
};

class CKeyFrameEntryProxy : public DispatchObject {
public:
  // The class's dynamic creation: no entry, every member reads 0.
  CKeyFrameEntryProxy() = default;
  explicit CKeyFrameEntryProxy(const KeyFrameListEntry& entry) : m_entry(entry), m_hasEntry(true) {}

  bool HasEntry() const { return m_hasEntry; }
  const KeyFrameListEntry& Entry() const { return m_entry; }

  Variant GetAttribute(const DispatchArgs& args);
  Variant GetValue(const DispatchArgs& args);
  Variant GetInterpolation(const DispatchArgs& args);
  Variant GetFrame(const DispatchArgs& args);

protected:
  const DispatchTable& Table() const override;

private:
  KeyFrameListEntry m_entry;
  bool m_hasEntry = false;
};

}  // namespace kesto
