// Pictures of the asset browser dragged over the canvas: over a 2D image element the drag offers to
// replace that element's picture (the move cursor), elsewhere to add a new image. A drop with Alt held
// asks whether the picture becomes the background, stretched or centred; with Ctrl held on a node the
// node's element is swapped for a new image element that keeps the old one's image effect.
#include <strings.h>

#include <cstdio>

#include "canvas/CanvasOverlayHost.h"
#include "canvas/MfcglView.h"
#include "canvas/MfcglViewHost.h"
#include "canvas/CanvasContextMenus.h"
#include "elements/2DObjectEffect.h"
#include "elements/ImageElementHost.h"
#include "platform/Paths.h"
#include "document/TimelineDoc.h"
#include "document/UndoList.h"
#include "document/undo/UndoReplaceImage.h"
#include "elements/2DObjectPrimitive.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"

namespace kesto {

namespace {

// The text after the last backslash (or slash) of a path; the whole path without one.
std::string AfterLastSeparator(const std::string& path) {
  const size_t at = path.find_last_of("\\/");
  return at == std::string::npos ? path : path.substr(at + 1);
}

std::string NodeNameFor(const CMfcglView::DroppedItem& item) {
  return item.name.empty() ? AfterLastSeparator(item.path) : item.name;
}

void RecordDropLine(const std::string& line) {
  if (ICanvasMacros* macros = canvas::ViewHost().GetMacros(); macros && macros->IsMacroRecording())
    macros->RecordMacroLine(line);
}

}  // namespace

CNode* CMfcglView::NodeAt(int32_t x, int32_t y) {
  CSceneGraph* graph = GetActiveSceneGraph();
  if (graph == nullptr) return nullptr;
  const int32_t id = PickNodeAt(x, y);
  return id >= 0 ? graph->GetNodeById(id) : nullptr;
}

CNode* CMfcglView::PictureNodeAt(int32_t x, int32_t y) {
  CSceneGraph* graph = GetActiveSceneGraph();
  if (graph == nullptr) return nullptr;
  // The pick makes the view's context current itself and gives it back.
  const int32_t id = PickNodeAt(x, y);
  CNode* node = id >= 0 ? graph->GetNodeById(id) : nullptr;
  CPrimitive* element = node ? node->GetPrimitive() : nullptr;
  return element && element->GetTypeId() == Type2DObject ? node : nullptr;
}

bool CMfcglView::ReplaceNodePicture(CNode* node, const std::string& path) {
  auto* image = node ? dynamic_cast<C2DObjectPrimitive*>(node->GetPrimitive()) : nullptr;
  CTimelineDoc* document = GetDocument();
  if (image == nullptr || document == nullptr || path.empty()) return false;
  const std::string before = image->imagePath;
  const bool wasCurrent = IsContextCurrent();
  if (!wasCurrent && !MakeCurrent()) return false;
  ReadNoPreMultiplySetting();
  const bool loaded = image->LoadImage(path, false);
  // A picture that cannot be read leaves the old one in place.
  if (!loaded && !before.empty()) image->LoadImage(before, false);
  ReleaseCurrent(wasCurrent);
  if (!loaded) return false;
  if (CUndoList* undo = document->GetUndoList()) undo->Push(new CUndoReplaceImage(node, before, path, true));
  document->NotifyViews(nullptr, kHintAttributes, node);
  return true;
}

LRESULT CMfcglView::OnBrowserItemDropped(CNode* target, const DroppedItem* item, bool alt, bool ctrl) {
  ICanvasViewHost& host = canvas::ViewHost();
  if (item == nullptr) return 0;
  if (host.IsPlayoutMode() && (target == nullptr || host.GetPlayoutLevel(target) > 2)) return 0;
  if (alt) {
    m_strPendingBackgroundPath = item->tavisk ? item->name : item->path;
    canvas::OverlayHost().ShowStretchCenterChoice(*this, item->tavisk);
    return 0;
  }
  if (target == nullptr) return DropOnEmptyCanvas(*item);
  const LRESULT result = ctrl ? ReplaceNodeElement(target, *item) : ReloadNodePicture(target, *item);
  if (result == 0) return 0;
  if (target == m_p2DObjectDialogNode) UpdateObjectDialogs(target, target->GetPrimitive());
  Invalidate();
  return 1;
}

LRESULT CMfcglView::ReplaceNodeElement(CNode* node, const DroppedItem& item) {
  CTimelineDoc* document = GetDocument();
  if (document == nullptr) return 0;
  const bool wasCurrent = IsContextCurrent();
  if (!wasCurrent && !MakeCurrent()) return 0;
  std::string failure;
  std::unique_ptr<C2DObjectPrimitive> image = LoadDroppedPicture(item.path, item.tavisk, &failure);
  if (!image) {
    ReleaseCurrent(wasCurrent);
    document->Host().ShowTopMostWarning(std::string(kCreateFailedText) + failure, "Kesto");
    return 0;
  }
  auto event = std::make_unique<CUndoReplaceImage>(node, node->GetName(), item.path, false);
  C2DObjectPrimitive* placed = image.get();
  CPrimitive* old = node->SetPrimitive(image.release());
  // The image effect stays with the node, not with the element it leaves.
  if (auto* oldImage = dynamic_cast<C2DObjectPrimitive*>(old); oldImage && oldImage->GetEffect()) {
    C2DObjectEffect* effect = oldImage->GetEffect();
    oldImage->DetachImageEffect();
    placed->AttachImageEffect(effect);
  }
  event->SetSpareElement(old);
  if (CUndoList* undo = document->GetUndoList()) undo->Push(event.release());
  ReleaseCurrent(wasCurrent);
  node->SetName(NodeNameFor(item));
  document->NotifyViews(nullptr, kHintContent, node);
  SnapNodeToGrid(node);
  return 1;
}

LRESULT CMfcglView::ReloadNodePicture(CNode* node, const DroppedItem& item) {
  auto* image = dynamic_cast<C2DObjectPrimitive*>(node->GetPrimitive());
  CTimelineDoc* document = GetDocument();
  if (image == nullptr || image->GetTypeId() != Type2DObject || document == nullptr) return 0;
  // A server still has no file to reload by: it comes in as a new element of its own.
  if (item.tavisk) return ReplaceNodeElement(node, item);
  const std::string oldTitle = Paths::FileTitle(image->imagePath);
  C2DObjectEffect* effect = image->GetEffect();
  const bool enabled = effect != nullptr && effect->IsEnabled();
  if (effect) effect->SetEnabled(false);
  SetLastErrorText({});
  const bool replaced = ReplaceNodePicture(node, item.path);
  if (effect) {
    image->AttachImageEffect(effect);
    effect->MustRebuild();
    effect->SetEnabled(enabled);
  }
  if (!replaced) {
    document->Host().ShowTopMostWarning(std::string(kCreateFailedText) + LastErrorText(), "Kesto");
    return 0;
  }
  if (!oldTitle.empty() && strcasecmp(node->GetName().c_str(), oldTitle.c_str()) == 0) {
    node->SetName(NodeNameFor(item));
    document->NotifyViews(nullptr, kHintContent, node);
  }
  char line[1200];
  std::snprintf(line, sizeof line, "ActiveCanvas.Scene.Element(\"%s\").Element(0).Filename = \"%s\"\r\n",
                MacroNameText(node->GetName()).c_str(), MacroNameText(item.path).c_str());
  RecordDropLine(line);
  return 1;
}

LRESULT CMfcglView::DropOnEmptyCanvas(const DroppedItem& item) {
  std::string name = item.name;
  if (name.empty()) {
    name = AfterLastSeparator(item.path);
    if (const size_t dot = name.find_last_of('.'); dot != std::string::npos) name.resize(dot);
  }
  m_pCurrentNode = nullptr;
  if (ImportImageFile(item.path, name, item.tavisk ? kSourceTavisk : kSourceFile, true) == nullptr) return 0;
  CNode* node = m_pCurrentNode;
  CTimelineDoc* document = GetDocument();
  if (node == nullptr || document == nullptr) return 1;  // the picture went into the current text window
  double x = 0.0, y = 0.0, z = -2.0;
  if (ScenePointUnder(item.at.x, item.at.y, &x, &y, &z)) {
    const int32_t frame = GetCurrentFrame();
    node->SetKey(XPosition, frame, x, ModeDefault, true);
    node->SetKey(YPosition, frame, y, ModeDefault, true);
    node->SetKey(ZPosition, frame, -2.0, ModeDefault, true);
  }
  SnapNodeToGrid(node);
  if (item.at.x != 0 || item.at.y != 0) document->NotifyViews(nullptr, kHintNodeParam, node);
  return 1;
}

}  // namespace kesto
