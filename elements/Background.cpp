/*
 * Draws a rectangle filled with one colour or with a gradient pinned at twelve anchors on its
 * border, and saves and loads that fill. Draw works out the effective alpha, then emits a solid
 * quad or calls DrawGradient, which cuts the rectangle into quads for the drawing case and sends
 * them through Polygon. Polygon reads the effective alpha, so it has to be set first. DrawPreview
 * runs the same Draw in a temporary context and reads the pixels back. Serialize writes a
 * versioned record with the fields of the current mode, TransferStream a fixed block with the
 * fields of both.
 */
#include "elements/Background.h"

#include <cstring>
#include <utility>
#include <vector>

#include "elements/2DObjectPrimitive.h"
#include "elements/ImageElementHost.h"
#include "outside/velmar2dcg/CALColorGradient.h"
#include "platform/Archive.h"
#include "platform/Wgl.h"
#include "render_device/GL.h"
#include "render_device/ThreadDeviceState.h"

namespace kesto {

namespace {

// Numbers 0, 3, 6 and 9 are the corners; the other eight slide along the sides by their position.
bool IsSideAnchor(int i) { return i % 3 != 0; }

uint8_t Byte(uint32_t v, int channel) { return uint8_t(v >> (8 * channel)); }

// The colour's top byte is dropped and the alpha's low eight bits take its place: colour
// 0x00123456 with alpha 255 gives 0xFF123456.
uint32_t AnchorRgba(const Anchor& a) {
  return (uint32_t(a.m_Color) & 0xFFFFFF) | uint32_t(uint8_t(a.m_Alpha)) << 24;
}

// Two anchors of a side ordered by position; ties go by number, lower first or higher first by case.
std::pair<int, int> Ordered(const AnchorInformation& info, int first, int second, bool lowerFirstOnTie) {
  const float p = info.m_Anchors[first].m_Position, q = info.m_Anchors[second].m_Position;
  if (p < q) return {first, second};
  if (q < p) return {second, first};
  return lowerFirstOnTie ? std::pair{first, second} : std::pair{second, first};
}

// The current context's colour buffer as RGBA bytes, top row first.
std::vector<uint8_t> ReadTopRowFirst(CGL& gl, int32_t width, int32_t height) {
  const size_t row = size_t(width) * 4;
  std::vector<uint8_t> bottomFirst(row * size_t(height));
  // Alignment 1 packs the rows without padding, which is what the buffer size and the row offsets
  // below assume.
  gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
  gl.ReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottomFirst.data());
  std::vector<uint8_t> pixels(bottomFirst.size());
  // OpenGL returns the bottom row first, so the rows are copied in reverse: with height 3, output
  // row 0 comes from row 2.
  for (int32_t y = 0; y < height; ++y)
    std::memcpy(&pixels[size_t(y) * row], &bottomFirst[size_t(height - 1 - y) * row], row);
  return pixels;
}

}  // namespace

int AnchorPartner(int anchor) {
  // The table is its own inverse (1 gives 8 and 8 gives 1). The drawing code indexes anchors with
  // the result unchecked, so it must pass numbers from 0 to 11 and never meet the -1.
  static const int partner[12] = {9, 8, 7, 6, 11, 10, 3, 2, 1, 0, 5, 4};
  return anchor >= 0 && anchor < 12 ? partner[anchor] : -1;
}

// A null element fails both casts and so reports BkgNone.
int32_t BackgroundKindOf(const CPrimitive* element) {
  if (auto* b = dynamic_cast<const CBackground*>(element)) return b->GetBackgroundKind();
  if (dynamic_cast<const C2DObjectPrimitive*>(element)) return BkgImage;
  return BkgNone;
}

CBackground::CBackground(int32_t m, COLORREF c, float a) : mode(m), colour(c), alpha(a), effectiveAlpha(a) {}

