/*
 * Lays out, draws and stores one glyph, embedded image or nested text block of a text window as an
 * element with keys of its own. SetFrameValues gets textures and sizes ready, Place turns layout
 * coordinates into a projected position and size, and Draw combines these with the frame's key
 * values into one textured quad. Two sets of position and size are kept, canvas and output, and a
 * zero size means that the layout is still due. A nested block is first composed into a picture,
 * which is also what the record stores for it. Without a window and an engine element nothing is
 * placed or drawn.
 */
#include "elements/2DCharPrimitive.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "elements/2DObjectPrimitive.h"
#include "elements/ImageElementHost.h"
#include "outside/velmar2dcg/Dib.h"
#include "outside/velmar2dcg/MyDisplayData.h"
#include "outside/velmar2dcg/MyElementObj.h"
#include "platform/Archive.h"
#include "render_device/GL.h"
#include "scene/AnimParam.h"
#include "scene/ElementFactory.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"

namespace kesto {

namespace {

CPrimitive* Make2DCharElement() {
  auto* e = new C2DCharPrimitive();
  e->m_bCentreOnRow = 0;  // the factory's element is laid out from its record
  return e;
}

// False when the element has no node or its scene is not a CSceneGraph, so Draw then keeps its
// stencil test.
bool LegacyMaskDisabled(const CPrimitive* e) {
  CNode* n = e->GetNode();
  auto* s = n ? dynamic_cast<CSceneGraph*>(n->GetScene()) : nullptr;
  return s && s->IsLegacyMaskDisabled();
}

// Saved by SetupMaterial's first half, put back by its second: one drawing thread at a time draws a
// window's characters, so one saved state serves them all.
thread_local float g_savedColour[4] = {1, 1, 1, 1};
thread_local GLint g_savedViewport[4] = {0, 0, 0, 0};

}  // namespace

void Register2DCharElement() { RegisterElementCreator(Type2DChar, &Make2DCharElement); }

C2DCharPrimitive::C2DCharPrimitive() : CPrimitive(true) {
  typeId = Type2DChar;
  kind = Kind2DCharacter;
  // Flat drawing: no lighting, depth tested but not written, no face culling.
  lighting = false;
  depthTest = true;
  depthWrite = false;
  cullFace = 0;
}

// The window is stored before SetEngineElement because CacheGlyphPlace asks it for the font id;
// with the order swapped the cached id would be 0. The element is then marked as animated, without
// which Draw returns at once.
C2DCharPrimitive::C2DCharPrimitive(CMyElementObj* element, I2DCharWindow* window) : C2DCharPrimitive() {
  m_bCentreOnRow = 1;
  m_pWindow = window;
  SetEngineElement(element);
  if (m_pWindow && m_pElement) m_pWindow->SetElementAnimated(*m_pElement, true);
}

C2DCharPrimitive::~C2DCharPrimitive() = default;

int32_t C2DCharPrimitive::ElementKind() const { return m_pElement ? int32_t(m_pElement->GetKind()) : -1; }

void C2DCharPrimitive::CacheGlyphPlace() {
  if (!m_pElement || m_pElement->GetKind() != CMyElementObj::kCharacter) return;
  m_nCachedFontId = m_pWindow ? m_pWindow->GetFontCacheId(*m_pElement) : 0;
  m_nCachedX = int32_t(m_pElement->GetX0());
  m_nCachedY = int32_t(m_pElement->GetY0());
}

void C2DCharPrimitive::SetEngineElement(CMyElementObj* element) {
  m_pElement = element;
  // Shares ownership when the engine element is held by a shared_ptr. Otherwise the lock gives
  // null and only the raw pointer is kept, so the element's owner decides how long it lives.
  m_keepElement = element ? element->weak_from_this().lock() : nullptr;
  CacheGlyphPlace();
}

// ---- simple answers ----

void C2DCharPrimitive::GetExtent(double* width, double* height) {
  if (width) *width = 0;
  if (height) *height = 0;
}

// The answer is false even for id 22, whose text is emptied first.
bool C2DCharPrimitive::GetTextValue(int32_t id, int32_t, std::string* out) {
  if (id == 22 && out) out->clear();
  return false;
}

std::string C2DCharPrimitive::GetDetailText() const {
  CNode* windowNode = m_pWindow ? m_pWindow->GetWindowNode() : nullptr;
  if (!windowNode) return GetDescription();
  return "owned by " + windowNode->GetName();
}

// Off-screen drawing takes the output size whatever the caller asks for. Zero means that this size
// has not been worked out yet.
double C2DCharPrimitive::GetGlyphWidth(bool output) const {
  return (output || IsOffscreenDrawing()) ? m_OutputSize[0] : m_CanvasSize[0];
}

double C2DCharPrimitive::GetGlyphHeight(bool output) const {
  return (output || IsOffscreenDrawing()) ? m_OutputSize[1] : m_CanvasSize[1];
}

// A glyph's style comes from its own display data and a block's from the window. An embedded image
// has none, so the answer is false and the caller must not use font or eff.
bool C2DCharPrimitive::GetStyle(LOGFONTA& font, EFFPAR& eff) const {
  if (!m_pWindow || !m_pElement) return false;
  if (m_pElement->GetKind() == CMyElementObj::kCharacter) return CMyDisplayData::GetFontEffect(*m_pElement, font, eff);
  if (m_pElement->GetKind() == CMyElementObj::kRegion) return m_pWindow->GetBlockStyle(*m_pElement, font, eff);
  return false;
}

// ---- layout ----

bool C2DCharPrimitive::SetBaseDefaultKeys() {
  CNode* n = GetNode();
  if (!n) return false;
  const int32_t f = n->GetInFrame();
  // The |= does not short-circuit, so every key is tried even after one succeeds. The result is
  // true when at least one was set.
  bool set = false;
  for (int32_t p : {XPosition, YPosition, ZPosition}) set |= n->SetKey(p, f, 0.0, ModeDefault, true);
  for (int32_t p : {XScale, YScale, ZScale}) set |= n->SetKey(p, f, 1.0, ModeDefault, true);
  return set;
}

// Sets the neutral position and scale keys once, then lays the element out according to its kind.
// SetFrameValues calls it while an element without a picture has no size.
bool C2DCharPrimitive::SetDefaultKeys() {
  bool result = true;
  // Board drawing leaves the flag pending, so the keys are written by the first call made outside
  // it.
  if (!IsBoardDrawing() && m_bDefaultKeysPending) {
    m_bDefaultKeysPending = 0;
    result = SetBaseDefaultKeys();
    if (!result) return false;
  }
  if (!m_pWindow || !m_pElement || !GetNode()) return false;
  switch (m_pElement->GetKind()) {
  case CMyElementObj::kCharacter:
    m_pWindow->UpdateElementTexture(*m_pElement);
    return PlaceGlyph();
  case CMyElementObj::kImage: {
    m_pWindow->UpdateElementTexture(*m_pElement);
    if (C2DObjectPrimitive* image = m_pWindow->FindEmbeddedImage(m_pElement->GetId())) image->ComputeOutputScale();
    // A picture element is placed at its picture's own size, which can differ from the width and
    // height the layout gives it.
    const auto* picture = dynamic_cast<const CLegacy2DElement*>(m_pElement);
    const double w = picture ? picture->GetPictureWidth() : m_pElement->GetWidth();
    const double h = picture ? picture->GetPictureHeight() : m_pElement->GetHeight();
    const double x = m_pElement->GetX0(), y = m_pElement->GetY0();
    return Place(x, y, x + w, y + h);
  }
  case CMyElementObj::kRegion:
    BuildBlockTexture();
    // Success here means that a picture exists, even if BuildBlockTexture could not place it;
    // SetFrameValues tries the placing again while the size is zero.
    return m_pPicture != nullptr;
  default:
    return result;
  }
}

bool C2DCharPrimitive::PlaceGlyph() {
  if (!m_pWindow || !m_pElement) return false;
  GlyphRect r;
  if (!m_pWindow->GetCharTextureRect(*m_pElement, r)) return false;
  CacheGlyphPlace();
  // Only the horizontal edges are scaled. With a pixel aspect scale of 1.2 and a row scaling of
  // 0.5 the factor is 0.6, so a left edge at 100 is placed at 60 while top and bottom stay as they
  // are.
  const double scale = CMyCharObj::PixelAspectScale() * m_pWindow->GetRowScaling(*m_pElement);
  return Place(r.left * scale, r.top, r.right * scale, r.bottom);
}

// Keys the centre for scaling and rotation at the in frame, relative to the element's position.
// The caller must have checked the node and the window, as Place does, since neither is tested
// here.
void C2DCharPrimitive::KeyCentre(double width, double height, double posY) {
  CNode* n = GetNode();
  const int32_t f = n->GetInFrame();
  if (ElementKind() == CMyElementObj::kRegion) {
    // A block keeps a centre the operator set.
    if (n->GetKeyAt(XCenter, f, nullptr, nullptr) && n->GetKeyAt(YCenter, f, nullptr, nullptr)) return;
    n->SetKey(XCenter, f, width / 2, ModeDefault, true);
    n->SetKey(YCenter, f, height / 2, ModeDefault, true);
    n->SetKey(ZCenter, f, 0.0, ModeDefault, true);
    return;
  }
  n->SetKey(XCenter, f, width / 2, ModeDefault, true);
  n->SetKey(ZCenter, f, 0.0, ModeDefault, true);
  double yCentre = height / 2;
  double top = 0, bottom = 0;
  // Characters of a row share the row's middle as their vertical centre instead of each using its
  // own. If the row projects to 220 and 130 and posY is 140, the centre is 175 - 140 = 35, where a
  // glyph 60 high would otherwise get 30. An empty span or a failed projection leaves the half
  // height.
  if (m_bCentreOnRow && m_pElement && m_pWindow->GetRowSpan(*m_pElement, top, bottom) && top != bottom) {
    double x = 0, yTop = 0, yBottom = 0;
    if (m_pWindow->ProjectPoint(0, top, x, yTop) && m_pWindow->ProjectPoint(0, bottom, x, yBottom))
      yCentre = (yTop + yBottom) / 2 - posY;
  }
  n->SetKey(YCenter, f, yCentre, ModeDefault, true);
}

// Projects two opposite corners and stores the result in the output or canvas pair. On failure the
// stored values stay untouched. Centre keys are written for the canvas only, so off-screen drawing
// does not alter the node's keys.
bool C2DCharPrimitive::Place(double x0, double y0, double x1, double y1) {
  if (!GetNode() || !m_pWindow) return false;
  const bool output = IsOffscreenDrawing();
  CGL* gl = ElementDevice();
  GLint saved[4] = {0, 0, 0, 0};
  gl->GetIntegerv(GL_VIEWPORT, saved);
  SceneRaster raster;
  GetVideoFormat(&raster);
  // Widens the raster to square pixels unless the window uses the Morvent font: 720 with an aspect
  // of 16/15 becomes 768. The product is taken in 64 bits so that it cannot overflow before the
  // division.
  if (!m_pWindow->UsesMorventFont() && raster.aspectDen != 0)
    raster.width = int32_t(int64_t(raster.width) * raster.aspectNum / raster.aspectDen);
  gl->Viewport(0, 0, raster.width, raster.height);
  // Both the failure path and the normal end must call this, or the caller would go on drawing in
  // the full-raster viewport set above.
  auto restore = [&] { gl->Viewport(saved[0], saved[1], saved[2], saved[3]); };
  double X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
  if (!m_pWindow->PrepareProjection() || !m_pWindow->ProjectPoint(x0, y0, X0, Y0) ||
      !m_pWindow->ProjectPoint(x1, y1, X1, Y1)) {
    restore();
    return false;
  }
  float* pos = output ? m_OutputPos : m_CanvasPos;
  float* size = output ? m_OutputSize : m_CanvasSize;
  pos[0] = float(X0);
  // The position takes its y from the second corner, because the projected y runs opposite to the
  // layout's. Corners projected to (10, 200) and (50, 140) give position (10, 140) and size 40 by
  // 60.
  pos[1] = float(Y1);
  size[0] = float(X1 - X0);
  size[1] = float(Y0 - Y1);
  if (!output) KeyCentre(size[0], size[1], pos[1]);
  restore();
  return true;
}

bool C2DCharPrimitive::BlockPictureSize(double boxWidth, double boxHeight, int32_t& width, int32_t& height) {
  width = height = 0;
  // The limit is tested before rounding up. A side of 2048 gets the computed texture size, 2048.5
  // gets 4096, and 4096 itself is refused, leaving both results at zero.
  if (boxWidth >= kMaxPictureSide || boxHeight >= kMaxPictureSide) return false;
  int32_t w = 0, h = 0;
  ComputeTextureSize(int32_t(std::ceil(boxWidth)), int32_t(std::ceil(boxHeight)), w, h);
  width = boxWidth > 2048 ? kMaxPictureSide : w;
  height = boxHeight > 2048 ? kMaxPictureSide : h;
  return true;
}

namespace {

// A glyph's bitmap at its place in the picture, kept inside it.
void OverlayGlyph(CTextureDIB& picture, const CDib& bitmap, double left, double top) {
  const int32_t pw = picture.Dib().Width(), ph = picture.Dib().Height();
  int32_t x = int32_t(std::ceil(left)), y = int32_t(std::ceil(top));
  // A bitmap that would stick out is moved back inside: one 20 wide at 250.3 in a picture 256 wide
  // is rounded to 251, then moved to 236. One larger than the picture starts at 0.
  x = std::clamp(x, 0, std::max(0, pw - bitmap.Width()));
  y = std::clamp(y, 0, std::max(0, ph - bitmap.Height()));
  picture.OverlayTex(bitmap, x, y);
}

}  // namespace

// Draws the rows into a new picture, each underlay before the row's glyphs so that it lies beneath
// them. On failure to create the picture none is left behind.
bool C2DCharPrimitive::ComposeBlock(const BlockLayout& layout, int32_t pictureWidth, int32_t pictureHeight) {
  m_pPicture = std::make_unique<CTextureDIB>();
  if (!m_pPicture->CreateDIB(pictureWidth, pictureHeight)) {
    m_pPicture.reset();
    return false;
  }
  // Drawing order decides which of two overlapping glyphs is on top. When this is set the last
  // glyph is drawn first, so the earlier ones cover the later ones.
  const bool lastFirst = layout.order != -1 || layout.edgeSideFirst;
  for (const BlockRow& row : layout.rows) {
    if (row.glyphs.empty() && row.underlay.empty()) continue;
    // The tightest row sets the squeeze for the whole block: rows scaled 1.0 and 0.8 give 0.8.
    // BuildBlockTexture resets the value to 1 beforehand, since min could never raise it again.
    m_RowScale = std::min(m_RowScale, row.scaling);
    for (const BlockGlyph& g : row.underlay) {
      if (g.space || g.hidden || !g.bitmap) continue;
      OverlayGlyph(*m_pPicture, *g.bitmap, g.rect.left - layout.left, g.rect.top - layout.top);
    }
    const size_t n = row.glyphs.size();
    for (size_t k = 0; k < n; ++k) {
      const BlockGlyph& g = row.glyphs[lastFirst ? n - 1 - k : k];
      if (g.space || g.hidden || !g.bitmap) continue;
      GlyphRect r = g.rect;
      // A shift of exactly 0.5 becomes 0.75, larger ones are used as given and smaller ones are
      // dropped: 0.6 stays 0.6 and 0.3 becomes 0.
      const double shift = g.verticalShift == 0.5 ? 0.75 : (g.verticalShift > 0.5 ? g.verticalShift : 0.0);
      r.top += shift;
      r.bottom += shift;
      for (double* v : {&r.left, &r.top, &r.right, &r.bottom}) *v *= m_TextureScale;
      // Rounding each edge, not the width, keeps neighbours that share an edge joined. With an
      // aspect of 1.2, edges 10 and 30 become 12 and 36, so the glyph is stretched to 24.
      if (g.pixelAspect != 1.0) {
        r.left = std::round(r.left * g.pixelAspect);
        r.right = std::round(r.right * g.pixelAspect);
      }
      const int32_t w = int32_t(std::lround(r.right - r.left)), h = int32_t(std::lround(r.bottom - r.top));
      if (w > 0 && h > 0 && (w != g.bitmap->Width() || h != g.bitmap->Height())) {
        // The stretch is made on a local CDib, not on the layout's bitmap. A glyph whose stretch
        // fails is left out and the rest of the block is still composed.
        CDib stretched = *g.bitmap;
        if (stretched.StretchDib(w, h)) OverlayGlyph(*m_pPicture, stretched, r.left - layout.left, r.top - layout.top);
        continue;
      }
      OverlayGlyph(*m_pPicture, *g.bitmap, r.left - layout.left, r.top - layout.top);
    }
  }
  return true;
}

// Rebuilds the block's picture from the window's current layout. The old picture, its upload flags
// and both scales are dropped first, so a failure further on leaves no outdated picture to draw.
bool C2DCharPrimitive::BuildBlockTexture() {
  if (!m_pWindow || !m_pElement || m_pElement->GetKind() != CMyElementObj::kRegion) return false;
  if (m_pWindow->IsElementDeleted(*m_pElement)) return false;
  m_pPicture.reset();
  m_bPictureOnBoard = m_bPictureOnHost = false;
  m_RowScale = 1.0;
  m_TextureScale = 1.0;
  BlockLayout layout;
  if (!m_pWindow->GetBlockLayout(*m_pElement, layout)) return false;
  int32_t w = 0, h = 0;
  if (!BlockPictureSize(layout.width, layout.height, w, h)) return false;
  if (!ComposeBlock(layout, w, h)) return false;
  if (w > 1 || h > 1) m_pPicture->GenerateTex();
  if (IsBoardDrawing()) {
    // The size kept for the other kind of drawing belongs to the old picture. Clearing it makes
    // SetFrameValues see the block as unsized there and ask for the layout again.
    m_CanvasSize[0] = m_CanvasSize[1] = 0;
  } else {
    if (CNode* n = GetNode()) {
      const std::string name = m_pWindow->GetBlockName(*m_pElement);
      if (!name.empty()) n->SetName(name);
    }
    m_OutputSize[0] = m_OutputSize[1] = 0;
  }
  // DrawQuad maps the whole picture onto the quad, so the block is placed at the picture's size.
  // Using the smaller layout box would shrink the text.
  return Place(layout.left, layout.top, layout.left + w, layout.top + h);
}

// ---- per frame ----

void C2DCharPrimitive::SetFrameValues(const FrameValues*) {
  const bool board = IsBoardDrawing();
  const float* size = (board || IsOffscreenDrawing()) ? m_OutputSize : m_CanvasSize;
  const bool sized = size[0] != 0 && size[1] != 0;
  if (m_pPicture) {
    // The board and the host each have an upload flag, so a picture loaded for one is still loaded
    // for the other. The flag stays false when LoadTex returns 0, and the next frame tries again.
    bool& uploaded = board ? m_bPictureOnBoard : m_bPictureOnHost;
    if (!uploaded) {
      m_pPicture->RecacheDIB();
      uploaded = m_pPicture->LoadTex() != 0;
    }
    const bool building = m_pWindow && m_pWindow->IsSceneBuilding();
    // No layout is requested while the window is building its scene; an unsized block waits for a
    // later frame.
    if (!building && !sized && ElementKind() == CMyElementObj::kRegion && m_pWindow) {
      BlockLayout layout;
      if (m_pWindow->GetBlockLayout(*m_pElement, layout))
        Place(layout.left, layout.top, layout.left + m_pPicture->Dib().Width(),
              layout.top + m_pPicture->Dib().Height());
    }
    return;
  }
  if (sized) {
    if (m_pWindow && m_pElement) m_pWindow->UpdateElementTexture(*m_pElement);
    return;
  }
  SetDefaultKeys();
}

// Sets the viewport the quad is drawn in. For output it keeps the size of the current viewport and
// starts at the window's origin; otherwise the window's draw area is used with its vertical offset
// negated. Sizes are rounded up so that a fraction of a pixel is not cut off.
void C2DCharPrimitive::SetGlyphViewport(CGL* device, bool forOutput) {
  if (!device || !m_pWindow) return;
  double offset[2], size[2], origin[2];
  m_pWindow->GetDrawArea(offset, size, origin);
  if (!forOutput) offset[1] = -offset[1];
  if (forOutput) {
    GLint vp[4] = {0, 0, 0, 0};
    device->GetIntegerv(GL_VIEWPORT, vp);
    size[0] = vp[2];
    size[1] = vp[3];
    offset[0] = origin[0];
    offset[1] = origin[1];
  }
  if (IsOffscreenDrawing()) m_pWindow->ScaleOffsetToOffscreen(offset);
  device->Viewport(GLint(offset[0]), GLint(offset[1]), GLsizei(std::ceil(size[0])), GLsizei(std::ceil(size[1])));
}

// Issues the transforms in the order position, centre, scale, rotation, centre undone. OpenGL
// applies the last one to the vertices first, so the quad is rotated about its centre before it is
// scaled and moved.
void C2DCharPrimitive::ApplyFrameTransform(const FrameValues* v, int32_t frame, int32_t field) {
  ApplyTransform(nullptr, frame, field, true, true, true, true);
  if (!v) return;
  CGL* gl = ElementDevice();
  const FrameValues& f = *v;
  // Transparency is a percentage: 25 gives an alpha of 0.75.
  gl->Color4f(1, 1, 1, float((100 - f[Transparency]) * 0.01));
  const float* pos = IsBoardDrawing() ? m_OutputPos : m_CanvasPos;
  const double px = pos[0] + f[XPosition], py = pos[1] + f[YPosition], pz = f[ZPosition];
  if (px || py || pz) gl->Translatef(float(px), float(py), float(pz));
  double c[3] = {f[XCenter], f[YCenter], f[ZCenter]};
  // A centre keyed relative to the element has the position taken off, because the translation
  // above has already applied it.
  if (centreRelative) {
    c[0] -= f[XPosition];
    c[1] -= f[YPosition];
    c[2] -= f[ZPosition];
  }
  const bool centred = c[0] || c[1] || c[2];
  bool translated = false;
  const double sx = f[XScale], sy = f[YScale], sz = f[ZScale], ts = m_TextureScale;
  if (sx * m_RowScale != 1 || sy != 1 || sz != 1 || ts != 1) {
    if (m_bCentreOnRow && centred) {
      // The row's own squeeze applies before the centre, so characters keep their places in the row.
      if (m_RowScale != 1) gl->Scalef(float(m_RowScale), 1, 1);
      gl->Translatef(float(c[0]), float(c[1]), float(c[2]));
      translated = true;
      // Dividing by the texture scale brings a picture composed at a larger scale back to layout
      // size: at a texture scale of 2, a key scale of 1 draws at one half.
      gl->Scalef(float(sx / ts), float(sy / ts), float(sz));
    } else {
      // Here scaling works from the quad's own origin, and the centre serves the rotation only.
      gl->Scalef(float(sx * m_RowScale / ts), float(sy / ts), float(sz));
    }
  }
  const bool rotates = f[XRotation] || f[YRotation] || f[ZRotation];
  if (rotates) {
    if (!translated && centred) {
      gl->Translatef(float(c[0]), float(c[1]), float(c[2]));
      translated = true;
    }
    gl->Rotatef(float(f[XRotation]), 1, 0, 0);
    gl->Rotatef(float(f[YRotation]), 0, 1, 0);
    gl->Rotatef(float(f[ZRotation]), 0, 0, 1);
  }
  if (translated) gl->Translatef(float(-c[0]), float(-c[1]), float(-c[2]));
}

// Bit 1 saves the colour and viewport and bit 2 puts them back, so the two calls must come in
// pairs on the same thread; a second save before the restore would overwrite the first. Draw
// passes 4, which runs neither half and only reaches the window's own setup.
void C2DCharPrimitive::SetupMaterial(int32_t flags, const FrameValues* values) {
  if (m_pWindow) m_pWindow->SetupMaterial(flags, values);
  CGL* gl = ElementDevice();
  if (flags & 1) {
    gl->GetFloatv(GL_CURRENT_COLOR, g_savedColour);
    gl->GetIntegerv(GL_VIEWPORT, g_savedViewport);
    gl->Enable(GL_TEXTURE_2D, nullptr);
  }
  if (flags & 2) {
    gl->Disable(GL_SCISSOR_TEST, nullptr);
    gl->Color4f(g_savedColour[0], g_savedColour[1], g_savedColour[2], g_savedColour[3]);
    gl->Disable(GL_TEXTURE_2D, nullptr);
    gl->Viewport(g_savedViewport[0], g_savedViewport[1], g_savedViewport[2], g_savedViewport[3]);
  }
}

// Emits the quad in the element's own coordinates, after the viewport and transform are set. It
// relies on Draw having checked the window and element, and draws nothing when the texture or
// picture is not available.
void C2DCharPrimitive::DrawQuad(CGL* gl) {
  const bool board = IsBoardDrawing();
  const float* size = (board || IsOffscreenDrawing()) ? m_OutputSize : m_CanvasSize;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0, s0 = 0, t0 = 0, s1 = 1, t1 = 1;
  switch (ElementKind()) {
  case CMyElementObj::kCharacter: {
    GlyphRect r;
    if (!m_pWindow->GetCharTextureRect(*m_pElement, r)) return;
    const unsigned texture = m_pWindow->LoadGlyphTexture(*m_pElement);
    if (!texture) return;
    gl->BindTexture(GL_TEXTURE_2D, texture);
    s0 = r.s0, t0 = r.t0, s1 = r.s1, t1 = r.t1;
    // A glyph has t0 at the edge y = height, whereas a block has t = 0 at y = 0. Exchanging the
    // two would turn the text upside down.
    x0 = 0, y0 = size[1], x1 = size[0], y1 = 0;
    break;
  }
  case CMyElementObj::kImage: {
    C2DObjectPrimitive* image = m_pWindow->FindEmbeddedImage(m_pElement->GetId());
    if (!image) return;
    gl->BindTexture(GL_TEXTURE_2D, image->textureInUse);
    // The image supplies its own corners and texture range, so the size kept here is not used for
    // it.
    DisplayExtent e;
    image->GetDisplayExtent(e);
    x0 = e.x0, y0 = e.y0, x1 = e.x1, y1 = e.y1, s0 = e.s0, t0 = e.t0, s1 = e.s1, t1 = e.t1;
    break;
  }
  case CMyElementObj::kRegion: {
    if (!m_pPicture) return;
    const unsigned texture = m_pPicture->LoadTex();
    if (!texture) return;
    gl->BindTexture(GL_TEXTURE_2D, texture);
    x1 = size[0], y1 = size[1];
    break;
  }
  default:
    return;
  }
  gl->Begin(GL_QUADS);
  gl->TexCoord2f(float(s0), float(t0));
  gl->Vertex2f(float(x0), float(y0));
  gl->TexCoord2f(float(s0), float(t1));
  gl->Vertex2f(float(x0), float(y1));
  gl->TexCoord2f(float(s1), float(t1));
  gl->Vertex2f(float(x1), float(y1));
  gl->TexCoord2f(float(s1), float(t0));
  gl->Vertex2f(float(x1), float(y0));
  gl->End();
}

int32_t C2DCharPrimitive::RenderAt(const FrameValues* values, int32_t frame, int32_t field) {
  (void)frame;
  (void)field;
  // The given frame and field are not used: Draw reads the current ones itself, and the values
  // must already belong to them.
  Draw(values, nullptr, 0);
  return 1;
}

void C2DCharPrimitive::Draw(const FrameValues* values, void*, int32_t) {
  if (!m_pWindow || !values || !m_pElement) return;
  if (!m_pWindow->IsElementAnimated(*m_pElement) || m_pWindow->IsElementDeleted(*m_pElement) || !IsActive()) return;
  CGL* gl = ElementDevice();
  const int32_t frame = GetCurrentFrame(), field = GetCurrentField();
  GLint renderMode = GL_RENDER;
  gl->GetIntegerv(GL_RENDER_MODE, &renderMode);
  FrameValuesRef windowValues;
  if (CNode* wn = m_pWindow->GetWindowNode()) {
    windowValues = wn->GetFrameValues(frame, field, false);
    // When the window has no values at this frame, those of its in frame are used, so the element
    // is still offset and masked.
    if (!windowValues) windowValues = wn->GetFrameValues(wn->GetInFrame(), 0, false);
  }
  // Selection only needs the geometry, so the render offset, material and stencil setup are
  // skipped for it.
  const bool shaded = renderMode != GL_SELECT && windowValues;
  const bool stencil = shaded && !LegacyMaskDisabled(this);
  const bool channelStencil = ImageElementHost().GetStencilSwitch(this);
  const GLuint k = maskBits;
  if (shaded) {
    m_pWindow->ComputeRenderOffset(windowValues.get(), frame, field);
    SetupMaterial(4, values);
    if (stencil) {
      gl->StencilMask(255);
      gl->Enable(GL_STENCIL_TEST, nullptr);
      if (k) {
        // With maskOption the element shows only where all bits of k are set, otherwise only where
        // at least one is missing. For k = 4 that is bit 4 set or clear. The channel stencil
        // compares all eight bits, so with maskOption the stored value must be exactly 4.
        if (maskOption) gl->StencilFunc(GL_EQUAL, GLint(k), channelStencil ? 255 : k);
        else gl->StencilFunc(GL_NOTEQUAL, GLint(k), k);
      } else if (channelStencil) {
        // Only the lowest bit is compared: 255 masked with 1 is 1, so drawing passes where the
        // stored bit is 0.
        gl->StencilFunc(GL_NOTEQUAL, 255, 1);
      }
      // The element only tests the stencil; keeping all values leaves the mask intact for whatever
      // is drawn next.
      gl->StencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    }
  }
  SetGlyphViewport(gl, false);
  ApplyFrameTransform(values, frame, field);
  DrawQuad(gl);
  m_pWindow->RestoreViewport();
  if (stencil) {
    if (channelStencil) {
      // The test is left enabled here, set back to the lowest-bit rule in place of any comparison
      // with k.
      gl->StencilFunc(GL_NOTEQUAL, 255, 1);
      gl->StencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    } else if (k) {
      gl->Disable(GL_STENCIL_TEST, nullptr);
    }
  }
}

// ---- undo of a removal ----

void C2DCharPrimitive::RestoreResources() {
  if (!m_pWindow || !m_pElement || !m_pWindow->IsInAnimatedList(*m_pElement)) return;
  m_pWindow->SetElementDeleted(*m_pElement, false);
  if (m_pElement->GetKind() == CMyElementObj::kRegion) {
    BuildBlockTexture();
    return;
  }
  if (m_pElement->GetKind() != CMyElementObj::kCharacter) return;
  const int32_t font = m_pWindow->GetFontCacheId(*m_pElement);
  if (font != m_nCachedFontId || int32_t(m_pElement->GetX0()) != m_nCachedX ||
      int32_t(m_pElement->GetY0()) != m_nCachedY) {
    // Zero sizes make the next SetFrameValues lay the glyph out again. Clearing the pending flag
    // keeps that layout from writing neutral position and scale keys over the restored ones.
    m_CanvasSize[0] = m_CanvasSize[1] = m_OutputSize[0] = m_OutputSize[1] = 0;
    m_bDefaultKeysPending = 0;
  }
}

// Removal only marks the element as deleted in the window. The picture, sizes and cached place are
// kept, because RestoreResources may need them.
void C2DCharPrimitive::ReleaseResources() {
  if (!m_pWindow || !m_pElement || !m_pWindow->IsInAnimatedList(*m_pElement)) return;
  if (!m_pWindow->IsElementAnimated(*m_pElement)) return;
  if (!m_pWindow->IsElementDeleted(*m_pElement)) m_pWindow->SetElementDeleted(*m_pElement, true);
}

// ---- the record ----

void C2DCharPrimitive::Serialize(Archive& ar) {
  CPrimitive::Serialize(ar);
  if (ar.IsStoring()) {
    // The order of these fields is the file format, and the reading half below must match it. A
    // new field goes at the end, with a higher kRecordVersion and a version test when reading.
    ar << LONG(kRecordVersion) << m_CanvasSize[0] << m_CanvasSize[1] << m_CanvasPos[0] << m_CanvasPos[1];
    ar << LONG(m_pPicture ? 1 : 0);
    if (m_pPicture) WritePicture(ar);
    ar << m_RowScale << LONG(m_bCentreOnRow);
    return;
  }
  LONG version = 0;
  ar >> version;
  if (version > kRecordVersion) throw ArchiveException(ArchiveException::badSchema, "2D character record: newer version");
  float w = 0, h = 0;
  ar >> w >> h >> m_CanvasPos[0] >> m_CanvasPos[1];
  // The size is worked out again from the window's layout.
  m_CanvasSize[0] = m_CanvasSize[1] = 0;
  LONG hasPicture = 0;
  ar >> hasPicture;
  m_pPicture.reset();
  if (hasPicture) ReadPicture(ar);
  // Older records lack the later fields: version 1 keeps a row scale of 1, and versions below 3
  // are read with row centring off.
  m_RowScale = 1.0;
  if (version >= 2) ar >> m_RowScale;
  LONG centre = 0;
  if (version >= 3) ar >> centre;
  m_bCentreOnRow = centre;
}

// The picture's record: the 40-byte bitmap info header of a 32-bit bottom-up picture, then its rows of
// B, G, R, A bytes from the bottom row up.
void C2DCharPrimitive::WritePicture(Archive& ar) const {
  const CDib& dib = m_pPicture->Dib();
  const int32_t w = dib.Width(), h = dib.Height();
  ar << DWORD(kDibHeaderBytes) << LONG(w) << LONG(h) << WORD(1) << WORD(32) << DWORD(0) << DWORD(uint32_t(w) * h * 4)
     << LONG(0) << LONG(0) << DWORD(0) << DWORD(0);
  std::vector<uint8_t> row(size_t(w) * 4);
  // The picture holds its top row first as R, G, B, A, so the rows are written in reverse with red
  // and blue exchanged. ReadPicture undoes both.
  for (int32_t y = h - 1; y >= 0; --y) {
    const uint8_t* src = dib.Pixels() + size_t(y) * w * 4;
    for (int32_t x = 0; x < w; ++x) {
      row[x * 4 + 0] = src[x * 4 + 2];
      row[x * 4 + 1] = src[x * 4 + 1];
      row[x * 4 + 2] = src[x * 4 + 0];
      row[x * 4 + 3] = src[x * 4 + 3];
    }
    ar.Write(row.data(), row.size());
  }
}

void C2DCharPrimitive::ReadPicture(Archive& ar) {
  if (ar.Remaining() < uint64_t(kDibHeaderBytes))
    throw ArchiveException(ArchiveException::badIndex, "2D character record: short picture header");
  uint8_t header[kDibHeaderBytes];
  ar.Read(header, sizeof header);
  int32_t width = 0, height = 0;
  uint16_t bits = 0;
  std::memcpy(&width, header + 4, 4);
  std::memcpy(&height, header + 8, 4);
  std::memcpy(&bits, header + 14, 2);
  const bool bottomUp = height > 0;
  // A negative height marks rows stored from the top down. It is widened before the sign change
  // because the smallest 32-bit value has no positive counterpart in 32 bits.
  const int64_t rows = height < 0 ? -int64_t(height) : height;
  const bool sizeKnown = width > 0 && rows > 0 && (bits == 8 || bits == 24 || bits == 32);
  if (!sizeKnown) return;  // nothing can be known of the bytes that follow
  // Rows are padded to whole groups of four bytes: 5 pixels of 24 bits take 15 bytes and are
  // stored in 16.
  const uint64_t stride = ((uint64_t(width) * bits + 31) / 32) * 4;
  const uint64_t bytes = stride * uint64_t(rows);
  // The length is compared with what is left in the archive before the buffer is allocated, so a
  // damaged header cannot ask for more memory than the record could fill.
  if (bytes > ar.Remaining()) throw ArchiveException(ArchiveException::generic, "2D character record: picture past the end");
  std::vector<uint8_t> pixels(bytes);
  ar.Read(pixels.data(), pixels.size());
  auto picture = std::make_unique<CTextureDIB>();
  // Pictures of another depth, or too large to make, are skipped whole so the record reads on.
  if (bits != 32 || width > CDib::kMaxSide || rows > CDib::kMaxSide || !picture->CreateDIB(width, int32_t(rows))) return;
  uint8_t* dst = picture->Dib().Pixels();
  for (int64_t y = 0; y < rows; ++y) {
    const uint8_t* src = pixels.data() + (bottomUp ? rows - 1 - y : y) * stride;
    uint8_t* out = dst + size_t(y) * width * 4;
    for (int32_t x = 0; x < width; ++x) {
      out[x * 4 + 0] = src[x * 4 + 2];
      out[x * 4 + 1] = src[x * 4 + 1];
      out[x * 4 + 2] = src[x * 4 + 0];
      out[x * 4 + 3] = src[x * 4 + 3];
    }
  }
  picture->RecacheDIB();
  m_pPicture = std::move(picture);
  m_TextureScale = 1.0;
  // A new picture has not been uploaded to either kind of device; clearing the flags makes
  // SetFrameValues load it.
  m_bPictureOnBoard = m_bPictureOnHost = false;
}

}  // namespace kesto
