/*
 * Turns the units of a text region into quads, runs and trigger items, then draws them at a
 * movable offset. Build asks the host for the units, writes four corners per visible glyph or
 * picture and enters the items attached there. SetOffset later moves the segment without a
 * rebuild: vertices, bounds and item keys stay unmoved, and the offset is added where they are
 * tested or drawn. Draw first lets UpdateItems fire what has come into view, then walks the runs
 * that Build left.
 */
#include "gl_resources/buffers/2DTextVBO.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cfloat>
#include <cwctype>

#include "gl_resources/contexts/GLExtensions.h"
#include "render_device/GL.h"

namespace {

void Widen(float b[4], float x, float y) {
  b[0] = std::min(b[0], x);
  b[1] = std::max(b[1], x);
  b[2] = std::min(b[2], y);
  b[3] = std::max(b[3], y);
}

void AddCorner(std::vector<float>& v, float u, float t, float x, float y) { v.insert(v.end(), {u, t, x, y, 0.0f}); }

}  // namespace

C2DTextVBO::C2DTextVBO(kesto::CPrimitive* owner, I2DTextVBOHost* host, int region)
    : CVBO(owner), m_host(host), m_region(region) {
  SetFormat(GL_T2F_V3F);
}

// Gives back what Build took: the host releases the pictures marked as made by the text, and
// Release balances the AddRef made on each glyph.
C2DTextVBO::~C2DTextVBO() {
  m_items.clear();
  if (m_host)
    for (const ElementPtr& image : m_images) m_host->ReleaseImage(*image);
  m_images.clear();
  m_runs.clear();
  for (const std::shared_ptr<CMyCharObj>& glyph : m_glyphs) glyph->Release();
  m_glyphs.clear();
}

HRESULT C2DTextVBO::Build() {
  if (m_region == -1) return E_INVALIDARG;
  if (!m_host) return E_POINTER;
  std::multimap<int, ElementPtr> units;
  const HRESULT collected = m_host->CollectRegionUnits(m_region, units);
  // The old runs go before the result is checked, so a failed collection leaves no quads of the
  // earlier text to be drawn.
  SetVertices({}, 0);
  m_runs.clear();
  if (collected < 0) return collected;

  std::vector<float> v;
  v.reserve(units.size() * 4 * kFloatsPerVertex);
  float b[4] = {FLT_MAX, -FLT_MAX, FLT_MAX, -FLT_MAX};
  Run run;
  bool open = false;
  unsigned lastTexture = 0;
  float lastScale = 1.0f;
  int vertices = 0;
  auto closeRun = [&] {
    if (open && run.count > 0) m_runs.push_back(run);
    open = false;
  };
  // The corners go round the quad, as GL_QUADS needs. Only x is stretched by h; y is taken as it
  // comes. Two opposite corners are enough to widen the bounds.
  auto writeQuad = [&](const TextQuad& q, float h) {
    const float x0 = q.x0 * h, x1 = q.x1 * h;
    AddCorner(v, q.u0, q.v0, x0, q.y0);
    AddCorner(v, q.u0, q.v1, x0, q.y1);
    AddCorner(v, q.u1, q.v1, x1, q.y1);
    AddCorner(v, q.u1, q.v0, x1, q.y0);
    Widen(b, x0, q.y0);
    Widen(b, x1, q.y1);
    run.count += 4;
    vertices += 4;
  };
  std::vector<TextTriggerItem> items;
  for (const auto& [unit, element] : units) {
    (void)unit;
    if (!element) continue;
    if (auto glyph = std::dynamic_pointer_cast<CMyCharObj>(element)) {
      const float h = float(m_host->PixelAspectScale());
      glyph->AddRef();
      m_glyphs.push_back(glyph);
      const float box[4] = {float(glyph->GetX()) * h, float(glyph->GetX() + glyph->GetWidth()) * h,
                            float(glyph->GetY()), float(glyph->GetY() + glyph->GetHeight())};
      float rect[4] = {box[0], box[1], box[2], box[3]};
      TextQuad q;
      int page = 0;
      if (std::iswspace(wint_t(glyph->GetCode()))) {
        // White space has no ink: it only widens the bounds.
        Widen(b, box[0], box[2]);
        Widen(b, box[1], box[3]);
      } else if (m_host->GlyphQuad(*glyph, q, page)) {
        const float s = float(m_host->RowScale(*glyph));
        // A change of page or row scale starts a new run. If a text opens with three glyphs on
        // page 5 and one on page 6, the runs are first 0, count 12 and first 12, count 4.
        if (!open || unsigned(page) != lastTexture || s != lastScale) {
          closeRun();
          run = Run{7, vertices, 0, unsigned(page), s, nullptr};
          open = true;
          lastTexture = unsigned(page);
          lastScale = s;
        }
        writeQuad(q, h);
        rect[0] = q.x0 * h;
        rect[1] = q.x1 * h;
        rect[2] = q.y0;
        rect[3] = q.y1;
      }
      items.clear();
      m_host->TakeElementItems(*glyph, items);
      EnterItems(items, rect);
      continue;
    }
    if (element->IsImage()) {
      TextQuad q;
      bool madeByText = false;
      double aspect = 1.0;
      // Left before closeRun, so a picture without a quad does not split the run of glyphs around
      // it.
      if (!m_host->ImageQuad(*element, q, madeByText, aspect)) continue;
      closeRun();
      run = Run{7, vertices, 0, 0, 1.0f, element.get(), q};
      open = true;
      lastTexture = 0;
      lastScale = 1.0f;
      writeQuad(q, 1.0f);
      if (madeByText) m_images.push_back(element);
      const float rect[4] = {q.x0, q.x1 * float(aspect), q.y0, q.y1};
      items.clear();
      m_host->TakeElementItems(*element, items);
      EnterItems(items, rect);
    }
  }
  if (units.empty()) std::fill(b, b + 4, 0.0f);
  if (m_region != 0) {
    const bool someText = b[1] > b[0] && b[3] > b[2];
    float r[4];
    if ((someText || m_host->RegionHasRect(m_region)) && m_host->RegionRect(m_region, r)) {
      // With no units the bounds were just set to zero, and widening them would pull in the
      // origin: a field from 100 to 300 would become 0 to 300. So the rectangle is copied instead.
      if (!someText && units.empty()) {
        std::copy(r, r + 4, b);
      } else {
        Widen(b, r[0], r[2]);
        Widen(b, r[1], r[3]);
      }
    }
  }
  if (b[0] > b[1] || b[2] > b[3]) std::fill(b, b + 4, 0.0f);  // nothing but skipped elements
  std::copy(b, b + 4, m_bounds);
  // The last run is still open here; without this its quads would be uploaded but not drawn.
  closeRun();
  SetVertices(std::move(v), vertices);
  Upload();
  m_built = true;
  return S_OK;
}