// When the palette has no such preset, the member initialisers stand: mode 0, colour 0, alpha 1.
CBackground::CBackground(int row, int column) {
  CCALColorGradient::Preset preset;
  if (!CCALColorGradient::Palette().GetPreset(row, column, preset)) return;
  mode = preset.solid ? 0 : 1;
  colour = preset.colour;
  alpha = float(preset.alpha) / 255.0f;
  effectiveAlpha = alpha;
  anchors = preset.anchors;
  drawingCase = CCALColorGradient::DrawingCase(anchors);
}

// Only the anchors and the case change. Mode, colour and alpha stay, so a solid background goes on
// drawing solid until its mode becomes 1.
void CBackground::SetGradientPreset(int row, int column) {
  CCALColorGradient::Preset preset;
  if (!CCALColorGradient::Palette().GetPreset(row, column, preset)) return;
  anchors = preset.anchors;
  drawingCase = CCALColorGradient::DrawingCase(anchors);
}

void CBackground::SetGradient(const AnchorInformation& info, DrawingCasesDef c) {
  anchors = info;
  for (int i = 0; i < kAnchorCount; ++i) {
    Anchor& a = anchors.m_Anchors[i];
    // An alpha above 255 becomes fully transparent instead of being clamped: 300 turns into 0.
    if (a.m_Alpha > 255) a.m_Alpha = 0;
    // A position of 1.2 becomes 0 and switches a side anchor off. A corner keeps its switch, since
    // its place does not depend on the position.
    if (a.m_Position > 1.0f || a.m_Position < 0.0f) {
      a.m_Position = 0.0f;
      if (IsSideAnchor(i)) a.m_Enabled = 0;
    }
  }
  // The case is taken from the caller and not worked out from the anchors, so the two have to
  // agree.
  drawingCase = (c < 0 || c > 8) ? 0 : c;
}

// The effective alpha is not copied, because the next Draw computes it again from alpha.
void CBackground::CopyFrom(const CBackground& other) {
  alpha = other.alpha;
  drawingCase = other.drawingCase;
  mode = other.mode;
  drawingKind = other.drawingKind;
  colour = other.colour;
  anchors = other.anchors;
}

// The drawing kind and the effective alpha are left out, since Draw rewrites both and they say
// nothing about how the background is set up.
bool CBackground::Differs(const CBackground& other) const {
  if (alpha != other.alpha || drawingCase != other.drawingCase || mode != other.mode || colour != other.colour)
    return true;
  for (int i = 0; i < kAnchorCount; ++i) {
    const Anchor& a = anchors.m_Anchors[i];
    const Anchor& b = other.anchors.m_Anchors[i];
    // Leftover values in an anchor that is switched off here do not count as a difference.
    if (!a.m_Enabled) continue;
    if (a.m_Enabled != b.m_Enabled || a.m_Flag != b.m_Flag || a.m_Position != b.m_Position ||
        a.m_Alpha != b.m_Alpha || a.m_Color != b.m_Color)
      return true;
  }
  return false;
}

// ---- drawing ----

CBackground::Vertex CBackground::AnchorVertex(int i, double x, double y, double w, double h) const {
  // The numbers run round the border from (x, y): down the left side, along y + h, back up the
  // right side and home along y. Positions are measured in that direction, so partners are level
  // when theirs add up to 1. With h = 100, anchor 1 at 0.25 and anchor 8 at 0.75 both lie at y +
  // 25.
  const Anchor& a = anchors.m_Anchors[i];
  const double p = a.m_Position;
  Vertex v{x, y, AnchorRgba(a)};
  switch (i) {
    case 0: break;
    case 1: case 2: v.y = y + p * h; break;
    case 3: v.y = y + h; break;
    case 4: case 5: v.x = x + p * w; v.y = y + h; break;
    case 6: v.x = x + w; v.y = y + h; break;
    case 7: case 8: v.x = x + w; v.y = y + (1.0 - p) * h; break;
    case 9: v.x = x + w; break;
    default: v.x = x + (1.0 - p) * w; break;  // 10, 11
  }
  return v;
}

