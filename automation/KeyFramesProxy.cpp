/*
 * Gives scripts an indexed list of the keys on a node's animation, and edits those keys through
 * the node. The constructor takes a snapshot of the keys; later calls resolve the node and
 * animation afresh, change the node first and then, in the adding and some deleting members,
 * adjust the snapshot to match. The list, the suppress count and the pending-update flag share one
 * lock. View notices are held back while the count is above zero or the caller is off the
 * user-interface thread, and go out when the last hold is lowered on that thread.
 */
#include "automation/KeyFramesProxy.h"

#include <algorithm>

#include "automation/AutomationErrors.h"
#include "document/TimelineDoc.h"
#include "scene/AnimParam.h"
#include "scene/Node.h"
#include "scene/NodeAnimation.h"
#include "scene/Primitive.h"

namespace kesto {

namespace {

// A null object rather than an error, so a script can test the result of a bad index.
Variant NoObject() { return Variant::Dispatch(nullptr); }

// The upper bound is exclusive: kAnimParamCount itself is refused. Attributes index per-parameter
// data, so script values are tested here first.
bool InRange(int32_t attribute) { return attribute >= 0 && attribute < kAnimParamCount; }

// A one-dimensional array argument and its element count; null for anything else.
const SafeArray* OneDimensional(const Variant& value, uint32_t& count) {
  // An array handed over by reference is accepted too. On failure count stays as the caller set
  // it, which AddMany relies on for its optional modes.
  const Variant& given = FollowReferences(value);
  const SafeArray* array = given.IsArray() ? given.ArrayValue() : nullptr;
  if (array == nullptr || array->Dimensions() != 1) return nullptr;
  count = array->ElementCount(1);  // dimensions count from 1
  return array;
}

// Reads element i into out as the wanted type, so a text "12" asked for as VT_I4 gives 12.
// VT_VARIANT means no conversion: the element is passed on with its references followed. False
// means it could not be read or converted.
bool ElementAs(const SafeArray& array, size_t i, VARTYPE type, Variant& out) {
  Variant element;
  if (FAILED(array.GetAt(i, element))) return false;
  if (type == VT_VARIANT) {
    out = FollowReferences(element);
    return true;
  }
  return SUCCEEDED(VariantChangeType(out, FollowReferences(element), 0, type));
}

}  // namespace

// ---- the animation handle ----

bool NodeHasAnimation(CNode* node, const CNodeAnimation* animation) {
  // Only addresses are compared here, and the animation is never dereferenced, so a pointer to one
  // already destroyed may be passed in.
  if (node == nullptr || animation == nullptr) return false;
  if (node->GetActiveAnimation() == animation) return true;
  std::string name;
  // The name is also the loop's position: each call receives the previous name and replaces it
  // with the next, so it must not be changed in between.
  while (node->GetNextTransitionName(name)) {
    if (node->FindTransition(name) == animation) return true;
  }
  return false;
}

// Keeps the animation's serial beside its pointer, to recognise it later. A null animation stores
// serial 0 and makes the handle follow whichever animation is active when it is resolved.
AnimationHandle::AnimationHandle(CNode* node, CNodeAnimation* animation)
    : m_animation(animation), m_serial(animation ? animation->serial.Value() : 0) {
  if (node) m_nodeMark = node->GetLiveMark();
}

NodeHold AnimationHandle::HoldNode() const { return NodeHold::FromMark(m_nodeMark); }

// Without a stored animation this gives the node's current active one. With one, it gives that
// pointer only if the node still owns it and the serial matches; a different animation created
// later at the same address has another serial and yields null.
CNodeAnimation* AnimationHandle::Resolve(CNode* node) const {
  if (node == nullptr) return nullptr;
  if (m_animation == nullptr) return node->GetActiveAnimation();
  // The pointer is looked for among the node's own before it is read.
  if (!NodeHasAnimation(node, m_animation) || m_animation->serial.Value() != m_serial) return nullptr;
  return m_animation;
}

// ---- the list ----

CKeyFramesProxy::CKeyFramesProxy(CNode* node, CNodeAnimation* animation) : m_handle(node, animation) { Build(); }

// Run first by the members that touch the node. It fails when the node is gone or an explicitly
// chosen animation no longer resolves. On success animation is null for a list on the active
// animation, and the node calls are handed that null; callers needing the object itself look it up
// with GetActiveAnimation. The caller must keep the hold for as long as it uses either pointer.
bool CKeyFramesProxy::Target(NodeHold& node, CNodeAnimation*& animation) const {
  node = m_handle.HoldNode();
  if (!node) return false;
  CNodeAnimation* resolved = m_handle.Resolve(node.get());
  if (m_handle.IsExplicit() && resolved == nullptr) return false;
  animation = m_handle.IsExplicit() ? resolved : nullptr;
  return true;
}

// Walks the node's frames and, within each, the parameters in ascending order, so entries are
// sorted by frame and then attribute. Keys at frame 10 for parameters 0 and 2 and at frame 12 for
// parameter 0 give (10,0), (10,2), (12,0). When the node or animation is missing the list stays as
// it was, which is empty at construction.
void CKeyFramesProxy::Build() {
  NodeHold node;
  CNodeAnimation* explicitAnimation = nullptr;
  if (!Target(node, explicitAnimation)) return;
  CNodeAnimation* animation = explicitAnimation ? explicitAnimation : node->GetActiveAnimation();
  if (animation == nullptr) return;
  FrameCachePtr cache;
  if (explicitAnimation) {
    // Values of an explicit animation come from its own frame cache, which may not exist yet and
    // is then built once. If there is still none, the entries are listed all the same.
    cache = explicitAnimation->GetFrameCache();
    if (!cache) {
      node->RebuildFrameCache(explicitAnimation);
      cache = explicitAnimation->GetFrameCache();
    }
  }
  const int32_t first = node->GetInFrame();
  const int32_t last = node->GetOutFrame();
  // Key records and cache rows count from the animation's first frame, while entries carry the
  // node's frame numbers. With an animation starting at 90, frame 100 is looked up as 10.
  const int32_t offset = animation->GetInFrame();
  std::vector<KeyFrameListEntry> entries;
  for (int32_t f = first; f <= last; ++f) {
    // Skips frames without keys before the loop over all parameters is entered.
    if (node->CountKeysAt(f) == 0) continue;
    for (int32_t param = 0; param < kAnimParamCount; ++param) {
      if (animation->GetKeyRecord(param, f - offset) == nullptr) continue;
      KeyFrameListEntry entry;
      entry.frame = f;
      entry.attribute = param;
      if (explicitAnimation) {
        const int32_t row = f - offset;
        // A frame the cache has no row for reads 0.
        if (cache && row >= 0 && row < cache->Count()) entry.value = cache->rows[size_t(row)][param];
      } else {
        node->GetParamValue(param, &entry.value, f, 0);
      }
      int32_t mode = 0;
      // Interpolation is filled in only when the node reports the key; otherwise the entry keeps
      // its initial mode.
      if (node->GetKeyFrame(f, param, nullptr, &mode, nullptr, explicitAnimation)) entry.interpolation = mode;
      entries.push_back(entry);
    }
  }
  // The entries are gathered in a local vector and moved in at the end, so no node call runs under
  // the lock and readers see either the old list or the complete new one.
  std::lock_guard lock(m_lock);
  m_entries = std::move(entries);
}

int32_t CKeyFramesProxy::EntryCount() const {
  std::lock_guard lock(m_lock);
  return int32_t(m_entries.size());
}

// ---- notices ----

void CKeyFramesProxy::ChangedNotice(CNode* node) {
  {
    std::lock_guard lock(m_lock);
    // Under a hold or off the user-interface thread the notice is only remembered. Several changes
    // collapse into one flag, and LowerSuppress sends the single notice for them.
    if (m_suppressCount > 0 || !CTimelineDoc::IsUIThread()) {
      m_updatePending = true;
      return;
    }
  }
  // Sent after the lock's scope has closed, so the views do not run with m_lock held.
  NotifyNodeViews(node, kNodeChangedHint);
}

// Holds nest: each raise needs its own LowerSuppress before notices flow again.
void CKeyFramesProxy::RaiseSuppress() {
  std::lock_guard lock(m_lock);
  ++m_suppressCount;
}

void CKeyFramesProxy::LowerSuppress(CNode* node) {
  bool notify = false;
  {
    std::lock_guard lock(m_lock);
    // Stops at 0, so a surplus release has no effect. Were the count to reach -1, the next raise
    // would bring it only to 0 and hold nothing back.
    m_suppressCount = std::max(0, m_suppressCount - 1);
    // Off the user-interface thread the flag stays set, and the notice waits for a later release
    // on that thread.
    if (m_suppressCount == 0 && m_updatePending && CTimelineDoc::IsUIThread()) {
      m_updatePending = false;
      notify = true;
    }
  }
  if (notify && node) NotifyNodeViews(node, kNodeChangedHint);
}

// True adds a hold and False lets one go, so two calls with True need two with False. The count is
// lowered even when the node no longer exists; only the notice is dropped then.
Variant CKeyFramesProxy::SuppressUpdates(const DispatchArgs& args) {
  if (args.Bool(0)) {
    RaiseSuppress();
    return {};
  }
  NodeHold node = m_handle.HoldNode();
  LowerSuppress(node.get());
  return {};
}

// ---- reading ----

Variant CKeyFramesProxy::GetCount(const DispatchArgs&) { return Variant(EntryCount()); }

// The index counts from 0 into the snapshot, so the last valid one is Count - 1.
Variant CKeyFramesProxy::KeyFrame(const DispatchArgs& args) {
  const int32_t index = args.I4(0);
  std::lock_guard lock(m_lock);
  if (index < 0 || index >= int32_t(m_entries.size())) return NoObject();
  return Variant::AttachDispatch(new CKeyFrameEntryProxy(m_entries[size_t(index)]));
}

Variant CKeyFramesProxy::IsOnActiveTransition(const DispatchArgs&) { return Variant::Bool(!m_handle.IsExplicit()); }

// Asks the node for the key, not the snapshot, so keys changed since the list was built are seen.
// The third argument must be passed by reference; it is written only when the key exists, and the
// result tells which.
Variant CKeyFramesProxy::GetKeyFrameValue(const DispatchArgs& args) {
  NodeHold node;
  CNodeAnimation* animation = nullptr;
  const int32_t frame = args.I4(0);
  const int32_t attribute = args.I4(1);
  const Variant& out = args[2];
  if (!Target(node, animation) || !out.IsByRef() || !InRange(attribute)) return Variant::Bool(false);
  double value = 0.0;
  if (!node->GetKeyAt(attribute, frame, &value, nullptr, animation)) return Variant::Bool(false);
  (void)out.AssignThroughRef(Variant(value));
  return Variant::Bool(true);
}

// ---- editing ----

int32_t CKeyFramesProxy::AddKey(CNode* node, CNodeAnimation* animation, int32_t frame, int32_t attribute,
                                double value, const Variant& interpolation) {
  if (!InRange(attribute)) return 0;
  int32_t mode = ModeDefault;
  const Variant& given = FollowReferences(interpolation);
  // A left-out mode means ModeDefault, and so does a number outside ModeDefault to ModeEaseOutIn.
  // A value that is no number at all refuses the key.
  if (!IsMissingArgument(given)) {
    Variant converted;
    if (FAILED(VariantChangeType(converted, given, 0, VT_I4))) return 0;
    mode = converted.I4();
    if (mode < ModeDefault || mode > ModeEaseOutIn) mode = ModeDefault;
  }
  if (!node->SetKey(attribute, frame, value, mode, true, animation)) return 0;
  KeyFrameListEntry entry{frame, attribute, value, mode};
  // ModeDefault leaves the choice to the node, so the key is read back and the entry lists the
  // mode it really received.
  if (mode == ModeDefault) {
    int32_t received = 0;
    if (node->GetKeyFrame(frame, attribute, nullptr, &received, nullptr, animation)) entry.interpolation = received;
  }
  std::lock_guard lock(m_lock);
  // Appended, not sorted in: existing indexes keep their meaning, but after an Add the list is no
  // longer strictly in frame order.
  m_entries.push_back(entry);
  return 1;
}

// Returns the number of keys set, 1 or 0, in line with AddMany.
Variant CKeyFramesProxy::Add(const DispatchArgs& args) {
  NodeHold node;
  CNodeAnimation* animation = nullptr;
  if (!Target(node, animation)) return Variant(int32_t(0));
  return Variant(AddKey(node.get(), animation, args.I4(0), args.I4(1), args.R8(2), args[3]));
}

// Sets one key from the elements at each position of parallel arrays. Frames, attributes and
// values must have equal, non-zero lengths or nothing is set. The result counts the keys set: five
// positions, one with an unconvertible value and one with an attribute out of range, give 3.
Variant CKeyFramesProxy::AddMany(const DispatchArgs& args) {
  NodeHold node;
  CNodeAnimation* animation = nullptr;
  if (!Target(node, animation)) return Variant(int32_t(0));
  uint32_t n = 0, attributeCount = 0, valueCount = 0, modeCount = 0;
  const SafeArray* frames = OneDimensional(args[0], n);
  if (frames == nullptr || n == 0) return Variant(int32_t(0));
  const SafeArray* attributes = OneDimensional(args[1], attributeCount);
  const SafeArray* values = OneDimensional(args[2], valueCount);
  if (attributes == nullptr || values == nullptr || attributeCount != n || valueCount != n) return Variant(int32_t(0));
  const SafeArray* modes = OneDimensional(args[3], modeCount);
  // Modes are optional as a whole. An argument that is no array leaves modeCount at 0, which never
  // equals n here, and an array of the wrong length is ignored in the same way: three keys with
  // two modes are set without any of them.
  if (modeCount != n) modes = nullptr;

  int32_t set = 0;
  // Held across the loop so that a ChangedNotice in the meantime only marks the update as pending.
  // Nothing between here and LowerSuppress may return early, or the hold would stay.
  RaiseSuppress();
  for (uint32_t i = 0; i < n; ++i) {
    Variant frame, attribute, value, mode;
    // An element that does not convert sets no key.
    if (!ElementAs(*frames, i, VT_I4, frame) || !ElementAs(*attributes, i, VT_I4, attribute) ||
        !ElementAs(*values, i, VT_R8, value))
      continue;
    // A mode that cannot be read leaves the variant empty, and the key is still tried.
    if (modes) ElementAs(*modes, i, VT_VARIANT, mode);
    set += AddKey(node.get(), animation, frame.I4(), attribute.I4(), value.R8(), mode);
  }
  if (set > 0) {
    // One notice for the whole batch, when the last hold is let go.
    std::lock_guard lock(m_lock);
    // Must come before LowerSuppress, which sends nothing unless the flag is set. If a script
    // holds its own suppression, the notice waits for that one too.
    m_updatePending = true;
  }
  LowerSuppress(node.get());
  return Variant(set);
}

// Puts the starting transform keys back, first emptying the tracks if clear is set. Nodes without
// a primitive, and 2D characters, get the fixed defaults at the node's first frame; other
// primitives set their own.
void CKeyFramesProxy::ResetKeys(CNode* node, CNodeAnimation* animation, bool clear) {
  CNodeAnimation* target = animation ? animation : node->GetActiveAnimation();
  if (target == nullptr) return;
  if (clear) target->ClearTracks();
  CPrimitive* element = node->GetPrimitive();
  if (element == nullptr || element->GetKind() == Kind2DCharacter) {
    const int32_t in = node->GetInFrame();
    struct Default {
      int32_t param;
      double value;
    };
    static constexpr Default kDefaults[] = {{XPosition, 0.0}, {YPosition, 0.0}, {ZPosition, -2.0},
                                            {XScale, 1.0},    {YScale, 1.0},    {ZScale, 1.0}};
    for (const Default& d : kDefaults) node->SetKey(d.param, in, d.value, ModeDefault, true, animation);
  } else {
    element->ResetTransformKeys();
  }
}

// The argument selects the form: left out, all tracks are cleared and the defaults set again; an
// entry object names its key by attribute and frame; anything else is converted to an index into
// the list.
Variant CKeyFramesProxy::Delete(const DispatchArgs& args) {
  NodeHold node;
  CNodeAnimation* animation = nullptr;
  if (!Target(node, animation)) return Variant::Bool(false);
  const Variant& which = FollowReferences(args[0]);
  if (IsMissingArgument(which)) {
    ResetKeys(node.get(), animation, true);
    // The cache is rebuilt before the notice, so views that redraw on it find values matching the
    // new keys.
    node->RebuildFrameCache(animation);
    ChangedNotice(node.get());
    return Variant::Bool(true);
  }
  if (which.Type() == VT_DISPATCH) {
    // An object of another kind is not refused here but falls through to the number conversion
    // below.
    if (auto* entry = dynamic_cast<CKeyFrameEntryProxy*>(which.DispatchValue())) {
      if (!entry->HasEntry()) return Variant::Bool(false);
      return Variant::Bool(node->DeleteKey(entry->Entry().attribute, entry->Entry().frame, animation));
    }
  }
  Variant converted;
  if (FAILED(VariantChangeType(converted, which, 0, VT_I4))) return Variant::Bool(false);
  const int32_t index = converted.I4();
  KeyFrameListEntry entry;
  {
    // The entry is copied out so that the lock is free while the node deletes the key.
    std::lock_guard lock(m_lock);
    if (index < 0 || index >= int32_t(m_entries.size())) return Variant::Bool(false);
    entry = m_entries[size_t(index)];
  }
  if (index == 0) {
    // The first entry stands for the element's own defaults: they are set again, nothing is deleted.
    ResetKeys(node.get(), animation, false);
    return Variant::Bool(false);
  }
  if (!node->DeleteKey(entry.attribute, entry.frame, animation)) return Variant::Bool(false);
  std::lock_guard lock(m_lock);
  // The bounds are tested again because the list may have shrunk while the lock was free. Later
  // entries move down by one: after deleting index 2 of 5, the former 3 is 2, so a script deleting
  // several should go from the highest index down.
  if (index < int32_t(m_entries.size())) m_entries.erase(m_entries.begin() + index);
  return Variant::Bool(true);
}

Variant CKeyFramesProxy::DeleteTrack(const DispatchArgs& args) {
  NodeHold node;
  CNodeAnimation* animation = nullptr;
  if (!Target(node, animation)) return Variant::Bool(false);
  return Variant::Bool(node->DeleteTrack(args.I4(0), animation));
}

// Takes the frame first and the attribute second, the reverse of the node's DeleteKey. It needs no
// index, so it is unaffected by entries moving.
Variant CKeyFramesProxy::DeleteKeyframe(const DispatchArgs& args) {
  NodeHold node;
  CNodeAnimation* animation = nullptr;
  if (!Target(node, animation)) return Variant::Bool(false);
  const int32_t frame = args.I4(0);
  const int32_t attribute = args.I4(1);
  RaiseSuppress();
  const bool deleted = node->DeleteKey(attribute, frame, animation);
  if (deleted) {
    // The entry goes only with its key: a refused deletion leaves the list as it was.
    std::lock_guard lock(m_lock);
    // Searched by value, since the entry's position is not known; the first match is the one
    // removed.
    auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const KeyFrameListEntry& e) {
      return e.frame == frame && e.attribute == attribute;
    });
    if (it != m_entries.end()) m_entries.erase(it);
  }
  LowerSuppress(node.get());
  return Variant::Bool(deleted);
}

