// The text window's measuring of scene units per pixel, its texture files and filters, its names and
// property maps, the keyboard layout kept per element, row swaps, the depth shift of position keys and
// the extra canvas draw after a load.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "elements/2DObjectPrimitive.h"
#include "gl_resources/textures/TexFilter.h"
#include "platform/Variant.h"
#include "render_device/GL.h"
#include "scene/Node.h"
#include "scene/PropertyBags.h"
#include "scene/SceneServices.h"
#include "text2d/Window2D.h"

namespace kesto {

namespace {

// Works out how large a canvas pixel is in scene units, steers texture filtering, picks the
// property map that layouts go to, and moves position keys in depth. What the window cannot know
// it asks of one shared host behind an atomic pointer that starts at a neutral object. The matrix
// helpers serve the units measure: project a point, step one pixel, unproject again. Host calls
// that switch a context, a flag or an aspect come in pairs, and the second runs only where the
// first took effect.
ITextWindowExtrasHost g_nullExtrasHost;
std::atomic<ITextWindowExtrasHost*> g_extrasHost{&g_nullExtrasHost};

constexpr double kScreenDepth = -2.0;
constexpr double kDeepScreenDepth = -3.2;
// Equals the distance between the two depths above, -2.0 and -3.2.
constexpr double kKeyDepthShift = 1.2;
// Regions of text windows keep their properties under the composite kind.
constexpr int32_t kCompositeKind = 30;
constexpr int kPositionParams = 3;  // XPosition, YPosition, ZPosition

using Mat4 = std::array<double, 16>;  // column-major, as GL keeps it

// Both arrays are column-major, element c * 4 + row, so an x translation sits at index 12. The
// product applies b to a point first and a second, which is why projection is passed before
// model-view.
Mat4 Multiply(const double a[16], const double b[16]) {
  Mat4 r{};
  for (int c = 0; c < 4; ++c)
    for (int row = 0; row < 4; ++row) {
      double sum = 0;
      for (int k = 0; k < 4; ++k) sum += a[k * 4 + row] * b[c * 4 + k];
      r[c * 4 + row] = sum;
    }
  return r;
}

// Gauss-Jordan with partial pivoting; false for a singular matrix.
bool Invert(const Mat4& m, Mat4& out) {
  // The left half takes the matrix, turned from columns into rows, and the right half starts as
  // the identity. The row steps that make the left half the identity make the right half the
  // inverse. All work happens in this copy, so out stays untouched when a singular matrix ends it
  // early.
  double a[4][8];
  for (int row = 0; row < 4; ++row)
    for (int c = 0; c < 4; ++c) {
      a[row][c] = m[c * 4 + row];
      a[row][c + 4] = row == c ? 1.0 : 0.0;
    }
  for (int col = 0; col < 4; ++col) {
    int pivot = col;
    for (int row = col + 1; row < 4; ++row)
      if (std::fabs(a[row][col]) > std::fabs(a[pivot][col])) pivot = row;
    if (std::fabs(a[pivot][col]) < 1e-300) return false;
    std::swap(a[pivot], a[col]);
    // Copied first, because the division below overwrites the pivot itself when it reaches that
    // column.
    const double d = a[col][col];
    for (double& v : a[col]) v /= d;
    for (int row = 0; row < 4; ++row) {
      if (row == col) continue;
      // Copied for the same reason: at k == col the row's own factor becomes 0 while later columns
      // still need the old one.
      const double f = a[row][col];
      for (int k = 0; k < 8; ++k) a[row][k] -= f * a[col][k];
    }
  }
  for (int row = 0; row < 4; ++row)
    for (int c = 0; c < 4; ++c) out[c * 4 + row] = a[row][c + 4];
  return true;
}

// Divides by w, then maps -1..1 to the viewport's pixels and to depth 0..1. With an identity
// matrix and the viewport 0, 0, 200, 100, the point 0, 0, -2 lands at 100, 50 with depth -0.5. A w
// of 0 has no screen position and gives false.
bool Project(const Mat4& mvp, const int vp[4], const double in[3], double out[3]) {
  double v[4];
  for (int row = 0; row < 4; ++row)
    v[row] = mvp[row] * in[0] + mvp[4 + row] * in[1] + mvp[8 + row] * in[2] + mvp[12 + row];
  if (v[3] == 0.0) return false;
  out[0] = vp[0] + vp[2] * (v[0] / v[3] + 1) * 0.5;
  out[1] = vp[1] + vp[3] * (v[1] / v[3] + 1) * 0.5;
  out[2] = (v[2] / v[3] + 1) * 0.5;
  return true;
}

// The way back from Project, given the inverse of the same matrix. A viewport without width or
// height is refused because both are divisors here.
bool Unproject(const Mat4& inverse, const int vp[4], const double in[3], double out[3]) {
  if (vp[2] == 0 || vp[3] == 0) return false;
  const double ndc[4] = {(in[0] - vp[0]) / vp[2] * 2 - 1, (in[1] - vp[1]) / vp[3] * 2 - 1, in[2] * 2 - 1, 1};
  double v[4];
  for (int row = 0; row < 4; ++row)
    v[row] = inverse[row] * ndc[0] + inverse[4 + row] * ndc[1] + inverse[8 + row] * ndc[2] + inverse[12 + row] * ndc[3];
  if (v[3] == 0.0) return false;
  for (int i = 0; i < 3; ++i) out[i] = v[i] / v[3];
  return true;
}

constexpr Mat4 kIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// The stored filter with mipmapped minification and anisotropy 2 on a unit that has no mipmaps.
int32_t MipmappedUpgrade(int32_t packed, int unit) {
  // A unit that already uses mipmaps gets its packed value back unchanged, so callers compare the
  // result with the stored filter to see whether an upgrade happened.
  CTexFilter filter{uint32_t(packed)};
  if (filter.UsesMipmaps(unit)) return packed;
  filter.SetMinFilter(GL_LINEAR_MIPMAP_LINEAR, unit);
  filter.SetAnisotropy(2.0f, unit);
  return int32_t(filter.GetPacked());
}

// "0x409" and "1033" both name a layout; anything else is 0.
unsigned ParseLayout(const Variant& value) {
  if (value.Type() == VT_BSTR) {
    const std::string& text = value.Str();
    char* end = nullptr;
    const unsigned long hex = std::strtoul(text.c_str(), &end, 16);
    if (end && end != text.c_str() && *end == '\0') return unsigned(hex);
    const unsigned long dec = std::strtoul(text.c_str(), &end, 10);
    return end && end != text.c_str() ? unsigned(dec) : 0u;
  }
  Variant number;
  if (VariantChangeType(number, value, 0, VT_I4) < 0) return 0;
  return unsigned(number.I4());
}

}  // namespace

// Null puts the neutral host back, so ExtrasHost can dereference the pointer unchecked. The host
// is not owned here and must stay alive while windows use it, as methods hold the reference for a
// whole call.
void CWindow2D::SetExtrasHost(ITextWindowExtrasHost* host) { g_extrasHost.store(host ? host : &g_nullExtrasHost); }
ITextWindowExtrasHost& CWindow2D::ExtrasHost() { return *g_extrasHost.load(); }

// ---- units per pixel ------------------------------------------------------------------------------

bool CWindow2D::MeasureUnitsPerPixel(const double modelview[16], const double projection[16], const int viewport[4],
                                     double depth, double out[2]) {
  // One product and its inverse serve both directions, so base is the starting point again, apart
  // from rounding. With identity matrices and a 200 by 100 viewport, one pixel to the right is 2 /
  // 200 = 0.01 units and one pixel up is 2 / 100 = 0.02.
  const Mat4 mvp = Multiply(projection, modelview);
  Mat4 inverse{};
  if (!Invert(mvp, inverse)) return false;
  const double origin[3] = {0, 0, depth};
  double screen[3];
  if (!Project(mvp, viewport, origin, screen)) return false;
  double base[3], stepX[3], stepY[3];
  // Both steps keep the depth of the projected point, since in perspective a pixel covers more
  // units the farther away it lies.
  const double px[3] = {screen[0] + 1, screen[1], screen[2]};
  const double py[3] = {screen[0], screen[1] + 1, screen[2]};
  if (!Unproject(inverse, viewport, screen, base) || !Unproject(inverse, viewport, px, stepX) ||
      !Unproject(inverse, viewport, py, stepY))
    return false;
  out[0] = std::fabs(stepX[0] - base[0]);
  out[1] = std::fabs(stepY[1] - base[1]);
  return true;
}

// Uses the matrices the current context holds at this moment, so they must be set up before the
// call. The viewport is the stored m_Viewport, not a queried one. When the measure fails, the
// earlier units stay.
bool CWindow2D::MeasureUnitsPerPixel(CGL* device) {
  if (!device || !device->GetCurrentContext()) return false;
  Mat4 modelview = kIdentity, projection = kIdentity;
  // With m_bIdentityMeasure set, the model-view stays the identity and only the projection counts.
  if (!m_bIdentityMeasure) device->GetDoublev(GL_MODELVIEW_MATRIX, modelview.data());
  device->GetDoublev(GL_PROJECTION_MATRIX, projection.data());
  const double depth = ExtrasHost().CameraUsesDeepScreenDepth(*this) ? kDeepScreenDepth : kScreenDepth;
  double units[2];
  if (!MeasureUnitsPerPixel(modelview.data(), projection.data(), m_Viewport, depth, units)) return false;
  m_UnitsPerPixel[0] = units[0];
  m_UnitsPerPixel[1] = units[1];
  return true;
}

// Negative units mean not measured yet; a finished measure stores absolute values and so cannot
// look unmeasured.
bool CWindow2D::NeedsUnitsMeasure() const {
  const bool noViewport = m_Viewport[2] <= 0 || m_Viewport[3] <= 0;
  return noViewport || m_UnitsPerPixel[0] < 0 || m_UnitsPerPixel[1] < 0;
}

// ---- texture files and filters --------------------------------------------------------------------

void CWindow2D::CollectFileNames(std::vector<std::string>* names) {
  if (!names) return;
  CMyElementOL& ol = m_Engine.DLObject().Elements();
  // Region 0 takes part in the image search, but its background is left to the engine check after
  // the loop. Names are appended as found, and no duplicates are removed here.
  for (int i = 0; i < ol.GetNumberOfTextRegions(); ++i) {
    const CLegacyRowBased& region = *ol.GetTextRegionPtr(i);
    for (const Paragraph& p : region.Paragraphs())
      for (const CLegacyRowEntry& entry : p.entries) {
        if (!entry.m_Element || !entry.IsLive(ol.m_wEraseGeneration) || !entry.m_Element->IsImage()) continue;
        CPrimitive* object = FindElementPrimitive(*entry.m_Element);
        if (object && object->IsActive()) object->CollectFileNames(names);
      }
    // A field's own background image is a texture of the window too.
    if (i > 0 && region.m_nBkgMode == CVelmar2dCGWnd::bkgImage && region.m_pBkgObject)
      static_cast<CPrimitive*>(region.m_pBkgObject)->CollectFileNames(names);
  }
  if (m_Engine.m_nBkgMode == CVelmar2dCGWnd::bkgImage)
    if (CPrimitive* image = GetBackgroundObject()) image->CollectFileNames(names);
}

void CWindow2D::SetTextureFilter(int32_t value) {
  CPrimitive::SetTextureFilter(value);
  // Glyph pages are uploaded with or without linear filtering; the upload needs the canvas context.
  ITextWindowExtrasHost& host = ExtrasHost();
  // The context is put back only if this call switched it, so a caller already working in the
  // canvas context keeps it.
  const bool switched = host.MakeCanvasContextCurrent(*this);
  // A minification other than GL_NEAREST counts as linear, the mipmapped kinds included.
  m_Engine.DLObject().Elements().SetTextureFilter(CTexFilter(uint32_t(value)).GetMinFilter(0) != GL_NEAREST);
  if (switched) host.RestoreContext(*this);
}

int32_t CWindow2D::EffectiveTextureFilter(int32_t unit) {
  const int32_t stored = GetTextureFilter();
  bool larger = false;
  int cw = 0, ch = 0;
  // Larger in one direction is enough: a 1920 by 1080 raster on a 1280 by 720 canvas counts. When
  // the canvas size or the video format is not known, larger stays false.
  SceneRaster raster;
  if (ExtrasHost().CanvasResolution(cw, ch) && GetVideoFormat(&raster))
    larger = raster.width > cw || raster.height > ch;
  if (!m_b3DTransform && !m_bAnimatedElements && !larger) return stored;
  // Text drawn in perspective, as element nodes, or shrunk onto the canvas would shimmer without mipmaps.
  return MipmappedUpgrade(stored, unit);
}

void CWindow2D::ApplyTextureFilter(int32_t unit) {
  const int32_t stored = GetTextureFilter();
  const int32_t effective = EffectiveTextureFilter(unit);
  if (effective == stored) {
    CPrimitive::ApplyTextureFilter(unit);
    return;
  }
  // Applied for this texture only: the stored filter stays what the operator chose.
  CTexFilter(uint32_t(effective)).ApplyToBoundTexture(unit);
}

void CWindow2D::ReapplyTextureFilter() {
  CPrimitive::ApplyTextureFilterSettings();
  // Setting the same value again has an effect: it hands the linear switch to the glyph pages once
  // more.
  SetTextureFilter(GetTextureFilter());
}

// Unlike EffectiveTextureFilter, switching the camera on writes the upgraded filter into the
// window, judged on unit 0. Switching it off returns before the filter is touched, so the upgrade
// stays.
void CWindow2D::SetUseSceneCamera(bool on) {
  m_b3DTransform = on ? 1 : 0;
  if (!on) return;
  const int32_t stored = GetTextureFilter();
  const int32_t upgraded = MipmappedUpgrade(stored, 0);
  if (upgraded != stored) SetTextureFilter(upgraded);
}

// ---- property maps and keyboard layouts -----------------------------------------------------------

CMyMapStringToOb* CWindow2D::GetPropertyMap(int32_t scope) {
  // The internal scope goes first, then an active template field, and only without one the element
  // at the caret.
  if (scope == kInternalProperties) return CPrimitive::GetPropertyBags(-1);
  if (CLegacyRowBased* field = m_Engine.DLObject().ActiveTemplate()) return GetElementPropertyMap(nullptr, field);
  const ElementPtr current = GetElementAtCaret();
  return GetElementPropertyMap(current.get());
}

CMyMapStringToOb* CWindow2D::GetElementPropertyMap(const CMyElementObj* element, CLegacyRowBased* region) {
  CMyMapStringToOb* own = CPrimitive::GetPropertyBags(-1);
  // Other kinds, and windows for which the host turns the maps off, get the window's own map
  // whatever element or field is asked about.
  const bool perElementKind = m_nKind == kText || m_nKind == kCrawl || m_nKind == kRoll || m_nKind == kTypeOn;
  if (!perElementKind || ExtrasHost().PerElementMapsOff(*this)) return own;
  if (region) {
    // A field without a map of its own (not bound by the property system yet) shares the window's.
    auto* map = static_cast<CMyMapStringToOb*>(region->m_pNameSpaceMap);
    return map ? map : own;
  }
  if (element && element->IsImage())
    if (CPrimitive* object = FindElementPrimitive(*element)) return object->GetPropertyBags(-1);
  return own;
}

// Returns 1 when the current layout was stored in the map the element or field uses. If the
// default namespace is missing, the set registered for the kind is added and the lookup repeated.
// A field counts as composite, an image goes by its object's type, other elements by their own
// kind, and no element as 0.
int CWindow2D::StoreKeyboardLayout(const CMyElementObj* element, CLegacyRowBased* region) {
  IPropertyBagSystem* system = GetPropertyBagSystem();
  CMyMapStringToOb* map = GetElementPropertyMap(element, region);
  if (!system || !map) return 0;
  int32_t kindOf = kCompositeKind;
  if (!region) {
    CPrimitive* object = element && element->IsImage() ? FindElementPrimitive(*element) : nullptr;
    kindOf = object ? object->GetTypeId() : (element ? int32_t(element->GetKind()) : 0);
  }
  CCustProps* ns = system->FindNamespace(*map, kDefaultNamespace);
  if (!ns && system->AddRegistered(*map, kindOf)) ns = system->FindNamespace(*map, kDefaultNamespace);
  if (!ns) return 0;
  char text[16];
  // Layout 1033 becomes the text 0x409, which ParseLayout reads back in base 16.
  std::snprintf(text, sizeof text, "0x%x", Host().KeyboardLayout());
  return system->SetValue(*ns, kKeyboardLayoutProperty, Variant(std::string(text))) ? 1 : 0;
}

// Chooses the map as StoreKeyboardLayout does but never adds a namespace, so a map without a
// stored layout gives 0. A layout that is found is returned whether or not it is activated.
unsigned CWindow2D::RestoreKeyboardLayout(const CMyElementObj* element, bool activate, CLegacyRowBased* region) {
  IPropertyBagSystem* system = GetPropertyBagSystem();
  CMyMapStringToOb* map = GetElementPropertyMap(element, region);
  if (!system || !map) return 0;
  CCustProps* ns = system->FindNamespace(*map, kDefaultNamespace);
  Variant value;
  if (!ns || !system->GetValue(*ns, kKeyboardLayoutProperty, value) || value.IsEmpty()) return 0;
  const unsigned layout = ParseLayout(value);
  if (activate && layout != 0 && layout != Host().KeyboardLayout()) ExtrasHost().ActivateKeyboardLayout(layout);
  return layout;
}

// ---- rows and keys --------------------------------------------------------------------------------

bool CWindow2D::SwapRows(int rows) {
  const bool changed = m_Engine.DLObject().SwapRows(rows);
  if (changed && m_pCanvasView) Host().InvalidateCanvas();
  return changed;
}

// Projects each keyed position, adds kKeyDepthShift to its screen depth and unprojects it, so the
// point keeps its canvas place while its scene coordinates change. Where the host cannot project,
// the keys at that frame stay as they were. True means at least one key was set.
bool CWindow2D::ShiftPositionKeysInDepth() {
  CNode* node = GetNode();
  if (!node) return false;
  ITextWindowExtrasHost& host = ExtrasHost();
  std::string before;
  // The walk selects one transition after another, so the active one is noted first.
  node->GetTransitionName(before);
  bool shifted = false;
  std::string name;
  while (node->GetNextTransitionName(name)) {
    node->SelectTransition(name);
    // Negative frames are not visited: an in frame of -5 with an out frame of 10 gives 10 down to
    // 0.
    const int first = std::max(0, node->GetInFrame());
    for (int frame = node->GetOutFrame(); frame >= first; --frame) {
      bool keyed[kPositionParams] = {false, false, false};
      double pos[3] = {0, 0, 0};
      for (int p = 0; p < kPositionParams; ++p) {
        double value = 0;
        int32_t mode = 0;
        // All three coordinates are read before one is written, since unprojecting can mix the
        // axes. An axis without a key still supplies its value at this frame.
        keyed[p] = node->GetKeyAt(p, frame, &value, &mode);
        if (!node->GetParamValue(p, &pos[p], frame, 0)) pos[p] = value;
      }
      if (!keyed[0] && !keyed[1] && !keyed[2]) continue;
      double screen[3], moved[3];
      if (!host.ProjectPoint(*this, pos, screen)) continue;
      screen[2] += kKeyDepthShift;
      if (!host.UnprojectPoint(*this, screen, moved)) continue;
      // Only axes that had a key here are written, so the shift adds no new ones.
      for (int p = 0; p < kPositionParams; ++p)
        if (keyed[p]) shifted |= node->SetKey(p, frame, moved[p], -1, false);
    }
  }
  // The operator's transition stays the active one.
  if (!before.empty()) node->SelectTransition(before);
  return shifted;
}

// ---- drawing aids ---------------------------------------------------------------------------------

CWindow2D::MorventAspectScope::MorventAspectScope(CWindow2D& window) : m_window(window) {
  // The old aspect is saved before the change; the draw then gets 4:3 on the standard raster and
  // 1:1 on others.
  if (!window.m_bMvtBlock) return;
  SceneRaster raster;
  if (!window.GetVideoFormat(&raster)) return;
  m_num = raster.aspectNum;
  m_den = raster.aspectDen;
  ITextWindowExtrasHost& host = ExtrasHost();
  const bool standard = host.IsStandardRaster(window);
  m_set = host.SetRasterPixelAspect(window, standard ? 4 : 1, standard ? 3 : 1);
}

CWindow2D::MorventAspectScope::~MorventAspectScope() {
  if (m_set) ExtrasHost().SetRasterPixelAspect(m_window, m_num, m_den);
}

// Runs while the loading mark is up or, with frame buffers available, after view mode was left.
// Once BeginCanvasDraw succeeds the code must reach EndCanvasDraw, which pops the model-view and
// gives the channel its context back.
void CWindow2D::ExtraCanvasDraw(const FrameValues* values) {
  ITextWindowExtrasHost& host = ExtrasHost();
  ITextDrawHost& draw = DrawHost();
  bool wanted = false;
  if (m_bLoadingMark) {
    if (!m_bAnimatedElements) {
      m_bLoadingMark = false;  // read without element nodes: nothing to draw ahead
      return;
    }
    wanted = true;
  } else {
    wanted = host.FrameBufferObjectsAvailable() && m_bLastViewMode && !Host().IsViewMode();
  }
  // Returning here leaves the loading mark up, so a later call can try again.
  if (!wanted || !m_pCanvasView || !host.ChannelContextValid(*this)) return;
  CGL* gl = GL(-1);
  if (!gl) return;
  GLint saved[4] = {0, 0, 0, 0};
  // Read before BeginCanvasDraw changes the context; the last line sets it again once
  // EndCanvasDraw has changed back.
  gl->GetIntegerv(GL_VIEWPORT, saved);
  std::copy(saved, saved + 4, m_Viewport);
  if (!host.BeginCanvasDraw(*this)) return;
  const bool mayBind = !draw.SceneHasProxy(*this) && !draw.OfflineBoardChannel(*this);
  const bool bound = mayBind && host.BindCanvasFrameBuffer(*this);
  SceneRaster raster;
  double aspect = 1.0;
  if (GetVideoFormat(&raster) && raster.aspectNum > 0 && raster.aspectDen > 0)
    aspect = double(raster.aspectNum) / raster.aspectDen;
  // Only the width is scaled by the pixel aspect: 720 pixels at 4:3 become 960. m_Viewport keeps
  // the unscaled width.
  gl->Viewport(saved[0], saved[1], GLsizei(std::lround(saved[2] * aspect)), saved[3]);
  if (bound) {
    // The flag is lowered afterwards only if it was raised here, so a scene that already had it
    // keeps it.
    const bool raise = !host.SceneRenderFlag(*this);
    if (raise) host.SetSceneRenderFlag(*this, true);
    DrawWindow(values, m_nDrawFrame, m_nDrawField);
    if (raise) host.SetSceneRenderFlag(*this, false);
    host.UnbindCanvasFrameBuffer(*this);
  } else {
    double dx = 0, dy = 0;
    ComputeRenderOffset(values, gl, false, false, dx, dy);
    gl->MatrixMode(GL_PROJECTION);
    gl->PopMatrix();  // ComputeRenderOffset leaves the projection pushed
    // EndCanvasDraw pops the model-view, so that matrix mode has to be current when it is called.
    gl->MatrixMode(GL_MODELVIEW);
  }
  m_bLoadingMark = false;
  host.EndCanvasDraw(*this);
  gl->Viewport(saved[0], saved[1], saved[2], saved[3]);
}

}  // namespace kesto