// The partner of a side anchor drawn on the opposite side at the anchor's own coordinate, so the line
// runs parallel to the rectangle's side.
CBackground::Vertex CBackground::StraightPartner(int i, double x, double y, double w, double h) const {
  const Vertex own = AnchorVertex(i, x, y, w, h);
  const Vertex partner = AnchorVertex(AnchorPartner(i), x, y, w, h);
  // Colour and side stay the partner's; only the coordinate along that side is replaced.
  Vertex v = partner;
  if (i == 4 || i == 5 || i == 10 || i == 11) v.x = own.x;  // vertical line
  else v.y = own.y;                                         // horizontal line
  return v;
}

uint32_t CBackground::CrossingColour(int v, int h) const {
  const uint32_t cv = AnchorRgba(anchors.m_Anchors[v]), cvp = AnchorRgba(anchors.m_Anchors[AnchorPartner(v)]);
  const uint32_t ch = AnchorRgba(anchors.m_Anchors[h]), chp = AnchorRgba(anchors.m_Anchors[AnchorPartner(h)]);
  // The stored float positions, widened before the product: 0.7f x 100 is 69.99..., which truncates
  // to 69 (a float product would round to 70 first).
  const double pv = anchors.m_Anchors[v].m_Position, ph = anchors.m_Anchors[h].m_Position;
  uint32_t out = 0;
  // Each channel is blended along both lines and the two results are averaged. The casts truncate
  // towards zero, so a fall from 100 to 0 at 0.7f gives 100 - 69 = 31, and averaging 69 and 80
  // gives 74.
  for (int c = 0; c < 4; ++c) {
    const int c1 = Byte(ch, c) + int(pv * double(int(Byte(chp, c)) - int(Byte(ch, c))));
    const int c2 = Byte(cv, c) + int(ph * double(int(Byte(cvp, c)) - int(Byte(cv, c))));
    out |= uint32_t(uint8_t((c1 + c2) / 2)) << (8 * c);
  }
  return out;
}

void CBackground::Polygon(const Vertex* v, int n) const {
  CGL* gl = ElementDevice();
  // GL_POLYGON needs a convex outline with its vertices in order round the edge. Each vertex alpha
  // is scaled here: 128 with an effective alpha of 0.5 is sent as about 0.25.
  gl->Begin(GL_POLYGON);
  for (int i = 0; i < n; ++i) {
    const uint32_t c = v[i].rgba;
    gl->Color4f(float(Byte(c, 0)) / 255.0f, float(Byte(c, 1)) / 255.0f, float(Byte(c, 2)) / 255.0f,
                float(Byte(c, 3)) * effectiveAlpha / 255.0f);
    gl->Vertex2f(float(v[i].x), float(v[i].y));
  }
  gl->End();
}

