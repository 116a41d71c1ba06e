/*
 * Shows one element's texture, colour, filter and embed values on the surface page and sends user
 * edits back to the element. UpdateData(false) reads the current surface and unit into its record,
 * rebuilds the lists and decides which controls are usable; UpdateData(true) gathers the filters
 * and check boxes. A value handler changes the current record first and then calls Edit with a
 * code, usually the id the loader reads that value by. currentSurface and textureUnit steer both
 * directions, so the list rebuilds bring them back into range. Dialogs, the GL canvas and movies
 * are reached through a replaceable host, and the colour preview writes to the element directly.
 */
#include "properties/SurfacePropPage.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>

#include "document/TimelineDoc.h"
#include "elements/2DObjectPrimitive.h"
#include "elements/3DObjectPrimitive.h"
#include "elements/3DTemplate.h"
#include "elements/CharacterPrimitive.h"
#include "gl_resources/textures/TextureManager.h"
#include "document/SceneListDlg.h"
#include "document/UndoList.h"
#include "document/undo/UndoReplaceImage.h"
#include "media/ui/MovieDialog.h"
#include "platform/Logger.h"
#include "scene/SceneGraph.h"
#include "platform/Prompt.h"
#include "properties/StyleView.h"
#include "properties/SurfacePageData.h"
#include "scene/Node.h"
#include "scene/Primitive.h"

