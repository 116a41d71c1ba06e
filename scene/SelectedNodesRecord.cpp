// Copy and paste of selected nodes: the selected-nodes record with its optional thumbnail, the node
// object records it is made of, and the merging reader with the rules that refuse a pasted node.
#include "scene/SelectedNodesRecord.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/Archive.h"
#include "platform/Prompt.h"
#include "scene/ElementFactory.h"
#include "scene/Node.h"
#include "scene/NodeAnimation.h"
#include "scene/Primitive.h"
#include "scene/SceneGraph.h"
#include "scene/SceneRecord.h"
#include "scene/SqueezeBack.h"

namespace kesto {

namespace {

int32_t ReadInt32(Archive& ar) {
  LONG v = 0;
  ar >> v;
  return v;
}

[[noreturn]] void BadFormat(const char* what) { throw ArchiveException(ArchiveException::badFormat, what); }

// The clipboard form carries images unless the archive names an object schema below 2.
bool CarriesImages(Archive& ar) {
  const UINT schema = ar.GetObjectSchema();
  ar.SetObjectSchema(schema);
  return schema == UINT(-1) || schema >= 2;
}

// Holds the document's loading flag and the view's context for one copy or paste.
class ClipboardSession {
public:
  explicit ClipboardSession(IClipboardDocument* doc) : m_doc(doc), m_view(doc ? doc->GetClipboardView() : nullptr) {
    if (m_doc) m_doc->SetLoadingFlag(true);
    if (!m_view) return;
    if (m_view->HoldsBoardContext()) m_view->ReleaseBoardContext();
    m_wasCurrent = m_view->IsContextCurrent();
    if (!m_wasCurrent) m_view->MakeContextCurrent();
  }
  ~ClipboardSession() {
    if (m_view && !m_wasCurrent) m_view->ReleaseHostContext();
    if (m_doc) m_doc->SetLoadingFlag(false);
  }
  ClipboardSession(const ClipboardSession&) = delete;
  ClipboardSession& operator=(const ClipboardSession&) = delete;

private:
  IClipboardDocument* m_doc;
  IClipboardView* m_view;
  bool m_wasCurrent = true;
};

// Deletes a node read from the clipboard unless it joined the scene.
struct PendingNode {
  CNode* node = nullptr;
  ~PendingNode() {
    if (node) CNode::Release(node);
  }
};

int32_t TimerWindowsOf(INodeScene* scene) {
  auto* graph = dynamic_cast<CSceneGraph*>(scene);
  return graph ? graph->CountTimerWindows(false) : 0;
}

}  // namespace

struct CSceneGraph::PasteState {
  IClipboardDocument* doc = nullptr;
  bool notifyViews = false;
  int32_t mode = PasteAsk;
  PasteReport report;
};

// ---- node object records ----

void CSceneGraph::SerializeNodeObject(Archive& ar, CNode* node, bool allTransitions) {
  if (!node) return;
  if (ar.IsStoring()) {
    node->Serialize(ar, &m_saveRange[0]);
    CPrimitive* element = node->GetPrimitive();
    if (!element) return;
    ar << LONG(element->GetTypeId());
    element->Serialize(ar);
    const int32_t window[2] = {m_saveRange[0], m_saveRange[1]};
    node->SerializeAnimations(ar, window, allTransitions);
    return;
  }
  node->Serialize(ar, nullptr);
  const int32_t typeId = ReadInt32(ar);
  CPrimitive* element = node->GetPrimitive();
  if (!element) {
    element = CreateElement(typeId);
    if (!element) return;  // an element class nobody provides: the rest of the record is the caller's
    node->SetPrimitive(element);
  }
  ReadElementOf(ar, node, element);
  const int32_t window[2] = {-1, -1};
  node->SerializeAnimations(ar, window, allTransitions);
}

void CSceneGraph::WriteSubtree(std::vector<CNode*>& written, CNode* node, Archive* ar, bool allTransitions) {
  // Pre-order with a work list, so a deep tree does not use the call stack.
  std::vector<CNode*> work{node};
  while (!work.empty()) {
    CNode* n = work.back();
    work.pop_back();
    written.push_back(n);
    if (ar) {
      SerializeNodeObject(*ar, n, allTransitions);
      *ar << LONG(n->GetChildCount());
    }
    std::vector<CNode*> children;
    for (CNode* c = n->GetNextChild(nullptr); c; c = n->GetNextChild(c)) children.push_back(c);
    work.insert(work.end(), children.rbegin(), children.rend());
  }
}

// ---- thumbnail ----

void CSceneGraph::SerializeThumbnail(Archive& ar, IClipboardDocument* doc) {
  if (ar.IsLoading()) {
    const int32_t n = ReadInt32(ar);
    if (n < 0 || uint64_t(n) > ar.Remaining()) BadFormat("thumbnail larger than the record");
    std::vector<uint8_t> skip(static_cast<size_t>(n));
    if (!skip.empty()) ar.Read(skip.data(), skip.size());
    return;
  }
  IClipboardView* view = doc ? doc->GetClipboardView() : nullptr;
  // The picture shows the copied nodes as the active ones.
  std::vector<std::pair<CPrimitive*, bool>> saved;
  for (CNode* n = GetNextNode(nullptr); n; n = GetNextNode(n)) {
    CPrimitive* element = n->GetPrimitive();
    if (!element) continue;
    saved.push_back({element, element->IsActive()});
    element->SetActive(doc ? doc->IsNodeSelected(n) : IsSelected(n), true);
  }
  std::vector<uint8_t> pixels;
  if (view) {
    SetRenderFlag(true);
    pixels = view->CapturePixels(kThumbnailSide, kThumbnailSide, kThumbnailFormat);
    SetRenderFlag(false);
  }
  // The reader skips by the stated count, but the field always holds the full picture.
  pixels.resize(size_t(kThumbnailBytes), 0);
  ar << LONG(kThumbnailBytes);
  ar.Write(pixels.data(), pixels.size());
  for (auto& [element, active] : saved) element->SetActive(active, false);
  if (view) view->Invalidate();
}

// ---- the selected-nodes record ----

PasteReport CSceneGraph::SerializeSelectedNodes(Archive& ar, IClipboardDocument* doc, bool notifyViews,
                                                bool withThumbnail, bool allTransitions, int32_t pasteMode) {
  ClipboardSession session(doc);
  if (withThumbnail) SerializeThumbnail(ar, doc);
  auto selected = [&](const CNode* n) { return doc ? doc->IsNodeSelected(n) : IsSelected(n); };

  if (ar.IsStoring()) {
    std::vector<CNode*> gathered;
    std::set<CNode*> distinct;
    for (CNode* n = GetNextSelected(nullptr); n; n = GetNextSelected(n)) {
      if (distinct.count(n)) continue;
      std::vector<CNode*> subtree;
      WriteSubtree(subtree, n, nullptr, allTransitions);
      for (CNode* s : subtree)
        if (distinct.insert(s).second) gathered.push_back(s);
    }
    if (gathered.empty()) return {};
    ar << LONG(gathered.size());
    if (CarriesImages(ar)) SerializeSceneImages(ar, this, true);

    // Every node once: a node already inside a written subtree (a selected grandchild under an
    // unselected child) is not written again, so the count stays true.
    std::vector<CNode*> written;
    std::set<CNode*> done;
    for (CNode* n = GetNextSelected(nullptr); n; n = GetNextSelected(n)) {
      if (done.count(n) || (n->GetParent() && selected(n->GetParent()))) continue;
      const size_t from = written.size();
      WriteSubtree(written, n, &ar, allTransitions);
      done.insert(written.begin() + std::ptrdiff_t(from), written.end());
    }
    for (CNode* n = GetNextSelected(nullptr); n; n = GetNextSelected(n)) {
      if (n->GetChildCount() > 0 || done.count(n)) continue;
      done.insert(n);
      SerializeNodeObject(ar, n, allTransitions);
      ar << LONG(0);
    }
    return {};
  }

  const int32_t count = ReadInt32(ar);
  // Every entry takes at least a node record's version, a type id and a child count.
  if (count < 0 || uint64_t(count) > ar.Remaining() / 12) BadFormat("bad pasted node count");
  if (CarriesImages(ar)) SerializeSceneImages(ar, this, true);
  const std::string current = CopyActiveTransitionName();
  PasteState state;
  state.doc = doc;
  state.notifyViews = notifyViews;
  state.mode = pasteMode;
  ReadPastedNodes(ar, count, state);
  ActivateTransition(current, true);
  if (doc) doc->GenerateObjectTextures(*this);
  RepairGroups();
  return state.report;
}

PasteReport CSceneGraph::ReadPastedNodes(Archive& ar, int32_t count, PasteState& state) {
  // Entries come in pre-order with child counts. Groups whose children are still being read wait on
  // a work list, so neither depth nor width of the data grows the call stack.
  struct OpenGroup {
    CNode* node;
    int32_t childrenLeft;
  };
  std::vector<OpenGroup> open;
  m_readFrameBudget = kMaxReadFrames;
  auto parentOfNext = [&]() { return open.empty() ? nullptr : open.back().node; };
  // A node is finished once its children are; finishing it may finish the groups above it.
  auto finish = [&](CNode* node) {
    for (;;) {
      FinishPastedNode(node, parentOfNext(), state);
      if (open.empty() || --open.back().childrenLeft > 0) return;
      node = open.back().node;
      open.pop_back();
    }
  };
  // What stays of a paste that ends early: the open groups are completed with what they have.
  auto finishOpen = [&]() {
    while (!open.empty()) {
      CNode* node = open.back().node;
      open.pop_back();
      FinishPastedNode(node, parentOfNext(), state);
    }
  };

  try {
    for (int32_t left = count; left > 0; --left) {
      int32_t childCount = 0;
      CNode* node = ReadPastedEntry(ar, state, &childCount);
      if (!node) break;  // refused: the paste ends at this node
      ++state.report.added;
      if (childCount > 0) {
        open.push_back({node, childCount});
        continue;
      }
      finish(node);
    }
  } catch (...) {
    finishOpen();
    throw;
  }
  finishOpen();
  return state.report;
}

CNode* CSceneGraph::ReadPastedEntry(Archive& ar, PasteState& state, int32_t* childCount) {
  const std::string current = state.mode == PasteKeepNames ? std::string() : CopyActiveTransitionName();
  PendingNode pending{new CNode(nullptr, this, false)};
  CNode* node = pending.node;
  bool added = false;
  try {
    node->Serialize(ar, nullptr);
    CPrimitive* element = CreateStoredElement(ReadInt32(ar));
    node->SetPrimitive(element);
    ReadElementOf(ar, node, element);

    bool more = true;
    while (more) {
      auto anim = std::make_unique<CNodeAnimation>();
      int32_t window[2] = {-1, -1};
      more = anim->Serialize(ar, window, false, false);
      if (more) {
        state.mode = PasteKeepNames;
      } else if (state.mode == PasteAsk && anim->name != current) {
        state.mode = AskUser("Import to nodes' saved transitions?", "", MB_YESNO) == IDNO ? PasteRename : PasteKeepNames;
      }
      if (state.mode == PasteRename) anim->name = current;
      JoinReadAnimation(node, anim.release());
    }
    node->RebuildMotionPath();
    *childCount = ReadInt32(ar);
    if (*childCount < 0) BadFormat("negative child count");
    if (RefusesPaste(node, state)) return nullptr;

    const int32_t result = AddNode(node, nullptr, -1, true);
    if (result < 0) {
      const bool light = element->GetKind() == KindLight;
      if (light) AskUser(node->GetName() + " already exists in the scene.", "", MB_OK);
      state.report.refused = true;
      state.report.refusedName = node->GetName();
      state.report.reason = light ? "light index taken" : "squeeze slot in use on another channel";
      SceneLog("Primitive Load", "Paste refused %s: %s", node->GetName().c_str(), state.report.reason.c_str());
      return nullptr;  // the pending guard deletes it
    }
    added = true;
    pending.node = nullptr;  // AddNode put it in the events of its transitions
    if (state.mode == PasteRename) ActivateTransition(current, false);
    node->SetId(result);
    // The stored child entries name ids of the copied scene; the children attach as they are read.
    node->ClearChildEntries();
    return node;
  } catch (...) {
    if (added) {
      if (state.doc) state.doc->NotifyViews(5, node);
      RemoveNode(node, false, true);
    }
    throw;
  }
}

bool CSceneGraph::RefusesPaste(CNode* node, PasteState& state) {
  const int32_t type = node->GetPrimitive()->GetTypeId();
  std::string reason;
  switch (type) {
    case TypeLoop:
      if (m_loopsNode && m_loopsNode != node) reason = "the scene has a loops node";
      break;
    case TypePause:
      if (m_pausesNode && m_pausesNode != node) reason = "the scene has a pauses node";
      break;
    case TypeEvent:
      if (m_eventsNode && m_eventsNode != node) reason = "the scene has an events node";
      break;
    case TypeClockTimer:
      if (state.doc && TimerWindowsOf(state.doc->GetCurrentScene()) >= kMaxTimerWindows) {
        AskUser("8 Timers max", "", MB_OK);
        reason = "8 Timers max";
      }
      break;
    case Type2DChar:
      reason = "2D characters are not pasted";
      break;
    case TypeSqueezeBack:
      if (!AssignSqueezeBackRegion(node, state.doc)) reason = "no free squeezeback region";
      break;
    default:
      break;
  }
  if (reason.empty()) return false;
  state.report.refused = true;
  state.report.refusedName = node->GetName();
  state.report.reason = reason;
  SceneLog("Primitive Load", "Paste refused %s: %s", node->GetName().c_str(), reason.c_str());
  return true;
}

void CSceneGraph::FinishPastedNode(CNode* node, CNode* parent, PasteState& state) {
  if (node->GetChildCount() > 0)
    if (CPrimitive* element = node->GetPrimitive()) element->ComputeGroupBounds(0, false, true);
  if (parent) parent->AddChild(node);
  if (!state.notifyViews || !state.doc) return;
  state.doc->AddTextWindowCharacters(node);
  state.doc->NotifyViews(4, node);
}

bool CSceneGraph::AssignSqueezeBackRegion(CNode* node, IClipboardDocument* doc) {
  CPrimitive* element = node ? node->GetPrimitive() : nullptr;
  if (!element || !doc || element->GetTypeId() != TypeSqueezeBack) return false;
  auto* region = dynamic_cast<ISqueezeBackRegion*>(element);
  auto* squeeze = dynamic_cast<ISqueezeBackElement*>(element);
  if (!region) return false;
  ISqueezeBackMgr* mgr = doc->GetSqueezeBackMgr();
  auto conflict = [&]() {
    if (squeeze) squeeze->SetInConflict(true);
    return false;
  };
  if (!mgr) return conflict();
  const bool used1 = mgr->GetSlotElement(1) != nullptr;
  const bool used2 = mgr->GetSlotElement(2) != nullptr;
  int32_t number = region->GetRegion();
  if (used1 && used2) return conflict();
  if (used1 || used2) {
    if (number != 1 && number != 2) return false;
    number = used1 ? 2 : 1;  // the free slot
    region->SetRegion(number);
  } else if (number != 1) {
    number = 2;  // the name follows the slot the region will take; the number stays as it is
  }
  node->SetName(std::string("Squeeze Back Region ") + (number == 1 ? "1" : "2"));
  return true;
}

}  // namespace kesto