void CBackground::DrawGradient(double x, double y, double w, double h) {
  ElementDevice()->ShadeModel(GL_SMOOTH);
  auto A = [&](int i) { return AnchorVertex(i, x, y, w, h); };
  auto S = [&](int i) { return StraightPartner(i, x, y, w, h); };
  // A crossing takes its x from the vertical line's anchor and its y from the horizontal line's
  // anchor.
  auto C = [&](int vert, int horiz) {
    return Vertex{A(vert).x, A(horiz).y, CrossingColour(vert, horiz)};
  };
  auto quad = [&](Vertex a, Vertex b, Vertex c, Vertex d) {
    const Vertex q[4] = {a, b, c, d};
    Polygon(q, 4);
  };
  // Cases with a single line in a direction use whichever of its two anchors is enabled, trying 4
  // before 5 and 1 before 2. Where a direction has two lines, Ordered picks their sequence
  // instead.
  const int v = anchors.m_Anchors[4].m_Enabled ? 4 : 5;
  const int hz = anchors.m_Anchors[1].m_Enabled ? 1 : 2;
  switch (drawingCase) {
    case 0: quad(A(0), A(3), A(6), A(9)); break;
    case 1:
      // Both quads use the same two points on the dividing line, so position and colour agree
      // there and no seam shows.
      quad(A(0), A(3), A(v), S(v));
      quad(S(v), A(v), A(6), A(9));
      break;
    case 2: {
      // The lines join the real partners here, so they may slant, as in case 4; the other divided
      // cases use StraightPartner.
      const auto [f, s] = Ordered(anchors, 4, 5, true);
      const int fp = AnchorPartner(f), sp = AnchorPartner(s);
      quad(A(0), A(3), A(f), A(fp));
      quad(A(fp), A(f), A(s), A(sp));
      quad(A(sp), A(s), A(6), A(9));
      break;
    }
    case 3:
      quad(A(0), A(hz), S(hz), A(9));
      quad(A(hz), A(3), A(6), S(hz));
      break;
    case 4: {
      const auto [f, s] = Ordered(anchors, 1, 2, true);
      const int fp = AnchorPartner(f), sp = AnchorPartner(s);
      quad(A(0), A(f), A(fp), A(9));
      quad(A(f), A(s), A(sp), A(fp));
      quad(A(s), A(3), A(6), A(sp));
      break;
    }
    case 5: {
      // All four quads meet in this one vertex and share its colour.
      const Vertex c = C(v, hz);
      quad(A(0), A(hz), c, S(v));
      quad(A(hz), A(3), A(v), c);
      quad(c, A(v), A(6), S(hz));
      quad(S(v), c, S(hz), A(9));
      break;
    }
    case 6: {
      // On a tie the higher number comes first, unlike case 4: with both positions at 0.5, f is 2
      // and s is 1.
      const auto [f, s] = Ordered(anchors, 1, 2, false);
      const Vertex c1 = C(v, f), c2 = C(v, s);
      quad(A(0), A(f), c1, S(v));
      quad(A(f), A(s), c2, c1);
      quad(A(s), A(3), A(v), c2);
      quad(S(v), c1, S(f), A(9));
      quad(c1, c2, S(s), S(f));
      quad(c2, A(v), A(6), S(s));
      break;
    }
    case 7: {
      const auto [f, s] = Ordered(anchors, 4, 5, false);
      const Vertex c1 = C(f, hz), c2 = C(s, hz);
      quad(A(0), A(hz), c1, S(f));
      quad(A(hz), A(3), A(f), c1);
      quad(S(f), c1, c2, S(s));
      quad(c1, A(f), A(s), c2);
      quad(S(s), c2, S(hz), A(9));
      quad(c2, A(s), A(6), S(hz));
      break;
    }
    case 8: {
      const auto [a, b] = Ordered(anchors, 4, 5, false);
      const auto [c, d] = Ordered(anchors, 1, 2, false);
      // The four inner crossings bound the middle one of nine cells. The quads below go column by
      // column from the left, each column from y towards y + h.
      const Vertex cac = C(a, c), cad = C(a, d), cbc = C(b, c), cbd = C(b, d);
      quad(A(0), A(c), cac, S(a));
      quad(A(c), A(d), cad, cac);
      quad(A(d), A(3), A(a), cad);
      quad(S(a), cac, cbc, S(b));
      quad(cac, cad, cbd, cbc);
      quad(cad, A(a), A(b), cbd);
      quad(S(b), cbc, S(c), A(9));
      quad(cbc, cbd, S(d), S(c));
      quad(cbd, A(b), A(6), S(d));
      break;
    }
    // A case outside 0 to 8 draws nothing; Serialize and TransferStream keep the case just as they
    // read it.
    default: break;
  }
}