const DispatchTable& CKeyFramesProxy::Table() const {
  // Built on the first call and shared by all lists; initialisation of a local static is
  // thread-safe. The enumerator refers to Count and KeyFrame by name, so renaming either member
  // means changing it there as well.
  static const DispatchTable table = [] {
    using K = CKeyFramesProxy;
    return MemberList<K>()
        .ReadOnly("Count", VT_I4, &K::GetCount)                                                      // 1
        .Method("KeyFrame", {VT_I4}, VT_DISPATCH, &K::KeyFrame)                                      // 2
        .Method("Delete", {VT_VARIANT}, VT_BOOL, &K::Delete)                                         // 3
        .Method("DeleteTrack", {VT_I4}, VT_BOOL, &K::DeleteTrack)                                    // 4
        .Method("Add", {VT_I4, VT_I4, VT_R8, VT_VARIANT}, VT_I4, &K::Add)                            // 5
        .Method("SuppressUpdates", {VT_BOOL}, VT_EMPTY, &K::SuppressUpdates)                         // 6
        .Method("AddMany", {VT_VARIANT, VT_VARIANT, VT_VARIANT, VT_VARIANT}, VT_I4, &K::AddMany)     // 7
        .Method("IsOnActiveTransition", {}, VT_BOOL, &K::IsOnActiveTransition)                       // 8
        .Method("GetKeyFrameValue", {VT_I4, VT_I4, VT_VARIANT}, VT_BOOL, &K::GetKeyFrameValue)       // 9
        .Method("DeleteKeyframe", {VT_I4, VT_I4}, VT_BOOL, &K::DeleteKeyframe)                       // 10
        .Enumerator("Count", "KeyFrame")                                                             // For Each
        .Build();
  }();
  return table;
}

