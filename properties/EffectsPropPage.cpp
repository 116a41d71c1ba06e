/*
 * Keeps the two lists of an effects page in step with one scene element and carries out adding,
 * removing and key stepping on its effects. Refresh is the hub: handlers set the row indexes and
 * the shared add mode, then call it to rebuild the rows, work out the current object or image
 * effect and bring up the matching settings pane. Object effects sit on the element itself in
 * 1-based slots, while the single image effect sits on a 2D image that may be another element. The
 * current effects and panes are static state shared between pages, so a pane has to go before the
 * effect it is bound to. Canvas, message boxes and pane creation are reached through the host.
 */
#include "properties/EffectsPropPage.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "elements/2DObjectEffect.h"
#include "elements/2DObjectPrimitive.h"
#include "elements/3DObjectPrimitive.h"
#include "gl_resources/effects/ColorShiftShader.h"
#include "gl_resources/effects/EdgeRays.h"
#include "gl_resources/effects/Glow2DWnd.h"
#include "gl_resources/effects/GlowShader.h"
#include "gl_resources/effects/MetallicPaint.h"
#include "gl_resources/effects/ObjectEffects.h"
#include "gl_resources/effects/ParticleSystem.h"
#include "gl_resources/effects/RefractionEffect.h"
#include "gl_resources/effects/SketchEffect.h"
#include "gl_resources/effects/ToonShader.h"
#include "scene/AnimParam.h"
#include "scene/Node.h"
#include "scene/NodeAnimation.h"
#include "scene/ObjectEffect.h"
#include "scene/Primitive.h"
#include "scene/SceneGraph.h"
#include "scene/SceneServices.h"
#include "text2d/EmbeddedMedia.h"

