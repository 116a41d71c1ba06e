/*
 * Carries values both ways between the scene and the property pages. UpdatePages walks the scene
 * graph at the current frame and fills the pages from the lights and the current node;
 * OnPageChanged takes a page's change code and writes the page's fields back as keys or
 * attributes. The light, surface, loop and pause edits copy the page's fields before they notify
 * anyone, because the hints they send can reload those same fields. Key and attribute undo events
 * are built before a change, have Do called after it, and then go to the scene document's undo
 * list.
 */
#include "properties/StylePageLoader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>

#include "document/TimelineDoc.h"
#include "document/UndoList.h"
#include "document/undo/UndoAddNode.h"
#include "document/undo/UndoAttributeChange.h"
#include "document/undo/UndoModKF.h"
#include "elements/2DObjectPrimitive.h"
#include "elements/3DObjectPrimitive.h"
#include "elements/CharacterPrimitive.h"
#include "elements/LightPrimitive.h"
#include "platform/ColorHsv.h"
#include "platform/Prompt.h"
#include "properties/ObjectPages.h"
#include "properties/PageHooks.h"
#include "properties/RenderPropPage.h"
#include "properties/SurfacePageData.h"
#include "properties/SurfaceSources.h"
#include "properties/SurfaceUndo.h"
#include "properties/XYZParamPage.h"
#include "outside/velmar2dcg/Dib.h"
#include "scene/AnimParam.h"
#include "scene/Node.h"
#include "scene/Primitive.h"
#include "scene/SceneElements.h"
#include "scene/SceneGraph.h"
#include "scene/SceneObjectFactory.h"
#include "text2d/EmbeddedMedia.h"
#include "text2d/Window2D.h"
#include "text_geometry/FontData.h"

