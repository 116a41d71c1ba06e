// Object textures: texture layers that show another element of the scene, drawn alone through the
// channel's off-screen path, and pictures of single elements.

#include <chrono>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "render_device/GL.h"
#include "render_device/ThreadDeviceState.h"
#include "scene/Node.h"
#include "scene/Primitive.h"
#include "scene/SceneGraph.h"
#include "scene/SceneServices.h"

namespace kesto {

namespace {

// These value ids are passed to the elements' typed getters and setters, so they must match the
// ids that the element classes answer to.
constexpr int32_t kSourceKindValue = 14;  // integer value: the layer's texture source kind
constexpr int32_t kSourceNameValue = 22;  // text value: the layer's source text
constexpr int32_t kObjectSource = 3;
constexpr int32_t kTexturePresent = 15;
constexpr int32_t kPictureValue = 32;
constexpr int32_t kHintSourceChanged = 19;

// Bounds the layer loops below: 3D geometry is searched on layers 0 to 3 of each part, other
// elements on layer 0 only.
int32_t LayersPerPart(const CPrimitive& element) { return element.IsGeometry3D() ? 4 : 1; }

// The source name of a part's layer when that layer shows another object; empty otherwise.
std::string ObjectSourceName(CPrimitive& element, int32_t part, int32_t layer) {
  int32_t kind = 0;
  // An element that does not answer the source kind, or answers another kind, gives an empty name,
  // which both callers skip.
  if (!element.GetIntValue(kSourceKindValue, part, &kind, layer) || kind != kObjectSource) return {};
  std::string name;
  if (!element.GetTextValue(kSourceNameValue, part, &name, layer)) return {};
  return name;
}

// Makes the view's context current when the thread has none; true when it did.
bool BorrowViewContext(ICanvasView* view) {
  CGL* gl = GL(kThreadType);
  // False covers a context that was already current as well as one that could not be taken.
  // Callers use the answer only to decide whether to release the context afterwards, so a context
  // they did not take stays current.
  if (gl && gl->GetCurrentContext()) return false;
  return view->HasContext() && view->MakeContextCurrent(true);
}

uint64_t Ticks() {
  // Milliseconds from a clock that never runs backwards. Only the difference between two calls
  // means anything.
  return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

}  // namespace

// Walks each node, part and layer, resolves the layer's source name to a node of this scene and
// has the channel draw that node into the layer. Layer 0 asks for every layer, another number for
// that layer alone. The result is true once at least one picture was made.
bool CSceneGraph::GenerateObjectTextures(INodeDocument* /*doc*/, const void* /*context*/, int32_t layer) {
  INodeChannel* channel = GetChannel();
  // A snapshot source that is already set means a snapshot is under way, so a nested call leaves
  // at once.
  if (!channel || GetSnapshotSource()) return false;
  std::map<int32_t, CNode*> sources, targets;
  ICanvasView* view = channel->GetObjectTextureView();
  if (!view) return false;
  const bool fbo = channel->UsesFrameBufferObjects();
  SceneLog("Textures", "Generating Object Textures using %s", fbo ? "FBO" : "pbuf");
  const bool made = BorrowViewContext(view);
  bool result = false, changed = false;
  // The target parts that already show a source's picture in this pass.
  std::set<std::pair<CNode*, int32_t>> given;
  for (CNode* target = GetNextNode(nullptr); target; target = GetNextNode(target)) {
    CPrimitive* element = target->GetPrimitive();
    if (!element) continue;
    const int32_t parts = element->GetPartCount();
    const int32_t layers = LayersPerPart(*element);
    for (int32_t part = 1; part <= parts; ++part) {
      // With layer 0 a 3D part runs n = 0, 1, 2, 3; with layer 2 the loop runs once, for n = 2.
      for (int32_t n = layer == 0 ? 0 : layer; layer == 0 ? n < layers : n == layer; ++n) {
        const std::string name = ObjectSourceName(*element, part, n);
        if (name.empty()) continue;
        CNode* source = FindNodeByName(name.c_str());
        if (!source) continue;
        // The source stays set while the channel draws. Each path to the next layer must set it
        // back to null, or the next call would return at the guard above.
        SetSnapshotSource(source);
        // The first use of a source in this pass is always drawn. A later use on 3D geometry is
        // skipped when the part was already served or its layer reports a texture; on other
        // elements it is drawn again.
        if (sources.emplace(source->GetId(), source).second) {
          targets.emplace(target->GetId(), target);
        } else if (element->IsGeometry3D()) {
          uint8_t present = 0;
          if (given.count({target, part}) ||
              (element->GetFlagValue(kTexturePresent, part, &present, n) && present)) {
            changed = true;
            SetSnapshotSource(nullptr);
            continue;
          }
        }
        const uint64_t start = Ticks();
        const bool wasActive = element->IsActive();
        // The target does not draw itself into its own texture.
        element->SetActive(false, true);
        const bool ok = fbo ? channel->SnapshotToLayerWithFBO(source, target, part, n)
                            : channel->SnapshotToLayerWithPBuffer(source, target, part, n);
        if (ok) {
          result = true;
          if (element->IsGeometry3D()) given.insert({target, part});
        }
        element->SetActive(wasActive, true);
        SceneLog("Textures", "CreateObjectSnapshot took %2d ticks (\"%s\" applied to \"%s\")\n", int(Ticks() - start),
                 source->GetName().c_str(), target->GetName().c_str());
        SetSnapshotSource(nullptr);
      }
    }
    // Runs for every node with an element, including those that show no other object.
    if (element->PreloadMedia()) {
      element->SetHostRefresh(true);
      changed = true;
    }
  }
  if (made) view->MakeContextCurrent(false);
  // Views are told only from the user interface thread and only for the document's current scene.
  // The map is keyed by node id, so a source used by five layers is announced once.
  if (!sources.empty() && channel->OnUserInterfaceThread())
    if (INodeDocument* document = channel->GetDocument(); document && document->GetCurrentScene() == this)
      for (auto& [id, source] : sources) document->NotifyViews(kHintSourceChanged, source);
  if (changed) channel->InvalidateCanvas();
  SceneLog("Textures", "Generated Object Textures");
  if (result) m_objectTexturesMade.store(true);
  return result;
}

// Draws one element of this scene alone and returns the channel's picture, or null without an
// element, a channel or a node that belongs to this scene.
CDib* CSceneGraph::CreateObjectSnapshot(CPrimitive* element) {
  INodeChannel* channel = GetChannel();
  if (!element || !channel) return nullptr;
  CNode* source = element->GetNode();
  SetSnapshotSource(source);
  if (!source || !ContainsNode(source)) {
    SetSnapshotSource(nullptr);
    return nullptr;
  }
  // Read before the snapshot, so that an element that was active can be switched on again
  // afterwards, together with its children.
  const bool wasActive = element->IsActive();
  SetRenderFlag(true);
  // Selecting a device makes it the thread's: compare with the installed one instead.
  CDib* picture = render::InstalledDevices().pbuffer == GL(kThreadType) ? channel->SnapshotWithPBuffer(source, 2, 1)
                                                         : channel->SnapshotWithFBO(source, 2);
  SetRenderFlag(false);
  SetSnapshotSource(nullptr);
  if (wasActive) element->SetActive(true, true);
  return picture;
}

CNode* CSceneGraph::FindObjectTextureUser(CNode* source) const {
  if (!source) return nullptr;
  // Returns the first user in node order. Names are resolved to nodes before comparing, so a layer
  // counts only if its name leads to this very source.
  for (CNode* n = GetNextNode(nullptr); n; n = GetNextNode(n)) {
    CPrimitive* element = n->GetPrimitive();
    if (!element) continue;
    const int32_t layers = LayersPerPart(*element);
    for (int32_t part = 1; part <= element->GetPartCount(); ++part)
      for (int32_t layer = 0; layer < layers; ++layer) {
        const std::string name = ObjectSourceName(*element, part, layer);
        if (!name.empty() && FindNodeByName(name.c_str()) == source) return n;
      }
  }
  return nullptr;
}

bool CSceneGraph::SetPictureInViewContext(CPrimitive* element, CDib* picture, int32_t part, int32_t layer) {
  INodeChannel* channel = GetChannel();
  ICanvasView* view = channel ? channel->GetObjectTextureView() : nullptr;
  if (!view || !element) return false;
  // The picture is set while a context is current, and the context is released only if it was
  // taken here.
  const bool made = BorrowViewContext(view);
  const bool answer = element->SetObjectValue(kPictureValue, part, picture, layer);
  if (made) view->MakeContextCurrent(false);
  return answer;
}

}  // namespace kesto
