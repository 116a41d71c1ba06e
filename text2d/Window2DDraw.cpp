// The text window's drawing: frame preparation, the block rule, the window transform, the render
// offset with the crawl and roll position, masks, backgrounds and the glyph-by-glyph drawing.
#include <algorithm>
#include <cmath>
#include <vector>

#include "render_device/GL.h"
#include "scene/AnimParam.h"
#include "scene/DefaultProjection.h"
#include "scene/Node.h"
#include "text2d/Window2D.h"
#include "text2d/Window2DEdgeBorder.h"

namespace kesto {

namespace {

// Stands in until a real host is set, so DrawHost() has an object to refer to from the first call
// on.
ITextDrawHost g_nullDrawHost;
// A plain pointer that owns nothing: a host given to SetDrawHost has to outlive the drawing that
// uses it. It is atomic so that one thread may swap the host while another draws.
std::atomic<ITextDrawHost*> g_drawHost{&g_nullDrawHost};

// Positions and sizes in whole pixels; a value beyond any screen is held at the edge of int's range.
long RoundHalfAway(double x) {
  // NaN is the one value not equal to itself. It becomes 0 here because converting it to an
  // integer is undefined.
  if (!(x == x)) return 0;
  // 2^30 fits in an int, so the int casts the callers put around the result can't overflow.
  constexpr double kLimit = 1 << 30;
  x = x < -kLimit ? -kLimit : x > kLimit ? kLimit : x;
  // The cast cuts toward zero, so the half is added away from zero: 2.5 gives 3 and -2.5 gives -3.
  return x >= 0 ? long(x + 0.5) : long(x - 0.5);
}
// Scales, rounds and scales back, so the limit of RoundHalfAway applies to the scaled value: with
// four decimals the result stays within about 107374 either way.
double RoundDecimals(double x, int n) {
  const double f = std::pow(10.0, n);
  return double(RoundHalfAway(x * f)) / f;
}

// The kinds that draw from blocks only under conditions. UsesTextBlocks answers for kSpline before
// it asks here.
bool IsBlockKind(int kind) {
  return kind == CWindow2D::kCrawl || kind == CWindow2D::kRoll || kind == CWindow2D::kTypeOn;
}

bool Meets(const RECT& a, const RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// The union of the live elements of every region, in window pixels; empty rectangle when none.
RECT ElementBounds(CVelmar2dCGWnd& engine) {
  CMyElementOL& ol = engine.DLObject().Elements();
  // Starts inside out so that the first live element replaces all four sides. With no live element
  // it is returned as it is, left greater than right, which is what ComputeRenderOffset tests for.
  RECT r{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
  for (int i = 0; i < ol.GetNumberOfTextRegions(); ++i) {
    CLegacyRowBased& region = *ol.GetTextRegionPtr(i);
    region.UpdateIfNeeded();
    for (const CLegacyRow& row : region.Rows())
      for (const CLegacyRowEntry& e : row.Entries()) {
        if (!e.m_Element || !e.IsLive(ol.m_wEraseGeneration)) continue;
        const RECT b = e.m_Element->GetRect();
        r.left = std::min(r.left, b.left);
        r.top = std::min(r.top, b.top);
        r.right = std::max(r.right, b.right);
        r.bottom = std::max(r.bottom, b.bottom);
      }
  }
  return r;
}

// Immediate drawing's order rule: true when the glyph waits until its group is done.
bool ImmediateDefers(const CMyCharObj& glyph, bool frontToBack) {
  const StylePtr& style = glyph.GetStyle();
  if (!style) return false;
  const EFFPAR& eff = style->m_Eff;
  const bool underline = style->m_Font.lfUnderline != 0;
  // The stored count is held to kEdgeCount before it is used as the loop's bound over the edge
  // arrays.
  const int n = std::clamp(int(eff.m_NumEdges), 0, kEdgeCount);
  // Stays -1 when every edge is of type 1 or there is none. Otherwise it becomes the angle of the
  // first edge of another type.
  int angle = -1;
  for (int i = 0; i < n; ++i)
    if (eff.m_EdgeType[i] != 1) {
      angle = eff.m_EdgeAngle[i];
      break;
    }
  // Without underline, an edge at 225 degrees is drawn at once in either order and one at 90 waits
  // in either order. With no such edge, the glyph waits front to back and is drawn at once back to
  // front. An underlined glyph behaves the same way as one with no such edge.
  if (frontToBack) return !(angle > 180 && !underline);
  return angle >= 0 && angle < 180 && !underline;
}

}  // namespace

// Null brings back the null host, so the pointer DrawHost() dereferences is never null.
void CWindow2D::SetDrawHost(ITextDrawHost* host) { g_drawHost.store(host ? host : &g_nullDrawHost); }
ITextDrawHost& CWindow2D::DrawHost() { return *g_drawHost.load(); }

// Compares at four decimals so that noise from animation arithmetic doesn't count as a change:
// 1.00001 and 1.00002 both round to 1.
bool CWindow2D::ScaleChanged(const double last[3], double x, double y, double z) {
  return RoundDecimals(x, 4) != RoundDecimals(last[0], 4) || RoundDecimals(y, 4) != RoundDecimals(last[1], 4) ||
         RoundDecimals(z, 4) != RoundDecimals(last[2], 4);
}

// Decides between prepared blocks and immediate drawing. A spline takes blocks whatever the
// channel does, streamed text otherwise never does, and the remaining block kinds depend on which
// side the channel is on and what it is doing.
bool CWindow2D::UsesTextBlocks() const {
  if (m_nKind == kSpline) return true;
  if (!IsBlockKind(m_nKind)) return false;
  if (StreamsText()) return false;
  ITextDrawHost& h = DrawHost();
  switch (h.ChannelSide(*this)) {
    case ITextDrawHost::Side::output: return (h.ScenePlayState(*this) & 1u) == 0;
    case ITextDrawHost::Side::canvas: return h.ChannelBusy(*this) && !h.ChannelAborting(*this);
    default: return false;
  }
}

// ---- frame preparation ----------------------------------------------------------------------------

void CWindow2D::SetFrameValues(const FrameValues* values) {
  ITextDrawHost& h = DrawHost();
  CGL* gl = GL(-1);
  // True when the current context is the off-screen one. Drawing there changes when text is
  // refreshed and prepared below.
  const bool pbuffer = gl && gl == GL(4);
  // The streamed text starts on the first frame of a play and ends with it.
  if (m_pTextManager) m_pTextManager->StreamRebuild();
  m_bUseBlocks = UsesTextBlocks();
  // The refresh is skipped in one case only: a playing window drawn on the user interface thread
  // outside the off-screen context.
  if (!(m_bPlaying && !pbuffer && h.IsUserInterfaceThread())) h.RefreshTemplateText(*this);

  bool prepare = true;
  // m_bPrepared is the latch for the first frame. Outside preloads and off-screen plays it is
  // cleared and each frame prepares. Inside them the first frame sets it and requests a rebuild,
  // which makes ComputeRenderOffset take the scroll from the effect percentage even while the
  // window isn't playing.
  if (!h.ChannelPreloading(*this) && !(h.ScenePlaying(*this) && pbuffer)) {
    m_bPrepared = false;
  } else if (!m_bPrepared) {
    m_bPrepared = true;
    m_bRebuildRequest = true;
  } else {
    prepare = false;  // preloads and off-screen plays prepare on their first frame only
  }
  // While the channel holds a cue, blocks stay in use only if none are built yet, or if the
  // channel isn't cueing and the cue belongs to this window's own scene. This has to be settled
  // before the rebuild below reads the flag.
  if (m_bUseBlocks && h.ChannelHoldsCue(*this))
    m_bUseBlocks = HostBlocks().IsEmpty() || (!h.ChannelCueing(*this) && h.CueIsOwnScene(*this));
  if (prepare) {
    // Every field prepares while the window is not preloaded: only a change of its content re-caches.
    m_Glyphs.RecacheIfChanged(gl);
    // StreamsText() is asked again because UsesTextBlocks returns true for a spline before it
    // looks at streaming.
    if (!StreamsText() && m_bUseBlocks) RebuildTextBlocks(gl);
  }
  ExtraCanvasDraw(values);
  m_bLastViewMode = Host().IsViewMode();
}

// Frame and field travel in members because Draw has no parameters for them. They must be set
// before Render is called.
int32_t CWindow2D::RenderAt(const FrameValues* values, int32_t frame, int32_t field) {
  m_nDrawFrame = frame;
  m_nDrawField = field;
  return Render(values, nullptr, 0);
}

void CWindow2D::Draw(const FrameValues* values, void* /*context*/, int32_t /*flags*/) {
  DrawWindow(values, m_nDrawFrame, m_nDrawField);
}

// ---- transform ------------------------------------------------------------------------------------

void CWindow2D::ApplyWindowTransform(const FrameValues* values, int frame, int field) {
  CGL* gl = GL(-1);
  // An early return leaves m_bScaled, the held scale and the stored matrix as the last call left
  // them.
  if (!gl || !values) return;
  const FrameValues& v = *values;
  if (m_b3DTransform) ApplyTransform(values, frame, field, true, false, false, false);
  double t[3] = {v[XPosition], v[YPosition], v[ZPosition]};
  if (DrawHost().ScreenDepthSwitch()) t[2] = -2;
  if (t[0] != 0 || t[1] != 0 || t[2] != 0) gl->Translatef(float(t[0]), float(t[1]), float(t[2]));
  // The centre is the pivot for scale and rotation. Unless it is already relative, the position is
  // taken off, since the origin has just been moved there: a centre at 100 with a position of 30
  // gives a pivot of 70.
  double c[3] = {v[XCenter], v[YCenter], v[ZCenter]};
  if (!centreRelative)
    for (int i = 0; i < 3; ++i) c[i] -= t[i];
  const bool centred = c[0] != 0 || c[1] != 0 || c[2] != 0;
  if (centred) gl->Translatef(float(c[0]), float(c[1]), float(c[2]));
  m_bScaled = false;
  // Any real change of scale ends a held scale, so the new values take effect in the test that
  // follows.
  if (ScaleChanged(m_LastScale, v[XScale], v[YScale], v[ZScale])) {
    m_LastScale[0] = v[XScale];
    m_LastScale[1] = v[YScale];
    m_LastScale[2] = v[ZScale];
    m_bScaleHeld = false;
  }
  // The scale is left out only while it is held and the window is stopped. ComputeRenderOffset and
  // DrawWindow use the same condition for their sizes, so the three have to change together.
  if (!m_bScaleHeld || m_bPlaying) {
    const bool unit = RoundDecimals(v[XScale], 4) == 1 && RoundDecimals(v[YScale], 4) == 1 &&
                      RoundDecimals(v[ZScale], 4) == 1;
    if (!unit) {
      m_bScaled = true;
      gl->Scalef(float(v[XScale]), float(v[YScale]), float(v[ZScale]));
    }
  }
  // The edge border draws a window in 3D placement unrotated and turns its picture afterwards.
  if (m_b3DTransform && !WindowDrawsUnrotated(this) && (v[XRotation] != 0 || v[YRotation] != 0 || v[ZRotation] != 0)) {
    m_bScaled = true;
    gl->Rotatef(float(v[XRotation]), 1, 0, 0);
    gl->Rotatef(float(v[YRotation]), 0, 1, 0);
    gl->Rotatef(float(v[ZRotation]), 0, 0, 1);
  }
  // Undoes the move to the pivot, which keeps the pivot itself in place: with a pivot of 70 and a
  // scale of 2, x = 70 still lands on 70.
  if (centred) gl->Translatef(float(-c[0]), float(-c[1]), float(-c[2]));
  // Read back last, so the stored matrix holds the caller's transform together with everything
  // applied here.
  gl->GetDoublev(GL_MODELVIEW_MATRIX, modelview);
}

// ---- render offset --------------------------------------------------------------------------------
// A flat window's top-left corner is its local origin taken through the caller's model-view and
// projection; the window then draws into a viewport over its own rectangle with an orthographic
// projection in text pixels, so that at scale 1 one text pixel is one target pixel.

void CWindow2D::ComputeRenderOffset(const FrameValues* values, CGL* gl, bool keepProjection, bool clip, double& dx,
                                    double& dy) {
  // Set before the early return, so the caller gets zero offsets when there is no context.
  dx = dy = 0;
  if (!gl) return;
  ITextDrawHost& h = DrawHost();
  GLint vp[4] = {0, 0, 0, 0};
  gl->GetIntegerv(GL_VIEWPORT, vp);
  std::copy(vp, vp + 4, m_Viewport);
  double model[16], proj[16];
  // Both matrices are read before the projection is replaced below, because the corner has to be
  // projected through the caller's.
  gl->GetDoublev(GL_MODELVIEW_MATRIX, model);
  gl->GetDoublev(GL_PROJECTION_MATRIX, proj);
  const bool perspective = m_b3DTransform && !m_bScaleHeld;
  // The projection pushed here is not popped in this method. A caller that passes false must pop
  // it after drawing, as DrawWindow does.
  if (!keepProjection) {
    gl->MatrixMode(GL_PROJECTION);
    gl->PushMatrix();
    gl->MatrixMode(GL_MODELVIEW);
  }

  const bool proxy = h.SceneHasProxy(*this);
  const double sx = values ? (*values)[XScale] : 1.0, sy = values ? (*values)[YScale] : 1.0;
  double x = 0, y = 0;
  // Without values, for a proxy scene, or when the projection fails, the corner stays at 0, 0.
  if (values && !proxy) {
    GLdouble wx = 0, wy = 0, wz = 0;
    if (gl->Project(0, 0, 0, model, proj, vp, &wx, &wy, &wz)) {
      x = wx - vp[0];
      // GL counts window rows from the bottom: with a viewport 1080 high starting at 0, a
      // projected y of 1000 becomes 80.
      y = double(vp[3]) - (wy - vp[1]);  // y down from the viewport's top
    }
  }
  // A held scale on a stopped window means that it is shown at its own size, whatever the scale
  // values say.
  const bool heldFlat = m_bScaleHeld && !m_bPlaying;
  const double visW = heldFlat ? m_nWidth : m_nWidth * sx;
  const double visH = heldFlat ? m_nHeight : m_nHeight * sy;

  // The clip box in target pixels: canvas pixels on the canvas, output pixels elsewhere.
  CGL* pbuffer = GL(4);
  const bool onCanvas = h.ChannelSide(*this) == ITextDrawHost::Side::canvas && gl != pbuffer && !proxy &&
                        !h.OfflineBoardChannel(*this);
  double fx = 1, fy = 1;
  if (onCanvas) {
    UpdatePixelFactors();
    // A factor that isn't positive counts as 1, so the divisions below can't divide by zero.
    fx = m_PixelFactor[0] > 0 ? m_PixelFactor[0] : 1.0;
    fy = m_PixelFactor[1] > 0 ? m_PixelFactor[1] : 1.0;
    // The canvas's viewport is its client area: the projected corner is in canvas pixels, which the
    // factors take back to the raster's, where the window's own sizes are.
    x /= fx;
    y /= fy;
    // Rounding to four decimals first keeps arithmetic noise from tipping a half: 99.49999999
    // becomes 99.5 and then 100, where direct rounding would give 99.
    m_rcFrame = RECT{int(RoundHalfAway(RoundDecimals(x * fx, 4))), int(RoundHalfAway(RoundDecimals(y * fy, 4))),
                     int(RoundHalfAway(RoundDecimals((x + visW) * fx, 4))),
                     int(RoundHalfAway(RoundDecimals((y + visH) * fy, 4)))};
    m_bLoadingMark = false;
    // The title bar the operator drags the window by stays on top of the frame as drawn.
    BuildFrameRegions();
  } else {
    SceneRaster raster;
    int ow = 0, oh = 0;
    if ((gl == pbuffer || proxy) && GetVideoFormat(&raster) && raster.width > 0 && raster.height > 0 &&
        h.OutputSize(*this, ow, oh)) {
      // Text is laid out in raster pixels and the target may have another size: an output 960 wide
      // for a raster of 1920 gives a factor of 0.5.
      fx = std::ceil(double(ow)) / std::ceil(double(raster.width));
      fy = std::ceil(double(oh)) / std::ceil(double(raster.height));
    }
    if (GetVideoFormat(&raster) && raster.aspectNum > 0 && raster.aspectDen > 0 && !onCanvas)
      fx *= double(raster.aspectDen) / raster.aspectNum;
  }
  // The window's rectangle in the target's pixels (the canvas's hit tests take it in its own), the
  // drawn rectangle in the raster's.
  m_rcWindowScreen = onCanvas ? m_rcFrame
                              : RECT{int(RoundHalfAway(x)), int(RoundHalfAway(y)), int(RoundHalfAway(x + visW)),
                                     int(RoundHalfAway(y + visH))};
  m_DrawnRect[0] = float(x);
  m_DrawnRect[1] = float(y);
  m_DrawnRect[2] = float(x + visW);
  m_DrawnRect[3] = float(y + visH);
  // On the canvas the corner was divided by the factors above and is multiplied back here.
  // Elsewhere the projected corner is used as it is and only the size is scaled.
  const double cx = RoundDecimals(x * (onCanvas ? fx : 1.0), 4), cy = RoundDecimals(y * (onCanvas ? fy : 1.0), 4);
  const double cw = RoundDecimals(visW * fx, 4), ch = RoundDecimals(visH * fy, 4);
  // The box grows outward to whole pixels so that partly covered ones are included: a left edge of
  // 10.3 and a width of 20.4 give 10 to 31, a width of 21. The rounding above keeps a corner of
  // 9.9999999 from starting a pixel early.
  m_ClipBox[0] = int(std::floor(cx));
  m_ClipBox[1] = int(std::floor(cy));
  m_ClipBox[2] = int(std::ceil(cx + cw)) - m_ClipBox[0];
  m_ClipBox[3] = int(std::ceil(cy + ch)) - m_ClipBox[1];

  // Scroll source: the operator's scroll bars while editing, the effect percentage while playing.
  double hOff = 0, vOff = 0;
  // A pending rebuild takes the percentage branch even while the window is stopped, so the first
  // frame after it shows the effect's position and not that of the bars.
  if (!m_bPlaying && !m_bRebuildRequest) {
    if (CGDIScroll* bar = HorizontalBar()) hOff = bar->GetScrollPos();
    if (CGDIScroll* bar = VerticalBar()) vOff = bar->GetScrollPos();
  } else {
    const double pct = values ? (*values)[EffectPct] : 0.0;
    // These receive the rounded percentage, not pixels. For a roll with a pending rebuild, the
    // pixel offset replaces it further down.
    m_Engine.m_nHScrollPos = m_nKind == kCrawl ? int(RoundHalfAway(pct)) : 0;
    m_Engine.m_nVScrollPos = m_nKind == kRoll ? int(RoundHalfAway(pct)) : 0;
    const bool streaming = StreamsText() && m_nKind <= kRoll;
    if (!streaming && (m_nKind == kCrawl || m_nKind == kRoll)) {
      RECT b = h.ScenePlaying(*this) ? BlockMap(gl).Bounds() : ElementBounds(m_Engine);
      // Bounds turned inside out mean no text. The window's own size then gives the travel
      // something to work with.
      if (b.left > b.right || b.top > b.bottom) b = RECT{0, 0, m_nWidth, m_nHeight};
      const double rate = GetAnimationRate(false);
      const int duration = GetNode() ? GetNode()->GetDuration() : 0;
      // The distance covered by the last frame at a fixed rate: 101 frames at 4 pixels a frame
      // reach 400.
      const double reach = (duration - 1) * rate;
      if (m_nKind == kCrawl) {
        const double extra = rate != 0 ? reach - b.right : 0.0;
        // For direction 1 without a rate, the travel is the text's right edge: 1500 at 50 percent
        // gives an offset of 750, and at 100 percent the text has just left. With a rate, the
        // extra makes the travel equal to the reach, so 400 at 50 percent gives 200.
        const double travel = m_nCrawlDirection == 1 ? b.right + extra : b.left - visW + extra;
        hOff = pct * 0.01 * travel;
      } else {
        const double extra = rate != 0 ? reach - b.bottom : 0.0;
        // The same rule down the other axis. Without a rate, the other direction ends at a
        // negative offset: text starting at 0 in a window 480 high reaches -480, which places it
        // just below the bottom edge.
        const double travel = m_nRollDirection == 1 ? b.bottom + extra : b.top - visH + extra;
        vOff = pct * 0.01 * travel;
      }
    }
    if (m_bRebuildRequest && m_nKind == kRoll) m_Engine.m_nVScrollPos = int(RoundHalfAway(vOff));
    // The request is used up here, so the next stopped frame reads the scroll bars again.
    m_bRebuildRequest = false;
  }
  // Streamed text scrolls itself: the window draws it from its own origin.
  const bool streamed = StreamsText();
  if (streamed) hOff = vOff = 0;
  // A stopped window writes the offset back to its bars. After a rebuild this is what carries the
  // effect's position into the next frame.
  if (!m_bPlaying && !streamed) {
    if (CGDIScroll* bar = HorizontalBar()) bar->SetScrollPos(int(RoundHalfAway(hOff)));
    if (CGDIScroll* bar = VerticalBar()) bar->SetScrollPos(int(RoundHalfAway(vOff)));
  }
  m_ScrollOffset[0] = hOff;
  m_ScrollOffset[1] = vOff;

  // Projection for drawing.
  if (!perspective) {
    // The number of target pixels one text pixel takes. A zero is replaced by 1 in the divisions
    // below.
    const double px = (heldFlat ? 1.0 : sx) * fx, py = (heldFlat ? 1.0 : sy) * fy;
    const double ox = onCanvas ? x * fx : x, oy = onCanvas ? y * fy : y;
    // The viewport starts and ends on whole pixels while the window may not, so the projection
    // takes up the difference. With a corner at 10.3, a scale of 2 and a box starting at 10, left
    // is -0.15, which puts text x = 0 at exactly 10.3.
    const double left = hOff + (m_ClipBox[0] - ox) / (px != 0 ? px : 1);
    const double right = hOff + (m_ClipBox[0] + m_ClipBox[2] - ox) / (px != 0 ? px : 1);
    const double top = vOff + (m_ClipBox[1] - oy) / (py != 0 ? py : 1);
    const double bottom = vOff + (m_ClipBox[1] + m_ClipBox[3] - oy) / (py != 0 ? py : 1);
    // The box counts down from the top and GL counts up from the bottom: in a viewport 1080 high,
    // a box at 80 with a height of 200 starts at row 800.
    gl->Viewport(vp[0] + m_ClipBox[0], vp[1] + vp[3] - m_ClipBox[1] - m_ClipBox[3], m_ClipBox[2], m_ClipBox[3]);
    gl->MatrixMode(GL_PROJECTION);
    gl->LoadIdentity();
    // A pick pass keeps its box around the point, in the clip box's viewport.
    ApplyPickBox(gl, vp[1] + vp[3]);
    // The larger value goes in as the bottom, so y runs down the screen as the text rows do.
    gl->Ortho(left, right, bottom, top, -2000, 2000);
    gl->MatrixMode(GL_MODELVIEW);
  } else if (clip) {
    // Four planes at the edges of the text area, in the window's own space.
    const GLdouble planes[4][4] = {{1, 0, 0, -hOff},
                                   {-1, 0, 0, hOff + m_nWidth},
                                   {0, 1, 0, -vOff},
                                   {0, -1, 0, vOff + m_nHeight}};
    for (int i = 0; i < 4; ++i) {
      gl->ClipPlane(GL_CLIP_PLANE0 + GLenum(i), planes[i]);
      gl->Enable(GL_CLIP_PLANE0 + GLenum(i), nullptr);
    }
  }
  m_Engine.m_rcTextArea = m_rcFrame;
  dx = hOff;
  dy = vOff;
}

// ---- material -------------------------------------------------------------------------------------

void CWindow2D::SetupMaterial(int flags, const FrameValues* values, CGL* gl) {
  if (!gl) return;
  if (flags & 1) {
    gl->Enable(GL_LIGHTING, nullptr);
    gl->Enable(GL_TEXTURE_2D, nullptr);
  }
  if (flags & 4) {
    gl->Disable(GL_TEXTURE_GEN_S, nullptr);
    gl->Disable(GL_TEXTURE_GEN_T, nullptr);
    float alpha = 1.0f;
    if (values && !DrawHost().SceneBlendSwitch(*this)) {
      // Transparency is a percentage and the node's opacity multiplies it: 25 percent transparent
      // at an opacity of 0.5 gives 0.375. When the scene's blend switch is on, alpha stays at 1.
      alpha = float((100.0 - (*values)[Transparency]) * 0.01);
      if (GetNode()) alpha *= float(GetOpacity(GetNode()));
    }
    alpha = std::clamp(alpha, 0.0f, 1.0f);
    m_fFrameAlpha = alpha;
    gl->Color4f(1, 1, 1, alpha);
    const GLfloat white[4] = {1, 1, 1, alpha};
    const GLfloat emission[4] = {0, 0, 0, 1};
    gl->Materialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, white);
    gl->Materialfv(GL_FRONT_AND_BACK, GL_SPECULAR, white);
    gl->Materialfv(GL_FRONT_AND_BACK, GL_AMBIENT, white);
    // GL accepts a shininess from 0 to 128 and raises an error outside that range.
    gl->Materialf(GL_FRONT_AND_BACK, GL_SHININESS, values ? float(std::clamp((*values)[Shine], 0.0, 128.0)) : 0.f);
    gl->Materialfv(GL_FRONT_AND_BACK, GL_EMISSION, emission);
    gl->ShadeModel(GL_SMOOTH);
  }
  if (flags & 2) {
    gl->Disable(GL_TEXTURE_2D, nullptr);
    gl->Disable(GL_LIGHTING, nullptr);
  }
}

// ---- the draw -------------------------------------------------------------------------------------

namespace {

// Values with every ancestor's folded in: positions and rotations added, scales multiplied.
FrameValues FoldAncestors(const FrameValues& own, CNode* node, int frame, int field) {
  FrameValues v = own;
  // Values are folded one by one, not as matrices: a child at 10 under a parent at 100 scaled by 2
  // lands at 110, not 120. An ancestor without values is passed over and the walk goes on above
  // it.
  for (CNode* p = node ? node->GetParent() : nullptr; p; p = p->GetParent()) {
    FrameValuesRef pv = p->GetFrameValues(frame, field, false);
    if (!pv) continue;
    for (int i : {XPosition, YPosition, ZPosition, XRotation, YRotation, ZRotation}) v[i] += (*pv.get())[i];
    for (int i : {XScale, YScale, ZScale}) v[i] *= (*pv.get())[i];
  }
  return v;
}

}  // namespace

// Sets up transform, projection and state, draws background, text and edit frame in the order the
// host asks for, and puts the GL state back. The result tells whether the text part drew, so a
// background alone gives false.
bool CWindow2D::DrawWindow(const FrameValues* values, int frame, int field) {
  CGL* gl = GL(-1);
  if (!gl) return false;
  ITextDrawHost& h = DrawHost();
  m_Engine.DisplayData().InstallPending();
  if (m_bHideWhenEmpty && (m_rcWindow.right <= m_rcWindow.left || m_rcWindow.bottom <= m_rcWindow.top)) return false;
  const MorventAspectScope morventAspect(*this);

  if (NeedsUnitsMeasure()) {
    // The measure needs a viewport, and m_Viewport is still empty if ComputeRenderOffset hasn't
    // stored one yet.
    if (m_Viewport[2] <= 0 || m_Viewport[3] <= 0) {
      GLint vp[4] = {0, 0, 0, 0};
      gl->GetIntegerv(GL_VIEWPORT, vp);
      std::copy(vp, vp + 4, m_Viewport);
    }
    MeasureUnitsPerPixel(gl);
  }
  if (h.IsBoardChannel(*this) && gl != GL(4) && !h.SceneHasProxy(*this) && !h.OfflineBoardChannel(*this))
    h.MakeChannelViewportCurrent(*this);
  // Read after the channel's viewport may have been made current, since this is the viewport the
  // scissor is measured from and the end of the method restores.
  GLint stored[4] = {0, 0, 0, 0};
  gl->GetIntegerv(GL_VIEWPORT, stored);

  FrameValues folded{};
  const FrameValues* v = values;
  // Only windows without 3D placement fold in their ancestors here. The copy has to live as long
  // as v points to it.
  if (values && !m_b3DTransform) {
    folded = FoldAncestors(*values, GetNode(), h.ScenePlaying(*this) ? -1 : frame, field);
    v = &folded;
  }
  gl->MatrixMode(GL_MODELVIEW);
  gl->PushMatrix();
  // A window in 3D placement whose scale isn't held is drawn under the model-view it finds. The
  // condition is the exact opposite of perspective below.
  if (m_bScaleHeld || !m_b3DTransform) ApplyWindowTransform(v, frame, field);
  double dx = 0, dy = 0;
  ComputeRenderOffset(v, gl, false, true, dx, dy);
  // A flat window's projection already holds the unrounded offset, so the rounded one only sets
  // its visible area. In perspective it also moves the text.
  dx = double(RoundHalfAway(dx));
  dy = double(RoundHalfAway(dy));
  const bool perspective = m_b3DTransform && !m_bScaleHeld;
  if (!perspective) {
    gl->LoadIdentity();  // the projection places the window
  } else {
    gl->Scalef(1, -1, 1);  // text rows run down
    gl->Translatef(float(-dx), float(-dy), 0);
  }
  // Neither the viewport nor the matrices are covered by these bits, which is why the end of the
  // method restores them separately.
  gl->PushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT | GL_TEXTURE_BIT | GL_SCISSOR_BIT |
                 GL_STENCIL_BUFFER_BIT | GL_POLYGON_BIT | GL_LIGHTING_BIT);