namespace kesto {

namespace page_loader {

// Colours are stored among the parameters as doubles. Rounding goes through a 64-bit integer, so a
// value with the top bit set, such as 4294967295.0, still converts to the full 32-bit colour.
uint32_t ColourOf(double value) { return uint32_t(std::llround(value)); }

// Gives 0 for the global light and 1 to 6 for the others, as the callers use it; -1 stands for a
// null element or one that is not a light, and the callers' range tests then pass over it.
int32_t LightNumberOf(CPrimitive* element) {
  auto* light = dynamic_cast<ILightElement*>(element);
  return light != nullptr ? light->GetLightIndex() : -1;
}

// Climbs the parent links to the root of the node's tree. A node without a parent is its own top
// level, and null stays null. The camera and light edits build their undo events on this node.
CNode* TopLevelOf(CNode* node) {
  while (node != nullptr && node->GetParent() != nullptr) node = node->GetParent();
  return node;
}

// The font page and the effects-style page share this interface, which is why loops over both
// kinds can treat them alike. A slot that holds a placeholder or nothing gives null.
IStyleFontPage* FontPageOf(const CStyleView& view, StylePage page) {
  return dynamic_cast<IStyleFontPage*>(view.GetPage(page));
}

// The events node's loops and pauses are keyed with hold interpolation.
bool KeyHold(CNode* node, int32_t parameter, int32_t frame, double value) {
  return node->SetKey(parameter, frame, value, ModeHold, true);
}

}  // namespace page_loader

// ---------------------------------------------------------------------------------------------------
// Page access

CXYZParamPage* CStylePageLoader::PositionPage(const CStyleView& view) {
  // The cast gives null when the slot is empty or still holds a placeholder, so each user of these
  // lookups has to test the result before touching the page's fields.
  return dynamic_cast<CXYZParamPage*>(view.GetPage(StylePage::Position));
}
CRenderPropPage* CStylePageLoader::RenderPage(const CStyleView& view) {
  return dynamic_cast<CRenderPropPage*>(view.GetPage(StylePage::Render));
}
CLightsPropPage* CStylePageLoader::LightsPage(const CStyleView& view) {
  return dynamic_cast<CLightsPropPage*>(view.GetPage(StylePage::Lights));
}
CCameraPropPage* CStylePageLoader::CameraPage(const CStyleView& view) {
  return dynamic_cast<CCameraPropPage*>(view.GetPage(StylePage::Camera));
}
CLoopPropPage* CStylePageLoader::LoopPage(const CStyleView& view) {
  return dynamic_cast<CLoopPropPage*>(view.GetPage(StylePage::Loop));
}
CBevelPropPage* CStylePageLoader::BevelPage(const CStyleView& view) {
  return dynamic_cast<CBevelPropPage*>(view.GetPage(StylePage::Bevel));
}

IElementPage* CStylePageLoader::EffectsPage(const CStyleView& view) {
  // IElementPage is an interface beside IStylePage, so UpdatePages goes back to the slot itself
  // when it needs to ask whether the window exists.
  return dynamic_cast<IElementPage*>(view.GetPage(StylePage::ObjectEffects));
}

CSurfacePropPage* CStylePageLoader::SurfacePage(const CStyleView& view) {
  return dynamic_cast<CSurfacePropPage*>(view.GetPage(StylePage::Surface));
}

// A given scene record decides the graph, even when no scene document is bound; without one the
// bound document's own graph is taken. The result can be null in either case.
CSceneGraph* CStylePageLoader::SceneOf(const CStyleView& view, CSceneElements* sceneRecord) {
  if (sceneRecord != nullptr) return sceneRecord->GetSceneGraph();
  CTimelineDoc* doc = view.GetDocument().GetStyleSource();
  return doc != nullptr ? doc->GetSceneGraph() : nullptr;
}

// While playout mode is on, every tab but the playout page's stays disabled.
void CStylePageLoader::EnableTab(CStyleView& view, StylePage page, bool enable) {
  if (view.GetSheet() == nullptr || view.Host().IsPlayoutMode()) return;
  view.GetSheet()->EnableTab(view.GetPage(page), enable);
}

// ---------------------------------------------------------------------------------------------------
// Loading

bool CStylePageLoader::UpdatePages(CStyleView& view, bool resetTabs, CSceneElements* sceneRecord) {
  // Returns whether the current node has values at the current frame. The pages are filled in one
  // walk over the graph: lights along the way, everything else when the walk reaches the current
  // node. Despite its name, resetTabs decides whether the base colours of the lights are reset.
  CTimelineDoc* doc = view.GetDocument().GetStyleSource();
  CXYZParamPage* position = PositionPage(view);
  bool surfaceTab = false, bevelTab = false, hadValues = false;
  CPrimitive* shownElement = nullptr;
  // The samples let go of their text window first; LoadFontPages hands them one again if the
  // current element is a text window.
  SetSampleTextWindows(view, nullptr);
  if (position != nullptr) position->EnableControls(true);
  if (doc == nullptr) {
    if (!view.Host().IsPlayoutMode()) view.EnableObjectTabs(false);
  } else if (CSceneGraph* graph = SceneOf(view, sceneRecord)) {
    if (!view.Host().IsPlayoutMode()) view.EnableObjectTabs(true);
    const int32_t frame = view.GetCurrentFrame();
    CNode* current = doc->GetCurrentNode(sceneRecord);
    CLightsPropPage* lights = LightsPage(view);
    for (CNode* node = graph->GetNextNode(nullptr); node != nullptr; node = graph->GetNextNode(node)) {
      CPrimitive* element = node->GetPrimitive();
      if (element == nullptr) continue;
      // The reference is empty when the node has no values at this frame; the code below then
      // falls back to the nearest end of the node's range for display.
      FrameValuesRef values = node->GetFrameValues(frame, 0, false);
      if (values && element->GetKind() == KindLight && lights != nullptr) {
        // A base colour is taken over only on a reset that does not follow a colour change on the
        // page, so the hue the operator picked survives the reload.
        const bool reset = resetTabs && !lights->ColorChanged;
        if (element->GetType() == TypeGlobalLight) {
          LoadLight(view, element, *values, reset);
        } else {
          const int32_t number = page_loader::LightNumberOf(element);
          // A current node that is a light becomes the light shown on the page. CurrentLight is
          // zero-based while light numbers start at 1: light 3 gives CurrentLight 2. The next test
          // then loads just the light that matches.
          if (node == current) lights->CurrentLight = number - 1;
          if (number - 1 == lights->CurrentLight) LoadLight(view, element, *values, reset);
        }
        lights->ColorChanged = 0;
      }
      // Lights are handled above whether they are current or not; from here on the walk is
      // concerned with the current node alone.
      if (node != current) continue;
      shownElement = element;
      if (IElementPage* effects = EffectsPage(view)) effects->SetElement(element);
      // A 2D image is one surface even without a part of its own.
      const int32_t surfaces = element->GetType() == Type2DObject ? std::max(1, element->GetPartCount()) : element->GetPartCount();
      // One surface gets the surface page and the font pages; more than one adds the bevel page.
      // LoadBevelPage ends by calling LoadFontPages, so the font pages are loaded once on both
      // paths.
      if (surfaces > 0) {
        surfaceTab = true;
        LoadSurfacePage(view, element, values ? values.get() : nullptr);
        if (surfaces > 1) {
          LoadBevelPage(view, element);
          bevelTab = true;
        } else {
          LoadFontPages(view, element);
        }
      } else {
        // An element without surfaces has no records to load, but the surface page still gets it
        // as its primitive, so the page does not keep pointing at the element shown before.
        if (CSurfacePropPage* surface = SurfacePage(view)) surface->SetPrimitive(element);
        if (IStyleFontPage* font = page_loader::FontPageOf(view, StylePage::Font)) font->SetTextWindowSelected(false);
      }
      FrameValuesRef shown = values;
      if (values) {
        hadValues = true;
      } else {
        // Outside the node's range the values of the closer end are shown. For a node from frame
        // 10 to 50, frame 60 shows the values of 50 and frame 5 those of 10. hadValues stays
        // false, which disables the position controls further down.
        const int32_t nearest = frame > node->GetOutFrame() ? node->GetOutFrame() : node->GetInFrame();
        shown = node->GetFrameValues(nearest, 0, false);
      }
      LoadPositionPage(view, element, shown ? shown.get() : nullptr, sceneRecord);
      if (IElementPage* effects = EffectsPage(view)) {
        effects->SetElement(element);
        if (view.GetPage(StylePage::ObjectEffects)->WindowExists()) effects->ReloadFromElement();
      }
      // The render page gets the element even without a window, so that it is right when the
      // window is created later; the exchange with the controls needs the window to exist.
      if (CRenderPropPage* render = RenderPage(view)) {
        render->SetElement(element);
        if (render->WindowExists()) {
          render->DoDataExchange();
          render->ReloadControls();
        }
      }
    }
    if (lights != nullptr && lights->WindowExists()) lights->ReloadControls();
    if (CCameraPropPage* camera = CameraPage(view); camera != nullptr && camera->WindowExists()) camera->ReloadControls();
  }
  // Without a current element the pages that show one let go of theirs (it may be deleted since).
  if (shownElement == nullptr) {
    if (IElementPage* effects = EffectsPage(view)) effects->SetElement(nullptr);
    if (CRenderPropPage* render = RenderPage(view)) render->SetElement(nullptr);
  }
  // The two flags are still false when there is no document, no graph or no current element, so
  // both tabs are then disabled here without a case of their own.
  EnableTab(view, StylePage::Bevel, bevelTab);
  EnableTab(view, StylePage::Surface, surfaceTab);
  // This has to follow the walk, since LoadPositionPage reloads the page and only the finished
  // walk tells whether the current node had values.
  if (!hadValues && position != nullptr && position->WindowExists()) position->EnableControls(false);
  if (position != nullptr && position->WindowExists()) position->ReloadControls();
  view.Host().RedrawSheet();
  return hadValues;
}

// Lays the page out for the element before filling it, then copies parameters 0 to 11, the same
// range ApplyPositionEdit accepts as change codes. With null values the numbers already on the
// page stay as they are.
void CStylePageLoader::LoadPositionPage(CStyleView& view, CPrimitive* element, const FrameValues* values,
                                        CSceneElements* sceneRecord) {
  CXYZParamPage* page = PositionPage(view);
  if (page == nullptr) return;
  page->LayoutForElement(element, sceneRecord);
  if (values != nullptr)
    for (int32_t p = 0; p < 12; ++p) page->SetParam(p, (*values)[p]);
  // Flags 30 and 31 are the two check boxes that ApplyPositionEdit writes back under the same
  // numbers. An element that does not answer for one leaves the page's setting unchanged.
  uint8_t flag = 0;
  if (element != nullptr && element->GetFlagValue(30, 0, &flag)) page->lockAspect = flag;
  if (element != nullptr && element->GetFlagValue(31, 0, &flag)) page->relative = flag;
  if (page->WindowExists()) page->ReloadControls();
  const int32_t kind = element != nullptr ? element->GetKind() : 0;
  EnableTab(view, StylePage::Position, kind != KindControl && kind != KindClip);
}

// Reads the bevel attributes by the same numbers ApplyBevelEdit uses as change codes: 0 mode, 1
// bevel depth, 2 type, 3 character depth, 28 smoothness. An attribute the element does not answer
// for shows as 0. The font pages are loaded even when there is no bevel page.
void CStylePageLoader::LoadBevelPage(CStyleView& view, CPrimitive* element) {
  if (CBevelPropPage* page = BevelPage(view); page != nullptr && element != nullptr) {
    auto read = [element](int32_t id) {
      double value = 0.0;
      return element->GetDoubleValue(id, 0, &value) ? value : 0.0;
    };
    page->characterDepth = read(3);
    page->bevelDepth = read(1);
    page->bevelMode = int32_t(read(0));
    page->bevelType = int32_t(read(2));
    page->curveSmoothness = int32_t(read(28));
    if (page->WindowExists()) page->ReloadControls();
  }
  LoadFontPages(view, element);
}

namespace page_loader {

// A movie's surfaces are those of the picture it plays into, when it has one.
CPrimitive* SurfaceElementOf(CPrimitive* element) {
  // Callers may pass null and get it back. A movie without a picture, or one that does not offer
  // the embedded-movie interface, is used as its own surface element.
  if (element == nullptr || element->GetType() != TypeMovie) return element;
  auto* movie = dynamic_cast<IEmbeddedMovie*>(element);
  CPrimitive* picture = movie != nullptr ? movie->GetImageElement() : nullptr;
  return picture != nullptr ? picture : element;
}

// The flat element types whose surface 0 follows the frame's transparency and shine.
bool IsFlatSurfaceType(int32_t type) {
  return type == Type2DObject || type == TypeWindow2D || type == TypeVideoRegion || type == TypeClockTimer ||
         type == Type2DChar || type == TypeFlipbook;
}

}  // namespace page_loader

// Fills one record per part plus record 0 for the element as a whole, so an element with 4 parts
// gives 5 records, indexed 0 to 4. The attributes are read for the texture unit the page has
// selected.
void CStylePageLoader::LoadSurfacePage(CStyleView& view, CPrimitive* element, const FrameValues* values) {
  CSurfacePropPage* page = SurfacePage(view);
  element = page_loader::SurfaceElementOf(element);
  if (page == nullptr || element == nullptr) return;
  const int32_t count = std::max(0, element->GetPartCount());
  // The chosen surface is kept if the new element has it. With 2 parts the records run from 0 to
  // 2, so a choice of 3 falls back to 1; with no parts it falls back to 0.
  if (page->currentSurface >= count + 1) page->currentSurface = count >= 1 ? 1 : 0;
  // Every record starts from defaults, so fields that are not read below do not carry over from
  // the element shown before.
  page->records.assign(size_t(count + 1), SurfaceSettings{});
  const int32_t unit = page->textureUnit;
  for (int32_t i = 0; i <= count; ++i) {
    SurfaceSettings& r = page->records[size_t(i)];
    // The helpers return the fallback both when the element has no answer and when it wrote
    // something into the variable but reported failure.
    auto number = [&](int32_t id, double fallback) {
      double value = fallback;
      return element->GetDoubleValue(id, i, &value, unit) ? value : fallback;
    };
    auto flag = [&](int32_t id, uint8_t fallback) {
      uint8_t value = fallback;
      return element->GetFlagValue(id, i, &value, unit) ? value : fallback;
    };
    r.xScale = number(16, 0);
    r.yScale = number(17, 0);
    r.xOffset = number(18, 0);
    r.yOffset = number(19, 0);
    r.rotation = number(20, 0);
    // The record keeps percentages of opacity; the element answers transparencies.
    r.materialAlpha = 100.0 - number(5, 100.0);
    // The fallback of 100 means that an attribute without an answer shows as opacity 0, while an
    // answered transparency of 30 shows as 70.
    r.textureAlpha = 100.0 - number(6, 100.0);
    r.shininess = number(4, 0);
    std::string name;
    if (element->GetTextValue(22, i, &name, unit)) r.sourceName = name;
    int32_t kind = 0;
    if (element->GetIntValue(14, i, &kind, unit)) r.sourceKind = kind;
    r.diffuse = page_loader::ColourOf(number(10, 0));
    r.specular = page_loader::ColourOf(number(11, 0));
    r.flag12 = flag(12, 1);
    r.flag35 = flag(35, 0);
    r.wrap = flag(23, 0);
    r.flag36 = flag(36, 0);
    r.flipHorizontal = flag(7, 0);
    r.flipVertical = flag(8, 0);
    r.flag39 = flag(39, 1);
  }
  const int32_t type = element->GetType();
  // A group counts only when it has children. Its transparency comes from the frame's values, but
  // its shine does not; the flat types take both from there.
  const bool group = type == TypeGroup && element->GetNode() != nullptr && element->GetNode()->GetChildCount() > 0;
  if (values != nullptr && (group || page_loader::IsFlatSurfaceType(type))) {
    // Record 0 was filled above from the element's attributes. The keyed values of the frame
    // replace them here, so the page shows what applies at this frame: a Transparency of 25 gives
    // an opacity of 75.
    page->records[0].materialAlpha = 100.0 - (*values)[Transparency];
    if (page_loader::IsFlatSurfaceType(type)) page->records[0].shininess = (*values)[Shine];
  }
  // These flags are read again without a texture unit, and an answer replaces what the loop read
  // for the selected unit. The render flag belongs to the whole element and is read from surface
  // 0.
  uint8_t byte = 0;
  if (element->GetFlagValue(24, 0, &byte)) page->renderFlag = byte;
  if (element->GetFlagValue(23, 0, &byte)) page->records[0].wrap = byte;
  SurfaceSettings& current = page->records[size_t(page->currentSurface)];
  if (element->GetFlagValue(35, page->currentSurface, &byte)) current.flag35 = byte;
  if (element->GetFlagValue(36, page->currentSurface, &byte)) current.flag36 = byte;
  // The primitive is set after the records are complete and before the controls reload, so the
  // controls are drawn from matching data.
  page->SetPrimitive(element);
  if (page->WindowExists()) page->ReloadControls();
}

// The samples of the font page and the effects-style page show the text window's text, or their own.
void CStylePageLoader::SetSampleTextWindows(CStyleView& view, CWindow2D* window) {
  for (StylePage kind : {StylePage::Font, StylePage::EffectsStyle})
    if (IStyleFontPage* page = page_loader::FontPageOf(view, kind)) page->SetSampleTextWindow(window);
}

// Brings the style document in line with the element, then shows that style on both font pages. An
// element that is neither a 3D character nor a text window leaves the style as it was, and the
// pages are loaded from it all the same. Null is allowed, as the casts of null give null.
void CStylePageLoader::LoadFontPages(CStyleView& view, CPrimitive* element) {
  CStyleDoc& doc = view.GetDocument();
  SetSampleTextWindows(view, nullptr);
  if (auto* character = dynamic_cast<CCharacterPrimitive*>(element); character != nullptr && element->GetType() == TypeCharacter3D) {
    if (CFontData* data = character->GetFontData()) {
      // The character's font replaces the style's font except for the height, which is saved and
      // put back. A width of 0 lets the system choose the width that fits the height.
      const LONG height = doc.StyleFont().lfHeight;
      doc.StyleFont() = data->GetEnumLogFont()->elfLogFont;
      doc.StyleFont().lfHeight = height;
      doc.StyleFont().lfWidth = 0;
    }
  }
  if (auto* window = dynamic_cast<CWindow2D*>(element); window != nullptr && element->GetKind() == KindTextWindow) {
    // The window gives its style to the style record when it has one.
    window->SetStyle(doc.StyleFont(), doc.StyleEffects());
    // Tells the browser to look the style up by name for a Morvent font or a style linked to a
    // bitmap font.
    const bool byName = IsMorventFont(doc.StyleFont()) || doc.StyleEffects().GetBitmapFontPointer() != nullptr;
    view.Host().ShowStyleFontInBrowser(doc.StyleFont(), doc.StyleEffects(), byName);
    SetSampleTextWindows(view, window);
  }
  // The pages are filled after the style has been taken from the element; pushing earlier would
  // show the style of the element before.
  PushStyleToFontPages(view);
  const bool textWindow = element != nullptr && element->GetKind() == KindTextWindow;
  if (IStyleFontPage* font = page_loader::FontPageOf(view, StylePage::Font)) font->SetTextWindowSelected(textWindow);
  CStylePropSheet* sheet = view.GetSheet();
  IStylePage* active = sheet != nullptr ? sheet->GetActivePage() : nullptr;
  IStylePage* effects = view.GetPage(StylePage::EffectsStyle);
  // The effects-style page in front is loaded a second time with the reload flag set. The flag is
  // cleared again below on every path, so it is raised just for this one load.
  if (active != nullptr && active == effects && effects->WindowExists()) {
    doc.SetReloadFlag(1);
    if (IStyleFontPage* page = page_loader::FontPageOf(view, StylePage::EffectsStyle)) page->LoadFromDocument(doc);
  }
  doc.SetReloadFlag(0);
}

// Loads both font pages from the style document and then has the scene document's views refresh,
// with this view named as the sender. The pages go first, so that views that refresh find them up
// to date.
void CStylePageLoader::PushStyleToFontPages(CStyleView& view) {
  CStyleDoc& doc = view.GetDocument();
  for (StylePage kind : {StylePage::Font, StylePage::EffectsStyle})
    if (IStyleFontPage* page = page_loader::FontPageOf(view, kind)) page->LoadFromDocument(doc);
  if (CTimelineDoc* source = doc.GetStyleSource()) source->NotifyViews(&view, kHintRefreshAll, nullptr);
}

void CStylePageLoader::ReloadEffectsStyleControls(CStyleView& view) {
  if (IStyleFontPage* page = page_loader::FontPageOf(view, StylePage::EffectsStyle)) page->LoadFromDocument(view.GetDocument());
}

void CStylePageLoader::ApplyFaceName(CStyleView& view, const std::string& face) {
  if (IStyleFontPage* page = page_loader::FontPageOf(view, StylePage::Font)) page->SelectFace(face);
}

// The reverse of PushStyleToFontPages: each page writes its fields into the style document's font
// and effects. The font page goes first, so where both write the same field the effects-style
// page's value stands.
void CStylePageLoader::CommitPagesToStyle(CStyleView& view) {
  CStyleDoc& doc = view.GetDocument();
  for (StylePage kind : {StylePage::Font, StylePage::EffectsStyle})
    if (IStyleFontPage* page = page_loader::FontPageOf(view, kind)) page->CommitToStyle(doc.StyleFont(), doc.StyleEffects());
}

// ---- lights ----

void CStylePageLoader::LoadLightsOf(CStyleView& view, CSceneElements* sceneRecord) {
  // Loads every light that has values at the frame and resets its base colour. As LoadLightEntry
  // moves CurrentLight, the page ends up on the last numbered light of the walk.
  CLightsPropPage* page = LightsPage(view);
  // A scene document must be bound even when a scene record supplies the graph.
  CSceneGraph* graph = view.GetDocument().GetStyleSource() != nullptr ? SceneOf(view, sceneRecord) : nullptr;
  if (page == nullptr || graph == nullptr) return;
  const int32_t frame = view.GetCurrentFrame();
  for (CNode* node = graph->GetNextNode(nullptr); node != nullptr; node = graph->GetNextNode(node)) {
    CPrimitive* element = node->GetPrimitive();
    // Nodes that end before the frame are passed over early; one that has not begun yet is caught
    // by the test for values below.
    if (element == nullptr || element->GetKind() != KindLight || node->GetOutFrame() < frame) continue;
    if (FrameValuesRef values = node->GetFrameValues(frame, 0, false)) LoadLight(view, element, *values, true);
  }
  page->ReloadControls();
  if (CCameraPropPage* camera = CameraPage(view)) camera->ReloadControls();
}

// Loads one light with its keyed values at a frame. The element's own state goes in first through
// LoadLightEntry, and the keyed colour then replaces the colour read there. Without resetColour
// the base colour stays, so a light dimmed to black can get its hue back.
void CStylePageLoader::LoadLight(CStyleView& view, CPrimitive* element, const FrameValues& values, bool resetColour) {
  CLightsPropPage* page = LightsPage(view);
  if (page == nullptr || element == nullptr) return;
  LoadLightEntry(view, element);
  const uint32_t colour = page_loader::ColourOf(values[RGBADiffuse]);
  const int32_t number = page_loader::LightNumberOf(element);
  if (number >= 1 && number <= 6) {
    // Lights 1 to 6 sit in entries 0 to 5, so light 3 is entry 2. The generic parameters Shine and
    // Focus carry the attenuation and the angle of a light, rounded to whole numbers: 12.6 becomes
    // 13.
    LightRecord& entry = page->Lights[size_t(number - 1)];
    entry.Color = colour;
    entry.Intensity = ColorValue(colour);
    if (resetColour) entry.BaseColor = colour;
    entry.Attenuation = int32_t(std::lround(values[Shine]));
    entry.Angle = int32_t(std::lround(values[Focus]));
  } else if (number == 0) {
    page->GlobalColor = colour;
    page->GlobalIntensity = ColorValue(colour);
    if (resetColour) page->GlobalBaseColor = colour;
  }
  // The light takes on the keyed colour too. ApplyLightEdit compares the page's colour with the
  // light's to decide whether to set a key, so the two must agree after a load.
  if (auto* light = dynamic_cast<CLightPrimitive*>(element)) light->SetColor(colour, 0);
}

// Copies what the light element itself holds, without keyed values, so intensity, attenuation and
// angle are not touched. For lights 1 to 6 it also makes the light the current one on the page, a
// side effect callers have to count on.
void CStylePageLoader::LoadLightEntry(CStyleView& view, CPrimitive* element) {
  CLightsPropPage* page = LightsPage(view);
  auto* light = dynamic_cast<CLightPrimitive*>(element);
  if (page == nullptr || light == nullptr) return;
  const int32_t number = light->GetLightIndex();
  if (number >= 1 && number <= 6) {
    LightRecord& entry = page->Lights[size_t(number - 1)];
    entry.Type = light->GetLightKind();
    entry.Color = light->GetColor(0);
    entry.On = light->IsActive() ? 1 : 0;
    entry.IconVisible = light->IsIconVisible() ? 1 : 0;
    page->CurrentLight = number - 1;
  } else if (number == 0) {
    page->GlobalColor = light->GetColor(0);
  }
}

// Empties the page's entry for a light that is gone or could not be created. The base colour is
// left in place, and the scene itself is not changed. Number 0 clears the global light; numbers
// outside 0 to 6 just reload the controls.
void CStylePageLoader::ClearLightEntry(CStyleView& view, int32_t number) {
  CLightsPropPage* page = LightsPage(view);
  if (page == nullptr) return;
  if (number >= 1 && number <= 6) {
    LightRecord& entry = page->Lights[size_t(number - 1)];
    entry.On = entry.IconVisible = 0;
    entry.Type = 0;
    entry.Color = 0;
    entry.Intensity = entry.Attenuation = entry.Angle = 0;
  } else if (number == 0) {
    page->GlobalColor = 0;
    page->GlobalIntensity = 0;
  }
  page->ReloadControls();
}

// Refreshes one light by its number from the element's own state. Unlike the overload with frame
// values, it leaves intensity, attenuation and angle as the page has them.
void CStylePageLoader::LoadLight(CStyleView& view, int32_t light) {
  CSceneGraph* graph = SceneOf(view, nullptr);
  CNode* node = graph != nullptr ? graph->GetLightNode(light) : nullptr;
  if (node == nullptr) return;
  LoadLightEntry(view, node->GetPrimitive());
  if (CLightsPropPage* page = LightsPage(view)) page->ReloadControls();
}

// The number is read from the node's element, so this has to be called while the node still holds
// its light.
void CStylePageLoader::ClearLight(CStyleView& view, CNode* light) {
  const int32_t number = light != nullptr ? page_loader::LightNumberOf(light->GetPrimitive()) : -1;
  if (number >= 0) ClearLightEntry(view, number);
}

// Without a graph or a camera the page is filled from null and its controls are still reloaded, so
// it does not go on showing the settings of a scene that is no longer bound.
void CStylePageLoader::ReloadCameraControls(CStyleView& view) {
  CCameraPropPage* page = CameraPage(view);
  if (page == nullptr) return;
  CTimelineDoc* doc = view.GetDocument().GetStyleSource();
  CSceneGraph* graph = doc != nullptr ? doc->GetSceneGraph() : nullptr;
  page->FillFromCamera(graph != nullptr ? graph->GetCameraElement() : nullptr);
  page->ReloadControls();
}

// ---- loops and pauses ----

void CStylePageLoader::LoadLoopPage(CStyleView& view, CSceneElements* sceneRecord) {
  CLoopPropPage* page = LoopPage(view);
  CSceneGraph* graph = view.GetDocument().GetStyleSource() != nullptr ? SceneOf(view, sceneRecord) : nullptr;
  if (page == nullptr || graph == nullptr) return;
  const int32_t frame = view.GetCurrentFrame();
  // Loading asks for the node with create false; the apply functions pass true when a loop or a
  // pause is switched on.
  bool create = false;
  CNode* events = graph->GetEventsNode(&create, std::string());
  CPrimitive* element = events != nullptr ? events->GetPrimitive() : nullptr;
  std::unique_ptr<LoopInfo> loop = element != nullptr ? element->GetLoopInfo(frame) : nullptr;
  if (loop) {
    page->loopEnabled = loop->enabled;
    page->start = loop->start;
    page->end = loop->end;
    // Endless loops are stored as positive infinity, which must be caught before the conversion
    // below, since infinity has no integer value. Finite counts lose their fraction and stop at
    // 50: 3.7 shows as 3 and 80 as 50.
    if (std::isinf(loop->iterations) && loop->iterations > 0) {
      page->endless = true;  // the count shown before stays
    } else {
      page->endless = false;
      page->count = std::min(int32_t(std::trunc(loop->iterations)), 50);
    }
  } else {
    page->loopEnabled = false;
    page->count = 0;
    page->endless = false;
    // The suggested range for a new loop runs from the current frame to the last out frame of the
    // scene.
    page->start = frame;
    page->end = graph->GetLastOutFrame();
  }
  FrameValuesRef values = events != nullptr ? events->GetFrameValues(frame, 0, false) : FrameValuesRef();
  if (values) {
    // One parameter carries both the switch and the position: 0 means no pause, and any whole
    // number above it is the position. A value of 2 thus gives an enabled pause at position 2.
    page->pauseEnabled = int32_t(values[PauseEnabled]) != 0;
    page->pausePosition = int32_t(values[PauseEnabled]);
    page->pauseType = int32_t(values[PauseType]);
    page->pauseTimeout = int32_t(values[PauseTimeout]);
    // The timeout of type 3 is remembered separately, and the branch without values leaves it
    // alone.
    if (values[PauseType] == 3.0) page->type3Timeout = page->pauseTimeout;
  } else {
    page->pauseEnabled = false;
    page->pausePosition = 0;
    page->pauseType = 0;
    page->pauseTimeout = 0;
  }
  if (page->WindowExists()) page->ReloadControls();
}

// ---------------------------------------------------------------------------------------------------
// Applying

LRESULT CStylePageLoader::OnPageChanged(CStyleView& view, IStylePage* page, LPARAM code) {
  if (page == nullptr) return 0;
  CTimelineDoc* doc = view.GetDocument().GetStyleSource();
  const StylePage kind = page->Kind();
  if (view.Host().IsPlayoutMode()) {
    // Only the playout page is served; its own apply runs on the scene document.
    if (kind == StylePage::Playout && doc != nullptr) {
      doc->SetColourTargetPage(5);
      ApplyWithPage(page, *doc);
    }
    return 0;
  }
  switch (kind) {
    case StylePage::Font:
    case StylePage::EffectsStyle:
      // On the effects-style page, code 1 just directs the colour palette to that page; the style
      // is not committed.
      if (doc != nullptr && kind == StylePage::EffectsStyle && code == 1) {
        doc->SetColourTargetPage(1);
        return 0;
      }
      // The commit comes first because the main frame is sent the style document's font and
      // effects, which hold the old style until the pages have written theirs.
      CommitPagesToStyle(view);
      view.Host().SendStyleToMainFrame(view.GetDocument().StyleFont(), view.GetDocument().StyleEffects());
      if (doc != nullptr) doc->UpdateFontBar(true);
      return 0;
    case StylePage::Position: ApplyPositionEdit(view, code); return 0;
    case StylePage::Camera: ApplyCameraEdit(view, code); return 0;
    case StylePage::Lights:
      if (doc != nullptr && doc->GetSceneGraph() != nullptr) ApplyLightEdit(view, code);
      return 0;
    case StylePage::Surface:
      // This must be tested before unpacking: -99 would otherwise read as surface 65437 with
      // attribute 65535.
      if (code == -99) {
        if (doc != nullptr) doc->SetColourTargetPage(3);  // a colour was picked on the page
        return 0;
      }
      // The low word is the surface and the high word the attribute number. A code of 1048578
      // (0x100002) means surface 2, attribute 16, its horizontal scale.
      ApplySurfaceEdit(view, int32_t(code & 0xFFFF), int32_t((uint32_t(code) >> 16) & 0xFFFF));
      return 0;
    case StylePage::Bevel:
      if (doc != nullptr) ApplyBevelEdit(view, code);
      return 0;
    case StylePage::Loop: {
      CSceneGraph* graph = doc != nullptr ? doc->GetSceneGraph() : nullptr;
      if (graph == nullptr || LoopPage(view) == nullptr) return 0;
      // Codes 15, 19 and 20 concern the loop, and 21 to 23 the pause. Any other code leaves before
      // the recording is flushed.
      if (code == 15 || code == 19 || code == 20) {
        ApplyLoopEdit(view, code);
      } else if (code == 21 || code == 22 || code == 23) {
        ApplyPauseEdit(view, code);
      } else {
        return 0;
      }
      graph->FlushKeyFrameRecording();
      return 0;
    }
    case StylePage::Message:
      // The message page sets its colour target itself.
      if (doc != nullptr) ApplyWithPage(page, *doc);
      return 0;
    case StylePage::Playout:
      if (doc != nullptr) {
        doc->SetColourTargetPage(5);
        ApplyWithPage(page, *doc);
      }
      return 0;
    default: return 0;
  }
}

// Pages that apply themselves offer ISceneApplyPage; for a page without it, such as a placeholder,
// nothing happens.
void CStylePageLoader::ApplyWithPage(IStylePage* page, CTimelineDoc& doc) {
  if (auto* applying = dynamic_cast<ISceneApplyPage*>(page)) applying->ApplyWithSceneDoc(doc);
}

// Takes ownership of the event at once. If no document is bound or it has no undo list, the event
// is deleted on return, so callers must not use or delete it after this call.
void CStylePageLoader::PushUndo(CStyleView& view, CUndoEvent* event) {
  std::unique_ptr<CUndoEvent> owned(event);
  CTimelineDoc* doc = view.GetDocument().GetStyleSource();
  if (doc != nullptr && doc->GetUndoList() != nullptr) doc->GetUndoList()->Push(owned.release());
}

// Closes the undo step that ApplyPositionEdit keeps open during a drag. The event is taken out of
// the view first, so it is closed once; it is dropped if no document is bound or its Do reports
// failure, and the recording is then not flushed.
void CStylePageLoader::FinishPendingUndo(CStyleView& view) {
  std::unique_ptr<CUndoEvent> undo = view.TakePendingKeyframeUndo();
  CTimelineDoc* doc = view.GetDocument().GetStyleSource();
  if (!undo || doc == nullptr || !undo->Do()) return;
  PushUndo(view, undo.release());
  if (CSceneGraph* graph = doc->GetSceneGraph()) graph->FlushKeyFrameRecording();
}

// Writes a check box, the global keyframes switch or one of parameters 0 to 11 to the selection.
// The two special codes are handled before the range check and do not need a current node.
void CStylePageLoader::ApplyPositionEdit(CStyleView& view, LPARAM code) {
  CTimelineDoc* doc = view.GetDocument().GetStyleSource();
  CXYZParamPage* page = PositionPage(view);
  if (doc == nullptr || page == nullptr) return;
  if (code == kXYZCheckBoxesCode) {
    doc->ApplyToSelectedElements(30, page->lockAspect != 0);
    doc->ApplyToSelectedElements(31, page->relative != 0);
    return;
  }
  if (code == kXYZGlobalKeyframesCode) {
    doc->ToggleGlobalKeyframes();
    return;
  }
  if (code < 0 || code > 11) return;
  CNode* node = doc->GetCurrentNode();
  if (node == nullptr || doc->GetSceneGraph() == nullptr) return;
  const int32_t frame = view.GetCurrentFrame();
  // A drag calls this many times, and the pending event is kept as long as frame and node stay the
  // same, so dragging a value from 10 to 40 becomes one undo step. Another frame or node starts a
  // new event, built before the value is written.
  auto* pending = dynamic_cast<CUndoModKF*>(view.GetPendingKeyframeUndo());
  if (pending == nullptr || pending->GetFrame() != frame || pending->GetNode() != node)
    view.SetPendingKeyframeUndo(std::make_unique<CUndoModKF>(node, frame));
  doc->SetSelectionParameter(int32_t(code), frame, page->GetParam(int32_t(code)), &view);
  // While the button is held the drag goes on under the same undo step.
  if (!view.Host().IsLeftButtonDown()) FinishPendingUndo(view);
}

// Makes sure the scene has a camera of the projection type the page shows, gives it the page's
// lens and clipping values, and keys the lens at the current frame. Creating the camera and keying
// the lens are separate undo steps.
void CStylePageLoader::ApplyCameraEdit(CStyleView& view, LPARAM code) {
  CTimelineDoc* doc = view.GetDocument().GetStyleSource();
  CSceneGraph* graph = doc != nullptr ? doc->GetSceneGraph() : nullptr;
  CCameraPropPage* page = CameraPage(view);
  if (graph == nullptr || page == nullptr) return;
  CNode* node = graph->GetCameraNode();
  if (node == nullptr) {
    // A scene without a camera gets its default camera, as an undo step of its own.
    node = graph->CreateCamera(page->projection);
    if (node == nullptr) return;
    graph->AddNode(node, nullptr, -1, true);
    PushUndo(view, new CUndoAddNode(node));
  }
  CPrimitive* camera = node->GetPrimitive();
  // Projection 0 asks for the orthographic camera, any other value for the perspective one. A
  // camera already of the right type is kept.
  const int32_t wanted = page->projection == 0 ? TypeOrthoCamera : TypePerspectiveCamera;
  if (camera != nullptr && camera->GetType() != wanted) {
    ISceneObjectFactory* factory = GetSceneObjectFactory();
    CPrimitive* replacement = factory != nullptr ? factory->CreateCamera(page->projection == 1) : nullptr;
    if (replacement != nullptr) {
      // These clip and aspect values are just a start; the page's own values are set below for the
      // old and the new camera alike.
      if (auto* projection = dynamic_cast<ICameraElement*>(replacement)) projection->SetProjection(page->lens, 0.01, 100.0, -1.0);
      // The node and the graph are both pointed at the new camera before the old one is deleted,
      // since either would otherwise be left with a dangling pointer. SetPrimitive hands the old
      // element back, and it is owned here from then on.
      CPrimitive* old = node->SetPrimitive(replacement);
      replacement->SetNode(node);
      graph->SetCameraElement(replacement);
      delete old;
      camera = replacement;
    }
  }
  if (auto* projection = dynamic_cast<ICameraElement*>(camera))
    projection->SetProjection(page->lens, double(page->nearClip), double(page->farClip), double(page->aspect));
  // The lens is keyed through SetSelectionParameter, which takes no node, so the camera has to be
  // selected first. The selection of other views follows by the hint.
  if (!doc->IsNodeSelected(node, nullptr)) {
    doc->SelectNode(node, true, false, false, nullptr);
    doc->NotifyViews(&view, kHintSelectNode, node);
  }
  const int32_t frame = view.GetCurrentFrame();
  // The event is built before the key is written and Do is called after it; with the order
  // changed, the event would be built on a node that already has the new lens.
  auto undo = std::make_unique<CUndoModKF>(page_loader::TopLevelOf(node), frame);
  doc->SetSelectionParameter(Focus, frame, page->lens, &view);
  undo->Do();
  PushUndo(view, undo.release());
  // The change code travels in the high word of the hint, above the hint number itself.
  doc->NotifyViews(&view, (uint32_t(code) << 16) + kHintCamera, camera);
}

// A light's key goes on the light's own node, under an undo step of its top-level node.
void CStylePageLoader::KeyLight(CStyleView& view, CNode* light, int32_t parameter, double value) {
  CTimelineDoc* doc = view.GetDocument().GetStyleSource();
  const int32_t frame = view.GetCurrentFrame();
  auto undo = std::make_unique<CUndoModKF>(page_loader::TopLevelOf(light), frame);
  doc->SetNodeParameter(light, parameter, frame, value, &view);
  undo->Do();
  PushUndo(view, undo.release());
}

// Finds or creates the light an edit is for, writes the edit to it, keys what is animated, and
// reloads the pages. Codes outside 1 to 8 are ignored.
void CStylePageLoader::ApplyLightEdit(CStyleView& view, LPARAM code) {
  CTimelineDoc* doc = view.GetDocument().GetStyleSource();
  CSceneGraph* graph = doc != nullptr ? doc->GetSceneGraph() : nullptr;
  CLightsPropPage* page = LightsPage(view);
  if (graph == nullptr || page == nullptr || code < 1 || code > 8) return;
  // The page became active: the font bar's palette now edits the lights; no light is touched.
  if (code == CLightsPropPage::kPageActivated) {
    doc->SetColourTargetPage(2);
    return;
  }
  // The page counts its lights from 0 and the graph from 1, so CurrentLight 2 means light 3.
  // Choosing or switching a light goes by the entry last touched, which need not be the current
  // one. A global change uses number 0.
  int32_t number = page->CurrentLight + 1;
  if (code == CLightsPropPage::kLightChosen || code == CLightsPropPage::kLightSwitched) number = page->LastTouched + 1;
  if (code == CLightsPropPage::kGlobalChanged) number = 0;
  if (number < 0 || number > 6) return;
  // The edit as the page holds it now: the hints below reload the page from the scene.
  const LightRecord edited = number > 0 ? page->Lights[size_t(number - 1)] : LightRecord{};
  const COLORREF editedGlobal = page->GlobalColor, editedGlobalBase = page->GlobalBaseColor;
  CNode* node = graph->GetLightNode(number);
  // An edit of a light the scene lacks creates it, as an undo step of its own ahead of the edit's.
  // If that fails, the page's entry is emptied so that it does not show a light that is not there.
  if (node == nullptr) {
    node = graph->CreateLight(number);
    if (node == nullptr) {
      ClearLightEntry(view, number);
      return;
    }
    graph->AddNode(node, nullptr, -1, true);
    PushUndo(view, new CUndoAddNode(node));
  }
  // This hint can reload the page, which is why the code below works with the copies taken above
  // and not with the page's fields.
  doc->NotifyViews(&view, kHintSelectNode, node);
  auto* light = dynamic_cast<CLightPrimitive*>(node->GetPrimitive());
  const LightRecord* entry = number > 0 ? &edited : nullptr;
  const COLORREF colour = entry != nullptr ? entry->Color : editedGlobal;
  // The colour the page holds for the light; true when it changed the light.
  auto setColour = [&]() {
    // Without a light the old colour is taken to be the new one, so no change is reported and no
    // key is set.
    const uint32_t before = light != nullptr ? light->GetColor(0) : colour;
    if (light != nullptr) light->SetColor(colour, 0);
    return colour != before;
  };
  int32_t parameter = -1;
  double value = 0.0;
  switch (code) {
    case CLightsPropPage::kGlobalChanged:
    case CLightsPropPage::kLightChanged:
      if (light != nullptr && entry != nullptr) light->SetIconVisible(entry->IconVisible != 0);
      // The key is set only on a real change of colour; switching just the icon thus adds no
      // colour key.
      if (setColour()) parameter = RGBADiffuse, value = double(colour);
      break;
    case CLightsPropPage::kLightSwitched:
      // The switch goes straight to the light element. No parameter is chosen, so no key is set
      // and the views get the hint below.
      if (light != nullptr && entry != nullptr) light->SetActive(entry->On != 0, false);
      break;
    case CLightsPropPage::kTypeChanged:
      // ChangeLightType may delete the element that the local light pointer refers to, so nothing
      // after this case may use that pointer.
      if (number > 0) {
        page->Lights[size_t(number - 1)].Type = edited.Type;  // the type picked, not the one reloaded
        ChangeLightType(view, number);
      }
      break;
    case CLightsPropPage::kAttenuationChanged:
      // The page's colour goes to the light here without a key of its own; the key set afterwards
      // is for the attenuation, kept in Shine.
      setColour();
      if (entry != nullptr) parameter = Shine, value = entry->Attenuation;
      break;
    case CLightsPropPage::kAngleChanged:
      setColour();
      // Focus, which holds the lens on a camera, holds the angle on a light.
      if (entry != nullptr) parameter = Focus, value = entry->Angle;
      break;
    default: break;
  }
  // KeyLight adds an undo step with the key. Edits without a parameter, such as choosing a light,
  // tell the views directly instead.
  if (parameter >= 0) KeyLight(view, node, parameter, value);
  else doc->NotifyViews(&view, kHintLightColour, node);
  // The base colours are reset only when another light was chosen, as its hue is then to be taken
  // from the scene.
  UpdatePages(view, code == CLightsPropPage::kLightChosen, nullptr);
  // The chosen colours are the page's own: the reloads above keep what the operator set, so that an
  // intensity of 0 (black) keeps the hue to come back to.
  if (code != CLightsPropPage::kLightChosen && code != CLightsPropPage::kTypeChanged) {
    if (number > 0) page->Lights[size_t(number - 1)].BaseColor = edited.BaseColor;
    else page->GlobalBaseColor = editedGlobalBase;
  }
  page->ColorChanged = 0;
  page->RefreshLight();
}

// Replaces the element of a light node with one of the type the page shows, built from the old
// light; the node itself stays. Asking for the type the light already has does nothing.
void CStylePageLoader::ChangeLightType(CStyleView& view, int32_t number) {
  CSceneGraph* graph = SceneOf(view, nullptr);
  CLightsPropPage* page = LightsPage(view);
  CNode* node = graph != nullptr && number >= 1 && number <= 6 ? graph->GetLightNode(number) : nullptr;
  auto* light = node != nullptr ? dynamic_cast<CLightPrimitive*>(node->GetPrimitive()) : nullptr;
  if (light == nullptr || page == nullptr) return;
  const int32_t type = page->Lights[size_t(number - 1)].Type;
  if (type == light->GetLightKind()) return;
  // The light being replaced is taken out of the count first. With a count of 6 this gives 5, so
  // the change passes the limit; without it, a full set of lights could not change type. The count
  // is restored at the end whether or not the light was replaced.
  graph->AdjustLightCount(-1);
  if (graph->GetLightCount() < 6) {
    std::unique_ptr<CLightPrimitive> made;
    switch (type) {
      case 1: made = std::make_unique<CDirectionalLightPrimitive>(*light); break;
      case 2: made = std::make_unique<CPositionalLightPrimitive>(*light); break;
      case 3: made = std::make_unique<CSpotLightPrimitive>(*light); break;
      default: break;
    }
    // A type outside 1 to 3 or a light that does not prove valid leaves the old light in place;
    // the rejected one is deleted by its owner.
    if (made && made->IsValidLight()) {
      CLightPrimitive* replacement = made.release();
      // Ownership passes to the node before the old light is deleted, so the node does not hold a
      // deleted element at any point.
      CPrimitive* old = node->SetPrimitive(replacement);
      replacement->SetNode(node);
      delete old;
    }
  }
  graph->AdjustLightCount(1);
}

// The change code is itself the attribute number, so one value is picked from the page and set on
// each node the document's walk yields. Unknown codes return before any node is touched.
void CStylePageLoader::ApplyBevelEdit(CStyleView& view, LPARAM code) {
  CTimelineDoc* doc = view.GetDocument().GetStyleSource();
  CBevelPropPage* page = BevelPage(view);
  if (doc == nullptr || page == nullptr) return;
  double value = 0.0;
  switch (code) {
    case 0: value = page->bevelMode; break;
    case 1: value = page->bevelDepth; break;
    case 2: value = page->bevelType; break;
    case 3: value = page->characterDepth; break;
    case 28: value = page->curveSmoothness; break;
    default: return;
  }
  for (CNode* node = doc->NextSceneNode(nullptr, nullptr); node != nullptr; node = doc->NextSceneNode(node, nullptr)) {
    CPrimitive* element = node->GetPrimitive();
    if (element == nullptr) continue;
    element->SetDoubleValue(int32_t(code), 0, value);
    // The high word tells the views which attribute changed, and the node is the object of the
    // hint.
    doc->NotifyViews(&view, (uint32_t(code) << 16) + kHintAttributes, node);
  }
}

namespace page_loader {

// The key parameter of an animated surface attribute (surface 0), -1 for others.
int32_t SurfaceKeyParameter(int32_t code, int32_t unit) {
  // Adding the texture unit picks that unit's own parameter, so TexXScale for unit 1 is TexXScale
  // + 1. This depends on the units' parameters following one another in the numbering.
  switch (code) {
    case 4: return Shine;
    case 5: return Transparency;
    case 16: return TexXScale + unit;
    case 17: return TexYScale + unit;
    case 18: return Tex1XPos + unit;
    case 19: return Tex1YPos + unit;
    case 20: return TexRot + unit;
    case 40: return LODBias;
    default: return -1;
  }
}

// Must list the same codes as SurfaceKeyParameter, as a code missing here would be keyed as 0.
// Opacity is turned back into transparency: a materialAlpha of 70 is keyed as 30.
double SurfaceKeyValue(int32_t code, const SurfaceSettings& r) {
  switch (code) {
    case 4: return r.shininess;
    case 5: return 100.0 - r.materialAlpha;
    case 16: return r.xScale;
    case 17: return r.yScale;
    case 18: return r.xOffset;
    case 19: return r.yOffset;
    case 20: return r.rotation;
    case 40: return r.blur;
    default: return 0.0;
  }
}

// The two range tests depend on the numbering of the element types: a type inserted between the
// bounds would be keyed as well.
bool KeysAnySurfaceParameter(int32_t type) {
  return (type >= TypeCharacter3D && type <= Type2DObject) || type == TypeWindow2D ||
         (type >= TypeVideoRegion && type <= Type2DChar) || type == TypeFlipbook || type == Type3DTemplate;
}

}  // namespace page_loader

// Applies one surface attribute to each node the document's walk yields, in two steps: a key for
// the animated attributes of surface 0, then the attribute on the element itself under its undo
// events. Surface 0 stands for the whole element, and the numbers above it for its parts.
void CStylePageLoader::ApplySurfaceEdit(CStyleView& view, int32_t surface, int32_t code) {
  CTimelineDoc* doc = view.GetDocument().GetStyleSource();
  CSurfacePropPage* page = SurfacePage(view);
  if (doc == nullptr || page == nullptr || surface < 0 || size_t(surface) >= page->records.size()) return;
  // The edit as the page holds it now: the hints below reload the page from the scene.
  const SurfaceSettings r = page->records[size_t(surface)];
  const uint8_t renderFlag = page->renderFlag;
  const int32_t unit = page->textureUnit;
  const int32_t frame = view.GetCurrentFrame();
  for (CNode* node = doc->NextSceneNode(nullptr, nullptr); node != nullptr; node = doc->NextSceneNode(node, nullptr)) {
    // For a movie the attribute goes to its picture, while keys and undo events stay with the
    // movie's node.
    CPrimitive* element = page_loader::SurfaceElementOf(node->GetPrimitive());
    if (element == nullptr) continue;
    const int32_t type = element->GetType();
    // 1. Animated attributes of surface 0 are keyed.
    const int32_t parameter = surface == 0 ? page_loader::SurfaceKeyParameter(code, unit) : -1;
    if (parameter >= 0) {
      // A group with children takes a transparency key but no other surface key through this test.
      const bool group = type == TypeGroup && node->GetChildCount() > 0;
      if ((group && parameter == Transparency) || page_loader::KeysAnySurfaceParameter(type)) {
        doc->SetNodeParameter(node, parameter, frame, page_loader::SurfaceKeyValue(code, r), &view);
        // During a drag the recording is left open; it is flushed by the edit that arrives after
        // the button is released.
        if (!view.Host().IsLeftButtonDown())
          if (CSceneGraph* graph = doc->GetSceneGraph()) graph->FlushKeyFrameRecording();
      }
    }
    // Part numbers run up to and including the part count, so surface 2 exists on an element with
    // 2 parts. Elements with fewer parts are skipped here, after the keying step.
    if (surface > element->GetPartCount()) continue;
    // 2. The attribute itself, under its undo event.
    auto undo = std::make_unique<CUndoAttributeChange>(code, surface, node);
    // The material and texture-mode attributes the attribute-change event does not cover.
    std::unique_ptr<CUndoSurfaceAttribute> surfaceUndo = CUndoSurfaceAttribute::For(code, surface, unit, node);
    switch (code) {
      case 4: element->SetDoubleValue(4, surface, r.shininess, unit); break;
      case 5:
        // For these two types the transparency of surface 0 is a node parameter and not an element
        // attribute; their other surfaces use the attribute.
        if ((type == TypeCharacter3D || type == Type3DTemplate) && surface == 0)
          doc->SetNodeParameter(node, Transparency, frame, 100.0 - r.materialAlpha, &view);
        else
          element->SetDoubleValue(5, surface, 100.0 - r.materialAlpha, unit);
        break;
      case 6: element->SetDoubleValue(6, surface, 100.0 - r.textureAlpha, unit); break;
      // Flags are reduced to 0 or 1 before they are stored, except attribute 12, which is passed
      // on as the page holds it.
      case 7: element->SetFlagValue(7, surface, uint8_t(r.flipHorizontal != 0), unit); break;
      case 8: element->SetFlagValue(8, surface, uint8_t(r.flipVertical != 0), unit); break;
      case 12: element->SetFlagValue(12, surface, r.flag12, unit); break;
      case 23: element->SetFlagValue(23, surface, uint8_t(r.wrap != 0), unit); break;
      case 35: element->SetFlagValue(35, surface, uint8_t(r.flag35 != 0), unit); break;
      case 36: element->SetFlagValue(36, surface, uint8_t(r.flag36 != 0), unit); break;
      case 39: element->SetFlagValue(39, surface, uint8_t(r.flag39 != 0), unit); break;
      case 9: element->SetIntValue(9, surface, r.textureMode, unit); break;
      case 14: element->SetIntValue(14, surface, r.sourceKind, unit); break;
      case 41: element->SetIntValue(41, surface, r.wrapMode, unit); break;
      case 42: element->SetIntValue(42, surface, r.texGenMode, unit); break;
      case 10: element->SetDoubleValue(10, surface, double(r.diffuse), unit); break;
      case 11: element->SetDoubleValue(11, surface, double(r.specular), unit); break;
      case 16: element->SetDoubleValue(16, surface, r.xScale, unit); break;
      case 17: element->SetDoubleValue(17, surface, r.yScale, unit); break;
      case 18: element->SetDoubleValue(18, surface, r.xOffset, unit); break;
      case 19: element->SetDoubleValue(19, surface, r.yOffset, unit); break;
      case 20: element->SetDoubleValue(20, surface, r.rotation, unit); break;
      // The render flag belongs to the whole element, so it is written to surface 0 without a
      // texture unit, just as LoadSurfacePage reads it.
      case 24: element->SetFlagValue(24, 0, renderFlag); break;
      case 13: ApplyTextureSource(view, node, surface, unit, r); break;
      case 21: {
        ClearSurfaceSource(element, surface, unit);
        doc->NotifyViews(&view, (uint32_t(surface) << 16) + kHintFullPageAttribute, node);
        int32_t kind = 0;
        // Clearing can change the kind of source, so it is read back from the element and shown,
        // in place of the value the page had.
        if (element->GetIntValue(14, surface, &kind, unit)) page->records[size_t(surface)].sourceKind = kind;
        page->ReloadControls();
        break;
      }
      case 38:
        ApplyMovieSource(element, surface, unit, r.sourceName);
        // The hint carries a pointer to the name in the local copy, which lives until this
        // function returns; a view that needs the text later has to copy it.
        doc->NotifyViews(&view, (uint32_t(surface) << 16) + kHintSurface2, const_cast<std::string*>(&r.sourceName));
        break;
      default: break;
    }
    // Attributes 13, 21 and 38 are left out because their own cases deal with notifying the views.
    if (code != 13 && code != 21 && code != 38) doc->NotifyViews(&view, kHintLightColour, node);
    // Each event is pushed only if its Do reports success; otherwise it is deleted at the end of
    // this pass. The second one may be null, when the attribute is not one of its own.
    if (undo->Do()) PushUndo(view, undo.release());
    if (surfaceUndo && surfaceUndo->Do()) PushUndo(view, surfaceUndo.release());
  }
}

// The texture source of a surface record: a 2D text window of the scene, a colour ramp drawn into a
// picture, or a file the scene document's views load from the record's text.
void CStylePageLoader::ApplyTextureSource(CStyleView& view, CNode* node, int32_t surface, int32_t unit,
                                          const SurfaceSettings& r) {
  // The element is looked up again from the node, so a movie leads to its picture here as well.
  CTimelineDoc* doc = view.GetDocument().GetStyleSource();
  CPrimitive* element = page_loader::SurfaceElementOf(node->GetPrimitive());
  CSceneGraph* graph = doc != nullptr ? doc->GetSceneGraph() : nullptr;
  if (doc == nullptr || element == nullptr) return;
  // Kind 3 takes a text window by name. The textures are generated only when the element accepted
  // both the kind and the name, since generation works from what is stored.
  if (r.sourceKind == 3) {
    element->SetIntValue(AttrReleaseTexture, surface, 0, unit);
    if (element->SetIntValue(AttrTextureKind, surface, 3, unit) &&
        element->SetTextValue(AttrTextureName, surface, r.sourceName.c_str(), unit) && graph != nullptr)
      graph->GenerateObjectTextures(doc, nullptr, 0);
  } else if (r.sourceKind == 4) {
    CDib ramp;
    // The ramp is drawn before the element is touched, so a failure here leaves the surface with
    // the texture it had.
    if (!ramp.CreateDibFromAnchor(kRampTextureSide, kRampTextureSide, r.anchors, r.drawingCase)) return;
    element->SetIntValue(AttrReleaseTexture, surface, 0, unit);
    // The kind is 0 while the picture is handed over and becomes 4 as the last step, so a surface
    // that refused the picture is not marked as a ramp.
    element->SetIntValue(AttrTextureKind, surface, 0, unit);
    // The picture goes in first; the ramp and its name follow only when the surface took it.
    if (graph != nullptr && graph->SetPictureInViewContext(element, &ramp, surface, unit)) {
      LayerAnchors attribute{r.anchors, DrawingCasesDef(r.drawingCase)};
      element->SetObjectValue(AttrAnchors, surface, &attribute, unit);
      element->SetTextValue(AttrTextureName, surface, r.sourceName.c_str(), unit);
      element->SetIntValue(AttrTextureKind, surface, 4, unit);
    }
  } else {
    // The name is passed by address and belongs to the caller's record, so it is valid for the
    // length of this call.
    doc->NotifyViews(&view, (uint32_t(surface) << 16) + kHintSurface, const_cast<std::string*>(&r.sourceName));
    ApplyFileSource(element, surface, unit, r.sourceName);
  }
}

// A loop is stored as three hold keys at its end frame: switched on, length and iterations. A loop
// from 10 to 50 has its keys at frame 50 with a length of 40. Loops that conflict are removed
// first if the operator agrees.
void CStylePageLoader::ApplyLoopEdit(CStyleView& view, LPARAM code) {
  CTimelineDoc* doc = view.GetDocument().GetStyleSource();
  CSceneGraph* graph = doc != nullptr ? doc->GetSceneGraph() : nullptr;
  CLoopPropPage* page = LoopPage(view);
  if (graph == nullptr || page == nullptr) return;
  // The edit as the page holds it now: the hints below reload the page from the scene.
  const bool enabled = page->loopEnabled, endless = page->endless;
  const int32_t start = page->start, end = page->end, count = page->count;
  // The events node is asked for with create only when the loop is switched on; switching one off
  // in a scene without that node ends here.
  bool create = enabled;
  CNode* events = graph->GetEventsNode(&create, std::string());
  if (events == nullptr) return;
  auto undo = std::make_unique<CUndoModKF>(events, end);
  if (!enabled) {
    // With the loop off, only code 15 writes anything, a 0 at the end frame. Changing the range or
    // count of a disabled loop leaves the scene alone.
    if (code == 15) page_loader::KeyHold(events, LoopEnabled, end, 0.0);
  } else {
    bool refused = false;
    // The end must lie after the start, so a loop has a length of at least 1 frame.
    if (start >= end) {
      AskUser(kLoopRangeError, kLoopRangeErrorTitle, MB_OK | MB_ICONWARNING);
      refused = true;
    }
    CPrimitive* element = events->GetPrimitive();
    // Looks at each frame of the new range for an enabled loop that applies there.
    for (int32_t d = start; !refused && element != nullptr && d <= end; ++d) {
      std::unique_ptr<LoopInfo> met = element->GetLoopInfo(d);
      if (!met || !met->enabled) continue;
      // A loop with exactly the same range is the one being edited, not a conflict.
      const bool other = met->start != start || met->end != end;
      // A conflict needs an end of the other loop inside the new range, bounds included. For a new
      // loop from 20 to 60, one from 10 to 30 conflicts, but one from 10 to 80 encloses it and is
      // allowed.
      const bool meets = (met->end >= start && met->end <= end) || (met->start >= start && met->start <= end);
      if (!other || !meets) continue;
      char question[256];
      std::snprintf(question, sizeof question,
                    "This loop conflicts with an existing loop\nthat starts at frame %d and ends at frame %d\n\n"
                    "Overwrite these loop settings?",
                    met->start, met->end);
      if (AskUser(question, kLoopOverlapTitle, MB_YESNO | MB_ICONQUESTION) != IDYES) {
        refused = true;
        break;
      }
      // The removal is an undo step of its own, pushed before the new loop's step. Its event is
      // built on the other loop's end frame, because that is where its three keys sit.
      auto removal = std::make_unique<CUndoModKF>(events, met->end);
      for (int32_t p : {LoopEnabled, LoopFrames, LoopIterations}) events->DeleteKey(p, met->end);
      if (removal->Do()) PushUndo(view, removal.release());
      if (met->end > d) d = met->end;  // each loop met is asked about once
    }
    if (refused) {
      // The step for the new loop is dropped, and the page goes back to what the scene holds, so
      // the refused numbers do not stay on display.
      undo.reset();
      LoadLoopPage(view, nullptr);
    } else {
      // The events node is widened to cover the loop, and not shortened if it already reaches
      // further.
      if (start >= 0 && start < events->GetInFrame()) events->SetInFrame(start, false);
      if (events->GetOutFrame() < end) events->SetOutFrame(end, false, false);
      // Each key is set only if the one before it was accepted, so a refused switch key does not
      // leave a length or a count behind.
      if (page_loader::KeyHold(events, LoopEnabled, end, 1.0) &&
          page_loader::KeyHold(events, LoopFrames, end, double(end - start)))
        page_loader::KeyHold(events, LoopIterations, end,
                             endless ? std::numeric_limits<double>::infinity() : double(count));
      const int32_t now = doc->GetCurrentFrame();
      // When the loop is switched on or code 19 arrives and the current frame lies outside the
      // range, the time display moves to the start of the loop.
      if ((code == 15 || code == 19) && (now < start || now > end)) view.Host().MoveTimeDisplay(start);
      for (int32_t p : {LoopEnabled, LoopFrames, LoopIterations})
        doc->NotifyViews(&view, (uint32_t(p) << 16) + kHintNodeParam, events);
    }
  }
  // This hint is also sent after a refusal, since the node was asked for with create and may be
  // new to the views.
  if (enabled) doc->NotifyViews(&view, kHintNodeAdded, events);
  if (undo && undo->Do()) PushUndo(view, undo.release());
}

// Sets or clears the pause at the current frame on the events node, as one undo step. The page's
// fields are copied first for the same reason as in ApplyLoopEdit.
void CStylePageLoader::ApplyPauseEdit(CStyleView& view, LPARAM code) {
  CTimelineDoc* doc = view.GetDocument().GetStyleSource();
  CSceneGraph* graph = doc != nullptr ? doc->GetSceneGraph() : nullptr;
  CLoopPropPage* page = LoopPage(view);
  if (graph == nullptr || page == nullptr) return;
  const bool enabled = page->pauseEnabled;
  const int32_t type = page->pauseType, timeout = page->pauseTimeout;
  bool create = enabled;
  CNode* events = graph->GetEventsNode(&create, std::string());
  if (events == nullptr) return;
  const int32_t frame = view.GetCurrentFrame();
  auto undo = std::make_unique<CUndoModKF>(events, frame);
  if (enabled) {
    // A frame past the node's end extends the node up to it, so the pause has a place to sit; the
    // timing hint then tells the views.
    if (!events->IsFrameInRange(frame)) {
      if (frame > events->GetOutFrame()) events->SetOutFrame(frame, false, false);
      doc->NotifyViews(&view, kHintTiming, events);
    }
    // The events page says where the pause sits (before or after the frame); others pause before it.
    const int32_t position = page->pausePosition > 0 ? page->pausePosition : 1;
    // The hints, one for each of the three parameters, go out only if the node accepted the pause.
    if (events->SetPause(frame, position, type, timeout))
      for (int32_t p : {PauseEnabled, PauseType, PauseTimeout})
        doc->NotifyViews(&view, (uint32_t(p) << 16) + kHintNodeParam, events);
  } else if (code == 21) {
    // Only code 21 clears the pause. The other pause codes change nothing while it is off, though
    // the undo event is still asked whether there is something to record.
    page_loader::KeyHold(events, PauseEnabled, frame, 0.0);
  }
  if (enabled) doc->NotifyViews(&view, kHintNodeAdded, events);
  if (undo->Do()) PushUndo(view, undo.release());
}

// Reads the two timing values of the pause type's key at the current frame from the events node.
// Use a and b only when this returns true: without a graph or an events node they are not written.
bool CStylePageLoader::GetPauseKeyTiming(CStyleView& view, int32_t& a, int32_t& b) {
  CSceneGraph* graph = SceneOf(view, nullptr);
  bool create = false;
  CNode* events = graph != nullptr ? graph->GetEventsNode(&create, std::string()) : nullptr;
  int32_t previous = 0;
  return events != nullptr && events->GetKeyFrame(view.GetCurrentFrame(), PauseType, &a, &b, &previous);
}

namespace page_loader {

// A null element gives false, so a node without one is treated like an ordinary node by the timing
// functions.
bool IsPauseCarrier(const CPrimitive* element) {
  return element != nullptr && (element->GetType() == TypePause || element->GetType() == TypeEvent);
}

}  // namespace page_loader

// Gives the keys at the current frame the timing a and b throughout the scene. Pause and event
// nodes change the key of their pause type, other nodes key all their parameters, and loop nodes
// are left out. Returns true only if every node accepted.
bool CStylePageLoader::SetPauseKeyTiming(CStyleView& view, int32_t a, int32_t b) {
  CTimelineDoc* doc = view.GetDocument().GetStyleSource();
  CSceneGraph* graph = SceneOf(view, nullptr);
  if (doc == nullptr || graph == nullptr) return false;
  const int32_t frame = view.GetCurrentFrame();
  bool all = true;
  for (CNode* node = graph->GetNextNode(nullptr); node != nullptr; node = graph->GetNextNode(node)) {
    CPrimitive* element = node->GetPrimitive();
    if (element != nullptr && element->GetType() == TypeLoop) continue;
    if (page_loader::IsPauseCarrier(element)) {
      // The call stands to the left of the && so that it runs for every node; with the operands
      // swapped, the first failure would stop the remaining nodes from being keyed.
      all = node->SetKeyInterpolation(frame, PauseType, a, b, false) && all;
      doc->NotifyViews(&view, (uint32_t(PauseType) << 16) + kHintNodeParam, node);
    } else {
      all = node->KeyAllParameters(frame, a, b, true) && all;
      doc->NotifyViews(&view, (48u << 16) + kHintNodeParam, node);
    }
  }
  return all;
}

// Walks the same nodes as SetPauseKeyTiming and reverts the ease keys at the current frame on the
// ordinary ones. The result is false if any of those calls failed.
bool CStylePageLoader::ResetPauseKeyTiming(CStyleView& view) {
  CTimelineDoc* doc = view.GetDocument().GetStyleSource();
  CSceneGraph* graph = SceneOf(view, nullptr);
  if (doc == nullptr || graph == nullptr) return false;
  const int32_t frame = view.GetCurrentFrame();
  bool all = true;
  for (CNode* node = graph->GetNextNode(nullptr); node != nullptr; node = graph->GetNextNode(node)) {
    CPrimitive* element = node->GetPrimitive();
    if (element != nullptr && element->GetType() == TypeLoop) continue;
    if (page_loader::IsPauseCarrier(element)) {
      doc->NotifyViews(&view, (uint32_t(PauseType) << 16) + kHintNodeParam, node);
    } else {
      // Again the call comes first in the expression, so that one failure does not keep later
      // nodes from being reverted.
      all = node->RevertEaseKeys(frame) && all;
      doc->NotifyViews(&view, (48u << 16) + kHintNodeParam, node);
    }
  }
  return all;
}

}  // namespace kesto