namespace kesto {

namespace {

// These strings are also what AddObjectEffectByName compares against, so a name changed here alone
// would still be listed but would add nothing. Reordering moves names in or out of the short list,
// which is cut off by position.
constexpr std::array<const char*, 17> kObjectNames{
    "Glow", "Fire", "Fire + Smoke", "Glitter", "Smoke", "Magic Trail", "Snow", "Frost", "Pixie Dust", "Burst",
    "Edge Rays", "Sketch", "Metallic Paint", "Toon", "Refraction", "Edge - Border", "Color Shift"};

// Type ids run from 1 without gaps, so id 1 lands in slot 0 and id 19 in slot 18. The entries keep
// the name pointers and don't copy the text.
std::array<ImageEffectEntry, 19> MakeImageEntries() {
  std::array<ImageEffectEntry, 19> entries{};
  for (int32_t id = 1; id <= 19; ++id) entries[size_t(id - 1)] = {ImageEffectName(id), id};
  return entries;
}

// The settings templates of the image effects, by name.
constexpr std::pair<const char*, int> kImageTemplates[] = {
    {"Explosion", 411}, {"Leaf", 409},       {"Matrix", 410},  {"Ripple", 412},    {"Page Roll", 415},
    {"Page Turn", 413}, {"Venetian", 414},   {"Zoom", 418},    {"Focus", 419},     {"Slide", 420},
    {"Curtain", 424},   {"Page Wipe", 551},  {"Globe", 556},   {"Crumble", 559},   {"Flipboard", 557},
    {"Assemble", 558},  {"Detonate", 560},   {"Flag", 561},    {"Bulge", 565},
};

// Decides two things that must agree: which names are offered, and that OnAdd sends whatever is
// chosen for such an element down the object-effect path.
bool Is3DObjectType(int32_t type) {
  return type == TypeCharacter3D || type == TypeWavefront || type == Type3DStudio || type == Type3DTemplate ||
         type == TypePluginObject;
}

// The search compares text, not pointers, because one side of the comparison is a std::string.
bool IsObjectEffectName(const std::string& name) {
  return std::find(kObjectNames.begin(), kObjectNames.end(), name) != kObjectNames.end();
}

// The page-wide state: one set for the program.
struct SharedState {
  bool addMode = true;
  bool selectionChanged = true;
  // Neither effect pointer owns its effect; they must be cleared or recomputed when the effect is
  // deleted or the element changes. The two panes below are owned here.
  CObjectEffect* currentObject = nullptr;
  C2DObjectEffect* currentImage = nullptr;
  std::unique_ptr<IEffectSettingsPane> objectPane;
  std::unique_ptr<IEffectSettingsPane> imagePane;
};

// Built on the first call, so there is no dependence on the order in which static objects of
// different files are initialised.
SharedState& Shared() {
  static SharedState state;
  return state;
}

// The pattern must hold exactly one %s. Results longer than 255 characters are cut, since the
// buffer also needs its terminator.
std::string Format(const char* pattern, const std::string& name) {
  char text[256];
  std::snprintf(text, sizeof text, pattern, name.c_str());
  return text;
}

// Keys every parameter of a keyed effect at its element's current frame.
void KeyAll(CObjectEffect* effect) {
  // Each keyed class has its own call, so the concrete type is probed in turn. An effect of
  // another type is left without keys.
  if (auto* glow = dynamic_cast<gl::CGLGlowShader*>(effect)) glow->SetKeyFrame(0);
  else if (auto* particles = dynamic_cast<gl::CParticleSystem*>(effect)) particles->KeySetting(gl::CParticleSystem::All);
  else if (auto* rays = dynamic_cast<gl::CEdgeRays*>(effect)) rays->SetKeyFrame(0);
  else if (auto* sketch = dynamic_cast<gl::CSketchEffect*>(effect)) sketch->SetKeyFrame(0);
}

}  // namespace

const std::array<const char*, 17>& ObjectEffectNames() { return kObjectNames; }

const std::array<ImageEffectEntry, 19>& ImageEffectEntries() {
  static const std::array<ImageEffectEntry, 19> entries = MakeImageEntries();
  return entries;
}

// The counts follow from the type: 15 names for 3D objects (17 less two), 29 for 2D images and
// movies (19 + 10), 30 for text windows, 10 for lights and none for other types. The sort compares
// character codes, so "Edge - Border" comes before "Edge Rays". OnAdd looks the chosen row up in
// this same sorted order.
std::vector<std::string> AvailableEffectNames(int32_t type) {
  std::vector<std::string> names;
  auto addShort = [&] { names.insert(names.end(), kObjectNames.begin(), kObjectNames.begin() + kShortObjectEffectCount); };
  auto addImages = [&] {
    for (const ImageEffectEntry& entry : ImageEffectEntries()) names.emplace_back(entry.name);
  };
  if (Is3DObjectType(type)) {
    for (const char* name : kObjectNames)
      if (std::strcmp(name, "Color Shift") != 0 && std::strcmp(name, "Edge - Border") != 0) names.emplace_back(name);
  } else if (type == Type2DObject || type == TypeMovie) {
    addImages();
    addShort();
  } else if (type == TypeWindow2D) {
    addImages();
    addShort();
    names.emplace_back("Edge - Border");
  } else if (type == TypePositionalLight || type == TypeSpotLight) {
    addShort();
  }
  // The list box sorts its rows.
  std::sort(names.begin(), names.end());
  return names;
}

// Slot 0 is a filler because kinds start at 1. Kind 3, for example, gives 10013, the template of
// CEdgeRaysDlg, and kind 9 gives 10052, that of CColorShiftDlg. A new kind needs both a table
// entry and a higher upper bound.
int ObjectEffectPaneTemplate(int32_t kind) {
  static constexpr int templates[] = {0, 594, 595, 10013, 10015, 10017, 10018, 10024, 10025, 10052, 10056};
  return kind >= 1 && kind <= 10 ? templates[kind] : 0;
}

// Goes from id to name to template, so the table's order is independent of the type ids, but its
// spelling must match ImageEffectName exactly. A result of 0 makes ShowEffectSettings drop the
// pane instead of asking the host for one.
int ImageEffectPaneTemplate(int32_t typeId) {
  const char* name = ImageEffectName(typeId);
  for (const auto& [effect, id] : kImageTemplates)
    if (std::strcmp(effect, name) == 0) return id;
  return 0;
}

// The link is held by name, not by pointer, so with nodes of equal names the match can't tell
// which one was meant. Nodes without an element and the node itself are passed over, and the first
// match in scene order wins.
CNode* ResolveTextLinks(CSceneGraph* scene, const CNode* node) {
  if (!scene || !node) return nullptr;
  constexpr int32_t kSourceKind = 14, kSourceName = 22, kObjectSource = 3;
  const std::string& name = node->GetName();
  for (CNode* other = scene->GetNextNode(nullptr); other; other = scene->GetNextNode(other)) {
    CPrimitive* element = other->GetPrimitive();
    if (other == node || !element) continue;
    // 3D geometry is searched on four texture layers per part, anything else on layer 0 alone.
    const int32_t layers = element->IsGeometry3D() ? 4 : 1;
    // Parts count from 1. The max makes an element that reports no parts still have part 1
    // examined.
    for (int32_t part = 1; part <= std::max(element->GetPartCount(), 1); ++part)
      for (int32_t layer = 0; layer < layers; ++layer) {
        int32_t kind = 0;
        std::string source;
        if (element->GetIntValue(kSourceKind, part, &kind, layer) && kind == kObjectSource &&
            element->GetTextValue(kSourceName, part, &source, layer) && source == name)
          return other;
      }
  }
  return nullptr;
}

bool RemoveImageEffectOf(C2DObjectPrimitive* image) {
  C2DObjectEffect* effect = image ? image->GetEffect() : nullptr;
  if (!effect) return false;
  if (CNode* node = image->GetNode()) {
    // The frames of the Transparency keys are read from the effect, so this has to happen before
    // the effect is deleted below.
    if (effect->HasKeys()) {
      node->DeleteKey(Transparency, effect->GetFirstFrame());
      node->DeleteKey(Transparency, effect->GetLastFrame());
    }
    node->DeleteTrack(EffectPct);
  }
  // AttachImageEffect hands back the effect it replaces and the caller must delete it; deleting
  // null is harmless.
  delete image->AttachImageEffect(nullptr);
  return true;
}

// ---------------------------------------------------------------------------------------------------

CEffectsPropPage::CEffectsPropPage(IEffectsPageHost* host) : m_host(host ? host : &m_plainHost) {
  // A null host was replaced by the page's own do-nothing host, so m_host can be used without a
  // check from here on. The add mode is left as it was, because it is shared and outlives a page.
  SharedState& s = Shared();
  s.currentObject = nullptr;
  s.currentImage = nullptr;
  // The panes' pointers are cleared with the current effects; a pane left by another page goes now.
  DestroyPanes();
}

CEffectsPropPage::~CEffectsPropPage() { DestroyPanes(); }

bool CEffectsPropPage::AddMode() { return Shared().addMode; }
bool CEffectsPropPage::SelectionChanged() { return Shared().selectionChanged; }
CObjectEffect* CEffectsPropPage::CurrentObjectEffect() { return Shared().currentObject; }
C2DObjectEffect* CEffectsPropPage::CurrentImageEffect() { return Shared().currentImage; }
IEffectSettingsPane* CEffectsPropPage::ObjectPane() { return Shared().objectPane.get(); }
IEffectSettingsPane* CEffectsPropPage::ImagePane() { return Shared().imagePane.get(); }

// The panes are hidden before they are destroyed. The current effect pointers stay as they are, so
// the next ShowEffectSettings can build a pane for them again.
void CEffectsPropPage::DestroyPanes() {
  SharedState& s = Shared();
  if (s.objectPane) s.objectPane->Hide();
  if (s.imagePane) s.imagePane->Hide();
  s.objectPane.reset();
  s.imagePane.reset();
}

void CEffectsPropPage::SetElement(CPrimitive* element) {
  // Setting the same element again keeps the selection and the open pane.
  if (element == m_element) return;
  m_element = element;
  m_activeIndex = -1;
  SharedState& s = Shared();
  s.currentObject = nullptr;
  s.currentImage = nullptr;
  // Forces the next ShowEffectSettings to hide old panes. Refresh recomputes the flag from the
  // pointers cleared above, so it ends up true there only if the new element yields a current
  // effect.
  s.selectionChanged = true;
  DestroyPanes();
  m_keysShown = false;
  m_host->ShowKeyControls(false);
}

void CEffectsPropPage::CreateWindow() {
  m_window = true;
  // "Configure" and its group stay hidden.
  Refresh();
}

std::string CEffectsPropPage::AddRemoveText() const { return Shared().addMode ? kAddButtonText : kRemoveButtonText; }

// Tries three places: the element as a 2D image, the image inside a movie, and last an image
// elsewhere in the scene that links to the element by name. A movie without an image gives null
// and does not go on to the link search.
C2DObjectEffect* CEffectsPropPage::FindImageEffect() const {
  if (!m_element) return nullptr;
  if (auto* image = dynamic_cast<C2DObjectPrimitive*>(m_element)) return image->GetEffect();
  if (auto* movie = dynamic_cast<IEmbeddedMovie*>(m_element)) {
    C2DObjectPrimitive* image = movie->GetImageElement();
    return image ? image->GetEffect() : nullptr;
  }
  // The 2D image that links to the element.
  CNode* node = m_element->GetNode();
  // The cast may give null for a scene of another class; ResolveTextLinks accepts that and returns
  // null.
  CNode* linked = node ? ResolveTextLinks(dynamic_cast<CSceneGraph*>(node->GetScene()), node) : nullptr;
  auto* image = linked ? dynamic_cast<C2DObjectPrimitive*>(linked->GetPrimitive()) : nullptr;
  return image ? image->GetEffect() : nullptr;
}

// The order matters: the rows come first, then the indexes are checked against them, then the
// buttons and current effects are derived from the checked indexes, and the pane is shown last.
// Without an element nothing is touched.
void CEffectsPropPage::Refresh() {
  if (!m_element) return;
  SharedState& s = Shared();
  // 2. The available list, only inside the node's span.
  m_availableRows.clear();
  CNode* node = m_element->GetNode();
  // Outside the node's frame span the list stays empty, so nothing can be added there.
  if (node && node->IsFrameInRange(m_element->GetCurrentFrame())) m_availableRows = AvailableEffectNames(m_element->GetType());
  if (m_availableIndex >= int(m_availableRows.size())) m_availableIndex = -1;
  // 3. The active list: the object effects in their order, then the image effect.
  m_activeRows.clear();
  m_addRemoveEnabled = true;
  const int32_t objects = m_element->GetObjectEffectCount();
  // Row i stands for effect slot i + 1. The current-effect lookup and OnRemove rely on the same
  // shift.
  for (int32_t i = 0; i < objects; ++i)
    if (CObjectEffect* effect = m_element->GetObjectEffect(i + 1)) m_activeRows.push_back(effect->m_strName);
  C2DObjectEffect* image = FindImageEffect();
  std::string imageName;
  if (image) {
    imageName = ImageEffectName(image->GetTypeId());
    m_activeRows.push_back(imageName);
  }
  // 5. The active selection.
  if (m_activeIndex < 0 || m_activeIndex >= int(m_activeRows.size())) {
    // A missing or out-of-range active row falls back to the first one, and the available
    // selection survives only on this path. After a removal shrinks three rows to two, for
    // example, index 2 becomes 0.
    m_activeIndex = m_activeRows.empty() ? -1 : 0;
  } else {
    m_availableIndex = -1;
  }
  // 6, 7. The buttons.
  m_removeEnabled = m_activeIndex >= 0;
  m_addRemoveEnabled = s.addMode ? m_availableIndex >= 0 : m_activeIndex >= 0;
  // 8-10. The current effects.
  CObjectEffect* wasObject = s.currentObject;
  C2DObjectEffect* wasImage = s.currentImage;
  // With rows "Glow" and "Zoom" and one object effect, row 0 gives slot 1 and no image effect; row
  // 1 is not below the object count, so the object is null and the name match picks the image
  // effect.
  s.currentObject = m_activeIndex >= 0 && m_activeIndex < objects ? m_element->GetObjectEffect(m_activeIndex + 1) : nullptr;
  s.currentImage =
      image && m_activeIndex >= 0 && m_activeIndex < int(m_activeRows.size()) && m_activeRows[size_t(m_activeIndex)] == imageName
          ? image
          : nullptr;
  // Compares pointers, so moving to another effect of the same kind also counts as a change.
  s.selectionChanged = s.currentObject != wasObject || s.currentImage != wasImage;
  // 11.
  ShowEffectSettings(false, nullptr, false);
  if (onRefresh) onRefresh();
}

// An object effect takes precedence over an image effect. Passing imageEffect replaces the shared
// current one before anything is decided; null keeps it.
void CEffectsPropPage::ShowEffectSettings(bool force, C2DObjectEffect* imageEffect, bool reload) {
  SharedState& s = Shared();
  if (imageEffect) s.currentImage = imageEffect;
  // Both panes are hidden because the selection may have moved from an object effect to an image
  // effect, and only one branch below runs.
  if (s.selectionChanged) {
    if (s.objectPane) s.objectPane->Hide();
    if (s.imagePane) s.imagePane->Hide();
  }
  m_keysShown = s.currentObject || s.currentImage;
  m_host->ShowKeyControls(m_keysShown);
  int x = 0, y = 0;
  m_host->PanePosition(x, y);
  if (s.currentObject) {
    const int id = ObjectEffectPaneTemplate(s.currentObject->GetKind());
    // A pane is reused when its template matches, so going between two effects of one kind only
    // binds it anew. Otherwise the old one is replaced, or dropped when the id is 0.
    if (!s.objectPane || s.objectPane->Template() != id) {
      if (s.objectPane) s.objectPane->Hide();
      s.objectPane = id ? m_host->MakePane(id) : nullptr;
    }
    // The host may return null for a template, so this check is needed even when the id is not 0.
    if (s.objectPane) {
      s.objectPane->Bind(s.currentObject, true);
      s.objectPane->MoveTo(x, y);
      s.objectPane->Show();
    }
  } else if (s.currentImage) {
    const int id = ImageEffectPaneTemplate(s.currentImage->GetTypeId());
    // A pane already bound to this effect is only moved and shown, which leaves its control values
    // alone. With force set it is bound again.
    if (s.imagePane && s.imagePane->Template() == id && s.imagePane->BoundEffect() == s.currentImage && !force) {
      s.imagePane->MoveTo(x, y);
      s.imagePane->Show();
      return;
    }
    if (!s.imagePane || s.imagePane->Template() != id) {
      if (s.imagePane) s.imagePane->Hide();
      s.imagePane = id ? m_host->MakePane(id) : nullptr;
    }
    if (s.imagePane) {
      s.imagePane->Bind(s.currentImage, reload);
      s.imagePane->MoveTo(x, y);
      s.imagePane->Show();
    }
  }
}

void CEffectsPropPage::OnActiveSelected(int row) {
  m_activeIndex = row;
  m_availableIndex = -1;
  // Set before Refresh, which reads it to decide whether the shared button is enabled.
  Shared().addMode = false;
  Refresh();
  ShowEffectSettings(false, nullptr, false);
}

void CEffectsPropPage::OnAvailableSelected(int row) {
  // Clearing the active index is what lets Refresh keep the available row; a valid active index
  // would make it reset that row to -1. Refresh then puts the active row back to 0 if the element
  // has effects, so an effect can be current in add mode too.
  m_activeIndex = -1;
  m_availableIndex = row;
  Shared().addMode = true;
  Refresh();
}

void CEffectsPropPage::OnAddRemove() {
  if (Shared().addMode) OnAdd();
  else OnRemove();
}

// Returns whether at least one effect was added. Refusals are shown to the operator here, before
// an effect object is made. A name that matches nothing, such as an image effect chosen for
// another path, returns false.
bool CEffectsPropPage::AddObjectEffectByName(CPrimitive* element, const std::string& name) {
  using namespace gl;
  const int32_t type = element->GetType();
  auto append = [&](std::unique_ptr<CObjectEffect> effect, bool initialize, bool key) {
    // Made with the canvas's context current (borrowed when none is); a failed initialisation deletes
    // the effect before anything refers to it.
    CObjectEffect* added = gl::AddObjectEffect(element, std::move(effect), initialize);
    // Keys are set only once the effect has been accepted, since a failed add leaves nothing to
    // key.
    if (added && key) KeyAll(added);
    return added != nullptr;
  };
  if (name == "Glow") return append(std::make_unique<CGLGlowShader>(element), true, true);
  if (name == "Edge Rays") return append(std::make_unique<CEdgeRays>(element), false, true);
  if (name == "Sketch") return append(std::make_unique<CSketchEffect>(element), true, true);
  struct Preset {
    const char* name;
    // Up to two particle presets make up one named effect, and -1 marks an unused place. "Fire +
    // Smoke" has 0 and 3, so it adds the same two systems that "Fire" and "Smoke" add singly.
    int32_t ids[2];
  };
  static constexpr Preset presets[] = {{"Fire", {0, -1}},       {"Fire + Smoke", {0, 3}}, {"Glitter", {4, -1}},
                                       {"Smoke", {3, -1}},      {"Magic Trail", {5, -1}}, {"Snow", {7, -1}},
                                       {"Frost", {2, -1}},      {"Pixie Dust", {8, -1}},  {"Burst", {9, -1}}};
  for (const Preset& preset : presets) {
    if (name != preset.name) continue;
    bool made = false;
    for (int32_t id : preset.ids) {
      if (id < 0) continue;
      auto config = std::make_unique<ParticleConfig>(ParticlePreset(id));
      // append stands on the left of the || on purpose: with made first, a successful first system
      // would short-circuit and the second would not be created. One success out of two is enough
      // for true.
      made = append(std::make_unique<CParticleSystem>(element, std::move(config)), true, true) || made;
    }
    if (made) m_host->NotifyEffectsChanged(element);
    return made;
  }
  const bool shader = name == "Metallic Paint" || name == "Toon" || name == "Refraction" || name == "Color Shift";
  if (shader || name == "Edge - Border") {
    // An empty refusal means the effect may be used; otherwise the text itself is the message.
    const std::string refusal = ShaderEffectRefusal(element, name);
    if (!refusal.empty()) {
      m_host->ShowMessage(refusal, false);
      return false;
    }
  }
  if (name == "Metallic Paint") return append(std::make_unique<CMetallicPaint>(element), true, false);
  if (name == "Toon") return append(std::make_unique<CToonShader>(element), true, false);
  if (name == "Refraction") return append(std::make_unique<CRefractionEffect>(element), true, false);
  if (name == "Color Shift") return append(std::make_unique<CColorShiftShader>(element), true, false);
  if (name == "Edge - Border") {
    // The element type is tested in addition to the general refusal above, as this effect is meant
    // for text windows alone.
    if (type != TypeWindow2D) {
      m_host->ShowMessage(kTextWindowOnlyRefusal, false);
      return false;
    }
    return append(std::make_unique<CGlow2DWnd>(element), true, false);
  }
  return false;
}

bool CEffectsPropPage::AddImageEffectByName(C2DObjectPrimitive* target, const std::string& name) {
  int32_t typeId = 0;
  for (const ImageEffectEntry& entry : ImageEffectEntries())
    if (name == entry.name) typeId = entry.typeId;
  // Ids start at 1, so 0 means that the name was not found.
  if (!typeId || !target) return false;
  C2DObjectEffect* effect = CreateImageEffect(typeId, nullptr);
  if (!effect) return false;
  // The image takes over the new effect, and the one it replaces is deleted here.
  delete target->AttachImageEffect(effect);
  effect->SetNodeKeys(m_host->Document(), 0);
  target->cullFace = 0;  // its back faces are drawn
  return true;
}

void CEffectsPropPage::OnAdd() {
  if (!m_element || m_availableIndex < 0 || m_availableIndex >= int(m_availableRows.size())) return;
  SharedState& s = Shared();
  // Disabled for the duration of the add. The early returns below leave it so until a Refresh
  // works it out again.
  m_addRemoveEnabled = false;
  const std::string name = m_availableRows[size_t(m_availableIndex)];
  const int32_t type = m_element->GetType();
  bool objectEffect = false;
  if (Is3DObjectType(type) || IsObjectEffectName(name)) {
    if (name == "Sketch" || name == "Edge Rays") {
      // The strip test applies to 3D models only; for another element the cast is null and the
      // effect goes ahead.
      auto* model = dynamic_cast<C3DObjectPrimitive*>(m_element);
      if (model && model->strips) {
        m_host->ShowMessage(Format(kTriangleStripRefusal, name), true);
        return;
      }
    }
    objectEffect = true;
    if (AddObjectEffectByName(m_element, name)) {
      Refresh();
      m_host->RepaintCanvas();
    }
  } else if (m_host->HasCanvas()) {
    C2DObjectPrimitive* target = m_host->ImageEffectTarget();
    if (!target) return;  // button 4926 stays disabled until the next refresh
    // The context is held over both the deletion of the old effect and the creation of the new
    // one, and is released only if it was made current here.
    const bool wasCurrent = m_host->IsCanvasCurrent();
    if (!wasCurrent) m_host->MakeCanvasCurrent(true);
    delete target->AttachImageEffect(nullptr);
    // The page moves to the image that carries the effect, so the Refresh below lists that image's
    // effects. For a text window this is a different element from the one selected.
    m_element = target;
    AddImageEffectByName(target, name);
    if (!wasCurrent) m_host->MakeCanvasCurrent(false);
    m_host->RepaintCanvas();
  }
  s.addMode = false;
  m_availableIndex = -1;
  const int32_t count = m_element->GetObjectEffectCount();
  // Selects the new row. Object effects come first, so with three of them the last is row 2, while
  // an image effect would follow at row 3. If the add failed with no effects present, this gives
  // -1, which Refresh handles.
  m_activeIndex = objectEffect ? count - 1 : count;
  m_addRemoveEnabled = true;
  Refresh();
}

void CEffectsPropPage::OnRemove() {
  if (!m_element) return;
  CNode* node = m_element->GetNode();
  // Nothing is removed while the scene plays.
  if (node && node->GetScene() && node->GetScene()->IsPlaying()) return;
  SharedState& s = Shared();
  // An image effect is handled apart because it belongs to the image and not to one of the
  // element's slots.
  if (s.currentImage) {
    // The canvas removes its image's effect; without a canvas (or when its image has none) the page
    // removes the effect it shows.
    if (!m_host->HasCanvas() || !m_host->RemoveImageEffect()) RemoveImageEffectOf(s.currentImage->GetElement());
    m_host->RepaintCanvas();
    if (s.imagePane) s.imagePane->Hide();
    s.imagePane.reset();
    s.currentImage = nullptr;
    Refresh();
    return;
  }
  CObjectEffect* effect = m_activeIndex >= 0 && m_activeIndex < m_element->GetObjectEffectCount()
                              ? m_element->GetObjectEffect(m_activeIndex + 1)
                              : nullptr;
  if (!effect) {
    m_activeIndex = -1;
    return;
  }
  // The pane and the shared pointer are let go before the effect is deleted, so neither refers to
  // it afterwards. The active index is kept, so after Refresh the following effect takes over the
  // row, or the first one if the last row was removed.
  if (s.objectPane) s.objectPane->Hide();
  s.objectPane.reset();
  if (s.currentObject == effect) s.currentObject = nullptr;
  gl::RemoveObjectEffect(m_element, effect);
  Refresh();
  m_host->NotifyEffectsChanged(m_element);
}

void CEffectsPropPage::GoToKey(bool next) {
  SharedState& s = Shared();
  int32_t target = -1;
  if (s.currentObject) {
    const int32_t kind = s.currentObject->GetKind();
    // Of the object effects, only kinds 1 and 2 step through keys here; the buttons do nothing for
    // the others.
    if (kind != 1 && kind != 2) return;
    target = next ? s.currentObject->NextKeyFrame() : s.currentObject->PreviousKeyFrame();
  } else if (s.currentImage && m_element) {
    // The keys lie on the node of the image that carries the effect (a text window's linked image).
    C2DObjectPrimitive* carrier = s.currentImage->GetElement();
    CNode* node = carrier && carrier->GetNode() ? carrier->GetNode() : m_element->GetNode();
    CNodeAnimation* animation = node ? node->GetAnimation() : nullptr;
    if (!animation) return;
    const int32_t in = node->GetInFrame();
    // The track counts frames from the node's in-frame, so the current frame is shifted before the
    // search and the result shifted back. With an in-frame of 30 and the current frame at 45 the
    // search starts at 15; a key found at 20 moves the display to 50.
    const int32_t at = m_element->GetCurrentFrame() - in;
    const int32_t found = next ? animation->NextKeyFrame(EffectPct, at) : animation->PrevKeyFrame(EffectPct, at);
    target = found < 0 ? -1 : found + in;
  }
  // -1 means there is no key in that direction, and the current frame stays put.
  if (target != -1) m_host->UpdateTimeDisplay(target);
}

}  // namespace kesto
