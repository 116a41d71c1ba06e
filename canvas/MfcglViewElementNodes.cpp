// The element nodes of text windows that animate their characters one by one: the canvas moves the
// nodes a window builds into the scene under the window's group node ("<window>.Animated") and out of
// it again, and gives a character typed into such a window its node at once.

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "canvas/MfcglView.h"
#include "document/NodeList.h"
#include "document/TimelineDoc.h"
#include "document/UndoList.h"
#include "document/undo/UndoAddNode.h"
#include "outside/velmar2dcg/LegacyRowBased.h"
#include "render_device/GL.h"
#include "outside/velmar2dcg/Velmar2dCGDLObject.h"
#include "scene/Node.h"
#include "scene/SceneElements.h"
#include "scene/SceneGraph.h"
#include "scene/SceneServices.h"
#include "text2d/AdvncdTextFX.h"
#include "text2d/Window2D.h"

namespace kesto {

namespace {

constexpr size_t kShortGroupName = 20;
// The application event of a scene whose texts were refreshed from outside.
constexpr int32_t kSceneTextEvent = 12;

CSceneGraph* SceneOf(CWindow2D* window) {
  return window ? dynamic_cast<CSceneGraph*>(window->GetSceneGraph()) : nullptr;
}

std::string GroupNameOf(CWindow2D* window) {
  CNode* node = window->GetNode();
  return (node ? node->GetName() : std::string()) + ".Animated";
}

}  // namespace

void CMfcglView::RefreshDependentNodes(CWindow2D* window, bool select) {
  if (!window) return;
  const bool wasCurrent = IsContextCurrent();
  if (!wasCurrent) MakeCurrent();
  std::vector<CNode*> list;
  window->BuildElementNodes(select ? 2 : 0, list);
  if (!list.empty()) {
    CTimelineDoc* document = GetDocument();
    if (select && document && !document->IsLoading())
      if (CSceneGraph* graph = SceneOf(window)) {
        bool create = false;
        if (CNode* events = graph->GetEventsNode(&create, std::string())) document->NotifyViews(nullptr, kHintNodeAdded, events);
      }
    RefreshElementNodes(window, list, select);
  }
  ReleaseCurrent(wasCurrent);
}

void CMfcglView::RefreshElementNodes(CWindow2D* window, const std::vector<CNode*>& nodes, bool create) {
  CSceneGraph* scene = SceneOf(window);
  CTimelineDoc* document = GetDocument();
  if (!scene || !document || nodes.empty()) return;
  CNode* parent = window->GetEditNode();
  if (!create) {
    CNode* formerParent = nullptr;
    for (CNode* node : nodes) {
      if (!node || !scene->ContainsNode(node)) continue;
      if (CNode* p = node->GetParent()) formerParent = p;
      document->NotifyViews(nullptr, kHintNodeDeleted, node);
      scene->RemoveNode(node, false, false);
    }
    if (formerParent && formerParent->GetChildCount() == 0 && scene->ContainsNode(formerParent)) {
      if (window->m_pEditNode == formerParent) window->SetEditNode(nullptr);
      document->NotifyViews(nullptr, kHintNodeDeleted, formerParent);
      scene->RemoveNode(formerParent, false, false);
    }
    return;
  }
  CNodeList members;
  for (CNode* node : nodes) {
    if (!node) continue;
    CNode* under = parent ? parent : node->GetParent();
    if (!scene->ContainsNode(node)) {
      auto* event = new CUndoAddNode(node);
      scene->AddNode(node, under, node->GetId(), false);
      if (CUndoList* undo = document->GetUndoList()) undo->Push(event);
      else delete event;
    }
    members.push_back(node);
  }
  if (members.empty()) return;
  if (parent && scene->ContainsNode(parent)) {
    document->AddNodesToGroup(parent, members, scene);
    return;
  }
  // The group of an earlier build, found by its name (cut to 20 characters by older versions).
  const std::string name = GroupNameOf(window);
  CNode* group = scene->FindNodeByName(name.c_str());
  if (!group && name.size() > kShortGroupName) group = scene->FindNodeByName(name.substr(0, kShortGroupName).c_str());
  // Only a plain group takes them (the type of the groups the document makes).
  if (group && group->GetPrimitive() && group->GetPrimitive()->GetTypeId() == TypeGroup) {
    document->AddNodesToGroup(group, members, scene);
  } else {
    CNode* windowNode = window->GetNode();
    const int32_t in = windowNode ? windowNode->GetInFrame() : -1;
    const int32_t out = windowNode ? windowNode->GetOutFrame() : scene->GetLastOutFrameFiltered(true);
    group = document->GroupNodes(name, members, in, out, scene);
    if (group && windowNode && scene->IsGroupPriorityOn()) {
      CNode* last = nullptr;
      for (CNode* n = scene->GetNextNode(nullptr); n; n = scene->GetNextNode(n)) last = n;
      if (group != last) {
        document->NotifyViews(nullptr, kHintNodeDeleted, group);
        CNode* target = windowNode;
        if (group->GetId() >= windowNode->GetId())
          if (CNode* next = scene->GetNextNode(windowNode)) target = next;
        scene->ReorderNode(group, target);
        document->NotifyViews(nullptr, kHintNodeAdded, group);
      }
    }
  }
  if (group) window->SetEditNode(group);
}

void CMfcglView::AnimateTypedElement(CWindow2D* window) {
  // The window stays the current element while its characters' nodes come and go: typing goes on there.
  CTimelineDoc* document = GetDocument();
  CNode* typedInto = document ? document->GetCurrentNode() : nullptr;
  AddTypedElementNode(window);
  CSceneGraph* scene = SceneOf(window);
  if (document && scene && typedInto && document->GetCurrentNode() != typedInto && scene->ContainsNode(typedInto))
    document->NotifyViews(nullptr, kHintSelectNode, typedInto);
}

void CMfcglView::AddTypedElementNode(CWindow2D* window) {
  CVelmar2dCGDLObject& text = window->Engine().DLObject();
  ElementPtr typed = text.Active().CurrentElement();
  CMyElementObj* element = typed.get();
  if (!element) return;
  // The window's text effect keys the new character with the others of its row, field or window.
  const CWindow2D::EffectBytes* in = nullptr;
  const CWindow2D::EffectBytes* out = nullptr;
  if (window->GetTextEffects(&in, &out, element, nullptr)) {
    TextEffectRecord inRecord, outRecord;
    const bool hasIn = in && (inRecord = TextEffectRecord::FromBytes(*in)).IsValid();
    const bool hasOut = out && (outRecord = TextEffectRecord::FromBytes(*out)).IsValid();
    if (hasIn || hasOut) {
      CAdvncdTextFX tool(nullptr, nullptr);
      tool.BeginPass(false);
      tool.SetEffects(hasIn ? &inRecord : nullptr, hasOut ? &outRecord : nullptr);
      int32_t blurWidth = 0, blurHeight = 0;
      if (tool.GetBlurSize(blurWidth, blurHeight))
        text.CreateBlur(std::max(blurWidth, blurHeight), tool.HasRowScope(), tool.HasTemplateScope());
      window->UpdateElementTexture(*element);
      RefreshDependentNodes(window, true);
      return;
    }
  }
  // Without an effect the character gets a node of its own, an undo step, under the window's group.
  bool front = false;
  CNode* node = window->CreateElementNode(element, front, false);
  CTimelineDoc* document = GetDocument();
  CSceneGraph* scene = SceneOf(window);
  if (!node || !document || !scene || scene->ContainsNode(node)) return;
  CNode* edit = window->GetEditNode();
  const bool underGroup = edit && scene->ContainsNode(edit) && scene == GetActiveSceneGraph();
  scene->AddNode(node, nullptr, -1, false);
  if (underGroup) {
    CNodeList members;
    members.push_back(node);
    document->AddNodesToGroup(edit, members, scene);
    document->NotifyViews(nullptr, kHintNodeAdded, node);
  }
  if (CUndoList* undo = document->GetUndoList()) undo->Push(new CUndoAddNode(node));
}

void CMfcglView::AddEmbeddedElementNode(CWindow2D* window, bool makeCurrent) {
  if (!window || !window->m_bAnimatedElements) return;
  if (!makeCurrent) {
    AnimateTypedElement(window);
    return;
  }
  AddTypedElementNode(window);
  const ElementPtr placed = window->Engine().DLObject().Active().CurrentElement();
  const auto it = placed ? window->m_ElementNodes.find(placed.get()) : window->m_ElementNodes.end();
  CNode* node = it != window->m_ElementNodes.end() ? it->second.node : nullptr;
  CSceneGraph* scene = SceneOf(window);
  if (CTimelineDoc* document = GetDocument(); document && node && scene && scene->ContainsNode(node))
    document->NotifyViews(nullptr, kHintSelectNode, node);
}

// ---- Animate Elements and the rebuilds ----

void CMfcglView::InstallElementNodeCommands() {
  CCmdTarget::OnCommand(kCmdAnimateElements, [this](UINT) { OnAnimateElements(); });
  CCmdTarget::OnUpdate(kCmdAnimateElements, [this](CCmdUI* cmd) { cmd->Enable(EditableTextWindow() != nullptr); });
}

void CMfcglView::OnAnimateElements() {
  CTimelineDoc* document = GetDocument();
  if (!document) return;
  CSceneElements* record = document->GetActiveScene();
  std::vector<CWindow2D*> windows;
  for (CNode* node = document->NextSceneNode(nullptr, record); node; node = document->NextSceneNode(node, record)) {
    CPrimitive* element = node->GetPrimitive();
    if (element && element->GetKind() == KindTextWindow)
      if (auto* window = dynamic_cast<CWindow2D*>(element)) windows.push_back(window);
  }
  CWindow2D* last = nullptr;
  bool lastWasAnimated = false;
  const bool wasCurrent = IsContextCurrent();
  for (CWindow2D* window : windows) {
    const bool animated = window->m_bAnimatedElements != 0;
    // A window whose nodes cannot be built without the context stops the command there.
    if (!animated && !IsContextCurrent() && !MakeCurrent()) break;
    RefreshDependentNodes(window, !animated);
    last = window;
    lastWasAnimated = animated;
  }
  ReleaseCurrent(wasCurrent);
  // A window back to plain text keeps typing in its template field, with the template bar on it.
  if (last && lastWasAnimated) AttachTemplateBar(last, false);
  Invalidate();
}

void CMfcglView::RefreshWindowElementNodes(CWindow2D* window, CLegacyRowBased* row) {
  if (!window || !window->m_bAnimatedElements) return;
  const bool wasCurrent = IsContextCurrent();
  if (!wasCurrent && !MakeCurrent()) return;
  std::vector<CNode*> list;
  if (row)
    window->RebuildRegionNodes(*row, list);
  else
    window->BuildElementNodes(1, list);
  RefreshElementNodes(window, list, true);
  ReleaseCurrent(wasCurrent);
}

void CMfcglView::ApplyToSceneNodes(CSceneElements* record) {
  CTimelineDoc* document = GetDocument();
  CSceneGraph* scene = record ? record->GetSceneGraph() : (document ? document->GetSceneGraph() : nullptr);
  if (!document || !scene) return;
  const bool wasCurrent = IsContextCurrent();
  if (!wasCurrent && !MakeCurrent()) return;
  // Windows whose text changed from outside are laid out anew before their glyphs are made again.
  scene->RefreshTextWindows();
  std::vector<CWindow2D*> windows;
  for (CNode* node = scene->GetNextNode(nullptr); node; node = scene->GetNextNode(node))
    if (auto* window = dynamic_cast<CWindow2D*>(node->GetPrimitive())) windows.push_back(window);
  for (CWindow2D* window : windows) {
    window->RecacheElements(GL(-1));
    if (!window->m_bAnimatedElements) continue;
    std::vector<CNode*> list;
    window->BuildElementNodes(1, list);
    RefreshElementNodes(window, list, true);
  }
  scene->GenerateObjectTextures(1);
  ReleaseCurrent(wasCurrent);
  CSceneElements* shown = record ? record : scene->GetRecord();
  FireKestoSceneEvent(kSceneTextEvent, shown);
}

}  // namespace kesto