void C2DTextVBO::GetBounds(float out[4], bool withOffset) const {
  std::copy(m_bounds, m_bounds + 4, out);
  if (!withOffset) return;
  out[0] += m_offset[0];
  out[1] += m_offset[0];
  out[2] += m_offset[1];
  out[3] += m_offset[1];
}

// Stores the items under the unmoved rectangle, so that UpdateItems can apply whatever offset
// holds later. An item already in the manager's view is marked inside and does not fire: it has to
// leave the view and come back first. Without a manager the flag stays as the item brought it. The
// vector comes back empty.
void C2DTextVBO::EnterItems(std::vector<TextTriggerItem>& items, const float rect[4]) {
  float view[4];
  const bool managed = m_host && m_host->ViewRect(view);
  const float moved[4] = {rect[0] + m_offset[0], rect[1] + m_offset[0], rect[2] + m_offset[1], rect[3] + m_offset[1]};
  for (TextTriggerItem& item : items) {
    if (managed)
      item.inside = TestItem(m_host->ScrollKind(), m_host->ScrollDirection(), item.kind, item.offset, view, moved);
    m_items.emplace(ItemKey{rect[0], rect[1], rect[2], rect[3]}, std::move(item));
  }
  items.clear();
}

void C2DTextVBO::AddItems(std::vector<TextTriggerItem> items) { EnterItems(items, m_bounds); }