namespace kesto {

namespace {

// Answers while no other host is set, so SurfacePageHost() has an object to return even before
// SetSurfacePageHost is called.
ISurfacePageHost g_defaultHost;
// Borrowed and never deleted here: a host has to be replaced or unset before it is destroyed.
ISurfacePageHost* g_host = nullptr;

// The GL enumerants of the "Mapping" and "Texture Gen." lists, by entry.
constexpr int32_t kMappingModes[] = {GL_REPEAT, GL_MIRRORED_REPEAT, GL_CLAMP};
// The position is the list entry, so this order has to match the entries shown: entry 3 writes
// GL_EYE_LINEAR.
constexpr int32_t kTexGenModes[] = {0, GL_REFLECTION_MAP, GL_SPHERE_MAP, GL_EYE_LINEAR};

// Gives -1 for a value outside the table. The loader's fallback wrapMode of 0 is not among the
// mapping values, so it leaves that list without a selection, while the texture generation list
// raises -1 to entry 0.
int32_t IndexOf(const int32_t* table, int32_t count, int32_t value) {
  for (int32_t i = 0; i < count; ++i)
    if (table[i] == value) return i;
  return -1;
}

// Cuts at the last separator of either kind, so "maps/wood.png" gives "wood.png". A path without a
// separator comes back whole, and one that ends in a separator gives an empty name.
std::string AfterLastBackslash(const std::string& path) {
  const size_t at = path.find_last_of("\\/");
  return at == std::string::npos ? path : path.substr(at + 1);
}

// n counts from 1 for the user, while textureUnit counts from 0; callers add the one.
std::string TextureEntry(int32_t n) { return "Texture " + std::to_string(n); }

}  // namespace

// The default host makes no movie, so ChooseMovieTexture is left with an empty slot under it.
std::unique_ptr<IModelMovie> ISurfacePageHost::CreateMovie(CPrimitive* owner, const MovieTextureSettings& settings) {
  (void)owner, (void)settings;
  return nullptr;
}

// Passing null brings the default host back.
void SetSurfacePageHost(ISurfacePageHost* host) { g_host = host; }
ISurfacePageHost& SurfacePageHost() { return g_host != nullptr ? *g_host : g_defaultHost; }

namespace {
// The surface pages alive (the properties window has one); user-interface thread only.
std::vector<CSurfacePropPage*> g_pages;
}  // namespace

// The position of a source entry is its source kind, so the order must stay. Joining g_pages is
// what lets HighlightedSurface find this page.
CSurfacePropPage::CSurfacePropPage(CStyleView* owner) : CStylePageModel(StylePage::Surface, owner) {
  sourceEntries = {"None", "Image", "Movie", "2D Text", "Color/Ramp"};
  g_pages.push_back(this);
}

// Leaves the list, so that HighlightedSurface cannot reach a page that is gone.
CSurfacePropPage::~CSurfacePropPage() { std::erase(g_pages, this); }

// Tells a renderer-side caller whether this element is highlighted, and which group of it.
// Surfaces count from 1 and groups from 0: surface 3 gives group 2, and surface 0, the whole
// element, gives -1. group may be null when only the yes or no matters.
bool CSurfacePropPage::HighlightedSurface(const CPrimitive* shown, int32_t* group) {
  for (const CSurfacePropPage* page : g_pages)
    if (page->highlightSelection && shown != nullptr && page->element == shown) {
      if (group != nullptr) *group = page->currentSurface > 0 ? page->currentSurface - 1 : -1;
      return true;
    }
  return false;
}

// ---------------------------------------------------------------------------------------------------
// Element rules

bool CSurfacePropPage::Is3DObjectType(int32_t type) {
  return type == TypeCharacter3D || type == TypeWavefront || type == Type3DStudio || type == Type3DTemplate ||
         type == TypePluginObject;
}

// The order of the tests matters: a text window is recognised by its kind before its type is
// looked at. A model type counts as Model3D only if the object really is a C3DObjectPrimitive, so
// code for that role can cast to it; otherwise it ends as Other.
SurfaceRole CSurfacePropPage::RoleOf(CPrimitive* e) {
  if (e == nullptr) return SurfaceRole::None;
  if (e->GetKind() == KindTextWindow) return SurfaceRole::TextWindow;
  const int32_t type = e->GetType();
  if ((type == TypeWavefront || type == Type3DStudio) && dynamic_cast<C3DObjectPrimitive*>(e) != nullptr)
    return SurfaceRole::Model3D;
  if (type == TypeCharacter3D || type == Type3DTemplate) return SurfaceRole::Character;
  if (type == Type2DObject) return SurfaceRole::Image2D;
  return SurfaceRole::Other;
}

// Only real model objects are measured; the other known types report a fixed size whatever they
// contain, and unknown types or null give 0.
int64_t CSurfacePropPage::StoredSizeOf(CPrimitive* e) {
  if (e == nullptr) return 0;
  switch (e->GetType()) {
    case TypeCharacter3D: return 3256;
    case TypeWavefront:
    case Type3DStudio: return dynamic_cast<C3DObjectPrimitive*>(e) != nullptr ? e->GetMemorySize() : 1272;
    case Type2DObject: return 824;
    default: return 0;
  }
}

// Writes flags in each case, even when the result is false; flags must not be null. RefreshTexture
// tests bit 4 of the result, which is set in 14 (8 + 4 + 2) but not in 10 (8 + 2) or 8.
bool CSurfacePropPage::TextureLoadFlagsOf(CPrimitive* e, int32_t* flags) {
  const int32_t type = e != nullptr ? e->GetType() : -1;
  // The assignment binds tighter than the comma, so the flags are stored first and the function
  // then returns true.
  if (type == TypeCharacter3D) return *flags = 10, true;
  if (type == TypeWavefront || type == Type3DStudio || type == Type2DChar) return *flags = 14, true;
  *flags = 8;
  return type == Type2DObject;
}

// Uses decimal units and strict limits: 1000 stays "1000.00 Bytes", while 3256 becomes 3.256 and
// prints as "3.26 KB".
std::string CSurfacePropPage::FormatSize(int64_t bytes) {
  double value = double(bytes);
  const char* unit = "Bytes";
  if (bytes > 1000000) {
    value /= 1000000.0;
    unit = "MB";
  } else if (bytes > 1000) {
    value /= 1000.0;
    unit = "KB";
  }
  value = std::round(value * 10000.0) / 10000.0;
  char text[64];
  std::snprintf(text, sizeof text, "%2.2f %s", value, unit);
  return text;
}

bool CSurfacePropPage::Is3D() const { return element != nullptr && Is3DObjectType(element->GetType()); }

// An element without a node counts as a leaf, so its colour controls are not hidden as they are
// for a flat element with children.
bool CSurfacePropPage::IsLeaf() const {
  CNode* node = Node();
  return node == nullptr || node->GetChildCount() == 0;
}

CNode* CSurfacePropPage::Node() const { return element != nullptr ? element->GetNode() : nullptr; }

// Null when the page has no owner, and possibly when the view has no style source, so callers test
// it before use.
CTimelineDoc* CSurfacePropPage::SceneDocument() const {
  return Owner() != nullptr ? Owner()->GetDocument().GetStyleSource() : nullptr;
}

// The record to edit. It also repairs an out-of-range currentSurface to 0, so it can change the
// selection; null comes back only when there are no records. The pointer goes into the vector and
// must not be kept across a resize of records.
SurfaceSettings* CSurfacePropPage::Record() {
  if (records.empty()) return nullptr;
  if (currentSurface < 0 || size_t(currentSurface) >= records.size()) currentSurface = 0;
  return &records[size_t(currentSurface)];
}

// The read-only twin of Record: it cannot repair currentSurface, so a bad index gives null here
// instead of record 0.
const SurfaceSettings* CSurfacePropPage::Current() const {
  if (currentSurface < 0 || size_t(currentSurface) >= records.size()) return nullptr;
  return &records[size_t(currentSurface)];
}

// Flat elements show the offset with its sign turned, and OnSpin turns it back. A stored 0.25 is
// shown as -0.25, and entering -0.25 stores 0.25 again; the two places must change together.
double CSurfacePropPage::ShownXOffset() const {
  const SurfaceSettings* r = Current();
  if (r == nullptr) return 0.0;
  return Is3D() ? r->xOffset : -r->xOffset;
}

// Only ids that have been set are in the map; a control nobody has touched counts as enabled.
bool CSurfacePropPage::IsEnabled(int32_t id) const {
  auto it = m_enabled.find(id);
  return it == m_enabled.end() || it->second;
}

// As with IsEnabled, an id without an entry counts as visible.
bool CSurfacePropPage::IsVisible(int32_t id) const {
  auto it = m_visible.find(id);
  return it == m_visible.end() || it->second;
}

// ---------------------------------------------------------------------------------------------------
// Loading

void CSurfacePropPage::CreateWindow() {
  CStylePageModel::CreateWindow();
  // Asked here and not in the constructor, since the limit comes from the host.
  m_blurMaximum = BlurMaximumFor(SurfacePageHost().MaxLodBias());
  // One unit is offered until a 3D element is loaded, because only then does RebuildUnitList run.
  unitEntries = {TextureEntry(1)};
  unitSelection = 0;
  UpdateData(false);
}

void CSurfacePropPage::SetPrimitive(CPrimitive* shown) {
  // Showing the same element again keeps the chosen unit; another element starts at unit 0. The
  // pointer serves only for this comparison.
  if (shown != m_lastElement) textureUnit = 0;
  m_lastElement = shown;
  element = shown;
  m_role = RoleOf(shown);
  // The chosen surface survives a change of element if the new one has it: surface 3 stays with
  // four parts and falls back to 0 with two.
  if (shown != nullptr && shown->GetPartCount() < currentSurface) currentSurface = 0;
  // Done before the window test, so the filters belong to the new element even while the page has
  // no window.
  m_filter.SetPacked(shown != nullptr ? uint32_t(shown->GetTextureFilter()) : 0u);
  // Without a window there is nothing to refresh yet; CreateWindow loads the page itself.
  if (!WindowExists()) return;
  // A fault while the controls are refreshed is logged; it never ends the program.
  try {
    UpdateData(false);
  } catch (const std::exception& e) {
    GetLogger().Write("Surface page", "Error", std::string("Refreshing the controls failed: ") + e.what(),
                      LOG_LEVEL_ERROR, "Kesto");
  } catch (...) {
    GetLogger().Write("Surface page", "Error", "Refreshing the controls failed", LOG_LEVEL_ERROR, "Kesto");
  }
}

// Overwrites the current record, and no other, with the element's values for the current surface
// and unit. A value the element does not supply gets its default, except opacity and shininess,
// which stay as they were.
void CSurfacePropPage::LoadSurfaceSettings() {
  if (element == nullptr || records.empty()) return;
  const int32_t surfaces = std::max(0, element->GetPartCount());
  // The part count leaves out surface 0, so an index equal to it is still valid: with 3 parts the
  // surfaces run from 0 to 3.
  if (currentSurface > surfaces || size_t(currentSurface) >= records.size()) currentSurface = 0;
  SurfaceSettings& r = records[size_t(currentSurface)];
  const int32_t s = currentSurface, unit = textureUnit;
  // Leaves out untouched on failure. Since v is shared by the reads below, it then still holds an
  // earlier value, which is why each read tests the result before using v.
  auto number = [&](int32_t id, double* out) {
    double value = 0.0;
    if (!element->GetDoubleValue(id, s, &value, unit)) return false;
    *out = value;
    return true;
  };
  // Decides by the result of the read and not by value, so the fallback holds whatever a failed
  // read leaves behind.
  auto integer = [&](int32_t id, int32_t fallback) {
    int32_t value = fallback;
    return element->GetIntValue(id, s, &value, unit) ? value : fallback;
  };
  // Widens the element's byte to the int32_t of the record, with the same fallback rule.
  auto flag = [&](int32_t id, int32_t fallback) {
    uint8_t value = 0;
    return element->GetFlagValue(id, s, &value, unit) ? int32_t(value) : fallback;
  };
  double v = 0.0;
  r.xScale = number(16, &v) ? v : 0.0;
  r.yScale = number(17, &v) ? v : 0.0;
  r.xOffset = number(18, &v) ? v : 0.0;
  r.yOffset = number(19, &v) ? v : 0.0;
  r.rotation = number(20, &v) ? v : 0.0;
  // Opacity and shine of a flat element follow its node's frame values, which the view put in.
  if (number(5, &v)) r.materialAlpha = 100.0 - v;
  // The element holds transparency and the page shows opacity: 30 becomes 70, and an element
  // without the value counts as fully opaque, 100.
  r.textureAlpha = 100.0 - (number(6, &v) ? v : 0.0);
  if (number(4, &v)) r.shininess = v;
  // Colours travel through the double interface; a 24-bit colour fits a double exactly, so
  // rounding gives back the same bits.
  r.diffuse = number(10, &v) ? uint32_t(std::llround(v)) : 0u;
  r.specular = number(11, &v) ? uint32_t(std::llround(v)) : 0u;
  r.blur = number(40, &v) ? v : 0.0;
  std::string name;
  r.sourceName = element->GetTextValue(22, s, &name, unit) ? name : std::string();
  r.sourceKind = integer(14, 0);
  r.textureMode = integer(9, 1);
  r.wrapMode = integer(41, 0);
  r.texGenMode = integer(42, 0);
  // Flags 12 and 39 fall back to 1 and the others to 0, matching the defaults of SurfaceSettings.
  r.flag12 = uint8_t(flag(12, 1));
  r.flag35 = flag(35, 0);
  r.flag36 = flag(36, 0);
  r.flag39 = flag(39, 1);
  r.flipHorizontal = flag(7, 0);
  r.flipVertical = flag(8, 0);
  r.wrap = flag(23, 0);
}

// Both directions pass through here. A call made while another is still running returns at once,
// so a handler set off by filling the controls cannot start a second load or store in the middle
// of the first.
void CSurfacePropPage::UpdateData(bool store) {
  if (m_loading) return;
  m_loading = true;
  // Clears the flag on any way out, exceptions included. SetPrimitive catches those and carries
  // on, and with the flag left set each later UpdateData would do nothing.
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{m_loading};
  if (store)
    StorePage();
  else
    LoadPage();
}

// The steps depend on each other: the surface list settles currentSurface, the unit list settles
// textureUnit, and only then are the button's file and source read. The controls are reloaded
// last, from finished state.
void CSurfacePropPage::LoadPage() {
  CNode* node = Node();
  if (element == nullptr || node == nullptr) return;
  m_role = RoleOf(element);
  const bool textWindow = m_role == SurfaceRole::TextWindow;
  const bool threeD = Is3D(), leaf = IsLeaf();
  // A text window keeps the record as the view filled it.
  if (!textWindow) LoadSurfaceSettings();
  // Filters of the current unit.
  minFilter = m_filter.GetMinFilter(textureUnit);
  magFilter = m_filter.GetMagFilter(textureUnit);
  // Anisotropy is asked for units 0 to 3 only; a higher unit shows 1.
  anisotropy = textureUnit >= 0 && textureUnit <= 3 ? int32_t(m_filter.GetAnisotropy(textureUnit)) : 1;
  // Source choice and the mipmap bits of the button's texture.
  SurfaceSettings* r = Record();
  int32_t kind = 0;
  // Live video is told by its source name, ahead of the kind the element reports.
  if (r != nullptr && r->sourceName == kLiveVideoSourceName)
    sourceChoice = 5;
  else
    sourceChoice = element->GetIntValue(14, currentSurface, &kind, textureUnit) ? kind : 0;
  // A ramp (file kind 3) has no file to look up. The four bits from bit 12 upward are shown: flags
  // of 0x5000 give 5.
  if (textureButton.fileKind != 3 && !textureButton.file.empty())
    if (CTextureManager* pool = GetTextureManager())
      mipmapBits = (pool->GetTextureInfo(textureButton.file, 0).flags >> 12) & 0xF;
  // Embed flags.
  if (auto* model = dynamic_cast<C3DObjectPrimitive*>(element)) {
    embedTextures = model->embedTextures != 0;
    embedGeometry = model->embedGeometry != 0;
  } else if (auto* character = dynamic_cast<CCharacterPrimitive*>(element)) {
    embedTextures = character->embedTextures != 0;
    embedGeometry = character->embedGeometry != 0;
  } else if (auto* image = dynamic_cast<C2DObjectPrimitive*>(element)) {
    embedTextures = image->embedImageData != 0;
    // A flat picture has no geometry to embed, so the box is cleared and does not keep the last
    // element's state.
    embedGeometry = false;
  } else if (auto* templ = dynamic_cast<C3DTemplate*>(element); templ != nullptr && templ->prototype) {
    // For a template the flags shown are those of its prototype character.
    embedTextures = templ->prototype->embedTextures != 0;
    embedGeometry = templ->prototype->embedGeometry != 0;
  }
  // Visibility.
  SetVisible(kSurfSpecularLabel, threeD);
  SetVisible(kSurfSpecularButton, threeD);
  // A flat element with children shows no colour control; 3D elements keep it even with children.
  SetVisible(kSurfDiffuseLabel, threeD || leaf);
  SetVisible(kSurfDiffuseButton, threeD || leaf);
  diffuseLabel = threeD ? "Diffuse : " : "Color : ";
  // Model commands.
  auto* model = m_role == SurfaceRole::Model3D ? dynamic_cast<C3DObjectPrimitive*>(element) : nullptr;
  for (int32_t id : {int32_t(kSurfSmoothingLabel), int32_t(kSurfSmoothingSpin), int32_t(kSurfUpdate)}) SetEnabled(id, model != nullptr);
  // Splitting a model needs at least two groups, so a single-group model leaves the command off.
  SetEnabled(kSurfDeconstruct, model != nullptr && model->model && model->model->NumGroups() > 1);
  // Offered only while the model has no strips yet.
  SetEnabled(kSurfStripify, model != nullptr && model->strips == 0);
  // This can set currentSurface back to 0, so the record is fetched again afterwards and not taken
  // from the earlier pointer.
  RebuildSurfaceList();
  r = Record();
  if (r != nullptr) {
    modeSelection = std::clamp(r->textureMode, 0, 2);
    // An unknown wrap mode leaves the list unselected, while an unknown texture generation mode
    // selects the first entry.
    mappingSelection = IndexOf(kMappingModes, 3, r->wrapMode);
    texGenSelection = std::max(0, IndexOf(kTexGenModes, 4, r->texGenMode));
  }
  std::string buttonFile;
  // Has to come before the layer lookup below, which uses the unitSelection set here.
  if (threeD) RebuildUnitList();
  if (model != nullptr) {
    // Groups count from 0, so surface 3 reads group 2; the whole element stands in with its first
    // group.
    const int32_t group = currentSurface > 0 ? currentSurface - 1 : 0;
    if (SurfaceLayer* layer = model->GetLayer(group, unitSelection)) buttonFile = layer->textureFile;
  } else if (r != nullptr) {
    buttonFile = r->sourceName;
  }
  if (r != nullptr) {
    smoothingShown = model != nullptr ? model->smoothingAngle : 0.0;
    // EnableTextureControls runs later and may switch several of these off again, so this block
    // cannot be moved behind it.
    for (int32_t id : {int32_t(kSurfTextureLabel), int32_t(kSurfDiffuseButton), int32_t(kSurfEmbedGeometry),
                       int32_t(kSurfSurfaceList), int32_t(kSurfUnitList), int32_t(kSurfModeList),
                       int32_t(kSurfSourceList), int32_t(kSurfMinifyList)})
      SetEnabled(id, true);
    SetEnabled(kSurfShininessSpin, threeD);
    SetEnabled(kSurfShininessSlider, threeD);
    // "Color/Ramp" is chosen through the colour dialog, never from the list.
    if (sourceEntries.size() == 5) sourceEntries.pop_back();
  }
  if (threeD) {
    // Read a second time because the list rebuilds may have moved the surface or the unit since
    // the first read.
    sourceChoice = element->GetIntValue(14, currentSurface, &kind, textureUnit) ? kind : 0;
    if (r != nullptr && r->sourceName == kLiveVideoSourceName) sourceChoice = 5;
    if (sourceChoice == 1 || sourceChoice == 2) {
      // Images and movies share file kind 2; sourceChoice keeps them apart.
      textureButton.fileKind = 2;
    } else if (sourceChoice == 4) {
      textureButton.fileKind = 3;
      LayerAnchors ramp;
      // The element fills the ramp through a pointer to this pointer, so ramp has to outlive the
      // call.
      void* out = &ramp;
      // The whole element has no ramp of its own to ask for, so surface 0 shows that of surface 1.
      if (element->GetObjectValue(33, currentSurface == 0 ? 1 : currentSurface, &out, textureUnit)) {
        if (r != nullptr) {
          // Kept in the record too, since RunSourceAction starts the colour dialog from there.
          r->anchors = ramp.anchors;
          r->drawingCase = int32_t(ramp.drawingCase);
        }
        textureButton.anchors = ramp.anchors;
        textureButton.drawingCase = int32_t(ramp.drawingCase);
      }
    } else {
      textureButton.fileKind = 1;
    }
    textureButton.file = buttonFile;
    // The main controls stay on without a source, so that one can be picked; the detail controls
    // need a source to act on.
    EnableTextureControls(true, sourceChoice != 0);
  } else {
    auto* image = dynamic_cast<C2DObjectPrimitive*>(element);
    textureButton.file = image != nullptr ? image->imagePath : std::string();
    textureButton.fileKind = image != nullptr ? 1 : 0;
    // A flat element with children gets neither group of controls.
    EnableTextureControls(leaf, leaf);
  }
  int32_t triangles = 0;
  // The label is empty, not "0", when the element gives no triangle count.
  triangleLabel = element->GetIntValue(25, 0, &triangles, 0) ? std::to_string(triangles) : std::string();
  // Blur is offered for a picture whose unit 0 filter uses mipmaps. It is set after
  // EnableTextureControls, which would otherwise overrule it.
  const bool blur = m_filter.UsesMipmaps(0) && m_role == SurfaceRole::Image2D;
  SetEnabled(kSurfBlurSpin, blur);
  SetEnabled(kSurfBlurReset, blur);
  sizeLabel = FormatSize(StoredSizeOf(element));
  const int32_t type = element->GetType();
  // The range test relies on the order of the type values: a type inserted between TypeCharacter3D
  // and Type2DObject would get the embed boxes too.
  const bool embeds = (type >= TypeCharacter3D && type <= Type2DObject) || type == Type3DTemplate;
  SetEnabled(kSurfEmbedTextures, embeds);
  SetEnabled(kSurfEmbedGeometry, embeds);
  LoadUpdateFlags();
  ReloadControls();
}

// Expects a non-null element, which LoadPage has checked.
void CSurfacePropPage::RebuildSurfaceList() {
  surfaceEntries.clear();
  const int32_t surfaces = std::max(0, element->GetPartCount());
  if (Is3D()) {
    if (surfaces < currentSurface) currentSurface = 0;
    // Runs up to and including the part count, because entry 0 is the whole element: three parts
    // ask for four names.
    for (int32_t s = 0; s <= surfaces; ++s) {
      std::string name;
      if (element->GetTextValue(37, s, &name, 0)) surfaceEntries.push_back(name);
    }
  } else {
    CNode* node = Node();
    // A flat element has one entry, its node's name, and only surface 0.
    surfaceEntries.push_back(node != nullptr ? node->GetName() : std::string());
    currentSurface = 0;
  }
  if (currentSurface < 0 || size_t(currentSurface) >= surfaceEntries.size()) currentSurface = 0;
  surfaceSelection = surfaceEntries.empty() ? -1 : currentSurface;
}

// Lists the units of the current surface, with a spare one after the used ones as far as the
// host's limit allows, and then fits textureUnit to the result.
void CSurfacePropPage::RebuildUnitList() {
  // A negative count means not asked yet; the host is asked once and the answer kept for later
  // rebuilds.
  if (m_unitCount < 0) m_unitCount = std::max(0, SurfacePageHost().MaxTextureUnits());
  const int32_t units = m_unitCount;
  unitEntries.clear();
  if (m_role == SurfaceRole::Model3D) {
    auto* model = dynamic_cast<C3DObjectPrimitive*>(element);
    WavefrontModel* m = model->GetModel();
    SurfaceLayer* first = nullptr;
    int32_t layers = 0;
    // A single surface lists its own chain of layers, each layer linked to the next by unit.
    if (m != nullptr && currentSurface > 0) {
      first = model->GetLayer(currentSurface - 1, 0);
      layers = CountLayers(first);
    } else if (m != nullptr && m->NumMaterials() > 0) {
      // For the whole element the names come from the first material, but the length from the
      // longest chain, so that units used by other materials can be reached.
      first = m->materials[0].get();
      for (const auto& material : m->materials) layers = std::max(layers, CountLayers(material.get()));
    }
    // With 2 layers and 8 units, last is 2, giving three entries: two used and one spare. With no
    // units it is -1 and the list stays empty.
    const int32_t last = std::min(layers, units - 1);
    SurfaceLayer* layer = first;
    for (int32_t i = 0; i <= last; ++i) {
      // Layers without a file, and places past the end of the chain, get a numbered name.
      if (layer != nullptr && !layer->textureFile.empty())
        unitEntries.push_back(AfterLastBackslash(layer->textureFile));
      else
        unitEntries.push_back(TextureEntry(i + 1));
      if (layer != nullptr) layer = layer->next.get();
    }
  } else if (m_role == SurfaceRole::Character) {
    auto* character = dynamic_cast<CCharacterPrimitive*>(element);
    // A template has its textures counted on its prototype character, which may be null; the count
    // is then 0.
    if (auto* templ = dynamic_cast<C3DTemplate*>(element); templ != nullptr) character = templ->prototype.get();
    int32_t count = 0;
    if (character != nullptr) count = character->object.GetTextureCount(std::max(0, currentSurface - 1));
    // Same rule as for models: 2 textures and 4 units give min(3, 2) + 1 = 3 entries.
    const int32_t entries = std::min(units - 1, count) + 1;
    for (int32_t i = 0; i < entries; ++i) unitEntries.push_back(TextureEntry(i + 1));
  } else {
    unitEntries.push_back(TextureEntry(1));
  }
  const int32_t entries = int32_t(unitEntries.size());
  // Keeps the user's unit where it can: unit 3 with two entries left becomes 1. An empty list
  // gives unit 0 and no selection.
  textureUnit = entries == 0 ? 0 : std::clamp(textureUnit, 0, entries - 1);
  unitSelection = entries == 0 ? -1 : textureUnit;
}

// main covers the choice of surface, unit and source; detail covers the settings of an existing
// texture. The rules further down only take controls away again, so they must follow the two
// loops.
void CSurfacePropPage::EnableTextureControls(bool main, bool detail) {
  // A text window takes no texture, whatever the caller asks for.
  if (m_role == SurfaceRole::TextWindow) main = detail = false;
  for (int32_t id : {int32_t(kSurfTextureLabel), int32_t(kSurfSourceList), int32_t(kSurfSurfaceList),
                     int32_t(kSurfUnitList), int32_t(kSurfLockSelection), int32_t(kSurfHighlightSelection),
                     int32_t(kSurfTextureButton)})
    SetEnabled(id, main);
  for (int32_t id : {kSurfXOffsetReset, kSurfYOffsetReset, kSurfXScaleReset, kSurfYScaleReset, kSurfRotateReset,
                     kSurfTexAlphaReset, kSurfModeLabel, kSurfModeList, kSurfWrap, kSurfFlipH, kSurfFlipV,
                     kSurfDBLink, kSurfExternalUpdate, kSurfZltUpdate, kSurfMappingLabel, kSurfMappingList,
                     kSurfTexGenLabel, kSurfTexGenList, kSurfMinifyLabel, kSurfMinifyList, kSurfMagnifyLabel,
                     kSurfMagnifyList, kSurfAnisotropyLabel, kSurfAnisotropyList, kSurfBlurReset,
                     kSurfXOffsetSpin, kSurfYOffsetSpin, kSurfXScaleSpin, kSurfYScaleSpin, kSurfTexAlphaSpin,
                     kSurfRotateSpin, kSurfBlurSpin})
    SetEnabled(id, detail);
  const SurfaceSettings* r = Current();
  // Texture opacity is editable only in texture mode 2; without a record it is off as well.
  if (r == nullptr || r->textureMode != 2) SetEnabled(kSurfTexAlphaSpin, false);
  if (!Is3D()) {
    // Flat elements have one surface, one unit and a fixed mode, so these choices are closed even
    // when main and detail are set. Only a picture keeps its texture button.
    SetEnabled(kSurfUnitList, false);
    SetEnabled(kSurfSourceList, false);
    SetEnabled(kSurfTextureButton, main && m_role == SurfaceRole::Image2D);
    modeSelection = 1;
    SetEnabled(kSurfModeList, false);
    for (int32_t id : {kSurfFlipH, kSurfFlipV, kSurfWrap, kSurfSurfaceList, kSurfLockSelection, kSurfHighlightSelection})
      SetEnabled(id, false);
  } else {
    // The two update boxes serve flat elements only.
    SetEnabled(kSurfZltUpdate, false);
    SetEnabled(kSurfExternalUpdate, false);
  }
}

void CSurfacePropPage::StorePage() {
  if (element == nullptr || Node() == nullptr) return;
  // The shown check boxes and lists, over a fresh copy of the element's values.
  SurfaceSettings* shown = Record();
  // A copy, not a reference: LoadSurfaceSettings writes over this same record. The check boxes are
  // already changed there but not yet reported to the element, so without the copy the reload
  // would undo the click.
  SurfaceSettings kept = shown != nullptr ? *shown : SurfaceSettings{};
  if (m_role != SurfaceRole::TextWindow) LoadSurfaceSettings();
  if (SurfaceSettings* r = Record()) {
    r->flipHorizontal = kept.flipHorizontal;
    r->flipVertical = kept.flipVertical;
    r->wrap = kept.wrap;
  }
  // The packed filters are written for units 0 to 3 only; on a higher unit the filter choice is
  // not stored.
  if (textureUnit >= 0 && textureUnit <= 3) {
    m_filter.SetMinFilter(minFilter, textureUnit);
    m_filter.SetMagFilter(magFilter, textureUnit);
    m_filter.SetAnisotropy(float(anisotropy), textureUnit);
  }
}

// ---------------------------------------------------------------------------------------------------
// Control handlers

void CSurfacePropPage::OnAlphaSpin(double value) {
  // Whole percents only: 42.9 becomes 42. The record must be set before Edit reports the change.
  if (SurfaceSettings* r = Record()) r->materialAlpha = std::trunc(value);
  Edit(5);
}

void CSurfacePropPage::OnAlphaSlider(int32_t position) {
  if (SurfaceSettings* r = Record()) r->materialAlpha = position;
  Edit(5);
}

void CSurfacePropPage::OnShininessSpin(double value) {
  if (SurfaceSettings* r = Record()) r->shininess = std::trunc(value);
  Edit(4);
}

void CSurfacePropPage::OnShininessSlider(int32_t position) {
  if (SurfaceSettings* r = Record()) r->shininess = position;
  Edit(4);
}

// Rotation and texture opacity are cut to whole numbers; offsets, scales and blur keep their
// fractions. An id not listed changes and reports nothing.
void CSurfacePropPage::OnSpin(int32_t id, double value) {
  SurfaceSettings* r = Record();
  if (r == nullptr) return;
  switch (id) {
    // Turns the sign for flat elements, the inverse of ShownXOffset.
    case kSurfXOffsetSpin: r->xOffset = Is3D() ? value : -value; Edit(18); break;
    case kSurfYOffsetSpin: r->yOffset = value; Edit(19); break;
    case kSurfXScaleSpin: r->xScale = value; Edit(16); break;
    case kSurfYScaleSpin: r->yScale = value; Edit(17); break;
    case kSurfRotateSpin: r->rotation = std::trunc(value); Edit(20); break;
    case kSurfTexAlphaSpin: r->textureAlpha = std::trunc(value); Edit(6); break;
    case kSurfBlurSpin: r->blur = value; Edit(40); break;
    default: break;
  }
}

// Goes through OnSpin, so a reset is stored and reported like typed input. The neutral values are
// 0 for offsets, rotation and blur, 1 for scales and 100 for opacity.
void CSurfacePropPage::OnReset(int32_t id) {
  switch (id) {
    case kSurfXOffsetReset: OnSpin(kSurfXOffsetSpin, 0.0); break;
    case kSurfYOffsetReset: OnSpin(kSurfYOffsetSpin, 0.0); break;
    case kSurfXScaleReset: OnSpin(kSurfXScaleSpin, 1.0); break;
    case kSurfYScaleReset: OnSpin(kSurfYScaleSpin, 1.0); break;
    case kSurfRotateReset: OnSpin(kSurfRotateSpin, 0.0); break;
    case kSurfTexAlphaReset: OnSpin(kSurfTexAlphaSpin, 100.0); break;
    case kSurfBlurReset: OnSpin(kSurfBlurSpin, 0.0); break;
    default: return;
  }
  // The value was changed from code, so the spin controls have to be filled again to show it.
  ReloadControls();
}

void CSurfacePropPage::OnModeList(int32_t selection) {
  SurfaceSettings* r = Record();
  if (r == nullptr || selection < 0 || selection > 2) return;
  r->textureMode = selection;
  modeSelection = selection;
  // Mode 2 alone is not enough: where the mode list itself is closed, the opacity spin stays
  // closed too.
  SetEnabled(kSurfTexAlphaSpin, selection == 2 && IsEnabled(kSurfModeList));
  Edit(9);
  ReloadControls();
}

void CSurfacePropPage::OnMappingList(int32_t selection) {
  SurfaceSettings* r = Record();
  if (r == nullptr || selection < 0 || selection > 2) return;
  // The record holds the GL value and not the entry, so entry 1 stores GL_MIRRORED_REPEAT.
  r->wrapMode = kMappingModes[selection];
  mappingSelection = selection;
  Edit(41);
}

void CSurfacePropPage::OnTexGenList(int32_t selection) {
  SurfaceSettings* r = Record();
  // Four entries here against three in the mapping list; the limit must follow the size of
  // kTexGenModes.
  if (r == nullptr || selection < 0 || selection > 3) return;
  r->texGenMode = kTexGenModes[selection];
  texGenSelection = selection;
  Edit(42);
}

void CSurfacePropPage::OnCheck(int32_t id, bool checked) {
  SurfaceSettings* r = Record();
  switch (id) {
    case kSurfWrap:
      if (r == nullptr) return;
      r->wrap = checked;
      // Refreshes the rest of the record from the element while keeping the new check state, so
      // Edit reports current values.
      UpdateData(true);
      Edit(23);
      UpdateData(false);
      return;
    case kSurfFlipH:
      if (r == nullptr) return;
      r->flipHorizontal = checked;
      UpdateData(true);
      Edit(7);
      return;
    case kSurfFlipV:
      if (r == nullptr) return;
      r->flipVertical = checked;
      UpdateData(true);
      Edit(8);
      return;
    case kSurfLockSelection: lockSelection = checked; return;
    case kSurfHighlightSelection:
      highlightSelection = checked;
      UpdateData(false);
      // The canvas needs a redraw because the highlight state just changed is what
      // HighlightedSurface answers with.
      SurfacePageHost().RedrawCanvas();
      return;
    case kSurfZltUpdate:
      zltUpdate = checked;
      // Keeps the rule that externalUpdate implies zltUpdate: clearing the second clears the
      // first, and setting the first sets the second.
      if (!checked) externalUpdate = false;
      StoreUpdateFlags();
      ReloadControls();
      return;
    case kSurfExternalUpdate:
      externalUpdate = checked;
      if (checked) zltUpdate = true;
      StoreUpdateFlags();
      ReloadControls();
      return;
    case kSurfEmbedTextures:
    case kSurfEmbedGeometry: {
      if (element == nullptr) return;
      const uint8_t on = checked ? 1 : 0;
      if (id == kSurfEmbedTextures) {
        embedTextures = checked;
        if (auto* templ = dynamic_cast<C3DTemplate*>(element)) {
          // A template passes the texture flag to its child characters as well as to the
          // prototype. Children that are not characters are skipped.
          if (CNode* node = Node())
            for (CNode* child = node->GetNextChild(nullptr); child != nullptr; child = node->GetNextChild(child))
              if (auto* c = dynamic_cast<CCharacterPrimitive*>(child->GetPrimitive())) c->embedTextures = on;
          if (templ->prototype) templ->prototype->embedTextures = on;
        } else if (auto* model = dynamic_cast<C3DObjectPrimitive*>(element)) {
          model->embedTextures = on;
        } else if (auto* character = dynamic_cast<CCharacterPrimitive*>(element)) {
          character->embedTextures = on;
        } else if (auto* image = dynamic_cast<C2DObjectPrimitive*>(element)) {
          image->embedImageData = on;
        }
      } else {
        embedGeometry = checked;
        if (auto* model = dynamic_cast<C3DObjectPrimitive*>(element)) {
          model->embedGeometry = on;
        } else if (auto* character = dynamic_cast<CCharacterPrimitive*>(element)) {
          character->embedGeometry = on;
        } else if (auto* templ = dynamic_cast<C3DTemplate*>(element); templ != nullptr && templ->prototype) {
          templ->prototype->embedGeometry = on;
        }
      }
      UpdateData(true);
      if (CTimelineDoc* doc = SceneDocument()) doc->NotifyViews(nullptr, 1, Node());  // hint 1 with the node
      return;
    }
    default: return;
  }
}

void CSurfacePropPage::OnFilterList(int32_t id, int32_t value) {
  switch (id) {
    case kSurfMinifyList: minFilter = GLenum(value); break;
    case kSurfMagnifyList: magFilter = GLenum(value); break;
    case kSurfAnisotropyList: anisotropy = std::max(1, value); break;
    default: return;
  }
  // This order is needed: the store puts the list values into m_filter, and ApplyFilters sends
  // what m_filter holds.
  UpdateData(true);
  ApplyFilters();
}

// The packed number carries the filters of the units together, so the whole set is written even if
// one unit changed.
void CSurfacePropPage::ApplyFilters() {
  if (element != nullptr) element->SetTextureFilter(int32_t(m_filter.GetPacked()));
  SurfacePageHost().RedrawCanvas();
}

void CSurfacePropPage::OnMipmapList(int32_t value) {
  (void)value;  // the mipmap bits are shown only
  UpdateData(true);
  RefreshTexture();
}

void CSurfacePropPage::OnUnitList(int32_t selection) {
  if (selection < 0) return;
  // Not checked against an upper limit here; for 3D elements RebuildUnitList clamps it during the
  // reload.
  textureUnit = selection;
  UpdateData(false);
}

// Follows a pick on the canvas only if it hit the shown element and a real surface. Surface 0 is
// refused, as it means the whole element.
bool CSurfacePropPage::ShowPickedSurface(const CPrimitive* picked, int32_t surface) {
  if (picked == nullptr || picked != element || surface < 1 || size_t(surface) >= records.size()) return false;
  OnSurfaceList(surface);
  return true;
}

void CSurfacePropPage::OnSurfaceList(int32_t selection) {
  if (selection < 0 || size_t(selection) >= records.size()) return;
  currentSurface = selection;
  UpdateData(false);
  if (highlightSelection) SurfacePageHost().RedrawCanvas();
}

void CSurfacePropPage::OnSourceList(int32_t selection) {
  sourceChoice = selection;
  RunSourceAction(selection, false);
}

void CSurfacePropPage::OnColourButton(int32_t id) {
  // 1 is diffuse, 2 specular and 3 a ramp. It has to be set before the dialog opens, because
  // BeginSurfaceColourPreview reads it.
  colourTarget = id == kSurfSpecularButton ? 2 : 1;
  SurfacePageHost().OpenColourDialog(*this, colourTarget);
}

// ---------------------------------------------------------------------------------------------------
// Texture sources

void CSurfacePropPage::RunSourceAction(int32_t choice, bool fromButton) {
  // Pressing the texture button with no source means picking an image; choosing entry 0 in the
  // list means clearing the texture.
  if (fromButton && choice == 0) choice = 1;
  switch (choice) {
    case 0: ClearTexture(); return;
    case 1: {
      std::string chosen;
      if (!SurfacePageHost().ChooseImageFile(textureButton.file, &chosen) || chosen.empty()) return;
      // The chooser reports the file (message 1241); the page then shows it as an image source.
      TextureButtonTakesFile(chosen);
      // Set after the file is taken, since applying it reloads the page, and that sets
      // sourceChoice from the element.
      sourceChoice = 1;
      textureButton.liveVideo = false;
      textureButton.enabled = true;
      return;
    }
    case 2: ChooseMovieTexture(); return;
    case 3: ChooseTextSource(); return;
    case 4:
      colourTarget = 3;
      // Opens the dialog with the ramp of the current record, so editing continues from what the
      // surface has.
      if (textureButton.fileKind == 3)
        if (const SurfaceSettings* r = Current()) {
          textureButton.anchors = r->anchors;
          textureButton.drawingCase = r->drawingCase;
        }
      SurfacePageHost().OpenColourDialog(*this, 3);
      return;
    default: AskUser(kInvalidSelectionText, "", MB_OK); return;
  }
}

// Like the two functions after it, fills textureButton completely before applying. liveVideo must
// be cleared, because ApplyChosenTexture tests it ahead of the file.
void CSurfacePropPage::TextureButtonTakesFile(const std::string& path) {
  textureButton.fillType = 1;
  textureButton.fileKind = 2;
  textureButton.file = path;
  textureButton.liveVideo = false;
  ApplyChosenTexture();
}

void CSurfacePropPage::TextureButtonTakesRamp(const AnchorInformation& anchors, int32_t drawingCase) {
  textureButton.fillType = 1;
  textureButton.fileKind = 3;
  textureButton.anchors = anchors;
  textureButton.drawingCase = drawingCase;
  textureButton.liveVideo = false;
  ApplyChosenTexture();
}

void CSurfacePropPage::TextureButtonTakesLiveVideo() {
  textureButton.fillType = 1;
  // Any kind but 3 would do here; a leftover 3 would be taken for a ramp, which is tested first.
  textureButton.fileKind = 1;
  textureButton.liveVideo = true;
  ApplyChosenTexture();
}

// Puts the source into the current record and, if that is the whole element, into each surface's
// record too. With surface 2 current only record 2 changes. The ramp is copied on request, so an
// image leaves the old anchors in place.
void CSurfacePropPage::ReportSourceToAll(int32_t kind, const std::string& name, bool withRamp) {
  auto give = [&](SurfaceSettings& r) {
    r.sourceKind = kind;
    r.sourceName = name;
    if (withRamp) {
      r.anchors = textureButton.anchors;
      r.drawingCase = textureButton.drawingCase;
    }
  };
  if (SurfaceSettings* r = Record()) give(*r);
  if (currentSurface == 0)
    for (size_t s = 1; s < records.size(); ++s) give(records[s]);
}

// Turns the state of textureButton into an edit, testing ramp, then live video, then file. The
// first two and a file on a non-picture end in Edit(13) and a reload; a picture is replaced
// directly.
void CSurfacePropPage::ApplyChosenTexture() {
  if (Record() == nullptr || element == nullptr) return;
  if (textureButton.fileKind == 3) {
    CNode* node = Node();
    char name[400];
    // Cutting the node name to 300 bytes leaves room in the buffer for the suffix. A node "Cube"
    // at unit 0 gives "Cube Ramp 1", and a selection of -1 is numbered 1 as well.
    std::snprintf(name, sizeof name, "%.300s Ramp %d", node != nullptr ? node->GetName().c_str() : "",
                  std::max(0, unitSelection) + 1);
    ReportSourceToAll(4, name, true);
  } else if (textureButton.liveVideo) {
    SurfaceSettings* r = Record();
    r->sourceKind = 5;
    r->sourceName = kLiveVideoSourceName;
  } else {
    const std::string file = textureButton.fillType == 1 ? textureButton.file : std::string();
    // Without a file nothing is reported; only the detail controls are closed.
    if (file.empty()) {
      EnableTextureControls(true, false);
      ReloadControls();
      return;
    }
    if (m_role == SurfaceRole::Image2D) {
      // The picture itself is replaced, as when an image asset is dropped on the node.
      auto* image = dynamic_cast<C2DObjectPrimitive*>(element);
      CTimelineDoc* doc = SceneDocument();
      CNode* node = Node();
      if (image != nullptr && node != nullptr && image->imagePath != file) {
        // Copied before loading, because the undo step needs the old path after the picture has
        // changed.
        const std::string before = image->imagePath;
        // Loading may need the GL context. It is released afterwards only if this call made it
        // current.
        const bool made = SurfacePageHost().MakeCanvasCurrent();
        const bool loaded = image->LoadImage(file, false);
        if (made) SurfacePageHost().ReleaseCanvas();
        // A failed load leaves no undo step and sends no notice to the views.
        if (loaded && doc != nullptr) {
          if (CUndoList* undo = doc->GetUndoList()) undo->Push(new CUndoReplaceImage(node, before, file, true));
          doc->NotifyViews(nullptr, kHintAttributes, node);
        }
      }
      UpdateData(false);
      return;
    }
    ReportSourceToAll(1, file, false);
  }
  Edit(13);
  UpdateData(false);
}

void CSurfacePropPage::ClearTexture() {
  const int32_t previous = sourceChoice;
  sourceChoice = 0;
  Edit(21);
  if (element != nullptr && previous == 2) {
    if (auto* model = dynamic_cast<C3DObjectPrimitive*>(element)) {
      model->movie.reset();
    } else if (auto* templ = dynamic_cast<C3DTemplate*>(element)) {
      templ->movie.reset();
    } else if (auto* character = dynamic_cast<CCharacterPrimitive*>(element)) {
      character->movie.reset();
    }
    SurfacePageHost().RecomputeAnimationLength();
  }
  if (element != nullptr && previous == 4 && m_role == SurfaceRole::Character)
    element->SetFlagValue(34, currentSurface, 0, textureUnit);
  UpdateData(false);
}

void CSurfacePropPage::ChooseMovieTexture() {
  if (element == nullptr || Record() == nullptr) return;
  auto* model = dynamic_cast<C3DObjectPrimitive*>(element);
  auto* templ = dynamic_cast<C3DTemplate*>(element);
  auto* character = dynamic_cast<CCharacterPrimitive*>(element);
  if (model == nullptr && templ == nullptr && character == nullptr) return;
  // A reference to the element's own slot, so the reset and assignment below change the element
  // itself. The three types each hold one movie, not one per surface.
  std::unique_ptr<IModelMovie>& slot = model != nullptr ? model->movie : templ != nullptr ? templ->movie : character->movie;
  CMovieDialog dialog;
  MovieTextureSettings current;
  // An existing movie fills the dialog, so that accepting it unchanged keeps the settings.
  if (slot && slot->GetSettings(&current)) {
    dialog.MoviePath = current.file;
    dialog.Loop = current.loop;
    dialog.IgnorePauses = current.ignorePauses;
    dialog.PlayToEnd = current.playToEnd;
    dialog.InPoint = current.firstFrame;
    dialog.OutPoint = current.lastFrame;
    dialog.LoopToFrame = current.loopToFrame;
    dialog.InvertAlpha = current.invertAlpha;
    dialog.FrameRate = current.frameRate;
    dialog.HasMovie = true;
  }
  // Cancelling leaves the movie and the record untouched.
  if (!SurfacePageHost().RunMovieDialog(dialog)) return;
  SurfacePageHost().SetInvertAlphaDisplay(dialog.InvertAlpha);
  MovieTextureSettings chosen;
  chosen.file = dialog.MoviePath;
  chosen.loop = dialog.Loop;
  chosen.ignorePauses = dialog.IgnorePauses;
  chosen.playToEnd = dialog.PlayToEnd;
  chosen.firstFrame = dialog.InPoint;
  chosen.lastFrame = dialog.OutPoint;
  chosen.loopToFrame = dialog.LoopToFrame;
  chosen.invertAlpha = dialog.InvertAlpha;
  chosen.frameRate = dialog.FrameRate;
  const bool made = SurfacePageHost().MakeCanvasCurrent();
  // The old movie is destroyed before the new one is made, and both happen while the canvas is
  // current.
  slot.reset();
  slot = SurfacePageHost().CreateMovie(element, chosen);
  if (made) SurfacePageHost().ReleaseCanvas();
  // Converted from surface to group number: surface 3 gives 2, and the whole element starts at 0.
  const int32_t movieSurface = currentSurface > 0 ? currentSurface - 1 : 0;
  if (templ != nullptr) templ->movieStart = movieSurface;
  else if (character != nullptr) character->movieStart = movieSurface;
  SurfaceSettings* r = Record();
  r->sourceKind = 2;
  r->sourceName = dialog.MoviePath;
  Edit(38);
  SurfacePageHost().RecomputeAnimationLength();
  UpdateData(false);
}

void CSurfacePropPage::ChooseTextSource() {
  CNode* node = Node();
  SurfaceSettings* r = Record();
  if (element == nullptr || node == nullptr || r == nullptr) return;
  CSceneListDlg dialog;
  if (CSceneGraph* scene = dynamic_cast<CSceneGraph*>(element->GetSceneGraph()))
    for (CNode* other = scene->GetNextNode(nullptr); other != nullptr; other = scene->GetNextNode(other)) {
      CPrimitive* e = other->GetPrimitive();
      // Other text windows only; the node itself is left out so that it cannot become its own
      // source.
      if (other != node && e != nullptr && e->GetKind() == KindTextWindow) dialog.choices.push_back(other->GetName());
    }
  if (dialog.choices.empty()) {
    AskUser(kNoObjectSourcesText, "", MB_OK);
    UpdateData(false);
    return;
  }
  // Preselects the present source only if it is a text window, since sourceName may otherwise be a
  // file or a ramp name.
  if (r->sourceKind == 3) dialog.chosen = r->sourceName;
  if (!SurfacePageHost().RunSceneList(dialog) || dialog.chosen.empty()) {
    // OnSourceList has already changed sourceChoice; the reload takes it back from the element
    // after a cancel.
    UpdateData(false);
    return;
  }
  r->sourceKind = 3;
  // The link is made by node name and not by pointer.
  r->sourceName = dialog.chosen;
  textureButton.liveVideo = false;
  Edit(13);
}

// Loads the button's texture again with flags derived from its present ones and the Control key.
// Ramps and empty names have no file and are skipped.
void CSurfacePropPage::RefreshTexture() {
  CTextureManager* pool = GetTextureManager();
  const std::string file = textureButton.fileKind != 3 ? textureButton.file : std::string();
  if (pool == nullptr || file.empty()) return;
  const TexInfo info = pool->GetTextureInfo(file, 0);
  const int32_t f = info.flags;
  const bool ctrl = SurfacePageHost().ControlHeld();
  int32_t load = 0;
  int32_t elementFlags = 0;
  if ((info.width != 0 && info.height != 0) || !Is3D()) {
    // Control flips bit 2 for this reload: flags of 14 become 12, and 12 become 14.
    load = ctrl ? (f ^ 2) : f;
  } else {
    // A 3D texture without a size yet gets bit 2 added, unless the element's flags contain 4 and
    // Control is up. For a Wavefront model (14) with texture flags 8, that loads with 8, or with
    // 10 while Control is held.
    load = f | 2;
    if (TextureLoadFlagsOf(element, &elementFlags) && (elementFlags & 4) != 0 && !ctrl) load = f;
  }
  const bool made = SurfacePageHost().MakeCanvasCurrent();
  // Two loads that differ in bit 0 alone, clear first and then set: a load value of 10 gives 10
  // and then 11.
  pool->LoadImageInfo(file, load & ~1);
  pool->LoadImageInfo(file, load | 1);
  if (made) SurfacePageHost().ReleaseCanvas();
  SurfacePageHost().RedrawCanvas();
}

// ---- the colour dialog's live preview ----

namespace {

// What the preview needs to write a colour and take it back. page and element are borrowed; alive
// expires with the page and is checked before use. Surface and unit are copies, so a later change
// of selection does not redirect the preview.
struct ColourPreview {
  CSurfacePropPage* page = nullptr;
  std::weak_ptr<const int> alive;
  CPrimitive* element = nullptr;
  int32_t surface = 0, unit = 0, which = 0;
  COLORREF start = 0;
  bool changed = false;
};

// One preview for the whole program, so beginning another replaces it.
ColourPreview& Preview() {
  static ColourPreview preview;
  return preview;
}

// The target is only compared by address, never followed. The ramp target has no live preview, so
// which must be 1 or 2.
bool PreviewLive(const void* previewTarget) {
  const ColourPreview& p = Preview();
  return p.page != nullptr && !p.alive.expired() && p.element != nullptr && p.element == previewTarget &&
         (p.which == 1 || p.which == 2);
}

}  // namespace

void BeginSurfaceColourPreview(CSurfacePropPage& page) {
  ColourPreview& p = Preview();
  // Cleared before the checks, so that a refused start leaves no earlier preview active.
  p = ColourPreview{};
  const SurfaceSettings* r = page.Current();
  if (page.element == nullptr || r == nullptr || (page.colourTarget != 1 && page.colourTarget != 2)) return;
  p.page = &page;
  p.alive = page.Liveness();
  p.element = page.element;
  p.surface = page.currentSurface;
  p.unit = page.textureUnit;
  p.which = page.colourTarget;
  // The colour to return to, taken from the record before the first preview write.
  p.start = p.which == 2 ? r->specular : r->diffuse;
}

// Gives 1 for diffuse, 2 for specular and 0 when there is nothing to preview.
int SurfaceColourPreviewKind(const void* previewTarget, bool solidMode) {
  return solidMode && PreviewLive(previewTarget) ? Preview().which : 0;
}

void PreviewSurfaceColour(const void* previewTarget, COLORREF colour, bool force) {
  if (force || !PreviewLive(previewTarget)) return;
  ColourPreview& p = Preview();
  // Writes to the element by the loader's ids, 10 and 11, without touching the record or calling
  // Edit, so a preview is not reported as an edit. The mask drops the top byte of the COLORREF.
  p.element->SetDoubleValue(p.which == 2 ? 11 : 10, p.surface, double(colour & 0xFFFFFF), p.unit);
  p.changed = true;
}

// Puts the starting colour back if a preview changed it, then forgets the preview. It is not told
// whether the dialog was accepted, so a chosen colour has to be applied separately.
void EndSurfaceColourPreview() {
  ColourPreview& p = Preview();
  if (p.changed && PreviewLive(p.element))
    p.element->SetDoubleValue(p.which == 2 ? 11 : 10, p.surface, double(p.start & 0xFFFFFF), p.unit);
  p = ColourPreview{};
}

}  // namespace kesto