  const bool frontToBack = h.FrontToBack(*this);
  const bool frameNow = perspective && !m_bPrepared;
  auto drawBackground = [&] {
    const int mode = m_Engine.m_nBkgMode;
    if (!m_Engine.m_pBkgObject || !m_Engine.IsCreated()) return;
    const RECT area{0, 0, m_nWidth, m_nHeight};
    // Collected glyphs have to go out before the background is drawn, or the two would change
    // places.
    m_Glyphs.EndBatch(gl);
    if (mode == CVelmar2dCGWnd::bkgColour || mode == CVelmar2dCGWnd::bkgRamp) {
      gl->PushAttrib(GL_ENABLE_BIT);
      gl->Disable(GL_LIGHTING, nullptr);
      h.DrawBackgroundObject(m_Engine.m_pBkgObject, mode, area, v, gl);
      gl->PopAttrib();
    } else if (mode == CVelmar2dCGWnd::bkgImage) {
      h.DrawBackgroundObject(m_Engine.m_pBkgObject, mode, area, v, gl);
      gl->Enable(GL_TEXTURE_2D, nullptr);
    }
    // The host may have bound textures of its own, so the glyph cache must not rely on the binding
    // it remembers.
    m_Glyphs.ResetBinding();
  };
  // The background comes first when drawing back to front and last when drawing front to back. The
  // edit frame goes at the opposite end.
  if (!frontToBack) {
    drawBackground();
  } else if (frameNow) {
    DrawEditFrame(gl);
    for (int i = 0; i < 4; ++i) gl->Enable(GL_CLIP_PLANE0 + GLenum(i), nullptr);
  }
  bool culled = false;
  if (m_Engine.m_nBkgMode != CVelmar2dCGWnd::bkgNone) {
    m_Glyphs.EndBatch(gl);
    gl->FrontFace(GL_CCW);
    gl->Enable(GL_CULL_FACE, nullptr);
    gl->CullFace(GL_BACK);
    culled = true;
  }