// Reduces a crawl to x and a roll to y, then compares an edge or the middle of the character with
// a place on the clip. Kind 6, for example, is part 1 and place 2: an edge against the clip's
// middle. A still text counts as in view, a kind outside 0 to 11 in a moving text does not.
bool C2DTextVBO::TestItem(int scrollKind, int direction, int kind, int o, const float clip[4], const float rect[4]) {
  if (scrollKind != 1 && scrollKind != 2) return true;
  if (kind < 0 || kind > 11) return false;
  const bool roll = scrollKind == 2;
  const float c0 = roll ? rect[2] : rect[0], c1 = roll ? rect[3] : rect[1];
  const float k0 = roll ? clip[2] : clip[0], k1 = roll ? clip[3] : clip[1];
  const float cm = (c0 + c1) / 2, km = (k0 + k1) / 2;
  const float f = float(o);
  // The character's edge or middle that the kind names, and the clip place it is compared with.
  const int part = kind / 4;  // 0 low edge, 1 high edge, 2 middle
  const int place = kind % 4;
  // Here the test passes as coordinates fall. Crawl, clip 0 to 720, kind 0, offset 10: a low edge
  // at 715 gives 725 and fails, at 705 it gives 715 and passes. A positive offset delays places 0
  // to 2 but advances place 3.
  if (direction == 1) {
    const float c = part == 0 ? c0 : part == 1 ? c1 : cm;
    switch (place) {
      case 0: return c + f < k1;
      case 1: return c + f < k0;
      case 2: return c + f < km;
      default:
        // Kind 3 treats the equal case by scroll kind: a low edge exactly on k0 + f counts for a
        // roll, not for a crawl.
        if (kind == 3) return roll ? c0 <= k0 + f : c0 < k0 + f;
        return c < k0 + f;
    }
  }
  // Here the test passes as coordinates rise, so part 0 takes the high edge, the one that comes in
  // first. Clip 0 to 720, kind 0, offset 10: a high edge at 5 gives -5 and fails, at 15 it gives 5
  // and passes.
  const float c = part == 0 ? c1 : part == 1 ? c0 : cm;
  switch (place) {
    case 0: return c - f > k0;
    case 1: return c - f > k1;
    case 2: return c - f > km;
    default:
      if (kind == 3) return roll ? c1 > k0 + f : c1 >= k0 + f;
      return c > k0 + f;
  }
}

// Fires on the change from outside to inside. An item that tests outside is armed again, one still
// inside waits, and one that comes in is erased before it is handed on, so it fires once. In a
// still text the test passes at once, so an item not marked inside goes at the first call.
void C2DTextVBO::UpdateItems(const float* clip, std::vector<std::unique_ptr<ITextTriggerPayload>>* fired) {
  if (!clip || !m_host) return;
  const int scrollKind = m_host->ScrollKind(), direction = m_host->ScrollDirection();
  for (auto it = m_items.begin(); it != m_items.end();) {
    const ItemKey& k = it->first;
    const float rect[4] = {k.x0 + m_offset[0], k.x1 + m_offset[0], k.y0 + m_offset[1], k.y1 + m_offset[1]};
    TextTriggerItem& item = it->second;
    if (!TestItem(scrollKind, direction, item.kind, item.offset, clip, rect)) {
      item.inside = false;
      ++it;
      continue;
    }
    if (item.inside) {
      ++it;
      continue;
    }
    std::unique_ptr<ITextTriggerPayload> payload = std::move(item.payload);
    it = m_items.erase(it);
    if (!payload) continue;
    if (fired)
      fired->push_back(std::move(payload));
    else
      m_host->FireItem(*payload);
  }
}

bool C2DTextVBO::DrawObject(const CMyElementObj& image, const TextQuad& quad, CGL* gl) {
  auto bind = GLExtensions().Get<PFNGLBINDBUFFERARBPROC>("glBindBufferARB");
  if (!bind) return false;
  // The object draws with its own state: the segment's arrays are put aside for it and set up again.
  bind(GL_ARRAY_BUFFER_ARB, 0);
  gl->DisableClientState(GL_VERTEX_ARRAY);
  gl->DisableClientState(GL_TEXTURE_COORD_ARRAY);
  const bool drew = m_host->DrawImage(image, quad, gl);
  // The pointers are set again after the rebind, because OpenGL takes them as offsets into the
  // buffer bound at the time of the call. This is done even when the object drew nothing, as the
  // caller then draws the quad from these arrays.
  bind(GL_ARRAY_BUFFER_ARB, GetBufferName());
  gl->EnableClientState(GL_TEXTURE_COORD_ARRAY);
  gl->EnableClientState(GL_VERTEX_ARRAY);
  constexpr GLsizei stride = kFloatsPerVertex * sizeof(float);
  gl->TexCoordPointer(2, GL_FLOAT, stride, nullptr);
  gl->VertexPointer(3, GL_FLOAT, stride, reinterpret_cast<const GLvoid*>(2 * sizeof(float)));
  gl->Enable(GL_TEXTURE_2D, nullptr);
  gl->Color4f(1, 1, 1, m_host->Opacity());
  return drew;
}

