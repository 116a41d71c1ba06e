/*
 * Keeps one node of a scene tree: its element, its children by id, and its named animations, one
 * of which may be active. The transition map owns the animations and the active pointer only
 * refers to one of them, so code that replaces or removes an entry must also correct that pointer.
 * A child entry carries a reference, and the last Release clears the live mark before it deletes
 * the node. Selecting a transition resets its playback, and advancing moves on to the next named
 * transition when the frames run out. Drawing takes the values for a frame and hands them to the
 * element.
 */
#include "scene/Node.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/Archive.h"
#include "platform/Dispatch.h"
#include "platform/Guid.h"
#include "scene/KeyTrack.h"
#include "scene/MotionPath.h"
#include "scene/NodeAnimation.h"
#include "scene/ObjectEffect.h"
#include "scene/Primitive.h"
#include "scene/SceneServices.h"

namespace kesto {

namespace {
const char* const kInternalNamespace = "Velmar.Kesto::Internal Properties";
const char* const kUITextColor = "_UI_TextColor";
}  // namespace

// ---- lifetime ----

CNode::CNode(CPrimitive* element, INodeScene* scene, bool withAnimation) : m_element(element) {
  // The first animation is named after the scene's active transition or, without a scene, after
  // the application's default for the active canvas. The map entry owns it from AddAnimation on.
  if (withAnimation) {
    std::string name;
    if (scene) {
      name = scene->CopyActiveTransitionName();
    } else if (IApplicationHooks* app = GetApplicationHooks()) {
      name = app->ActiveCanvasDefaultTransition();
    }
    if (name.empty()) name = "Default";
    auto* anim = new CNodeAnimation(name);
    anim->SetHoldLastFrame(true);
    anim->node = this;
    m_active.store(anim);
    AddAnimation(name, anim);
  }
  if (m_element) m_element->SetNode(this);
  m_guid = NewGuidText();
}

CNode::~CNode() {
  // The mark goes empty before anything is torn down, so an automation object that looks from now
  // on finds no target.
  m_live->Clear();
  if (m_proxy != nullptr) {
    IDispatch* proxy = nullptr;
    // The member is null before the proxy is released, so nothing reached from that Release can
    // find the proxy through this node.
    std::swap(proxy, m_proxy);
    proxy->Release();
  }
  while (!m_children.empty()) {
    CNode* first = GetNextChild(nullptr);
    // Entries may be null placeholders for ids read from a record. Once only those are left there
    // is no child to remove, and clearing the map ends the loop.
    if (!first) {
      m_children.clear();
      break;
    }
    RemoveChild(first);
  }
  delete m_element;
  m_element = nullptr;
  DeleteAllTransitions();
}

int32_t CNode::AddRef() { return m_refs.fetch_add(1) + 1; }

bool CNode::TryAddRef() {
  int32_t refs = m_refs.load();
  // A count of 0 means deletion has begun and must not be undone, so the reference is refused. A
  // failed exchange reloads refs, and the condition is tested again on the new value.
  while (refs > 0) {
    if (m_refs.compare_exchange_weak(refs, refs + 1)) return true;
  }
  return false;
}

namespace {
std::atomic<CNode::ProxyMaker> g_nodeProxyMaker{nullptr};
}  // namespace

void CNode::SetProxyMaker(ProxyMaker maker) { g_nodeProxyMaker.store(maker); }

IDispatch* CNode::GetProxy(void* context) {
  ProxyMaker maker = g_nodeProxyMaker.load();
  if (maker == nullptr) return nullptr;
  // A proxy for a context is made anew for each call and not kept. Only the one without a context
  // is cached in the node.
  if (context != nullptr) return maker(this, context);
  std::lock_guard lock(m_proxyLock);
  if (m_proxy == nullptr) m_proxy = maker(this, nullptr);
  // This reference is for the caller. The node keeps its own until the destructor releases it.
  if (m_proxy != nullptr) m_proxy->AddRef();
  return m_proxy;
}

int32_t CNode::Release(CNode* node) {
  if (!node) return 0;
  int32_t refs = node->m_refs.load();
  // While others hold references the count drops without a lock. Going from 1 to 0 is left to the
  // locked part below.
  while (refs > 1) {
    if (node->m_refs.compare_exchange_weak(refs, refs - 1)) return refs - 1;
  }
  {
    // The last reference: readers of the live mark see the node either referenced or gone.
    std::lock_guard mark(node->m_live->Lock());
    const int32_t left = node->m_refs.fetch_sub(1) - 1;
    // A reader holding the mark's lock may have added a reference since the loop ended. If it
    // raised the count from 1 to 2, the subtraction leaves 1 and the node lives on.
    if (left > 0) return left;
    node->m_live->ClearLocked();
  }
  // The mark's lock has been let go by now, which is necessary because the destructor's Clear()
  // takes the same non-recursive mutex.
  if (node->m_scene) node->m_scene->RemoveFromUpdateMap(node);
  // The element frees GPU resources: a rendering context must be current for that.
  ICanvasView* view = nullptr;
  bool madeCurrent = false;
  IRenderHooks* gl = GetRenderHooks();
  if (!gl || !gl->HasCurrentContext()) {
    INodeChannel* channel = node->GetChannel();
    view = channel ? channel->GetCanvasView() : nullptr;
    if (!view)
      if (IApplicationHooks* app = GetApplicationHooks()) view = app->ActiveDocumentCanvasView();
    // Remembered so that the context is taken down again only if this call put it up. The view is
    // fetched before the delete because the way to it leads through the node.
    if (view && view->HasContext()) madeCurrent = view->MakeContextCurrent(true);
  }
  delete node;
  if (madeCurrent) view->MakeContextCurrent(false);
  return 0;
}

// ---- tree ----

CNode* CNode::GetRoot() {
  CNode* n = this;
  while (n->m_parent) n = n->m_parent;
  return n;
}

CNode* CNode::GetNextChild(const CNode* after) const {
  // The walk resumes by id, not by iterator, so it still works when `after` has left the map,
  // provided the node itself is alive. With ids 2, 5 (null) and 9, the child after 2 is 9.
  auto it = after ? m_children.upper_bound(after->m_id) : m_children.begin();
  for (; it != m_children.end(); ++it)
    if (it->second) return it->second;
  return nullptr;
}

CNode* CNode::GetPrevChild(const CNode* before) const {
  // Either end() or the first entry not below the given id, so the step back in the loop lands on
  // the nearest smaller id.
  auto it = before ? m_children.lower_bound(before->m_id) : m_children.end();
  while (it != m_children.begin()) {
    --it;
    if (it->second) return it->second;
  }
  return nullptr;
}

// Unlike GetNextChild this also reports ids whose entry is null. -1 both starts and ends the walk:
// for ids 3 and 7 the calls give 3, 7, -1.
int32_t CNode::GetNextChildId(int32_t id) const {
  auto it = id == -1 ? m_children.begin() : m_children.upper_bound(id);
  return it == m_children.end() ? -1 : it->first;
}

bool CNode::AddChild(CNode* child) {
  if (!child) return false;
  auto it = m_children.find(child->m_id);
  // Adding the same child twice succeeds without a second reference. An id held by another node is
  // refused, while a null placeholder is filled.
  if (it != m_children.end()) {
    if (it->second == child) return true;
    if (it->second) return false;
  }
  // The reference is taken before the old parent lets go, since that parent may hold the last one
  // and its RemoveChild would then delete the child.
  child->AddRef();
  if (child->m_parent && child->m_parent != child && child->m_parent != this) child->m_parent->RemoveChild(child);
  child->m_parent = this;
  if (m_element) m_element->OnChildNodeAdded(child);
  m_children[child->m_id] = child;
  return true;
}

bool CNode::RemoveChild(CNode* child) {
  if (!child) return false;
  // The search goes by pointer, so a child whose id no longer matches its key is still found.
  auto it = std::find_if(m_children.begin(), m_children.end(), [child](const auto& e) { return e.second == child; });
  if (child->m_parent == this) child->m_parent = nullptr;
  if (it == m_children.end()) return false;
  // The element is told while the entry and its reference still exist, so the child is valid
  // during the call.
  if (m_element) m_element->OnChildNodeRemoved(child);
  m_children.erase(it);
  // This may delete the child. A caller that goes on using it needs a reference of its own.
  Release(child);
  return true;
}

// Drops the entry alone: unlike RemoveChild it neither releases the entry's reference nor resets
// the child's parent pointer.
bool CNode::EraseChildEntry(int32_t id) { return m_children.erase(id) > 0; }

int32_t CNode::SetId(int32_t id) {
  // The parent's map is keyed by id, so the entry has to move with the id. The reference it
  // carries moves along unchanged.
  if (m_parent) {
    auto& kids = m_parent->m_children;
    auto old = kids.find(m_id);
    if (old != kids.end() && old->second == this) kids.erase(old);
    auto clash = kids.find(id);
    if (clash != kids.end() && clash->second && clash->second != this) {
      // The sibling loses its entry and the reference the entry held, but is not deleted here.
      clash->second->m_refs.fetch_sub(1);
    }
    kids[id] = this;
  }
  m_id = id;
  return id;
}

// ---- identity and element ----

void CNode::SetName(const std::string& name) { m_name = name.substr(0, kMaxNameLength); }

// Event elements do not lend their name, and an element with an empty name does not either. In
// both cases the node's own GUID is the answer.
void CNode::GetUniqueName(std::string& out, bool preferElementName) {
  if (preferElementName && m_element && m_element->GetTypeId() != TypeEvent) {
    out = m_element->GetName(true);
    if (!out.empty()) return;
  }
  out = m_guid;
}

// Hands the old element back without deleting it. The destructor deletes only the current one, so
// the caller has to take care of the returned pointer.
CPrimitive* CNode::SetPrimitive(CPrimitive* element) {
  CPrimitive* old = m_element;
  m_element = element;
  if (element) {
    element->SetNode(this);
    // A dynamic element makes the node non-static, and swapping in another element later does not
    // turn the flag back on here.
    if (element->IsDynamic()) m_static = false;
  }
  return old;
}

INodeChannel* CNode::GetChannel() const { return m_scene ? m_scene->GetChannel() : nullptr; }

// 0 stands for a missing element, name, store or property as well as for a stored 0, so the caller
// cannot tell these apart.
int32_t CNode::GetUITextColor() const {
  if (!m_element || m_element->name.empty()) return 0;
  IElementPropertyStore* store = m_element->GetPropertyManager(true);
  int32_t colour = 0;
  if (!store || !store->GetIntProperty(m_element->name, kInternalNamespace, kUITextColor, m_element->GetTypeId(), colour))
    return 0;
  return colour;
}

void CNode::SetUITextColor(int32_t colour) {
  if (!m_element) return;
  const std::string& guid = m_element->GetName(true);
  IElementPropertyStore* store = m_element->GetPropertyManager(true);
  if (store && !guid.empty()) store->SetIntProperty(guid, kInternalNamespace, kUITextColor, m_element->GetTypeId(), colour);
}

void CNode::CallElementHook(int32_t arg) {
  if (m_element) m_element->PreRenderHook(arg);
}

int32_t CNode::MarkComplete(int32_t arg) {
  // Stays at 1 until SelectTransition puts it back to -1.
  m_completion = 1;
  return m_element ? m_element->OnComplete(arg) : 0;
}

// ---- transitions ----

std::string CNode::DefaultTransitionName() const {
  std::string name = m_scene ? m_scene->GetDefaultTransitionName() : std::string();
  return name.empty() ? "Default" : name;
}

bool CNode::Owns(const CNodeAnimation* anim) const { return anim && anim->node == this; }

void CNode::NotifyDocument(int32_t hint) {
  INodeChannel* channel = GetChannel();
  if (INodeDocument* doc = channel ? channel->GetDocument() : nullptr) doc->NotifyViews(hint, this);
}

bool CNode::AddAnimation(const std::string& name, CNodeAnimation* anim, std::unique_ptr<CNodeAnimation>* replaced) {
  if (!anim) return true;
  std::unique_ptr<CNodeAnimation> old;
  try {
    std::lock_guard lock(m_lock);
    auto it = m_transitions.find(name);
    if (it == m_transitions.end()) {
      m_transitions.emplace(name, std::unique_ptr<CNodeAnimation>(anim));
    } else if (it->second.get() != anim) {
      // The old animation is moved out first so that it outlives the lock. It then goes to the
      // caller through `replaced` or is destroyed on return.
      old = std::move(it->second);
      it->second.reset(anim);
      // Without this the active pointer would be left on an animation that is about to go.
      if (m_active.load() == old.get()) m_active.store(anim);
    }
    anim->node = this;
  } catch (...) {
    return false;
  }
  if (replaced) *replaced = std::move(old);
  return true;
}

CNodeAnimation* CNode::GetAnimation() {
  // Selects the default transition on demand. The result is still null when the node has no
  // transition of that name.
  if (!m_active.load()) SelectTransition(DefaultTransitionName());
  return m_active.load();
}

std::unique_ptr<CNodeAnimation> CNode::SetAnimation(CNodeAnimation* anim, bool copy) {
  CNodeAnimation* previous = m_active.load();
  if (!anim) {
    // Only the selection is dropped. The animation stays in the map, so there is nothing displaced
    // to return.
    m_active.store(nullptr);
    return nullptr;
  }
  CNodeAnimation* use = copy ? new CNodeAnimation(*anim) : anim;
  // The newcomer takes over the active name and thereby its slot. With "Default" active, an
  // animation named "Intro" is renamed to "Default" and the former one is returned.
  if (previous) use->name = previous->name;
  std::unique_ptr<CNodeAnimation> displaced;
  {
    std::lock_guard lock(m_lock);
    auto& slot = m_transitions[use->name];
    // When the slot already holds this very object, moving it out and setting it again would give
    // it two owners.
    if (slot.get() != use) {
      displaced = std::move(slot);
      slot.reset(use);
    }
    use->node = this;
    m_active.store(use);
  }
  RebuildFrameCache(use);
  if (C3DMotionPath* path = use->GetMotionPath()) {
    // The element comes first because the path is rebuilt from the position keys of the node.
    path->SetElement(m_element);
    path->Rebuild();
  }
  return displaced;
}

bool CNode::SelectTransition(const std::string& name, bool) {
  try {
    CNodeAnimation* anim = nullptr;
    {
      std::lock_guard lock(m_lock);
      if (m_transitions.empty()) return false;
      auto it = m_transitions.find(name);
      // An unknown name leaves the active transition as it was.
      if (it == m_transitions.end()) return false;
      anim = it->second.get();
      m_active.store(anim);
      anim->ResetPlayback(0);
    }
    INodeChannel* channel = GetChannel();
    // A missing frame cache is built here only while the channel stands still, not during play.
    if (channel && !channel->IsPlaying() && !anim->GetFrameCache()) RebuildFrameCache(anim);
    m_completion = -1;
    return true;
  } catch (...) {
    return false;
  }
}

bool CNode::AddTransition(const std::string& name, bool keepCurrent, const FrameValues* initial, int32_t inFrame) {
  // `previous` is the transition to return to at the end, and stays null when the new one is to
  // remain active.
  CNodeAnimation* previous = keepCurrent ? m_active.load() : nullptr;
  const std::string previousName = previous ? previous->name : std::string();
  auto* anim = new CNodeAnimation(name);
  anim->node = this;
  m_active.store(anim);
  // These two names link themselves into a chain: "Effect In" leads to the default transition, and
  // that leads to "Effect Out" unless it already has a successor.
  if (name == "Effect In") {
    anim->nextTransition = DefaultTransitionName();
  } else if (name == "Effect Out") {
    std::lock_guard lock(m_lock);
    auto it = m_transitions.find(DefaultTransitionName());
    if (it != m_transitions.end() && it->second->nextTransition.empty()) it->second->nextTransition = "Effect Out";
  }
  std::unique_ptr<CNodeAnimation> replaced;
  AddAnimation(name, anim, &replaced);
  // If the new animation took the place of the one to return to, there is no way back. The
  // comparison has to come before reset() frees the old object.
  if (replaced.get() == previous) previous = nullptr;
  replaced.reset();

  if (m_scene) {
    m_scene->AddToTransition(name, this);
    const bool wasActive = m_scene->CopyActiveTransitionName() == name;
    m_scene->ActivateTransition(name, !wasActive);
  }
  // The in frame is set before the keys, as GetInFrame() below decides the frame they are written
  // at. A negative value leaves it alone.
  if (inFrame >= 0) SetInFrame(inFrame, true);
  if (m_element) {
    const int32_t f = GetInFrame();
    if (initial) {
      static const int32_t kParams[] = {XPosition, YPosition, ZPosition, XScale, YScale, ZScale, XRotation,
                                        YRotation, ZRotation, XCenter, YCenter, ZCenter, Transparency,
                                        38, 39, 40, 41, 42, 43, 44, 45};
      for (int32_t p : kParams) SetKey(p, f, (*initial)[p], ModeDefault, true);
      if (m_element->GetKind() == KindCamera) SetKey(Focus, f, (*initial)[Focus], ModeDefault, true);
      m_element->OnInitialKeysSet();
    } else {
      m_element->ResetTransformKeys();
      if (m_element->GetTypeId() == TypeGroup) SetKey(ZCenter, f, -2.0, ModeDefault, true);
    }
    if (previous) {
      // 100 is the value GetSortDepth takes as invisible. The new transition starts out that way,
      // and the scene goes back to the previous one.
      SetKey(Transparency, f, 100.0, ModeDefault, true);
      if (m_scene) m_scene->ActivateTransition(previousName, true);
    }
  } else if (previous && m_scene) {
    m_scene->ActivateTransition(previousName, true);
  }
  NotifyDocument(19);
  return true;
}

// Leaves currentName selected as a side effect if it exists, and fails if it does not. Without
// frame values the new transition starts from the element's reset keys.
bool CNode::AddTransitionFromCurrent(const std::string& newName, const std::string& currentName, int32_t inFrame) {
  if (!SelectTransition(currentName)) return false;
  FrameValuesRef values = GetFrameValues(GetInFrame(), 0, false);
  if (!values) return AddTransition(newName, false, nullptr, inFrame);
  // Copied by value because AddTransition changes the active animation while it still reads these
  // numbers.
  const FrameValues copy = *values;
  return AddTransition(newName, false, &copy, inFrame);
}

// Ownership passes to the caller, or null comes back for an unknown name. The scene is not told
// here; DeleteTransition does that.
std::unique_ptr<CNodeAnimation> CNode::DetachTransition(const std::string& name) {
  std::lock_guard lock(m_lock);
  auto it = m_transitions.find(name);
  if (it == m_transitions.end()) return nullptr;
  std::unique_ptr<CNodeAnimation> anim = std::move(it->second);
  m_transitions.erase(it);
  // The node never points at an animation it no longer owns.
  if (m_active.load() == anim.get()) m_active.store(nullptr);
  return anim;
}

bool CNode::DeleteTransition(INodeDocument* doc, const std::string& name) {
  std::unique_ptr<CNodeAnimation> anim = DetachTransition(name);
  if (!anim) return false;
  if (m_scene) m_scene->RemoveFromTransition(name, this);
  anim.reset();
  // Still set when some other transition was the active one, and then neither a new selection nor
  // a notification is needed. Detaching the active one has set it to null.
  if (m_active.load()) return true;
  SelectTransition(DefaultTransitionName());
  INodeDocument* target = doc;
  if (!target) {
    INodeChannel* channel = GetChannel();
    // Without a document from the caller, views are told only if this node's channel is the
    // current one.
    if (channel && channel->IsCurrentChannel()) target = channel->GetDocument();
  }
  if (target) target->NotifyViews(22, this);
  return true;
}

bool CNode::RenameTransition(const std::string& oldName, const std::string& newName) {
  CNodeAnimation* anim = nullptr;
  {
    std::lock_guard lock(m_lock);
    auto it = m_transitions.find(oldName);
    if (it == m_transitions.end()) return false;
    // Released, not destroyed: the same object goes back in under the new name, so an active
    // pointer to it stays valid. A transition already stored under that name is replaced and
    // destroyed.
    anim = it->second.release();
    m_transitions.erase(it);
    anim->name = newName;
  }
  return AddAnimation(newName, anim);
}

bool CNode::DeleteAllTransitions() {
  try {
    std::lock_guard lock(m_lock);
    m_active.store(nullptr);
    for (auto it = m_transitions.begin(); it != m_transitions.end();) {
      // Copied because erasing destroys the key, and the scene needs the name afterwards.
      const std::string name = it->first;
      it = m_transitions.erase(it);
      if (m_scene) m_scene->RemoveFromTransition(name, this);
    }
  } catch (...) {
    return false;
  }
  return true;
}

bool CNode::HasTransition(const std::string& name) const { return FindTransition(name) != nullptr; }

// The lock covers only the look-up. The pointer is good just as long as the transition is neither
// deleted nor replaced.
CNodeAnimation* CNode::FindTransition(const std::string& name) const {
  std::lock_guard lock(m_lock);
  auto it = m_transitions.find(name);
  return it == m_transitions.end() ? nullptr : it->second.get();
}

void CNode::GetTransitionName(std::string& out) const {
  CNodeAnimation* anim = m_active.load();
  out = anim ? anim->name : std::string();
}

bool CNode::CopyTransitionName(std::string& out) const {
  CNodeAnimation* anim = m_active.load();
  if (!anim) return false;
  out = anim->name;
  return true;
}

bool CNode::GetNextTransitionName(std::string& name) const {
  std::lock_guard lock(m_lock);
  // Continues by name, so a walk survives the removal of its last step. With "Default" and "Effect
  // In" an empty name gives "Default", then "Effect In", then false with the name left unchanged.
  auto it = name.empty() ? m_transitions.begin() : m_transitions.upper_bound(name);
  // An empty name starts the walk, so a transition of that name cannot be one of its steps.
  if (it != m_transitions.end() && it->first.empty()) ++it;
  if (it == m_transitions.end()) return false;
  name = it->first;
  return true;
}

int32_t CNode::GetTransitionCount() const {
  std::lock_guard lock(m_lock);
  return int32_t(m_transitions.size());
}

bool CNode::IsInTransition(const std::string* name) const { return m_scene && m_scene->IsInTransition(name, this); }

bool CNode::IsInTransitionOrAncestors(const char* name) const {
  const std::string text = name ? name : "";
  for (const CNode* n = this; n; n = n->m_parent)
    if (n->IsInTransition(name ? &text : nullptr)) return true;
  return false;
}

bool CNode::IsLooping() const {
  CNodeAnimation* anim = m_active.load();
  return anim && anim->GetLoop();
}

void CNode::SetLooping(bool loop) {
  if (CNodeAnimation* anim = m_active.load()) anim->SetLoop(loop);
}

// Control elements do not hold their last frame: this answers false whatever the animation says,
// and SetHoldLastFrame refuses to turn it on for them.
bool CNode::IsHoldingLastFrame() const {
  if (m_element && m_element->GetKind() == KindControl) return false;
  CNodeAnimation* anim = m_active.load();
  return anim && anim->GetHoldLastFrame();
}

void CNode::SetHoldLastFrame(bool hold) {
  if (hold && m_element && m_element->GetKind() == KindControl) return;
  if (CNodeAnimation* anim = m_active.load()) anim->SetHoldLastFrame(hold);
}

void CNode::SetNextTransition(const std::string& name) {
  // "None" is stored as an empty string, the form AddTransition tests for when it looks for a
  // missing successor.
  if (CNodeAnimation* anim = m_active.load()) anim->nextTransition = name == "None" ? std::string() : name;
}

bool CNode::IsAnimationFinished(bool honourHold) const {
  // A scene with a channel that is not playing counts as finished, and so does a node without an
  // animation.
  if (m_scene && m_scene->GetChannel() && !m_scene->IsPlaying()) return true;
  CNodeAnimation* anim = m_active.load();
  return !anim || anim->IsFinished(honourHold);
}

bool CNode::AdvanceToNextTransition() {
  if (!m_scene || !m_scene->GetChannel()) return false;
  // While stopped nothing moves and the answer is true. During play, false means the end: the last
  // frame is held, or no next transition could be selected.
  if (!m_scene->IsPlaying()) return true;
  CNodeAnimation* anim = GetAnimation();
  if (!anim) return false;
  if (anim->AdvanceFrame()) return true;
  if (anim->GetHoldLastFrame()) return false;
  std::string next;
  if (!anim->GetNextTransition(next)) return false;
  return SelectTransition(next);
}

// ---- the node record ----

void CNode::Serialize(Archive& ar, const int32_t* baseFrame) {
  if (ar.IsStoring()) {
    ar << LONG(3);
    const int32_t in = GetInFrame();
    const int32_t base = baseFrame ? *baseFrame : -1;
    // Stored relative to the base and not below 0: an in frame of 50 becomes 30 with base 20 and 0
    // with base 60. Base -1 stores it as it is.
    ar << LONG(base == -1 ? in : std::max(0, in - base));
    ar << m_name;
    ar << LONG(m_id);
    // Placeholders and children that now belong to another parent are dropped first, so the count
    // written next matches the ids that follow.
    for (auto it = m_children.begin(); it != m_children.end();) {
      if (!it->second || it->second->m_parent != this) it = m_children.erase(it);
      else ++it;
    }
    ar << LONG(m_children.size());
    for (const auto& [id, child] : m_children) ar << LONG(id);
    ar << LONG(m_editLevel);
    ar << LONG(m_recordFlag ? 1 : 0);
    ar << m_guid;
    return;
  }
  LONG version = 0, in = 0, id = 0, count = 0;
  ar >> version >> in;
  m_pendingInFrame = in;
  std::string name;
  ar >> name;
  SetName(name);
  ar >> id;
  // -1 asks for a new id; other ids are stored ones, and the scene hands out no id past its limit.
  if (id < -1 || id >= kMaxNodeId)
    throw ArchiveException(ArchiveException::badFormat, "bad format: node id " + std::to_string(id) + " out of range");
  SetId(id);
  ar >> count;
  // Each id takes 4 bytes, so with 10 bytes left a count of 3 is refused before the loop starts.
  if (count < 0 || uint64_t(count) * 4 > ar.Remaining())
    throw ArchiveException(ArchiveException::generic, "bad format: node child count larger than the bytes left");
  for (LONG i = 0; i < count; ++i) {
    LONG childId = 0;
    ar >> childId;
    if (childId < 0 || childId >= kMaxNodeId)
      throw ArchiveException(ArchiveException::badFormat,
                             "bad format: child node id " + std::to_string(childId) + " out of range");
    // Reserves the id with a null entry that AddChild fills later. A repeated id changes nothing,
    // and the node's own id is skipped so that it cannot become its own child.
    if (childId != m_id) m_children.emplace(childId, nullptr);
  }
  if (version >= 2) {
    LONG level = 0, flag = 0;
    ar >> level >> flag;
    m_editLevel = level;
    m_recordFlag = flag != 0;
  }
  // Older records carry no GUID, and the node then keeps the one it has.
  if (version >= 3) ar >> m_guid;
  m_modified = true;
}

// ---- drawing ----

bool CNode::IsDrawnInPass() const {
  INodeChannel* channel = GetChannel();
  if (!channel) return true;
  if (m_element) {
    const int32_t kind = m_element->GetKind();
    if (kind == KindCamera || kind == KindClip) return true;
    if (m_scene && m_scene->IsGlobalLight(m_element)) return true;
  }
  IRenderHooks* gl = GetRenderHooks();
  const bool boardPass = gl && gl->IsBoardDevice();
  const bool overlayImage = m_element && m_element->GetTypeId() == TypeMultiFXPage;
  // Cameras, clips and global lights have passed already. Of the rest, a TypeMultiFXPage element
  // is drawn when the overlay flag of this pass is set, and other nodes when it is clear.
  return channel->GetOverlayFlag(boardPass) == overlayImage;
}

bool CNode::Draw(int32_t frame, int32_t field) {
  if (!m_scene) return false;
  IRenderHooks* gl = GetRenderHooks();
  const bool offScreen = gl && gl->IsPbufferDevice();
  const uint32_t state = m_scene->HasSceneRecord() ? m_scene->GetPlayState() : 0;
  const bool scenePlaying = (state & StatePlaying) != 0;
  INodeChannel* channel = m_scene->GetChannel();
  const bool held = channel && channel->IsHeldByView();
  const bool loopMode = channel && channel->IsLoopMode();
  if (!IsDrawnInPass() || !m_element || !m_element->IsActive()) return false;
  if (m_element->GetTypeId() == TypeVideoRegion && held) return false;
  FrameValuesRef values = GetFrameValues(frame, scenePlaying || held ? field : 0, false);
  // In this state only a node that is in "Update Out", or has an ancestor in it, goes on to be
  // drawn. The others report true without rendering.
  if (state & StateUpdateOut) {
    bool updating = false;
    for (const CNode* n = this; n && !updating; n = n->m_parent) {
      std::string t;
      n->GetTransitionName(t);
      updating = t == "Update Out";
    }
    if (!updating) return true;
  }
  // The GL name is the node id plus an offset by kind: id 12 loads 4012, or 3012 for a text
  // window.
  if (!offScreen && gl) gl->LoadName(uint32_t(m_id + (m_element->GetKind() == KindTextWindow ? 3000 : 4000)));
  const int32_t type = m_element->GetTypeId();
  if (type == TypeClip) m_element->SetClipDrawFlags(scenePlaying, false);
  if (type == TypeLoop) {
    if (scenePlaying && !held) {
      int32_t f = frame;
      // A loop element renders nothing. It only asks the channel to jump, and only when the step
      // really changed the frame.
      if (m_element->LoopFrameStep(values.get(), f, field) && f != frame && channel) channel->SetJumpToFrame(f);
    }
    return true;
  }
  if (type == TypePause) return true;
  if ((type == TypeClip || type == TypeSDMixer) && channel && !channel->IsPlaying() && loopMode) {
    // In a stopped channel in loop mode these elements show their values of frame 0, and only if
    // their in frame is 0.
    if (GetInFrame() == 0) {
      FrameValuesRef first = GetFrameValues(0, field, false);
      m_element->RenderAt(first.get(), frame, field);
    }
    return true;
  }
  m_element->RenderAt(values.get(), frame, field);
  return true;
}

bool CNode::DrawTemplate(int32_t frame, int32_t field) {
  if (!m_scene) return false;
  if (!IsDrawnInPass() || !m_element || !m_element->IsActive()) return false;
  CNodeAnimation* anim = m_active.load();
  const bool trigger = anim && anim->GetEndTriggerMode() != 0;
  // With an end trigger the values are taken at field 0, though RenderTemplate still receives the
  // real field.
  FrameValuesRef values = GetFrameValues(frame, trigger ? 0 : field, false);
  IRenderHooks* gl = GetRenderHooks();
  if (gl) gl->PushModelview();
  m_element->BeginTemplateDraw();
  m_element->RenderTemplate(values.get(), frame, field);
  m_element->EndTemplateDraw();
  if (gl) gl->PopModelview();
  return true;
}

bool CNode::GetSortDepth(int32_t frame, int32_t field, bool countIdleControls, bool suppressIdleControls,
                         bool countTransparent, double* z) {
  FrameValuesRef values = GetFrameValues(frame, field, false);
  bool visible = bool(values);
  const int32_t kind = m_element ? m_element->GetKind() : 0;
  // Such an element can count as visible without frame values, as long as it has no active
  // animation or its in frame is 0.
  if ((kind == KindControl || kind == KindClip) && countIdleControls && !suppressIdleControls &&
      (!m_active.load() || GetInFrame() == 0))
    visible = true;
  // Full transparency hides the node unless the caller counts transparent ones. Text windows are
  // exempt.
  if (values && m_element && m_element->DrawsFromFrameValues() && !countTransparent && kind != KindTextWindow &&
      values[Transparency] == 100.0)
    visible = false;
  if (!visible) return false;
  double depth = values ? values[ZPosition] : -2.0;
  if (m_element && m_element->UsesCompositeTransform() && m_parent) {
    // ApplyTransform works on the modelview matrix, so it is saved and restored around the
    // measurement. If no bounds are available, the depth from the values or the -2 stays.
    IRenderHooks* gl = GetRenderHooks();
    if (gl) gl->PushModelview();
    CNodeAnimation* anim = m_active.load();
    m_element->ApplyTransform(values.get(), anim ? anim->ResolveFrame(frame) : frame, field, true, true, true, true);
    double boundsZ = 0.0;
    if (m_element->GetBoundsDepth(&boundsZ)) depth = boundsZ;
    if (gl) gl->PopModelview();
  }
  // Written only for a visible node; after a false result the caller's variable is unchanged.
  if (z) *z = depth;
  return true;
}

}  // namespace kesto