// ---- the entry ----

Variant CKeyFrameEntryProxy::GetAttribute(const DispatchArgs&) { return Variant(m_hasEntry ? m_entry.attribute : 0); }
Variant CKeyFrameEntryProxy::GetValue(const DispatchArgs&) { return Variant(m_hasEntry ? m_entry.value : 0.0); }
// As with the other getters, an object without an entry reads 0, which a script cannot tell from a
// key whose value really is 0; Delete checks HasEntry for that reason.
Variant CKeyFrameEntryProxy::GetInterpolation(const DispatchArgs&) {
  return Variant(m_hasEntry ? m_entry.interpolation : 0);
}
Variant CKeyFrameEntryProxy::GetFrame(const DispatchArgs&) { return Variant(m_hasEntry ? m_entry.frame : 0); }

const DispatchTable& CKeyFrameEntryProxy::Table() const {
  // One table serves all entry objects, built when the first of them is asked for it. The members
  // are read-only: keys are changed through the list.
  static const DispatchTable table = [] {
    using E = CKeyFrameEntryProxy;
    return MemberList<E>()
        .ReadOnly("Attribute", VT_I4, &E::GetAttribute)          // 1
        .ReadOnly("Value", VT_R8, &E::GetValue)                  // 2
        .ReadOnly("Interpolation", VT_I4, &E::GetInterpolation)  // 3
        .ReadOnly("Frame", VT_I4, &E::GetFrame)                  // 4
        .Build();
  }();
  return table;
}

}  // namespace kesto
