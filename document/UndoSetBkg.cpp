/*
 * Moves a background change back and forth by swapping two objects between the event and whatever
 * shows them: a scene, a text window or one of its template fields. Undo and Redo both run Apply,
 * which first checks that the target still shows the object about to be replaced, then reloads an
 * image if needed, calls the routine for the target and flips m_applied. That flag also tells the
 * destructor which object to delete, so it has to agree with what the target shows. Image textures
 * are dropped when their side goes out of effect and loaded again from the image path when it
 * returns.
 */
#include "document/UndoSetBkg.h"

#include <algorithm>

#include "document/TimelineDoc.h"
#include "document/undo/UndoMod2DWindowKF.h"
#include "elements/2DObjectPrimitive.h"
#include "elements/Background.h"
#include "outside/velmar2dcg/LegacyRowBased.h"
#include "playout/FrameBuffer.h"
#include "playout/FrameBufferMgr.h"
#include "scene/Node.h"
#include "scene/Primitive.h"
#include "scene/SceneElements.h"
#include "scene/SceneGraph.h"
#include "text2d/Window2D.h"

namespace kesto {

namespace {

constexpr int32_t kKindImage = 4;

bool IsColourKind(int32_t kind) { return kind == 2 || kind == 3; }

// Splits a scene background object into its colour or image form.
CBackground* AsColour(CPrimitive* object, int32_t kind) {
  // The kind is tested before the cast, so an object whose type does not fit its kind ends up as
  // null rather than as a wrongly typed pointer.
  return IsColourKind(kind) ? dynamic_cast<CBackground*>(object) : nullptr;
}

C2DObjectPrimitive* AsImage(CPrimitive* object, int32_t kind) {
  return kind == kKindImage ? dynamic_cast<C2DObjectPrimitive*>(object) : nullptr;
}

// The canvas context is current for the lifetime of the scope.
class CanvasContextScope {
public:
  // A null document leaves m_made false, so the destructor neither follows the pointer nor
  // restores a context this scope did not make current.
  explicit CanvasContextScope(CTimelineDoc* doc) : m_doc(doc), m_made(doc && doc->PrepareContext()) {}
  ~CanvasContextScope() {
    if (m_made) m_doc->RestoreContext();
  }
  // A copy would call RestoreContext a second time for one PrepareContext.
  CanvasContextScope(const CanvasContextScope&) = delete;
  CanvasContextScope& operator=(const CanvasContextScope&) = delete;

private:
  CTimelineDoc* m_doc;
  bool m_made;
};

}  // namespace

// Each object is offered to both AsColour and AsImage, and its kind lets at most one of them keep
// it. With previousKind 2 and newKind 4, the old object lands in m_oldColour and the new one in
// m_newImage, while the other two slots are null.
CUndoSetBkg::CUndoSetBkg(CTimelineDoc& doc, CSceneGraph& scene, CPrimitive* oldObject, CPrimitive* newObject,
                         int32_t previousKind, int32_t newKind, std::string imageName)
    : CUndoSetBkg(AsColour(oldObject, previousKind), AsColour(newObject, newKind), AsImage(oldObject, previousKind),
                  AsImage(newObject, newKind), kTargetCanvas, previousKind, newKind, std::move(imageName), nullptr) {
  // The document hands the event over before the change; Do makes it.
  m_applied = false;
  m_doc = &doc;
  m_sceneSerial = scene.GetRecord() ? scene.GetRecord()->GetSerial() : -1;
  m_scene = &scene;
}

CUndoSetBkg::CUndoSetBkg(CBackground* oldColour, CBackground* newColour, C2DObjectPrimitive* oldImage,
                         C2DObjectPrimitive* newImage, int32_t target, int32_t oldKind, int32_t newKind,
                         std::string imageName, CNode* node)
    : m_target(target),
      m_oldImage(oldImage),
      m_newImage(newImage),
      m_newColour(newColour),
      m_oldColour(oldColour),
      m_oldKind(oldKind),
      m_newKind(newKind),
      m_imageName(std::move(imageName)) {
  SetKind(kKindSetBackground);
  SetNode(node);
  // The field is remembered by position, not by pointer, so each step looks it up afresh. IndexOf
  // giving 3 is stored as 2, and TemplateField adds the 1 back. An index left at -1 makes
  // TemplateField return null, and Apply then refuses the step.
  if (target == kTargetTemplate)
    if (CWindow2D* window = undo::TextWindowOf(node))
      m_templateIndex = window->Engine().DLObject().Elements().IndexOf(window->Engine().DLObject().ActiveTemplate()) - 1;
  // Must follow SetNode, because the text begins with the node's name.
  SetDescription();
}

CUndoSetBkg::~CUndoSetBkg() {
  // While the change is applied the target holds the new object, so the old one is deleted here;
  // after an undo it is the reverse. If both sides are the same object it is still on show and is
  // left alone.
  CPrimitive* inEffect = m_applied ? GetNewObject() : GetOldObject();
  CPrimitive* held = m_applied ? GetOldObject() : GetNewObject();
  if (held != inEffect) delete held;
}

// The kind alone selects the slot: kind 0 gives null, which the Apply routines take as "no
// background".
CPrimitive* CUndoSetBkg::ObjectOf(int32_t kind, CBackground* colour, C2DObjectPrimitive* image) {
  if (kind == kKindImage) return image;
  if (IsColourKind(kind)) return colour;
  return nullptr;
}

// The wording follows the new side only. For a node "Title", target 26, kind 4 and image name
// "sky.png" the text is "Title: Set background in template: sky.png". A new kind of 0 takes the
// colour wording, so clearing a canvas that way reads "Clear Canvas Solid/Ramp Color Background".
void CUndoSetBkg::SetDescription() {
  const CNode* node = GetNode();
  const std::string name = node ? node->GetName() : std::string();
  const bool image = m_newKind == kKindImage;
  const bool present = image ? m_newImage != nullptr : m_newColour != nullptr;
  if (m_target == kTargetCanvas) {
    if (image)
      SetText(present ? "Set Canvas Background: " + m_imageName : "Clear Canvas Background");
    else
      SetText(present ? "Set Canvas Solid/Ramp Color Background" : "Clear Canvas Solid/Ramp Color Background");
    return;
  }
  if (m_target != kTargetTextWindow && m_target != kTargetTemplate) {
    SetText("ERROR");
    return;
  }
  std::string text = name + (present ? ": Set background" : ": Clear background");
  if (m_target == kTargetTemplate) text += " in template";
  if (present) text += image ? ": " + m_imageName : ": Solid/Ramp Color";
  SetText(text);
}

// Canvas events answer to bit 16 alone, so a clear with mask 4 keeps them. A window or template
// event without a node matches nothing, unlike in the shared node rule, where a missing node
// matches every mask.
bool CUndoSetBkg::Matches(int32_t mask) const {
  if (m_target == kTargetCanvas) return (mask & kMaskBackground) != 0;
  if (!GetNode()) return false;
  return MatchesNodeRule(GetNode(), mask);
}

CTimelineDoc* CUndoSetBkg::Document() const { return m_doc ? m_doc : CTimelineDoc::GetActiveSceneDoc(); }

CSceneGraph* CUndoSetBkg::FindScene() const {
  CTimelineDoc* doc = Document();
  CFrameBufferMgr* channels = doc ? doc->GetChannelManager() : nullptr;
  if (!channels) return nullptr;
  for (const auto& channel : channels->GetChannels(false)) {
    CSceneElements* record = channel->FindSceneByIndex(m_sceneSerial);
    // Both the serial and the graph's address must agree, so a record that now holds another graph
    // is not taken for the event's scene.
    if (record && record->GetSceneGraph() == m_scene) return record->GetSceneGraph();
  }
  return nullptr;
}

void CUndoSetBkg::ReleaseOldImage() {
  if (!m_oldImage) return;
  CanvasContextScope context(Document());
  // Only the textures go; the object and its imagePath stay, and Reload uses that path on Undo.
  m_oldImage->ReleaseTextures();
}

// No image or an empty path counts as success, since there is nothing to load. A failed load warns
// the user and returns false, but does not stop Apply from making the swap.
bool CUndoSetBkg::Reload(C2DObjectPrimitive* image, bool redo) {
  if (!image || image->imagePath.empty()) return true;
  if (image->LoadImage(image->imagePath, false)) return true;
  if (CTimelineDoc* doc = Document())
    doc->Host().ShowTopMostWarning("Error Loading File " + image->imagePath,
                                   redo ? "Redo Set Background" : "Undo Set Background");
  return false;
}

bool CUndoSetBkg::ApplyCanvas(CPrimitive* into, int32_t previousKind, int32_t kind) {
  CSceneGraph* scene = FindScene();
  if (!scene) return false;
  // The scene owns its background: the one taken out goes back to this event.
  scene->TakeBackground();
  scene->SetBackground(into);
  // Document() needs no null test here, because FindScene finds a scene only through a non-null
  // document.
  Document()->SetBackgroundKinds(previousKind, kind);
  return true;
}

CLegacyRowBased* CUndoSetBkg::TemplateField() const {
  CWindow2D* window = undo::TextWindowOf(GetNode());
  if (!window || m_templateIndex < 0) return nullptr;
  return window->Engine().DLObject().Elements().GetTextRegionPtr(m_templateIndex + 1);
}

bool CUndoSetBkg::ApplyTemplate(CPrimitive* into, CPrimitive* replaced, int32_t kind) {
  CWindow2D* window = undo::TextWindowOf(GetNode());
  CLegacyRowBased* field = TemplateField();
  if (!window || !field) return true;
  field->m_pBkgObject = into;
  // A null object forces the mode to bkgNone whatever the kind says, so the mode never announces a
  // background that is absent.
  field->m_nBkgMode = into ? kind : CVelmar2dCGWnd::bkgNone;
  HandOver(*window, into, replaced);
  return true;
}

bool CUndoSetBkg::ApplyWindow(CPrimitive* into, CPrimitive* replaced, int32_t kind) {
  CWindow2D* window = undo::TextWindowOf(GetNode());
  if (!window) return true;
  window->Engine().m_pBkgObject = into;
  window->Engine().m_nBkgMode = into ? kind : CVelmar2dCGWnd::bkgNone;
  HandOver(*window, into, replaced);
  return true;
}

void CUndoSetBkg::HandOver(CWindow2D& window, CPrimitive* into, CPrimitive* replaced) {
  // The window owns the background it shows (it goes with the window); the one going out is the event's.
  auto& owned = window.m_OwnedBackgrounds;
  // The owning pointer is released before its entry is erased; erasing it while full would delete
  // the object the event needs for the opposite step. The loop must stop there, as the erase
  // invalidates the iterator.
  if (replaced && replaced != into)
    for (auto it = owned.begin(); it != owned.end(); ++it)
      if (it->get() == replaced) {
        (void)it->release();
        owned.erase(it);
        break;
      }
  // Adding an object the window already owns would give it two owners and delete it twice.
  const bool held = std::any_of(owned.begin(), owned.end(), [into](const auto& object) { return object.get() == into; });
  if (into && !held) owned.emplace_back(into);
}

bool CUndoSetBkg::Apply(bool redo) {
  // The canvas constructor clears m_applied for this test: Do calls Redo, which would otherwise
  // stop here without making the change.
  if (redo == m_applied) return false;  // already in that state
  // With old kind 2 and new kind 4, Undo has kind 2 and otherKind 4: the colour goes in without a
  // reload and the outgoing image loses its textures. Redo then loads that image again.
  const int32_t kind = redo ? m_newKind : m_oldKind;
  const int32_t otherKind = redo ? m_oldKind : m_newKind;
  CPrimitive* into = redo ? GetNewObject() : GetOldObject();
  CPrimitive* replaced = redo ? GetOldObject() : GetNewObject();
  CTimelineDoc* doc = Document();
  // A background changed behind the event's back (a read, a change without undo) is no longer the
  // one the event knows: stepping would hand the scene or the event an object someone else deleted.
  if (m_target == kTargetCanvas) {
    CSceneGraph* scene = FindScene();
    if (!scene || scene->GetBackground() != replaced) return false;
  } else if (m_target == kTargetTextWindow) {
    CWindow2D* window = undo::TextWindowOf(GetNode());
    if (window && window->Engine().m_pBkgObject != replaced) return false;
  } else if (m_target == kTargetTemplate) {
    // The field the change was made in (gone with its window's fields: nothing to step).
    CLegacyRowBased* field = TemplateField();
    if (!field || field->m_pBkgObject != static_cast<void*>(replaced)) return false;
  }
  bool result = true;
  {
    // The context has to stay current through the reload, the swap and the release of the outgoing
    // textures.
    CanvasContextScope context(doc);
    if (kind == kKindImage) result = Reload(redo ? m_newImage : m_oldImage, redo);
    // The swap stands to the left of && so that it runs even when the reload has failed; the other
    // order would skip it.
    if (m_target == kTargetCanvas)
      result = ApplyCanvas(into, otherKind, kind) && result;
    else if (m_target == kTargetTextWindow)
      result = ApplyWindow(into, replaced, kind) && result;
    else if (m_target == kTargetTemplate)
      result = ApplyTemplate(into, replaced, kind) && result;
    // The image going out of effect gives its texture back.
    if (replaced && replaced != into && otherKind == kKindImage)
      if (auto* image = dynamic_cast<C2DObjectPrimitive*>(replaced)) image->ReleaseTextures();
  }
  // Set even after a failed reload, because the objects have changed hands by now. A false result
  // can therefore come with a completed swap.
  m_applied = redo;
  if (ITimelineCanvas* canvas = doc ? doc->GetCanvas() : nullptr) canvas->InvalidateView();
  return result;
}

bool CUndoSetBkg::Undo() { return Apply(false); }

bool CUndoSetBkg::Redo() { return Apply(true); }

}  // namespace kesto