void CBackground::Draw(const FrameValues* values, double x, double y, double w, double h, int32_t kind) {
  if (!IsActive()) return;
  CGL* gl = ElementDevice();
  // Transparency is a percentage: 25 with an alpha of 0.8 gives 0.75 x 0.8 = 0.6. Without frame
  // values the alpha applies in full.
  const double opacity = values ? (100.0 - (*values)[Transparency]) / 100.0 : 1.0;
  effectiveAlpha = float(alpha * opacity);
  drawingKind = kind;
  if (kind == 2 || kind == 3) gl->Disable(GL_TEXTURE_2D, nullptr);
  GLfloat saved[4] = {1, 1, 1, 1};
  GLint polygon[2] = {GL_FILL, GL_FILL};
  // The colour and polygon mode are read before drawing so that the caller gets them back below.
  // The mode query fills two values, front and back, hence the array of two.
  gl->GetFloatv(GL_CURRENT_COLOR, saved);
  gl->GetIntegerv(GL_POLYGON_MODE, polygon);
  if (mode == 0) {
    gl->PolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    gl->Color4f(float(Byte(colour, 0)) / 255.0f, float(Byte(colour, 1)) / 255.0f, float(Byte(colour, 2)) / 255.0f,
                effectiveAlpha);
    gl->Begin(GL_QUADS);
    gl->Vertex2f(float(x), float(y));
    gl->Vertex2f(float(x), float(y + h));
    gl->Vertex2f(float(x + w), float(y + h));
    gl->Vertex2f(float(x + w), float(y));
    gl->End();
  } else if (mode == 1) {
    DrawGradient(x, y, w, h);
  }
  gl->Color4fv(saved);
  gl->PolygonMode(GL_FRONT_AND_BACK, GLenum(polygon[1]));
}

void CBackground::DrawRect(const FrameValues* values, int32_t left, int32_t top, int32_t right, int32_t bottom,
                           int32_t kind) {
  // Right and bottom are edges, not sizes: (10, 20, 110, 70) draws 100 by 50.
  Draw(values, left, top, right - left, bottom - top, kind);
}

std::vector<uint8_t> CBackground::DrawPreview(int32_t width, int32_t height) {
  std::vector<uint8_t> pixels;
  CGL* gl = GL(kWindowDevice);
  if (gl == nullptr || width <= 0 || height <= 0) return pixels;
  kesto::HDC dc = kesto::CreateMemoryDC(width, height);
  if (dc == nullptr) return pixels;
  kesto::PIXELFORMATDESCRIPTOR pfd{};
  pfd.nSize = sizeof pfd;
  pfd.nVersion = 1;
  pfd.dwFlags = kesto::PFD_DRAW_TO_WINDOW | kesto::PFD_SUPPORT_OPENGL;  // single-buffered
  pfd.iPixelType = kesto::PFD_TYPE_RGBA;
  pfd.cColorBits = 24;
  pfd.cAlphaBits = 8;
  const int format = kesto::ChoosePixelFormat(dc, &pfd);
  // WGL needs the pixel format set on the device context before a rendering context can be created
  // for it.
  if (format <= 0 || !kesto::SetPixelFormat(dc, format, &pfd)) {
    kesto::ReleaseDC(dc);
    return pixels;
  }
  // The caller's context (a canvas view's, say) is current again afterwards, on its own device.
  ThreadDeviceState& thread = kesto::render::CurrentThreadState();
  // This has to be a copy: the reference would show the changed state by the time it is restored.
  const ThreadDeviceState before = thread;
  void* previousContext = kesto::wglGetCurrentContext();
  void* previousDc = kesto::wglGetCurrentDC();
  // A preview is no draw of the window's: the kind and alpha its record keeps stay as they were.
  const int32_t keptKind = drawingKind;
  const float keptAlpha = effectiveAlpha;
  void* context = gl->CreateContext(1, &dc);
  if (context != nullptr && gl->MakeCurrent(context, dc)) {
    gl->Enable(GL_BLEND, nullptr);
    gl->BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    gl->ShadeModel(GL_SMOOTH);
    gl->Viewport(0, 0, width, height);
    gl->MatrixMode(GL_PROJECTION);
    gl->LoadIdentity();
    // The top is 0 and the bottom is height, so y grows downwards and anchor 0 lands in the top
    // left corner.
    gl->Ortho(0, width, height, 0, -1, 1);
    gl->MatrixMode(GL_MODELVIEW);
    gl->LoadIdentity();
    gl->ClearColor(0, 0, 0, 1);
    gl->Clear(GL_COLOR_BUFFER_BIT);
    Draw(nullptr, 0, 0, width, height, 3);
    // Drawing has to be complete before the read. With a single buffer no swap is needed for the
    // pixels to be readable.
    gl->Finish();
    pixels = ReadTopRowFirst(*gl, width, height);
  }
  drawingKind = keptKind;
  effectiveAlpha = keptAlpha;
  // The previous context comes back before the temporary one is deleted, and its device context is
  // released last. This path also runs when creating the context failed.
  gl->MakeCurrent(previousContext, previousDc);
  if (context != nullptr) gl->DeleteContext(context);
  kesto::ReleaseDC(dc);
  thread.type = before.type;
  thread.device = before.device;
  return pixels;
}