bool C2DTextVBO::QuadInClip(const TextQuad& quad, const float clip[4]) const {
  const float x0 = std::min(quad.x0, quad.x1) + m_offset[0], x1 = std::max(quad.x0, quad.x1) + m_offset[0];
  const float y0 = std::min(quad.y0, quad.y1) + m_offset[1], y1 = std::max(quad.y0, quad.y1) + m_offset[1];
  return x0 < clip[1] && clip[0] < x1 && y0 < clip[3] && clip[2] < y1;
}

HRESULT C2DTextVBO::Draw(const float* clip, CGL* device, std::vector<std::unique_ptr<ITextTriggerPayload>>* fired) {
  if (!m_host) return E_POINTER;
  if (clip) {
    // Comes before the early returns, since an item can fall due when the text has left the clip:
    // kind 1 under direction 1 waits until the character is past the low edge.
    UpdateItems(clip, fired);
    if (clip[0] >= m_bounds[1] + m_offset[0] || m_bounds[0] + m_offset[0] >= clip[1] ||
        clip[2] >= m_bounds[3] + m_offset[1] || m_bounds[2] + m_offset[1] >= clip[3])
      return E_FAIL;
  }
  if (GetBufferName() == 0) return E_FAIL;
  CGL* gl = device ? device : GL(-1);
  auto bind = GLExtensions().Get<PFNGLBINDBUFFERARBPROC>("glBindBufferARB");
  if (!gl || !bind) return E_FAIL;
  auto active = GLExtensions().Get<PFNGLACTIVETEXTUREARBPROC>("glActiveTextureARB");
  auto clientActive = GLExtensions().Get<PFNGLCLIENTACTIVETEXTUREARBPROC>("glClientActiveTextureARB");

  gl->Enable(GL_TEXTURE_2D, nullptr);
  gl->PushMatrix();
  gl->Translatef(m_offset[0], m_offset[1], 0);
  if (m_region != 0) m_host->DrawRegionDecoration(m_region, true, gl);
  if (active) active(GL_TEXTURE0_ARB);
  if (clientActive) clientActive(GL_TEXTURE0_ARB);
  bind(GL_ARRAY_BUFFER_ARB, GetBufferName());
  gl->EnableClientState(GL_TEXTURE_COORD_ARRAY);
  gl->EnableClientState(GL_VERTEX_ARRAY);
  constexpr GLsizei stride = kFloatsPerVertex * sizeof(float);
  gl->TexCoordPointer(2, GL_FLOAT, stride, nullptr);
  gl->VertexPointer(3, GL_FLOAT, stride, reinterpret_cast<const GLvoid*>(2 * sizeof(float)));
  const GLfloat normal[3] = {0, 0, 1};
  gl->Normal3fv(normal);
  gl->Color4f(1, 1, 1, m_host->Opacity());
  for (const Run& run : m_runs) {
    if (run.image) {
      if (!clip || QuadInClip(run.quad, clip)) m_host->ImageInView(*run.image);
      if (DrawObject(*run.image, run.quad, gl)) continue;
      const unsigned texture = m_host->ImageTexture(*run.image);
      if (texture == 0) continue;
      gl->BindTexture(GL_TEXTURE_2D, texture);
    } else if (!m_host->LoadPage(int(run.texture), gl)) {
      continue;
    }
    const bool scaled = run.scale != 1.0f;
    if (scaled) {
      gl->PushMatrix();
      // Scales about the segment's origin, not the quad's left edge: at scale 0.5 a vertex at x
      // 100 lands at 50 plus the offset.
      gl->Scalef(run.scale, 1, 1);
    }
    gl->DrawArrays(GLenum(run.mode), run.first, run.count);
    if (scaled) gl->PopMatrix();
  }
  bind(GL_ARRAY_BUFFER_ARB, 0);
  gl->DisableClientState(GL_VERTEX_ARRAY);
  gl->DisableClientState(GL_TEXTURE_COORD_ARRAY);
  if (m_region != 0) m_host->DrawRegionDecoration(m_region, false, gl);
  gl->PopMatrix();
  m_drawn = true;
  return S_OK;
}
