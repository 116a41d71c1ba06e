// The scene record of a message file: a short header, every node with its element and animations, and
// the keep-alpha-test setting.

#include "scene/SceneRecord.h"

#include <atomic>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "platform/Archive.h"
#include "platform/Prompt.h"
#include "scene/ElementFactory.h"
#include "scene/ElementRecord.h"
#include "scene/Node.h"
#include "scene/NodeAnimation.h"
#include "scene/Primitive.h"
#include "scene/SceneGraph.h"
#include "scene/SceneServices.h"
#include "scene/SelectedNodesRecord.h"
#include "scene/SqueezeBack.h"
#include "scene/TransformEvent.h"

namespace kesto {

namespace {

std::atomic<ISceneImagePool*> g_pool{nullptr};
std::atomic<IGroupRepairPrompt*> g_repairPrompt{nullptr};
std::atomic<bool> g_dontShowAgain{false};
std::atomic<ISceneReadHooks*> g_readHooks{nullptr};

// The clock renderer's hold for one read, given back on every way out.
class ClockHold {
public:
  ClockHold() : m_hooks(g_readHooks.load()), m_took(m_hooks && m_hooks->HoldClockRenderer()) {}
  ~ClockHold() { Release(); }
  ClockHold(const ClockHold&) = delete;
  ClockHold& operator=(const ClockHold&) = delete;
  void Release() {
    if (m_took) m_hooks->ReleaseClockRenderer();
    m_took = false;
  }

private:
  ISceneReadHooks* m_hooks;
  bool m_took;
};

bool AskMove(const std::string& text) {
  if (IGroupRepairPrompt* prompt = g_repairPrompt.load()) {
    bool tick = false;
    const bool yes = prompt->AskMove(text, &tick);
    if (tick) g_dontShowAgain.store(true);
    return yes;
  }
  return AskUser(text, "", MB_YESNO) == IDYES;
}

int32_t ReadInt32(Archive& ar) {
  LONG v = 0;
  ar >> v;
  return v;
}

uint8_t ReadByte(Archive& ar) {
  BYTE v = 0;
  ar >> v;
  return v;
}

}  // namespace

void SerializeSceneImages(Archive& ar, CSceneGraph* scene, bool selectedOnly) {
  if (ISceneImagePool* pool = g_pool.load()) {
    pool->SerializeEmbeddedImages(ar, scene, selectedOnly);
    return;
  }
  if (ar.IsStoring()) {
    ar << LONG(kEmbeddedImagesVersion) << LONG(0);
    return;
  }
  ReadInt32(ar);  // the version: all have the count next
  if (ReadInt32(ar) > 0) throw ArchiveException(ArchiveException::badFormat, "embedded images without an image pool");
}

void SerializeSceneImages(Archive& ar, bool selectedOnly) { SerializeSceneImages(ar, nullptr, selectedOnly); }

namespace {

// Releases a node that never joined the scene.
struct NodeGuard {
  CNode* node;
  ~NodeGuard() {
    if (node) CNode::Release(node);
  }
};

// A squeezeback region read into a channel's scene takes its stored slot when that is free, else the other
// one, and its node is named after the slot; with both slots taken, or no manager, it is not assigned.
void AssignReadSqueezeBackRegion(CNode* node, INodeChannel* channel) {
  CPrimitive* element = node->GetPrimitive();
  auto* region = dynamic_cast<ISqueezeBackRegion*>(element);
  auto* squeeze = dynamic_cast<ISqueezeBackElement*>(element);
  if (!channel || !region || !squeeze) return;
  ISqueezeBackMgr* mgr = channel->GetSqueezeBackMgr();
  const bool used1 = mgr && mgr->GetSlotElement(1) != nullptr;
  const bool used2 = mgr && mgr->GetSlotElement(2) != nullptr;
  if (!mgr || (used1 && used2)) {
    squeeze->SetInConflict(true);
    return;
  }
  int32_t slot = region->GetRegion();
  if (slot != 1 && slot != 2) slot = used1 ? 2 : 1;
  else if ((slot == 1 && used1) || (slot == 2 && used2)) slot = 3 - slot;
  region->SetRegion(slot);
  node->SetName(std::string("Squeeze Back Region ") + (slot == 1 ? "1" : "2"));
}

}  // namespace

void SetSceneImagePool(ISceneImagePool* pool) { g_pool.store(pool); }
void SetSceneReadHooks(ISceneReadHooks* hooks) { g_readHooks.store(hooks); }
ISceneImagePool* GetSceneImagePool() { return g_pool.load(); }
void SetGroupRepairPrompt(IGroupRepairPrompt* prompt) { g_repairPrompt.store(prompt); }
bool GetGroupRepairDontShowAgain() { return g_dontShowAgain.load(); }
void SetGroupRepairDontShowAgain(bool on) { g_dontShowAgain.store(on); }

void CNode::SerializeAnimations(Archive& ar, const int32_t window[2], bool allTransitions) {
  if (ar.IsLoading()) {
    bool more = true;
    while (more) {
      auto anim = std::make_unique<CNodeAnimation>();
      int32_t w[2] = {-1, -1};
      more = anim->Serialize(ar, w, false, false);
      const std::string name = anim->name;
      AddAnimation(name, anim.release());
    }
    return;
  }
  std::lock_guard lock(m_lock);
  std::vector<CNodeAnimation*> anims;
  if (allTransitions) {
    for (const auto& [name, anim] : m_transitions)
      if (anim) anims.push_back(anim.get());
  } else if (CNodeAnimation* active = m_active.load()) {
    anims.push_back(active);
  }
  // A reader expects at least one record.
  std::unique_ptr<CNodeAnimation> empty;
  if (anims.empty()) {
    empty = std::make_unique<CNodeAnimation>(DefaultTransitionName());
    anims.push_back(empty.get());
  }
  for (size_t i = 0; i < anims.size(); ++i) {
    int32_t w[2] = {window[0], window[1]};
    anims[i]->Serialize(ar, w, i + 1 < anims.size(), true);
  }
}

void CSceneGraph::SetBackground(CPrimitive* element) { m_background.reset(element); }

std::vector<CNode*> CSceneGraph::CollectSavedNodes() const {
  std::vector<CNode*> nodes;
  for (CNode* node = GetNextNode(nullptr); node; node = GetNextNode(node)) {
    const CPrimitive* element = node->GetPrimitive();
    if (!element) continue;
    const int32_t t = element->GetTypeId();
    if (t < 0 || t > 31 || t == Type2DChar || t == 21 || !(m_savedTypes & (1u << t))) continue;
    if (m_saveRange[1] != -1 && node->GetInFrame() > m_saveRange[1]) continue;
    if (m_saveRange[0] != -1 && node->GetOutFrame() < m_saveRange[0]) continue;
    nodes.push_back(node);
  }
  return nodes;
}

void CSceneGraph::SerializeSceneRecord(Archive& ar, int32_t docSchema) {
  if (ar.IsStoring()) {
    WriteSceneRecord(ar, CollectSavedNodes(), true);
    return;
  }
  ReadSceneRecord(ar, docSchema > 5 ? -1 : docSchema);
  if (ISceneReadHooks* hooks = g_readHooks.load()) hooks->CheckVideoInput(*this);
}

void CSceneGraph::WriteSceneRecord(Archive& ar, const std::vector<CNode*>& nodes, bool whole) {
  // The transitions and the scene's identity travel as scene properties, inside the element records
  // written below.
  if (whole) SyncSceneProperties(true);
  if (ISceneReadHooks* hooks = g_readHooks.load(); hooks != nullptr && whole) hooks->SceneProperties(*this, true);
  if (m_transitions) m_transitions->SaveToScene(*this);
  ar << LONG(kSceneRecordVersion) << BYTE(whole ? 1 : 0);
  if (whole) {
    ar << LONG(m_nextId);
    const bool background = m_background && m_background->GetTypeId() == Type2DObject;
    ar << LONG(background ? 1 : 0);
    if (background) m_background->Serialize(ar);
    ar << BYTE(m_carriedFlag);
  }
  SerializeSceneImages(ar, this, false);
  ar << LONG(nodes.size());
  for (CNode* node : nodes) {
    CPrimitive* element = node->GetPrimitive();
    if (!element) throw ArchiveException(ArchiveException::badFormat, "node without an element");
    node->Serialize(ar, &m_saveRange[0]);
    ar << LONG(element->GetTypeId());
    element->Serialize(ar);
    const int32_t window[2] = {m_saveRange[0], m_saveRange[1]};
    node->SerializeAnimations(ar, window, true);
  }
  ar << LONG(m_keepAlphaTest ? 1 : 0);
}

void CSceneGraph::ReadSceneRecord(Archive& ar, int32_t version) {
  ISceneImagePool* pool = g_pool.load();
  if (pool) pool->ClearMissingImages();
  const int32_t v = version == -1 ? ReadInt32(ar) : version;
  if (v < 1) throw ArchiveException(ArchiveException::badFormat, "bad scene record version");
  m_readRecordVersion = v;
  const bool whole = v >= 7 ? ReadByte(ar) != 0 : true;
  bool readBackground = false;
  if (whole) {
    if (v >= 4) {
      const int32_t next = ReadInt32(ar);
      if (next < 0 || next > kMaxNodeId) throw ArchiveException(ArchiveException::badFormat, "bad node id counter");
      m_nextId = std::max(m_nextId, next);
    }
    if (v >= 5 && ReadInt32(ar) != 0) {
      // The picture reads its record standing as the scene's background already: one that brings no path
      // of its own is named after the scene. A record that fails leaves the background there was.
      std::unique_ptr<CPrimitive> previous = std::move(m_background);
      m_background.reset(CreateStoredElement(Type2DObject));
      try {
        m_background->Serialize(ar);
      } catch (...) {
        m_background = std::move(previous);
        throw;
      }
      readBackground = true;
    }
    m_carriedFlag = v >= 8 ? ReadByte(ar) : 0;
  }
  if (v >= 11) SerializeSceneImages(ar, this, false);
  // The background's record came before the images; its picture may be among them.
  if (readBackground && !m_background->HasMedia()) m_background->UpdateTextureForDevice();
  const int32_t count = ReadInt32(ar);
  // Every entry takes at least its type id; a count beyond the bytes left is a broken record.
  if (count < 0 || uint64_t(count) * 4 > ar.Remaining())
    throw ArchiveException(ArchiveException::badFormat, "bad node count");
  m_oldAnimations = false;
  m_readFrameBudget = kMaxReadFrames;
  ClockHold clockHold;
  for (int32_t i = 0; i < count; ++i) ReadNodeEntry(ar, v, whole);

  ActivateTransition(GetDefaultTransitionName(), false);
  ConvertLegacyLoopsAndPauses();
  RepairGroups();
  // Old animation records did not hold their last frame: the nodes ending the scene hold it.
  if (m_oldAnimations) HoldLastEndingNodes();
  clockHold.Release();
  m_keepAlphaTest = v >= 10 ? ReadInt32(ar) != 0 : false;
  if (m_transitions) m_transitions->LoadFromScene(*this);
  if (whole) SyncSceneProperties(false);
  if (ISceneReadHooks* hooks = g_readHooks.load(); hooks != nullptr && whole) hooks->SceneProperties(*this, false);
  if (pool) pool->PurgeUnusedImages();
}

void CSceneGraph::ReadNodeEntry(Archive& ar, int32_t v, bool whole) {
  int32_t oldInFrame = 0;
  std::string oldName;
  if (v <= 2) oldInFrame = ReadInt32(ar);
  if (v == 2) ar >> oldName;

  NodeGuard guard{new CNode(nullptr, this, false)};
  CNode* node = guard.node;
  if (v >= 3) node->Serialize(ar, nullptr);
  CPrimitive* element = CreateStoredElement(ReadInt32(ar));
  node->SetPrimitive(element);
  if (v <= 2) {
    node->SetName(oldName);
    node->SetId(-1);
  }
  ReadElementOf(ar, node, element);
  const std::vector<std::string> transitions = ReadNodeAnimations(ar, node, v <= 2 ? oldInFrame : -1);
  node->RebuildMotionPath();

  // -111 (a squeeze slot of another channel) and -1 (a light whose index is taken) keep the node out
  // of the scene; the guard deletes it and the next entry follows.
  if (element && element->GetTypeId() == TypeSqueezeBack) AssignReadSqueezeBackRegion(node, m_channel);
  const int32_t result = AddNode(node, nullptr, node->GetId(), false);
  if (result < 0) {
    SceneLog("Primitive Load", "%s '%s' not added to the scene (%d)", element->GetTypeName().c_str(),
             node->GetName().c_str(), result);
    return;
  }
  guard.node = nullptr;  // the scene holds it now
  JoinTransitionEvents(node, transitions);
  if (m_doc) {
    if (auto* clipboardDoc = dynamic_cast<IClipboardDocument*>(m_doc)) clipboardDoc->AddTextWindowCharacters(node);
    if (!whole) m_doc->NotifyViews(4, node);
  }
  if (element->GetKind() == KindCamera)
    if (ISceneReadHooks* hooks = g_readHooks.load()) hooks->SetUpCamera(*this);
  // The scene's properties came with the global light's record: its saved rendering mode holds, and the
  // properties of older scenes take their present names.
  if (whole && element == m_globalLight) ConvertLegacyProperties();
  SceneLog("Primitive Load", "%s '%s' %s loaded from file", element->GetTypeName().c_str(), node->GetName().c_str(),
           element->name.c_str());
}

void CSceneGraph::ReadElementOf(Archive& ar, CNode* node, CPrimitive* element) {
  try {
    element->Serialize(ar);
  } catch (const std::exception& e) {
    SceneLog("Primitive Load", "Exception occurred loading primitive for %s", node->GetName().c_str());
    throw ArchiveException(ArchiveException::badClass,
                           "Exception occurred loading primitive for " + node->GetName() + ": " + e.what());
  }
  element->ConvertOldSettings();
  node->SetPrimitive(element);
}

std::vector<std::string> CSceneGraph::ReadNodeAnimations(Archive& ar, CNode* node, int32_t oldInFrame) {
  std::vector<std::string> names;
  bool more = true;
  while (more) {
    auto owned = std::make_unique<CNodeAnimation>();
    int32_t window[2] = {-1, -1};
    more = owned->Serialize(ar, window, false, false);
    CNodeAnimation* anim = owned.get();
    // Old entries keep the in-frame in front of the node; the animation is not active yet to take it.
    if (oldInFrame >= 0) anim->SetInFrameValue(oldInFrame);
    names.push_back(anim->name);
    JoinReadAnimation(node, owned.release());
    if (!more && anim->recordVersion < 3) m_oldAnimations = true;
  }
  return names;
}

void CSceneGraph::JoinReadAnimation(CNode* node, CNodeAnimation* anim) {
  // Every read frame takes a cached row: the frames of one read share one budget.
  const int32_t frames = anim->GetDuration();
  if (frames > m_readFrameBudget) {
    delete anim;
    throw ArchiveException(ArchiveException::badFormat, "animations longer than a scene can hold");
  }
  m_readFrameBudget -= frames;
  CPrimitive* element = node->GetPrimitive();
  const std::string name = anim->name;
  node->AddAnimation(name, anim);
  node->RebuildFrameCache(anim);
  if (element && element->recordVersion < 20 && element->legacyMotionPath) {
    C3DMotionPath* path = element->legacyMotionPath;
    element->legacyMotionPath = nullptr;
    element->SetMotionPath(path);
  }
}

void CSceneGraph::JoinTransitionEvents(CNode* node, const std::vector<std::string>& names) {
  if (!m_transitions) return;
  for (const std::string& name : names)
    if (CTransformEvent* event = m_transitions->AddTransition(name, true, false)) event->AddNode(node);
}

void CSceneGraph::EraseDescendantEntries(CNode* group, CNode* child) {
  // Depth-first over child's subtree, deepest ids erased first; a work list keeps deep trees off the stack.
  struct Step {
    CNode* node;
    int32_t nextId;
  };
  std::vector<Step> work{{child, child->GetNextChildId(-1)}};
  std::set<CNode*> seen{child};
  while (!work.empty()) {
    Step& top = work.back();
    const int32_t id = top.nextId;
    if (id < 0) {
      work.pop_back();
      continue;
    }
    top.nextId = top.node->GetNextChildId(id);
    CNode* below = GetNodeById(id);
    if (below && below->GetChildCount() > 0 && seen.insert(below).second) {
      // The id itself goes once its own descendants have gone.
      work.push_back({below, below->GetNextChildId(-1)});
      group->EraseChildEntry(id);
      continue;
    }
    group->EraseChildEntry(id);
  }
}

void CSceneGraph::FlattenGroups() {
  try {
    for (CNode* q = GetNextNode(nullptr); q; q = GetNextNode(q)) {
      if (q->GetChildCount() == 0) continue;
      std::vector<int32_t> ids;
      for (int32_t f = q->GetNextChildId(-1); f >= 0; f = q->GetNextChildId(f)) ids.push_back(f);
      for (int32_t f : ids) {
        CNode* s = GetNodeById(f);
        if (!s || s == q || s->GetChildCount() == 0) continue;
        for (int32_t g = s->GetNextChildId(-1); g >= 0; g = s->GetNextChildId(g)) {
          CNode* below = GetNodeById(g);
          if (below && below != q && below->GetChildCount() > 0) EraseDescendantEntries(q, below);
          q->EraseChildEntry(g);
        }
      }
    }
  } catch (const std::exception&) {
    // Flattening is a best effort over old data; the claims below still get resolved.
  }
}

void CSceneGraph::RepairGroups() {
  // Groups of scenes written before the records listed only direct children hold every descendant.
  // The versions stored in the scene decide that; a file's date changes when it is copied.
  if (m_readRecordVersion < kDirectChildrenRecordVersion) FlattenGroups();
  std::vector<CNode*> groups;
  for (CNode* q = GetNextNode(nullptr); q; q = GetNextNode(q))
    if (q->GetChildCount() > 0) groups.push_back(q);
  for (CNode* q : groups) {
    std::vector<int32_t> ids;
    for (int32_t f = q->GetNextChildId(-1); f >= 0; f = q->GetNextChildId(f)) ids.push_back(f);
    for (int32_t f : ids) {
      CNode* r = GetNodeById(f);
      if (!r) {
        q->EraseChildEntry(f);
        continue;
      }
      CNode* s = r->GetParent();
      if (s && s != q && s != r && !g_dontShowAgain.load()) {
        const std::string text = r->GetName() + " is a member of " + s->GetName() + " but is claimed by " +
                                 q->GetName() + "\nMove " + r->GetName() + " to " + q->GetName() + "?";
        if (!AskMove(text)) {
          q->EraseChildEntry(f);
          continue;
        }
      }
      if (r != q && s != q) q->AddChild(r);
    }
  }
}

}  // namespace kesto
