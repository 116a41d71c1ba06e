// What the canvas does for automation, plug-ins and the effects page: a node for a plug-in's object,
// the image that an image effect of the current element works on (a text window's effects go to an
// image that shows the window as its texture), the removal of that effect, and screen coordinates.

#include <memory>
#include <string>

#include "canvas/CanvasInsertHost.h"
#include "canvas/MfcglView.h"
#include "document/TimelineDoc.h"
#include "document/UndoList.h"
#include "document/undo/UndoAddNode.h"
#include "elements/2DObjectEffect.h"
#include "elements/2DObjectPrimitive.h"
#include "elements/ITVEventPrimitive.h"
#include "platform/Guid.h"
#include "playout/FrameBuffer.h"
#include "scene/AnimParam.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "text2d/EmbeddedMedia.h"
#include "text2d/Window2D.h"

namespace kesto {

namespace {

// An image named with this marker before a node's name takes that node's picture as its texture.
constexpr const char* kWindowImageMarker = "ImgEffect.";
// The image's texture source: its kind (3: another object of the scene) and the object's name.
constexpr int32_t kSourceKind = 14;
constexpr int32_t kSourceName = 22;
constexpr int32_t kObjectSource = 3;

class WaitCursor {
public:
  WaitCursor() { canvas::InsertHost().SetWaitCursor(true); }
  ~WaitCursor() { canvas::InsertHost().SetWaitCursor(false); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

bool ShowsNodeAsTexture(CPrimitive& element, const std::string& name) {
  int32_t kind = 0;
  std::string source;
  return element.GetIntValue(kSourceKind, 1, &kind, 0) && kind == kObjectSource &&
         element.GetTextValue(kSourceName, 1, &source, 0) && source == name;
}

// The document's current node, else the one the view made last.
CNode* EffectNodeOf(CTimelineDoc* document, CNode* made) {
  CNode* node = document ? document->GetCurrentNode() : nullptr;
  return node ? node : made;
}

CWindow2D* AsTextWindow(CPrimitive* element) {
  return element && element->GetKind() == KindTextWindow ? dynamic_cast<CWindow2D*>(element) : nullptr;
}

}  // namespace

CNode* CMfcglView::AddCustomObject(const CustomObjectRecord& record) {
  if (record.result) record.result->clear();
  StopPlaybackForLoad();
  WaitCursor wait;
  std::unique_ptr<CPrimitive> element(canvas::InsertHost().CreateCustomObject(record.progId, record.objectName));
  if (!element) return nullptr;
  NodePlacement placement;
  placement.element = element.get();
  placement.name = record.nodeName;
  CNode* node = CreateNodeForPrimitive(placement);
  if (!node) return nullptr;
  CPrimitive* object = element.release();  // the node owns it now
  node->ClearStatic();
  object->Activate();
  Invalidate();
  DrawNow();
  if (object->name.empty()) object->name = NewGuidText();
  if (record.result) *record.result = object->name;
  return node;
}

CNode* CMfcglView::CreateITVEventNode() {
  CSceneGraph* graph = GetActiveSceneGraph();
  CTimelineDoc* document = GetDocument();
  if (!graph || !document) return nullptr;
  auto* node = new CNode(new CITVEventPrimitive(), graph, true);
  m_pCurrentNode = node;
  node->SetName("ITVEvent");
  node->SetInFrame(0, true);
  node->SetOutFrame(graph->GetLastOutFrame(), false, true);
  node->ClearStatic();
  auto event = std::make_unique<CUndoAddNode>(node);
  if (event->Do()) {
    if (CUndoList* undo = document->GetUndoList()) undo->Push(event.release());
  } else {
    graph->AddNode(node, nullptr, -1, true);
  }
  if (!graph->IsPlaying()) {
    SetFrameCount(graph->GetLastOutFrame());
    UpdatePlayButton(node);
  }
  document->NotifyViews(nullptr, kHintNodeAdded, node);
  Invalidate();
  DrawNow();
  return node;
}

// ---- the image of an image effect ----

CNode* CMfcglView::FindImageNodeOf(const CNode& windowNode) const {
  CSceneGraph* graph = GetActiveSceneGraph();
  if (!graph) return nullptr;
  for (CNode* node = graph->GetNextNode(nullptr); node; node = graph->GetNextNode(node)) {
    auto* image = dynamic_cast<C2DObjectPrimitive*>(node->GetPrimitive());
    if (node != &windowNode && image && ShowsNodeAsTexture(*image, windowNode.GetName())) return node;
  }
  return nullptr;
}

C2DObjectPrimitive* CMfcglView::FindEffectImageObject() const {
  CNode* node = EffectNodeOf(GetDocument(), m_pCurrentNode);
  CPrimitive* element = node ? node->GetPrimitive() : nullptr;
  if (!element) return nullptr;
  if (auto* movie = dynamic_cast<IEmbeddedMovie*>(element)) return movie->GetImageElement();
  if (m_bImeGuard || !AsTextWindow(element)) return dynamic_cast<C2DObjectPrimitive*>(element);
  CNode* imageNode = FindImageNodeOf(*node);
  return imageNode ? dynamic_cast<C2DObjectPrimitive*>(imageNode->GetPrimitive()) : nullptr;
}

void CMfcglView::DrawWindowForTexture(CWindow2D& window) {
  const bool editOnOutput = m_bEditOnOutput;
  const bool active = window.IsActive();
  m_bEditOnOutput = false;
  window.ActivateWindow(true);
  PaintNow();
  window.ActivateWindow(active);
  m_bEditOnOutput = editOnOutput;
}

bool CMfcglView::ProjectWindowCentre(CWindow2D& window, double* x, double* y) {
  const bool wasCurrent = IsContextCurrent();
  if (!wasCurrent && !MakeCurrent()) return false;
  const RECT r = window.GetWindowRect();
  const bool projected = window.ProjectPoint((r.left + r.right) / 2.0, (r.top + r.bottom) / 2.0, *x, *y);
  ReleaseCurrent(wasCurrent);
  return projected;
}

C2DObjectPrimitive* CMfcglView::MakeWindowImage(CNode& windowNode, double x, double y) {
  CFrameBuffer* channel = GetCurrentFrameBuffer();
  if (!channel) return nullptr;
  auto image = std::make_unique<C2DObjectPrimitive>();
  image->SetImageName((kWindowImageMarker + windowNode.GetName()).c_str());
  NodePlacement placement;
  placement.element = image.get();
  placement.name = windowNode.GetName();
  placement.x = x;
  placement.y = y;
  placement.noGridSnap = true;  // it sits on the window's centre
  // The node starts where the window does.
  const int32_t frame = channel->GetCurrentFrame();
  channel->SetCurrentFrame(windowNode.GetInFrame(), false);
  CNode* node = CreateNodeForPrimitive(placement);
  channel->SetCurrentFrame(frame, false);
  if (!node) return nullptr;
  C2DObjectPrimitive* made = image.release();
  if (CSceneGraph* graph = GetActiveSceneGraph()) graph->GenerateObjectTextures(0);
  return made;
}

C2DObjectPrimitive* CMfcglView::GetEffectImageObject() {
  CNode* node = EffectNodeOf(GetDocument(), m_pCurrentNode);
  CPrimitive* element = node ? node->GetPrimitive() : nullptr;
  if (!element) return nullptr;
  if (auto* movie = dynamic_cast<IEmbeddedMovie*>(element)) return movie->GetImageElement();
  CWindow2D* window = m_bImeGuard ? nullptr : AsTextWindow(element);
  if (!window) return dynamic_cast<C2DObjectPrimitive*>(element);

  CNode* imageNode = FindImageNodeOf(*node);
  auto* image = imageNode ? dynamic_cast<C2DObjectPrimitive*>(imageNode->GetPrimitive()) : nullptr;
  // The window's texture must show what it holds now.
  if ((m_pBoardContext && m_bEditOnOutput) || !window->IsActive()) DrawWindowForTexture(*window);
  double x = 0.0, y = 0.0;
  const bool projected = ProjectWindowCentre(*window, &x, &y);
  if (!image) return MakeWindowImage(*node, x, y);
  if (projected) {
    imageNode->OffsetParameter(XPosition, imageNode->GetInFrame(), x, false);
    imageNode->OffsetParameter(YPosition, imageNode->GetInFrame(), y, false);
  }
  return image;
}

bool CMfcglView::RemoveImageEffect() {
  C2DObjectPrimitive* image = FindEffectImageObject();
  C2DObjectEffect* effect = image ? image->GetEffect() : nullptr;
  if (!effect) return false;
  if (CNode* node = image->GetNode()) {
    if (effect->HasKeys()) {
      node->DeleteKey(Transparency, effect->GetFirstFrame());
      node->DeleteKey(Transparency, effect->GetLastFrame());
    }
    node->DeleteTrack(EffectPct);
  }
  // The effect's GL objects go with it.
  const bool wasCurrent = IsContextCurrent();
  const bool current = wasCurrent || MakeCurrent();
  delete image->AttachImageEffect(nullptr);
  if (current) ReleaseCurrent(wasCurrent);
  Invalidate();
  return true;
}

// ---- screen coordinates and painting ----

int32_t CMfcglView::ClientToScreenX(int32_t x) const {
  const IViewWindow* window = GetWindow();
  return window ? int32_t(window->ClientToScreen(POINT{x, 0}).x) : x;
}

int32_t CMfcglView::ClientToScreenY(int32_t y) const {
  const IViewWindow* window = GetWindow();
  return window ? int32_t(window->ClientToScreen(POINT{0, y}).y) : y;
}

// The window's paint: the view's context holds the window's own device context and draws into it (a
// second one taken from the surface would stand for another drawable).
void CMfcglView::PaintNow() { OnDraw(nullptr); }

}  // namespace kesto