  // The visible area in text pixels.
  const double sx = v && !(m_bScaleHeld && !m_bPlaying) ? (*v)[XScale] : 1.0;
  const double sy = v && !(m_bScaleHeld && !m_bPlaying) ? (*v)[YScale] : 1.0;
  const double vw = (m_DrawnRect[2] - m_DrawnRect[0]) / (sx != 0 ? sx : 1);
  const double vh = (m_DrawnRect[3] - m_DrawnRect[1]) / (sy != 0 ? sy : 1);
  // Dividing the drawn size by the scale gives text pixels: 200 drawn pixels at a scale of 2 with
  // an offset of 50 show 50 to 150.
  const RECT visible{int(dx), int(dy), int(RoundHalfAway(dx + vw)), int(RoundHalfAway(dy + vh))};

  SetupMaterial(4, v, gl);
  gl->Enable(GL_TEXTURE_2D, nullptr);
  gl->Enable(GL_BLEND, nullptr);
  gl->BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // Modulate multiplies the texture by the current colour, which is how the alpha set by
  // SetupMaterial fades the glyphs.
  gl->TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  gl->Disable(GL_LIGHTING, nullptr);
  m_Glyphs.ResetBinding();

  // Element mask.
  const bool keyOutput = h.KeyOutputChannel(*this);
  const uint8_t bits = GetMaskBits();
  const bool masking = !h.LegacyMaskDisabled(*this);
  if (masking && (bits || keyOutput)) {
    gl->Enable(GL_STENCIL_TEST, nullptr);
    gl->StencilMask(255);
    // Without mask bits, key output marks every drawn pixel with 255. With the mask option,
    // drawing passes only where the stencil matches, and otherwise the window writes its own bits.
    // Key output compares the whole byte: for bits 2, a stored 3 passes the plain test but fails
    // this one.
    if (!bits)
      gl->StencilFunc(GL_ALWAYS, 255, 1);
    else if (GetMaskOption())
      gl->StencilFunc(GL_EQUAL, bits, keyOutput ? 255 : bits);
    else
      gl->StencilFunc(GL_ALWAYS, bits, bits);
    gl->StencilOp(GL_REPLACE, GL_REPLACE, GL_REPLACE);
  }