// ---- records ----

void CBackground::Serialize(Archive& ar) {
  CPrimitive::Serialize(ar);
  if (ar.IsStoring()) {
    ar << LONG(kRecordVersion) << LONG(mode);
    if (mode == 0) {
      ar << LONG(colour) << alpha;
    } else if (mode == 1) {
      // A gradient record holds no colour or alpha, so loading one leaves those two fields as they
      // are.
      ar << LONG(drawingKind) << LONG(drawingCase);
      ar.Write(&anchors, sizeof anchors);
    }
    return;
  }
  LONG version = 0;
  ar >> version;
  if (version > kRecordVersion) throw ArchiveException(ArchiveException::badSchema, "background record too new");
  // A version of zero or less ends the record here, and the fields keep their values.
  if (version <= 0) return;
  LONG m = 0;
  ar >> m;
  // The mode is checked before it is stored, so a rejected record does not change it.
  if (m != 0 && m != 1) throw ArchiveException(ArchiveException::badSchema, "background of an unknown mode");
  mode = m;
  if (m == 0) {
    LONG c = 0;
    ar >> c >> alpha;
    colour = COLORREF(c);
    return;
  }
  // The 8 bytes are the kind and the case. Checking the whole size first keeps a short record from
  // replacing only some of the fields.
  if (ar.Remaining() < 8 + sizeof anchors)
    throw ArchiveException(ArchiveException::badSchema, "gradient background cut short");
  LONG kind = 0, c = 0;
  ar >> kind >> c;
  drawingKind = kind;
  drawingCase = c;
  ar.Read(&anchors, sizeof anchors);
}

void CBackground::TransferStream(ArchiveStream& stream) {
  // Five 4-byte fields fill the first 20 bytes and the anchors follow. Both directions spell out
  // the same offsets, so a change to one must be made in the other.
  uint8_t b[kStreamBytes];
  if (!loadFromStream) {
    std::memcpy(b, &alpha, 4);
    std::memcpy(b + 4, &drawingCase, 4);
    std::memcpy(b + 8, &mode, 4);
    std::memcpy(b + 12, &drawingKind, 4);
    std::memcpy(b + 16, &colour, 4);
    std::memcpy(b + 20, &anchors, sizeof anchors);
    stream.Write(b, sizeof b);
    return;
  }
  // A stream cut short leaves the background as it was rather than half read.
  if (stream.Read(b, sizeof b) != sizeof b) return;
  std::memcpy(&alpha, b, 4);
  std::memcpy(&drawingCase, b + 4, 4);
  std::memcpy(&mode, b + 8, 4);
  std::memcpy(&drawingKind, b + 12, 4);
  std::memcpy(&colour, b + 16, 4);
  std::memcpy(&anchors, b + 20, sizeof anchors);
}

}  // namespace kesto
