/*
 * Draws an element's picture as a grid of textured quads displaced by a percentage, and stores the
 * effect's settings. Draw takes the percentage from the frame's EffectPct value, reuses or
 * rebuilds the flat grid, lets Shape alter a copy for each pass and sends it out through Emit; a
 * false result means it has drawn nothing. SetNodeKeys writes the 0 and 100 keys that drive the
 * percentage. Effect and element point at each other, and Attach and the destructor keep the two
 * ends in step.
 */
#include "effects/ImageEffect.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>

#include "elements/2DObjectPrimitive.h"
#include "elements/ImageElementHost.h"
#include "platform/Archive.h"
#include "render_device/GL.h"
#include "scene/AnimParam.h"
#include "scene/Node.h"
#include "scene/SceneServices.h"

namespace kesto {

namespace {

constexpr LONG kImageEffectVersion = 2;

// The views hear of an effect's keys as a change of the EffectPct track.
constexpr int32_t kEffectKeysHint = 2 | (EffectPct << 16);

void FailTruncatedEffect() { throw ArchiveException(ArchiveException::badFormat, "image effect record cut short"); }

}  // namespace

// ---- parameters ----

void CEffectParams::Serialize(Archive& ar) {
  if (ar.IsStoring()) {
    ar << LONG(startFrame) << LONG(endFrame) << BYTE(enabled) << BYTE(fade) << LONG(easeKind) << LONG(easeLength);
    return;
  }
  // Read into locals of the stored widths first, so a record that ends early throws before a
  // member changes.
  LONG start = 0, end = 0, kind = 0, length = 0;
  BYTE on = 0, fades = 0;
  ar >> start >> end >> on >> fades >> kind >> length;
  startFrame = start;
  endFrame = end;
  enabled = on != 0;
  fade = fades != 0;
  easeKind = kind;
  easeLength = length;
}

// ---- the grid ----

void EffectGrid::Build(int32_t c, int32_t r, double w, double h, double extentS, double extentT, bool flipped) {
  columns = std::max(c, 1);
  rows = std::max(r, 1);
  width = w;
  height = h;
  // Neighbouring cells keep their own copies of the corners they share, so one cell can move or
  // turn without dragging the next. A grid of 4 by 3 has 48 vertices.
  corners.assign(size_t(4 * columns * rows), EffectVertex{});
  // The grid is centred on the origin: with w = 200 and 4 columns, x(0) is -100, x(1) is -50 and
  // x(4) is 100.
  auto x = [&](int32_t i) { return float(-w / 2 + w * i / columns); };
  auto y = [&](int32_t j) { return float(h / 2 - h * j / rows); };
  auto s = [&](int32_t i) { return float(extentS * i / columns); };
  // A flipped picture runs t backwards: with extentT = 1 and 2 rows the row edges get 1, 0.5 and
  // 0.
  auto t = [&](int32_t j) { return float(flipped ? extentT * (1.0 - double(j) / rows) : extentT * j / rows); };
  for (int32_t j = 0; j < rows; ++j) {
    for (int32_t i = 0; i < columns; ++i) {
      EffectVertex* v = Cell(i, j);
      // Corners in the order the element's own quad uses: top left, bottom left, bottom right, top right.
      v[0] = {x(i), y(j), 0, s(i), t(j), 1};
      v[1] = {x(i), y(j + 1), 0, s(i), t(j + 1), 1};
      v[2] = {x(i + 1), y(j + 1), 0, s(i + 1), t(j + 1), 1};
      v[3] = {x(i + 1), y(j), 0, s(i + 1), t(j), 1};
    }
  }
}

// Works from the flat grid's size alone, so it does not follow a cell already moved. With width
// 200 and 4 columns, column 0 is centred at -75.
void EffectGrid::CellCentre(int32_t column, int32_t row, float* x, float* y) const {
  *x = float(-width / 2 + width * (column + 0.5) / columns);
  *y = float(height / 2 - height * (row + 0.5) / rows);
}

void EffectGrid::MoveCell(int32_t column, int32_t row, float dx, float dy, float dz, float alpha) {
  EffectVertex* v = Cell(column, row);
  for (int k = 0; k < 4; ++k) {
    v[k].x += dx;
    v[k].y += dy;
    v[k].z += dz;
    // Alpha multiplies, so calls compound: 0.5 twice leaves 0.25.
    v[k].alpha *= alpha;
  }
}

// Turns a cell about its own centre, averaged from the corners as they stand now, so a cell can be
// moved first and then turned in place.
void EffectGrid::TurnCell(int32_t column, int32_t row, float degrees, bool aboutX) {
  EffectVertex* v = Cell(column, row);
  float cx = 0, cy = 0, cz = 0;
  for (int k = 0; k < 4; ++k) cx += v[k].x / 4, cy += v[k].y / 4, cz += v[k].z / 4;
  const float a = degrees * float(M_PI / 180.0), c = std::cos(a), s = std::sin(a);
  for (int k = 0; k < 4; ++k) {
    const float dx = v[k].x - cx, dy = v[k].y - cy, dz = v[k].z - cz;
    if (aboutX) {
      v[k].y = cy + dy * c - dz * s;
      v[k].z = cz + dy * s + dz * c;
    } else {
      v[k].x = cx + dx * c + dz * s;
      v[k].z = cz - dx * s + dz * c;
    }
  }
}

// ---- the effect ----

CImageEffect::CImageEffect(int32_t typeId, C2DObjectPrimitive* element) : m_typeId(typeId) { m_element = element; }

namespace {
void (*g_effectGone)(CImageEffect*) = nullptr;
}  // namespace

void SetImageEffectGoneHook(void (*hook)(CImageEffect* effect)) { g_effectGone = hook; }

// Any derived part is already destroyed when this runs, so the hook can use the pointer to
// recognise the effect but not to reach derived behaviour.
CImageEffect::~CImageEffect() {
  if (g_effectGone) g_effectGone(this);
  // A deleted effect leaves its element without one.
  if (m_element && m_element->GetEffect() == this) m_element->DetachImageEffect();
}

void CImageEffect::Serialize(Archive& ar) {
  // The list points at the live values, so it serves both directions and its order is the stored
  // order. A new setting belongs at the end, or older records would load into the wrong values.
  std::vector<double*> settings = Settings();
  if (ar.IsStoring()) {
    ar << kImageEffectVersion << LONG(settings.size());
    for (double* value : settings) ar << *value;
    m_params.Serialize(ar);
    ar << BYTE(m_enabled);
    return;
  }
  try {
    LONG version = 0, count = 0;
    ar >> version;
    if (version > kImageEffectVersion) throw ArchiveException(ArchiveException::badSchema, "newer image effect");
    if (version < 1) throw ArchiveException(ArchiveException::badFormat, "image effect version");
    ar >> count;
    // Compared in 64 bits, so a huge count cannot wrap round to a small size and slip past.
    if (count < 0 || uint64_t(count) * sizeof(double) > ar.Remaining()) FailTruncatedEffect();
    for (LONG i = 0; i < count; ++i) {
      double value = 0;
      ar >> value;
      // Settings a newer effect added are skipped; ones an older record lacks keep their defaults.
      if (size_t(i) < settings.size()) *settings[size_t(i)] = value;
    }
    m_params.Serialize(ar);
    BYTE on = 1;
    ar >> on;
    m_enabled = on != 0;
  } catch (const ArchiveException& e) {
    // Running out of data becomes the bad-format error; other causes, such as a newer version,
    // pass through unchanged.
    if (e.m_cause == ArchiveException::endOfFile) FailTruncatedEffect();
    throw;
  }
  Invalidate();
}

void CImageEffect::UpdateFrame(const FrameValues* values, bool rebuild) {
  if (values) m_percent = std::clamp((*values)[EffectPct], 0.0, 100.0);
  if (rebuild) Invalidate();
}

void CImageEffect::Invalidate() { m_gridValid = false; }

// Reads and clears the element's two dirty flags. The need to rebuild is remembered in
// m_gridValid, so later calls still answer true until Draw has built the grid.
bool CImageEffect::MustRebuild() {
  C2DObjectPrimitive* element = m_element;
  if (!element) return false;
  const bool must = !m_gridValid || element->IsBoardDirty() || element->IsHostDirty();
  element->SetBoardDirty(false);
  element->SetHostDirty(false);
  if (must) Invalidate();
  return must;
}

C2DObjectPrimitive* CImageEffect::Attach(C2DObjectPrimitive* element) {
  C2DObjectPrimitive* previous = m_element;
  // The element the effect leaves loses it.
  if (previous && previous != element && previous->GetEffect() == this) previous->DetachImageEffect();
  // Set before the element is told, so the link already stands when AttachImageEffect runs. A null
  // element leaves the effect unattached.
  m_element = element;
  Invalidate();
  if (element && element->GetEffect() != this) element->AttachImageEffect(this);
  return previous;
}

bool CImageEffect::SetNodeKeys(INodeDocument* document, int32_t /*flag*/) {
  CNode* node = m_element ? m_element->GetNode() : nullptr;
  if (!node) return false;
  // With an in-frame of 10, frames 0 to 50 become 10 to 50, and an out-frame of 40 is then moved
  // to 50 so the last key lies within the node.
  const int32_t start = std::max(m_params.startFrame, node->GetInFrame());
  const int32_t end = std::max(m_params.endFrame, start);
  if (end > node->GetOutFrame()) node->SetOutFrame(end, false, false);
  node->SetKey(EffectPct, start, 0.0, ModeDefault, true);
  node->SetKey(EffectPct, end, 100.0, ModeDefault, true);
  if (m_params.fade) {
    node->SetKey(Transparency, start, 0.0, ModeDefault, true);
    node->SetKey(Transparency, end, 100.0, ModeDefault, true);
  }
  // The keys move the effect's frames; keep the ones asked for.
  m_params.startFrame = start;
  m_params.endFrame = end;
  if (document) {
    document->SetModified();
    document->NotifyViews(kEffectKeysHint, node);
  }
  return true;
}

// Looks at the frames SetNodeKeys wrote back to the parameters. Both need a key; the values read
// are not compared.
bool CImageEffect::HasKeys() const {
  CNode* node = m_element ? m_element->GetNode() : nullptr;
  if (!node) return false;
  double value = 0;
  return node->GetKeyAt(EffectPct, m_params.startFrame, &value, nullptr) &&
         node->GetKeyAt(EffectPct, m_params.endFrame, &value, nullptr);
}

bool CImageEffect::Draw(const FrameValues* values, int32_t frame, int32_t field) {
  C2DObjectPrimitive* e = m_element;
  if (!e || !m_enabled || !m_active) return false;
  if (values) m_percent = std::clamp((*values)[EffectPct], 0.0, 100.0);
  // At 0 % the picture is as it is: the element draws itself.
  if (m_percent <= 0 || !e->textureInUse) return false;
  CGL* gl = ElementDevice();
  if (!gl) return false;
  const GLenum target = e->TextureTarget();
  double extentS = e->extentS, extentT = e->extentT;
  // Rectangle textures are addressed in texels instead of 0 to 1, so the extents become the
  // texture's real size.
  if (target == GL_TEXTURE_RECTANGLE) {
    GLint w = 0, h = 0;
    gl->BindTexture(target, e->textureInUse);
    gl->GetTexLevelParameteriv(target, 0, GL_TEXTURE_WIDTH, &w);
    gl->GetTexLevelParameteriv(target, 0, GL_TEXTURE_HEIGHT, &h);
    extentS = w;
    extentT = h;
  }
  const double W = m_typeId == 21 ? e->displayWidth : e->displayWidth * e->GetPixelAspect(), H = e->displayHeight;
  int32_t columns = 1, rows = 1;
  GridSize(&columns, &rows);
  // Only a new size is noticed here; a change of extents, flip or cell count needs Invalidate to
  // reach the grid.
  if (!m_gridValid || m_grid.width != W || m_grid.height != H) {
    m_grid.Build(columns, rows, W, H, extentS, extentT, e->IsFlipped());
    m_gridValid = true;
  }
  e->SetupMaterial(4, values);
  gl->Enable(target, nullptr);
  gl->BindTexture(target, e->textureInUse);
  gl->TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  e->ApplyFrameTransform(values, frame, field);
  gl->Enable(GL_BLEND, nullptr);
  gl->BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  const double transparency = values ? (*values)[Transparency] : 0.0;
  // A transparency of 25 with an opacity of 1 gives 0.75.
  const float alpha = float((100.0 - transparency) * 0.01 * e->GetOpacity(e->GetNode()));
  const double p = m_percent / 100.0;
  for (int32_t pass = 0; pass < Passes(); ++pass) {
    // Shape gets a copy so that m_grid stays flat; otherwise the displacements would add up from
    // pass to pass and frame to frame.
    EffectGrid shaped = m_grid;
    Shape(shaped, p, pass);
    Emit(gl, shaped, alpha);
  }
  e->SetHostDirty(false);
  return true;
}

// Sets the channel's viewport again for an element of type 21 while the board is drawing; false
// means the viewport was left alone.
bool CImageEffect::EndDraw(int32_t /*flag*/) {
  C2DObjectPrimitive* e = m_element;
  if (!e || e->typeId != 21 || !IsBoardDrawing()) return false;
  int32_t viewport[4] = {0, 0, 0, 0};
  if (!ImageElementHost().GetChannelViewport(e, viewport)) return false;
  CGL* gl = ElementDevice();
  if (!gl) return false;
  gl->Viewport(viewport[0], viewport[1], viewport[2], viewport[3]);
  return true;
}

void CImageEffect::Emit(CGL* gl, const EffectGrid& grid, float alpha) {
  C2DObjectPrimitive* e = m_element;
  const float n[3] = {0, 0, 1};
  gl->Begin(GL_QUADS);
  for (const EffectVertex& v : grid.corners) {
    gl->Normal3fv(n);
    // MoveCell can take a corner's alpha outside 0 to 1, so it is limited before it scales the
    // picture's alpha. Vertex3f picks up the current normal, colour and texture coordinates, so it
    // has to come last.
    gl->Color4f(e->red, e->green, e->blue, alpha * std::clamp(v.alpha, 0.0f, 1.0f));
    gl->TexCoord2f(v.s, v.t);
    gl->Vertex3f(v.x, v.y, v.z);
  }
  gl->End();
}

}  // namespace kesto