  bool drew = false;
  if (!m_bAnimatedElements || h.SceneHasProxy(*this)) {
    if (m_bScaleHeld || !m_b3DTransform) {
      // Measured from the stored viewport because the current one is already the clip box. Windows
      // in perspective have clip planes instead.
      gl->Scissor(stored[0] + m_ClipBox[0], stored[1] + stored[3] - m_ClipBox[1] - m_ClipBox[3], m_ClipBox[2],
                  m_ClipBox[3]);
      gl->Enable(GL_SCISSOR_TEST, nullptr);
    }
    const int board = h.BoardKind(*this);
    const bool boardPlays = m_bBoardDrawn.load() && (board == 2 || board == 8);
    // The range test relies on the clock and timer kinds standing together in the enumeration,
    // from kClock to kTimerDown.
    if (m_nKind >= kClock && m_nKind <= kTimerDown) {
      if (!boardPlays) drew = DrawImmediateText(v, &visible, frontToBack, gl);
    } else if (m_nKind == kSpline) {
      drew = DrawSplineCharacters(v, gl, frame, field);
    } else if (StreamsText()) {
      // The text manager draws with GL itself, so the batch is sent first and the remembered
      // binding dropped afterwards.
      m_Glyphs.EndBatch(gl);
      m_pTextManager->StreamDraw(gl, frame, field, v, float(vw), float(vh));
      m_Glyphs.ResetBinding();
      drew = true;
    } else if (m_bUseBlocks) {
      if (!boardPlays) {
        // Composites and plain glyphs are two passes. Type-on text has no composite pass, and a
        // window with m_pMvtFont set has no plain one.
        const bool composite = m_nKind != kTypeOn;
        const bool plain = m_pMvtFont == nullptr;
        if (frontToBack && composite) drew |= DrawTextBlocks(true, v, &visible, gl);
        if (plain) drew |= DrawTextBlocks(false, v, &visible, gl);
        if (!frontToBack && composite) drew |= DrawTextBlocks(true, v, &visible, gl);
      }
    } else if (!m_bBoardDrawn.load()) {
      if (m_pMvtFont) {
        DrawElementsByRow(v, &visible, gl);
        drew = true;
      } else {
        drew = DrawImmediateText(v, &visible, frontToBack, gl);
      }
    }
    // The batch must be sent while the scissor is still on, or its glyphs would be drawn
    // unclipped.
    m_Glyphs.EndBatch(gl);
    gl->Disable(GL_SCISSOR_TEST, nullptr);
  }

  SetupMaterial(2, v, gl);
  // Culling goes off before the background or edit frame that may follow the text.
  if (culled) gl->Disable(GL_CULL_FACE, nullptr);
  if (frontToBack)
    drawBackground();
  else if (frameNow)
    DrawEditFrame(gl);

  if (keyOutput) {
    gl->StencilFunc(GL_ALWAYS, 255, 1);
    gl->StencilOp(GL_REPLACE, GL_REPLACE, GL_REPLACE);
  } else if (bits) {
    gl->Disable(GL_STENCIL_TEST, nullptr);
  }
  gl->PopAttrib();
  gl->MatrixMode(GL_PROJECTION);
  // Matches the push in ComputeRenderOffset, while the model-view pop below matches the push in
  // this method.
  gl->PopMatrix();
  gl->MatrixMode(GL_MODELVIEW);
  gl->PopMatrix();
  if (m_bScaleHeld || !m_b3DTransform) gl->Viewport(stored[0], stored[1], stored[2], stored[3]);
  // PopAttrib has put back the earlier texture binding, so the one the glyph cache remembers no
  // longer holds.
  m_Glyphs.ResetBinding();
  m_bPrevScaled = m_bScaled;
  m_Engine.m_bRedrawRequest = false;
  return drew;
}

// ---- glyph by glyph -------------------------------------------------------------------------------

bool CWindow2D::DrawImmediateText(const FrameValues* values, const RECT* visible, bool frontToBack, CGL* gl) {
  CMyElementOL& ol = m_Engine.DLObject().Elements();
  std::vector<CLegacyRowBased*> composites;
  // Region 0 is the main text, which DrawImmediateGlyphs draws. The regions from 1 up are
  // collected here, all of them when no visible area is given.
  for (int i = 1; i < ol.GetNumberOfTextRegions(); ++i) {
    CLegacyRowBased* region = ol.GetTextRegionPtr(i);
    if (!visible || Meets(region->GetRect(), *visible)) composites.push_back(region);
  }
  auto drawComposites = [&] {
    const auto draw = [&](CLegacyRowBased* region) {
      DrawRegionBackground(*region, values, gl);
      DrawElementRows(*region, gl);
    };
    if (frontToBack)
      std::for_each(composites.begin(), composites.end(), draw);
    else
      std::for_each(composites.rbegin(), composites.rend(), draw);
    m_Glyphs.EndBatch(gl);
  };
  bool drew = false;
  if (frontToBack) drawComposites();
  drew |= DrawImmediateGlyphs(values, visible, frontToBack, gl);
  if (!frontToBack) drawComposites();
  // A composite in the visible area counts as drawn, even if the main text drew nothing.
  return drew || !composites.empty();
}

bool CWindow2D::DrawImmediateGlyphs(const FrameValues* values, const RECT* visible, bool frontToBack, CGL* gl) {
  // Region 0 is dereferenced without a test, so the element list must already have it.
  CLegacyRowBased& text = *m_Engine.DLObject().Elements().GetTextRegionPtr(0);
  text.UpdateIfNeeded();
  const uint16_t generation = m_Engine.DLObject().Elements().m_wEraseGeneration;
  std::vector<std::pair<int, CTextBlock::Item>> items;  // group (row), element at its box
  for (int r = 0; r < text.RowCount(); ++r) {
    const CLegacyRow& row = text.Rows()[size_t(r)];
    for (const CLegacyRowEntry& e : row.Entries()) {
      if (!e.m_Element || !e.IsLive(generation)) continue;
      const CMyElementObj& el = *e.m_Element;
      items.push_back({r, {e.m_Element.get(), el.GetX0(), el.GetY0(), el.GetWidth(), el.GetHeight(), 1.0}});
    }
  }
  // Reversing the whole list keeps each row's elements together, which the grouping by row below
  // depends on.
  if (!frontToBack) std::reverse(items.begin(), items.end());
  // Holds pointers into items, so items must not grow or be reordered from here on.
  std::vector<const CTextBlock::Item*> deferred;
  bool drew = false;
  auto flush = [&] {
    for (const CTextBlock::Item* it : deferred) drew |= DrawItem(*it, values, gl);
    deferred.clear();
  };
  int group = items.empty() ? 0 : items.front().first;
  for (const auto& [g, item] : items) {
    // A new row first draws what the previous one left waiting, so a deferred glyph never passes
    // beyond its own row.
    if (g != group) {
      flush();
      group = g;
    }
    CMyElementObj& el = *item.element;
    // Images are not tested against the visible area. Front to back they wait until their row's
    // other glyphs are drawn.
    if (el.IsImage()) {
      if (frontToBack)
        deferred.push_back(&item);
      else
        drew |= DrawItem(item, values, gl);
      continue;
    }
    if (el.GetCode() == u' ' || el.GetKind() == CMyElementObj::kRegion) continue;
    const auto* glyph = dynamic_cast<const CMyCharObj*>(&el);
    if (!glyph) continue;
    if (visible) {
      // Rounded outward so that a glyph with only a fraction of a pixel in view is kept: x = 9.6
      // gives 9.
      const RECT box{int(std::floor(item.x)), int(std::floor(item.y)), int(std::ceil(item.x + item.width)),
                     int(std::ceil(item.y + item.height))};
      if (!Meets(box, *visible)) continue;
    }
    if (ImmediateDefers(*glyph, frontToBack))
      deferred.push_back(&item);
    else
      drew |= DrawItem(item, values, gl);
  }
  // The last row has no following row to set off its flush, so its waiting glyphs are drawn here.
  flush();
  m_Glyphs.EndBatch(gl);
  return drew;
}

}  // namespace kesto
