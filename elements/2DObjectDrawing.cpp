// How the 2D image element puts its picture on the screen: the textured quad compiled into display lists,
// the immediate-mode path, the rectangle drawing for text windows and the scene background, the display
// size in scene units, the level-of-detail blend, the stencil masks, the hit test and the preview.

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "elements/2DObjectEffect.h"
#include "elements/2DObjectPrimitive.h"
#include "elements/ImageElementHost.h"
#include "gl_resources/textures/TexFilter.h"
#include "render_device/FramePuts.h"
#include "render_device/GL.h"
#include "scene/DrawingServices.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "elements/CameraPrimitive.h"

namespace kesto {

namespace {

// While the channel's view window itself is drawn, its current view region stands for the device's
// viewport, so that each region of a split canvas sizes the picture alike. Drawing off-screen or into
// a frame-buffer object (a capture, an export, a snapshot) keeps the device's own.
void UseChannelViewport(const CPrimitive* e, CGL* gl, bool offscreen, GLint vp[4]) {
  // The caller fills vp from GL_VIEWPORT first, because both early returns leave it as it stands.
  if (offscreen) return;
  GLint framebuffer = 0;
  gl->GetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &framebuffer);
  if (framebuffer != 0) return;
  ImageElementHost().GetChannelViewport(e, vp);
}

// Climbs the owner chain and lets the first element with a node decide. The result is null when no
// owner has a node, and also when that node's scene is not a CSceneGraph, so callers must be ready
// for null.
CSceneGraph* SceneOf(const CPrimitive* e) {
  for (; e; e = e->owner)
    if (CNode* n = e->GetNode()) return dynamic_cast<CSceneGraph*>(n->GetScene());
  return nullptr;
}

// Without a scene this answers false, so an element outside a scene sets up its own stencil in
// DrawQuad and DrawFromBuffer, and BeginMaskPass does nothing for it.
bool LegacyMaskDisabled(const CPrimitive* e) {
  CSceneGraph* s = SceneOf(e);
  return s && s->IsLegacyMaskDisabled();
}

// Without a scene this answers true, unlike LegacyMaskDisabled, so the alternative pass order is
// the default there.
bool AltBlend(const CPrimitive* e) {
  CSceneGraph* s = SceneOf(e);
  return !s || s->IsAltBlendMode(false);
}

// The element's filter on the bound texture; true when its minification uses mipmaps.
bool ApplyFilter(CPrimitive& e, GLenum target) {
  // The texture must already be bound to the target, since the filter is written into the bound
  // object. A rectangle texture keeps its own filter, yet the answer about mipmaps still comes
  // from the element's setting.
  const CTexFilter filter(uint32_t(e.GetTextureFilter()));
  if (target == GL_TEXTURE_2D) filter.ApplyToBoundTexture(0);
  return filter.UsesMipmaps(0);
}

// The bias belongs to the texture unit and would carry over to whatever is drawn next, while the
// two levels are stored in the bound texture. Each drawing path therefore ends with a call that
// sets the bias back to 0.
void SetLod(double bias, GLint base, GLint max, GLenum target) {
  glTexEnvf(GL_TEXTURE_FILTER_CONTROL, GL_TEXTURE_LOD_BIAS, GLfloat(bias));
  if (target == GL_TEXTURE_RECTANGLE) return;  // rectangle textures have no levels
  glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, base);
  glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, max);
}

// A texture modulated by an opaque white gives its own texels: replacing the colour gives the same
// fragments for every texture format, and the software driver fills them at less cost. Lighting would
// make the colour its own, so it keeps the modulation.
GLint TextureMode(CGL& gl) {
  GLfloat colour[4] = {0, 0, 0, 0};
  gl.GetFloatv(GL_CURRENT_COLOR, colour);
  const bool white = colour[0] == 1.0f && colour[1] == 1.0f && colour[2] == 1.0f && colour[3] == 1.0f;
  return white && !gl.IsEnabled(GL_LIGHTING) ? GL_REPLACE : GL_MODULATE;
}

// The picture's whole texture where its quad of W x H units would go, by the device's copy.
bool PutsWhole(CGL& gl, GLuint texture, GLenum target, int32_t w, int32_t h, double W, double H, bool flipped) {
  kesto::render::TexturePut put;
  put.texture = texture;
  put.target = target;
  put.width = w;
  put.height = h;
  put.halfWidth = W / 2;
  put.halfHeight = H / 2;
  // EmitQuad gives its upper corners the low t unless the picture is flipped, so an unflipped
  // picture has texture row zero at its top.
  put.rowZeroAtTop = !flipped;
  return gl.PutTexture(put);
}

// The comparison is exact and includes the frame rate, so rasters of equal size can still count as
// different. The callers then go through their scaling branch with factors worked out from the
// sizes.
bool SameRaster(const SceneRaster& a, const SceneRaster& b) {
  return a.width == b.width && a.height == b.height && a.aspectNum == b.aspectNum && a.aspectDen == b.aspectDen &&
         a.word1 == b.word1 && a.word2 == b.word2 && a.frameRate == b.frameRate;
}

}  // namespace

// Splits b into a whole level n and a fraction f, and returns two passes that blend neighbouring
// levels while covering the target by a in total. Without a bias or mipmaps there is one pass with
// level -1, which tells the drawing loops to leave the colour alone and open all levels.
std::vector<LodPass> ComputeLodPasses(double b, bool mipmaps, double a, bool altBlend) {
  if (b == 0.0 || !mipmaps) return {LodPass{0, a, 0.0, -1}};
  const int32_t n = int32_t(b);
  const double f = b - n;
  LodPass first, second;
  if (altBlend) {
    const double h = 1.0 - f;
    // l solves f*l*l - l + h*a = 0, which makes the two passes together cover exactly a. With b =
    // 1.25 and a = 0.5, f is 0.25 and h is 0.75, so l is about 0.419 and the first alpha about
    // 0.140; what is left of the target is 0.860 * 0.581 = 0.5. A whole b would divide by zero, so
    // it takes l = a directly.
    const double l = f > 0 ? (1.0 - h * std::sqrt((1.0 / h) * (1.0 / h - 4.0 * f * a))) / (2.0 * f) : a;
    first = {1, f * l / h};
    second = {0, l};
  } else {
    // The second pass covers part of the first, so the first alpha is raised to make up for it.
    // With b = 1.25 and a = 0.5 the alphas are 0.375 / 0.875 = 0.429 and 0.125; the target keeps
    // 0.571 * 0.875 = 0.5, and the two levels enter at 0.375 and 0.125, which is 3 to 1.
    first = {0, (1.0 - f) * a / (1.0 - f * a)};
    second = {1, f * a};
  }
  for (LodPass* p : {&first, &second}) {
    // For b = 1.25 the pass with offset 0 gets bias 1 and level 2, and the pass with offset 1 gets
    // bias 2 and level 3. Each level is used as both base and maximum, which pins the pass to one
    // mipmap.
    p->lodBias = n + p->levelOffset;
    p->level = int32_t(p->levelOffset + b + 1);
  }
  return {first, second};
}

// ---- per frame ----

void C2DObjectPrimitive::SetFrameValues(const FrameValues* values) {
  if (hostNeedsRefresh) ValidateForContext();
  const bool board = IsBoardDevice();
  const bool rebuild = ValidateForContext();
  // The effect is updated before the quad is compiled, because DrawQuad ends with
  // SetHostDirty(false) and the effect is to see the refresh flag as it was before that.
  if (imageEffect && imageEffect->AreParamsEnabled())
    imageEffect->UpdateFrame(values, board ? boardNeedsRefresh : hostNeedsRefresh);
  if (rebuild) {
    try {
      DrawQuad(board, true, nullptr);
    } catch (...) {
      // A list that fails to compile is built again on the next frame.
    }
  }
  // BeginMaskPass alternates this counter between 0 and 1 for masks drawn in two passes; clearing
  // it here makes each frame start with the first pass.
  maskCounter = 0;
}

// Brings the size and the texture in line with the current context and returns true when the
// display list has to be compiled again. Without a current context nothing can be checked, so it
// answers false and changes nothing.
bool C2DObjectPrimitive::ValidateForContext() {
  CGL* gl = ElementDevice();
  if (!gl || !gl->GetCurrentContext()) return false;
  const bool board = IsBoardDevice();
  GLint vp[4] = {0, 0, 0, 0};
  gl->GetIntegerv(GL_VIEWPORT, vp);
  UseChannelViewport(this, gl, IsOffscreenDevice(), vp);
  int32_t* remembered = board ? boardViewport : hostViewport;
  bool result = false;
  // ComputeOutputScale stores the new viewport itself, and does so only after it has succeeded for
  // an element in a scene. After an early exit the remembered one still differs, so the next call
  // tries again.
  if (!std::equal(vp, vp + 4, remembered)) {
    ComputeOutputScale();
    result = true;
  }
  if (board && (secondWidth == 0 || secondHeight == 0)) {
    ComputeOutputScale();
    result = true;
  }
  // The pool may put another texture behind the shared id, so the id is read afresh on each call.
  // A zero from the pool does not overwrite the id in use.
  const uint32_t current = poolTextureId ? poolTextureId->load() : textureInUse;
  if (current) textureInUse = current;
  // An id that is unknown to the current context has to be fetched again. If the fetch fails but
  // the pixels are still held in block, the texture is prepared from them.
  if (!textureInUse || !gl->IsTexture(textureInUse)) {
    if (FetchTexture(nullptr, 0)) {
      const bool shared = SyncAlphaBorderState(true);
      if (flagG) {
        UpdateMaskUse(true);
      } else if (!shared && bool(alphaPending) == bool(alphaBorderOn)) {
        // The border is applied while the two flags agree, and the toggle then makes them differ.
        // A later fetch thus does not apply it a second time unless one of the flags has changed
        // in between.
        ApplyAlphaBorder(true, false);
        alphaPending = !alphaPending;
      }
    } else if (block) {
      PrepareTexture(false);
    }
    result = true;
  }
  return result || (board ? boardNeedsRefresh : hostNeedsRefresh);
}

// Leaves the matrix at position plus centre and hands the centre back, so that the caller can undo
// that part after rotating and scaling. With centreRelative, a position of 10 and a centre of 12
// give an offset of 2, and the pivot ends at 12 rather than 22. The result says whether there is
// anything to undo.
bool TranslateToCentre(CGL* gl, const FrameValues& f, bool centreRelative, double centre[3]) {
  if (f[XPosition] || f[YPosition] || f[ZPosition])
    gl->Translatef(float(f[XPosition]), float(f[YPosition]), float(f[ZPosition]));
  centre[0] = f[XCenter], centre[1] = f[YCenter], centre[2] = f[ZCenter];
  if (centreRelative) {
    centre[0] -= f[XPosition];
    centre[1] -= f[YPosition];
    centre[2] -= f[ZPosition];
  }
  const bool centred = centre[0] || centre[1] || centre[2];
  if (centred) gl->Translatef(float(centre[0]), float(centre[1]), float(centre[2]));
  return centred;
}

// With null values or drawOnly set, both the device's matrix and the stored modelview stay as they
// were. The matrix mode must already be GL_MODELVIEW, since it is not selected here.
void C2DObjectPrimitive::ApplyFrameTransform(const FrameValues* v, int32_t frame, int32_t field) {
  if (!v || drawOnly) return;
  CGL* gl = ElementDevice();
  ApplyTransform(nullptr, frame, field, true, true, true, true);
  const FrameValues& f = *v;
  double c[3] = {};
  const bool centred = TranslateToCentre(gl, f, centreRelative != 0, c);
  const bool rotates = f[XRotation] || f[YRotation] || f[ZRotation];
  // The call issued last acts on the vertices first. Without an effect the picture is scaled along
  // its own axes and then turned; with an effect it is turned first and scaled along the outer
  // axes. The two differ as soon as the scales are unequal.
  if (!imageEffect && rotates) gl->XYZRotatef(float(f[XRotation]), float(f[YRotation]), float(f[ZRotation]));
  if (f[XScale] != 1 || f[YScale] != 1 || f[ZScale] != 1 || scaleX != 1.0 || scaleY != 1.0)
    gl->Scalef(float(scaleX * f[XScale]), float(scaleY * f[YScale]), float(f[ZScale]));
  if (imageEffect && rotates) gl->XYZRotatef(float(f[XRotation]), float(f[YRotation]), float(f[ZRotation]));
  if (centred) gl->Translatef(float(-c[0]), float(-c[1]), float(-c[2]));
  // HitTest projects the corners through this copy after it has already popped the device's
  // matrix.
  gl->GetDoublev(GL_MODELVIEW_MATRIX, modelview);
}

void C2DObjectPrimitive::Draw(const FrameValues* values, void*, int32_t) {
  DrawAt(values, GetCurrentFrame(), GetCurrentField());
}

int32_t C2DObjectPrimitive::RenderAt(const FrameValues* values, int32_t frame, int32_t field) {
  SetFrameValues(values);
  // The picture's placement applies to the picture alone: the elements drawn after it start from the
  // model-view the scene gave it.
  CGL* gl = ElementDevice();
  if (gl) {
    // SetFrameValues has run before this push, and the list it may compile is recorded without
    // being executed, so it leaves the matrix untouched.
    gl->MatrixMode(GL_MODELVIEW);
    gl->PushMatrix();
    // An unlit picture stays unlit whatever the element before it left on. A lit one keeps the target's
    // state as it always has: the targets prepare no lights of the scene yet, and stored lit pictures
    // would go dark where they now show.
    if (!lighting) gl->Disable(GL_LIGHTING, nullptr);
  }
  DrawAt(values, frame, field);
  if (gl) {
    gl->MatrixMode(GL_MODELVIEW);
    gl->PopMatrix();
  }
  return 1;
}

// The effect gets the first chance to draw, and the plain quad follows only when it is absent,
// switched off, bypassed by legacyLayout or returns false. The values and material must be set
// before DrawQuad, because a single pass draws with the current colour.
void C2DObjectPrimitive::DrawAt(const FrameValues* values, int32_t frame, int32_t field) {
  if ((!block && !textureInUse) || !IsActive()) return;
  bool drawn = false;
  if (imageEffect && imageEffect->AreParamsEnabled() && !legacyLayout) {
    CSceneGraph* scene = SceneOf(this);
    const uint32_t state = scene ? scene->GetPlayState() : 0;
    // While the scene is cut in or idle the effect is always given field 0, so a standing picture
    // does not alternate between its two fields.
    drawn = imageEffect->Draw(values, frame, (state & (StateCutIn | StateIdle)) ? 0 : field);
  }
  if (!drawn) {
    SetupMaterial(4, values);
    ApplyFrameTransform(values, frame, field);
    DrawQuad(false, false, values);
  }
  if (typeId == 21 && imageEffect) imageEffect->EndDraw(0);
}

// ---- the quad ----

void C2DObjectPrimitive::EmitQuad(double W, double H, double hx, double hy, bool flipped, GLenum primitive) {
  CGL* gl = ElementDevice();
  // The corners are moved inwards by hx and hy, half a texel for a full texture. At 100 x 50
  // texels and extents of 1, s runs from 0.005 to 0.995 and t from 0.01 to 0.99. A flipped picture
  // swaps the two t values and keeps its vertices.
  const float top = float(flipped ? extentT - hy : hy), bottom = float(flipped ? hy : extentT - hy);
  const float left = float(hx), right = float(extentS - hx);
  const float n[3] = {0, 0, 1};
  // The corners run counter-clockwise seen from positive z, starting at the upper left. The same
  // order serves GL_QUADS for the face and GL_LINE_LOOP for its outline.
  gl->Begin(primitive);
  gl->Normal3fv(n);
  gl->TexCoord2f(left, top);
  gl->Vertex3f(float(-W / 2), float(H / 2), 0);
  gl->Normal3fv(n);
  gl->TexCoord2f(left, bottom);
  gl->Vertex3f(float(-W / 2), float(-H / 2), 0);
  gl->Normal3fv(n);
  gl->TexCoord2f(right, bottom);
  gl->Vertex3f(float(W / 2), float(-H / 2), 0);
  gl->Normal3fv(n);
  gl->TexCoord2f(right, top);
  gl->Vertex3f(float(W / 2), float(H / 2), 0);
  gl->End();
}

// Draws the quad at once or records it in the board's or host's list. A compile gets null values,
// so it always has one pass and stores no colour; the colour then comes from whoever plays the
// list. The result is the refresh flag after drawing, not a sign of success.
bool C2DObjectPrimitive::DrawQuad(bool board, bool compile, const FrameValues* v) {
  if ((!block && !textureInUse) || !node) return false;
  CGL* gl = ElementDevice();
  gl->GetDoublev(GL_MODELVIEW_MATRIX, modelview);
  int32_t& list = board ? boardList : hostList;
  bool compiling = false;
  if (compile) {
    // The list name is created once and compiled over later. If the device gives no name, the quad
    // is drawn immediately instead.
    if (!list) list = int32_t(gl->GenLists(1));
    if (list) {
      gl->NewList(GLuint(list), GL_COMPILE);
      compiling = true;
    }
  }
  const GLenum target = TextureTarget();
  gl->Enable(target, nullptr);
  gl->BindTexture(target, textureInUse);

  // Stencil and alpha test of masks, unless the scene leaves them to the mask pass.
  const bool stencilStep = !LegacyMaskDisabled(this);
  const bool s = ImageElementHost().GetStencilSwitch(this);
  const GLuint k = maskBits;
  bool setsNoStencil = true;
  if (stencilStep) {
    m_stencilWasOn = gl->IsEnabled(GL_STENCIL_TEST);
    if (flagG) {
      gl->Enable(GL_STENCIL_TEST, nullptr);
      if (s) {
        // The reference 255 is written through the mask k, so exactly the bits of k are set and
        // the others survive. With k = 4, a stencil value of 1 becomes 5. A pixel already at 255
        // fails the test and keeps its value.
        if (k) {
          gl->StencilFunc(GL_NOTEQUAL, 255, 255);
          gl->StencilMask(k);
        } else {
          gl->StencilFunc(GL_NOTEQUAL, 1, 1);
          gl->StencilMask(1);
        }
        gl->StencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
      } else {
        if (k) gl->StencilFunc(GL_EQUAL, GLint(k), 1);
        else gl->StencilFunc(GL_NOTEQUAL, 1, 1);
        // All three operations replace, so a fragment writes the reference even where the stencil
        // or depth test rejects it.
        gl->StencilOp(GL_REPLACE, GL_REPLACE, GL_REPLACE);
      }
      // Alpha testing comes before the stencil, so texels at or below the trim value leave no mark
      // and the mask takes the shape of the picture instead of its rectangle.
      if (alphaTest) {
        gl->Enable(GL_ALPHA_TEST, nullptr);
        gl->AlphaFunc(GL_GREATER, float(GetAlphaTrim()));
      } else {
        gl->AlphaFunc(GL_ALWAYS, 0);
        gl->Disable(GL_ALPHA_TEST, nullptr);
      }
    } else if (k) {
      gl->StencilMask(255);
      gl->Enable(GL_STENCIL_TEST, nullptr);
      // With k = 4, a pixel whose stencil is 5 has the mask's bit set: a normal picture is hidden
      // there and an inverted one shown. With the channel's switch on, the inverted test compares
      // the whole byte, and since 5 is not 4 the picture is hidden there too.
      if (!maskInvert) gl->StencilFunc(GL_NOTEQUAL, GLint(k), k);
      else gl->StencilFunc(GL_EQUAL, GLint(k), s ? 255 : k);
      gl->StencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
      setsNoStencil = false;
    } else if (s) {
      gl->StencilMask(255);
      gl->Enable(GL_STENCIL_TEST, nullptr);
      gl->StencilFunc(GL_NOTEQUAL, 255, 1);
      gl->StencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
      setsNoStencil = false;
    }
  }
  // A picture drawn through a stencil without being a mask keeps the texture environment it finds.
  // The others set the modulation here, may change it in each pass and put it back after the loop.
  const bool modulates = flagG || setsNoStencil;
  if (modulates) gl->TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  const bool mipmaps = ApplyFilter(*this, target);

  // Both values are percentages: a bias of 125 becomes 1.25 levels, and a transparency of 25
  // becomes an alpha of 0.75 before the node's opacity is multiplied in.
  const double b = v ? (*v)[LODBias] * 0.01 : 0.0;
  double a = v ? (100.0 - (*v)[Transparency]) * 0.01 : 1.0;
  a *= GetOpacity(node);
  const std::vector<LodPass> passes = ComputeLodPasses(b, mipmaps, a, AltBlend(this));

  int32_t w = block ? block->width : 0, h = block ? block->height : 0;
  if (!block) {
    gl->GetTexLevelParameteriv(target, 0, GL_TEXTURE_WIDTH, &w);
    gl->GetTexLevelParameteriv(target, 0, GL_TEXTURE_HEIGHT, &h);
  }
  const bool flipped = IsFlipped();
  // One plain pass of the whole texture, through no mask: the device may put it by a copy of its texels
  // where the quad would lie pixel for pixel on the target.
  const bool copiable = !compiling && !legacyLayout && !flagG && k == 0 && passes.size() == 1 && passes[0].level < 0 &&
                        extentS == 1.0 && extentT == 1.0 && !texCoordMode;
  for (const LodPass& pass : passes) {
    // A single pass keeps the colour and alpha that SetupMaterial left. Two passes each need their
    // own alpha, which already contains the transparency and the opacity.
    if (pass.level < 0) {
      SetLod(0, 0, 1000, target);
    } else {
      gl->Color4f(red, green, blue, float(pass.alpha));
      SetLod(pass.lodBias, pass.level, pass.level, target);
    }
    // The mode depends on the current colour, so it is chosen after the pass has set its own. A
    // list may be played under another colour, so it records plain modulation.
    if (modulates && !compiling) gl->TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, TextureMode(*gl));
    if (legacyLayout) {
      // This layout ignores the display size: the picture is one unit high, hangs down from y = 0
      // and is centred in x. A 200 x 100 picture spans -1 to 1 in x and 0 to -1 in y.
      const double r = h ? double(w) / h : 1.0;
      gl->Begin(GL_QUADS);
      gl->TexCoord2f(0, 0);
      gl->Vertex3f(float(-r / 2), 0, 0);
      gl->TexCoord2f(0, float(extentT));
      gl->Vertex3f(float(-r / 2), -1, 0);
      gl->TexCoord2f(float(extentS), float(extentT));
      gl->Vertex3f(float(r / 2), -1, 0);
      gl->TexCoord2f(float(extentS), 0);
      gl->Vertex3f(float(r / 2), 0, 0);
      gl->End();
    } else {
      // HitTest and DrawFromBuffer work out the width by the same rule, so a change here has to be
      // made there too, or the tested corners no longer match the drawn ones.
      const double W = typeId == 21 ? displayWidth : displayWidth * GetPixelAspect(), H = displayHeight;
      localBounds[0] = float(-W / 2);
      localBounds[1] = float(W / 2);
      localBounds[2] = float(-H / 2);
      localBounds[3] = float(H / 2);
      localBounds[4] = localBounds[5] = 0.005f;
      const double hx = (w && h) ? 0.5 / w : 0.0, hy = (w && h) ? 0.5 / h : 0.0;
      if (!(copiable && PutsWhole(*gl, textureInUse, target, w, h, W, H, flipped))) EmitQuad(W, H, hx, hy, flipped, GL_QUADS);
    }
  }
  // Besides clearing the bias, this limits the texture to level 0. The next drawing must open the
  // levels again before it can use mipmaps, which each pass does through SetLod.
  SetLod(0, 0, 0, target);
  // The elements after it find the modulation they found.
  if (modulates && !compiling) gl->TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);

  if (stencilStep) {
    if (flagG) {
      // The mask pass may have narrowed the write mask to a few bits. It is widened again because
      // it also limits later stencil writes and clears.
      gl->StencilMask(255);
      if (s) {
        gl->StencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
        gl->StencilFunc(GL_NOTEQUAL, 1, 255);
      } else if (k && !m_stencilWasOn) {
        gl->Disable(GL_STENCIL_TEST, nullptr);
      } else {
        gl->StencilFunc(GL_NOTEQUAL, 1, 1);
        gl->StencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
      }
      if (alphaTest) gl->Disable(GL_ALPHA_TEST, nullptr);
    } else if (k) {
      gl->Disable(GL_STENCIL_TEST, nullptr);
    }
  }
  if (compiling) gl->EndList();
  SetHostDirty(false);
  return hostNeedsRefresh;
}

bool C2DObjectPrimitive::DrawFromBuffer(const FrameValues* v, int32_t frame, int32_t field) {
  GL(kPBufferDevice);
  CGL* gl = ElementDevice();
  if (imageEffect && imageEffect->AreParamsEnabled() && !legacyLayout) {
    CSceneGraph* scene = SceneOf(this);
    INodeChannel* channel = GetFrameBuffer();
    const uint32_t state = scene ? scene->GetPlayState() : 0;
    // Field 0 is forced as in DrawAt, except while a view holds the channel; then the requested
    // field is kept.
    const bool zero = (state & (StateCutIn | StateIdle)) && !(channel && channel->IsHeldByView());
    if (imageEffect->Draw(v, frame, zero ? 0 : field)) return true;
  }
  if (!block && !textureInUse) return true;
  const GLenum target = TextureTarget();
  glActiveTexture(GL_TEXTURE0);
  gl->Enable(target, nullptr);
  gl->BindTexture(target, textureInUse);
  // The offset has an effect only while polygon offset filling is enabled, which
  // PrepareLighting(true) does.
  if (node) glPolygonOffset(depthOffset * 50.0f, -1.0f);
  SetupMaterial(4, v);
  gl->TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  ApplyFrameTransform(v, frame, field);
  const bool legacy = LegacyMaskDisabled(this);
  const bool s = ImageElementHost().GetStencilSwitch(this);
  const GLuint k = maskBits;
  if (!legacy && flagG) {
    m_stencilWasOn = gl->IsEnabled(GL_STENCIL_TEST);
    gl->Enable(GL_STENCIL_TEST, nullptr);
    gl->StencilFunc(k ? GL_EQUAL : GL_NOTEQUAL, k ? GLint(k) : 1, 1);
    gl->StencilOp(GL_REPLACE, GL_REPLACE, GL_REPLACE);
    if (alphaTest) {
      gl->Enable(GL_ALPHA_TEST, nullptr);
      gl->AlphaFunc(GL_GREATER, float(GetAlphaTrim()));
    }
  } else if (!legacy && k) {
    gl->Enable(GL_STENCIL_TEST, nullptr);
    gl->StencilFunc(maskInvert ? GL_EQUAL : GL_NOTEQUAL, GLint(k), maskInvert && s ? 255 : k);
    gl->StencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
  }
  double savedS = extentS, savedT = extentT;
  int32_t w = block ? block->width : 0, h = block ? block->height : 0;
  if (!block || target == GL_TEXTURE_RECTANGLE) {
    gl->GetTexLevelParameteriv(target, 0, GL_TEXTURE_WIDTH, &w);
    gl->GetTexLevelParameteriv(target, 0, GL_TEXTURE_HEIGHT, &h);
  }
  // Rectangle textures are addressed in texels instead of 0 to 1. EmitQuad reads the extents from
  // the members, so they are exchanged for the drawing and put back after the loop; an early
  // return in between would leave texel sizes behind.
  if (target == GL_TEXTURE_RECTANGLE) {
    extentS = w;
    extentT = h;
  }
  const double b = v ? (*v)[LODBias] * 0.01 : 0.0;
  const double a = (v ? (100.0 - (*v)[Transparency]) * 0.01 : 1.0) * GetOpacity(node);
  const double W = typeId == 21 ? displayWidth : displayWidth * GetPixelAspect(), H = displayHeight;
  const double hx = (w && h) ? 0.5 / w : 0.0, hy = (w && h) ? 0.5 / h : 0.0;
  const bool flipped = IsFlipped();
  for (const LodPass& pass : ComputeLodPasses(b, ApplyFilter(*this, target), a, AltBlend(this))) {
    gl->TexParameteri(target, GL_TEXTURE_WRAP_S, textureWrap);
    gl->TexParameteri(target, GL_TEXTURE_WRAP_T, textureWrap);
    if (pass.level < 0) {
      SetLod(0, 0, 1000, target);
    } else {
      gl->Color4f(red, green, blue, float(pass.alpha));
      SetLod(pass.lodBias, pass.level, pass.level, target);
    }
    EmitQuad(W, H, hx, hy, flipped, GL_QUADS);
    if (!flagG) {
      // An anti-aliased edge around pictures that are not masks.
      gl->Enable(GL_LINE_SMOOTH, nullptr);
      gl->LineWidth(1);
      EmitQuad(W, H, hx, hy, flipped, GL_LINE_LOOP);
      gl->Disable(GL_LINE_SMOOTH, nullptr);
    }
  }
  SetLod(0, 0, 0, target);
  extentS = savedS;
  extentT = savedT;
  if (!legacy && flagG) {
    gl->StencilMask(255);
    if (k && !m_stencilWasOn) gl->Disable(GL_STENCIL_TEST, nullptr);
    else {
      gl->StencilFunc(GL_NOTEQUAL, 1, 1);
      gl->StencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    }
    if (alphaTest) gl->Disable(GL_ALPHA_TEST, nullptr);
  } else if (!legacy && k) {
    gl->Disable(GL_STENCIL_TEST, nullptr);
  }
  SetHostDirty(false);
  if (typeId == 21 && imageEffect) imageEffect->EndDraw(0);
  return true;
}

// The bits of flags choose independent steps: 1 turns lighting and texturing on, 4 loads colour,
// material, texture and texture matrix, and 2 turns texturing, lighting and the depth and alpha
// tests off and restores the scene's blending.
void C2DObjectPrimitive::SetupMaterial(int32_t flags, const FrameValues* v) {
  CGL* gl = ElementDevice();
  const GLenum target = TextureTarget();
  if (flags & 1) {
    gl->Enable(GL_LIGHTING, nullptr);
    gl->Enable(target, nullptr);
  }
  if (flags & 4) {
    float colour[4] = {red, green, blue, 1.0f};
    if (v) {
      // The colour travels as a number in a double with red in the lowest byte: 0x0080FF gives red
      // 1, green about 0.502 and blue 0. Going through int64_t keeps a negative value defined,
      // which a direct conversion to an unsigned type would not.
      const uint32_t rgb = uint32_t(int64_t((*v)[RGBADiffuse]));
      if (colourAnimated) {
        colour[0] = float(rgb & 0xFF) / 255.0f;
        colour[1] = float((rgb >> 8) & 0xFF) / 255.0f;
        colour[2] = float((rgb >> 16) & 0xFF) / 255.0f;
      }
      colour[3] = float((100.0 - (*v)[Transparency]) * 0.01 * GetOpacity(node));
    }
    if (materialSwitch) {
      const float black[4] = {0, 0, 0, 1};
      gl->Materialfv(GL_FRONT, GL_DIFFUSE, colour);
      gl->Materialfv(GL_FRONT, GL_SPECULAR, colour);
      gl->Materialfv(GL_FRONT, GL_AMBIENT, colour);
      gl->Materialf(GL_FRONT, GL_SHININESS, v ? float((*v)[Shine]) : 0.0f);
      gl->Materialfv(GL_FRONT, GL_EMISSION, black);
      gl->ShadeModel(GL_SMOOTH);
    }
    gl->Color4fv(colour);
    if (texCoordMode) {
      gl->TexGeni(GL_S, GL_TEXTURE_GEN_MODE, texCoordMode);
      gl->TexGeni(GL_T, GL_TEXTURE_GEN_MODE, texCoordMode);
      gl->Enable(GL_TEXTURE_GEN_S, nullptr);
      gl->Enable(GL_TEXTURE_GEN_T, nullptr);
    } else {
      gl->Disable(GL_TEXTURE_GEN_S, nullptr);
      gl->Disable(GL_TEXTURE_GEN_T, nullptr);
    }
    gl->BindTexture(target, textureInUse);
    gl->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, textureWrap);
    gl->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, textureWrap);
    gl->MatrixMode(GL_TEXTURE);
    if (v) {
      // The calls take effect in reverse: texture coordinates are scaled first, then rotated, then
      // shifted.
      gl->Translatef(float((*v)[Tex1XPos]), float((*v)[Tex1YPos]), 0);
      gl->Rotatef(float((*v)[TexRot]), 0, 0, 1);
      gl->Scalef(float((*v)[TexXScale]), float((*v)[TexYScale]), 1);
    }
    // ApplyFrameTransform follows in the drawing paths and selects no matrix mode, so without this
    // line the picture's placement would go into the texture matrix.
    gl->MatrixMode(GL_MODELVIEW);
  }
  if (flags & 2) {
    gl->Disable(target, nullptr);
    gl->Disable(GL_LIGHTING, nullptr);
    gl->Disable(GL_DEPTH_TEST, nullptr);
    gl->DepthMask(GL_FALSE);
    gl->Disable(GL_ALPHA_TEST, nullptr);
    if (CSceneGraph* scene = SceneOf(this)) scene->ApplyBlendMode();
  }
}

// No light is touched here: the method switches polygon offset filling and a texture target, and
// returns true either way.
bool C2DObjectPrimitive::PrepareLighting(bool on) {
  CGL* gl = ElementDevice();
  if (on) {
    gl->Enable(GL_POLYGON_OFFSET_FILL, nullptr);
    gl->Enable(GL_TEXTURE_2D, nullptr);
  } else {
    gl->Disable(GL_POLYGON_OFFSET_FILL, nullptr);
    gl->Disable(GL_TEXTURE_RECTANGLE, nullptr);
  }
  return true;
}

// Works only when the scene has switched off the element's own stencil steps, so a mask is handled
// either here or in DrawQuad. Begin and end calls must come in pairs with alphaTest unchanged
// between them, since each end pops what its begin pushed.
void C2DObjectPrimitive::BeginMaskPass(bool begin) {
  if (!LegacyMaskDisabled(this)) return;
  CGL* gl = ElementDevice();
  const bool b = AltBlend(this);
  const bool d = maskBits != 0;
  const GLint r = GetStencilRef();
  const GLuint q = GLuint(GetStencilMask());
  if (!flagG) {
    if (begin) {
      ApplyStencil(true);
      if (alphaTest) {
        gl->PushAttrib(GL_COLOR_BUFFER_BIT);
        gl->Enable(GL_ALPHA_TEST, nullptr);
        gl->AlphaFunc(GL_GREATER, float(GetAlphaTrim()));
      }
    } else {
      if (alphaTest) gl->PopAttrib();
      ApplyStencil(false);
    }
    return;
  }
  if (!begin) {
    // Masks that need two passes flip the counter at the end of each, so the next begin knows
    // which one it is. Other masks leave it at its value.
    if (softMask || (!b && d)) maskCounter = maskCounter ? 0 : maskCounter + 1;
    gl->PopAttrib();
    return;
  }
  gl->PushAttrib(0x4500);
  const bool channelStencil = ImageElementHost().GetStencilSwitch(this);
  if (softMask) {
    if (b || d) {
      if (maskCounter) {
        gl->StencilFunc(GL_EQUAL, r, q);
        gl->StencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
      } else {
        // A pixel passes only while its masked stencil value is below the reference, and then
        // takes the reference. Overlapping parts therefore mark it once, and the colours stay
        // untouched in this first pass.
        gl->StencilFunc(GL_GREATER, r, q);
        gl->StencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
        gl->ColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
      }
    }
    // The second pass multiplies what is already on the target by the mask's alpha and adds no
    // colour of its own. An alpha of 0.25 keeps a quarter of the target, or three quarters when
    // the mask is inverted.
    if (maskCounter == 1) gl->BlendFunc(GL_ZERO, maskInvert ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA);
  } else if (b) {
    gl->StencilFunc(GL_GREATER, r, q);
    gl->StencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
  } else if (!d || maskCounter) {
    if (channelStencil) {
      gl->StencilFunc(GL_LEQUAL, r, q);
      gl->StencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    } else {
      gl->Disable(GL_STENCIL_TEST, nullptr);
    }
    // The target's colour is replaced by the source colour times its alpha, and the source alpha
    // is stored unchanged in the target's alpha.
    if (!d) gl->BlendFuncSeparate(GL_SRC_ALPHA, GL_ZERO, GL_ONE, GL_ZERO);
  } else {
    gl->StencilFunc(GL_GREATER, r, q);
    gl->StencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    gl->ColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  }
  if (alphaTest) {
    gl->Enable(GL_ALPHA_TEST, nullptr);
    gl->AlphaFunc(GL_GREATER, float(GetAlphaTrim()));
  }
}

// ---- display size ----

void C2DObjectPrimitive::ComputeOutputScale() {
  CGL* gl = ElementDevice();
  if (!gl) return;
  // If no context is current, the view's is borrowed for the calculation. The local guard gives it
  // back on every way out, including the early returns below.
  const bool made = !gl->GetCurrentContext() && ImageElementHost().MakeViewContextCurrent(this, true);
  struct Release {
    const CPrimitive* e;
    bool made;
    ~Release() {
      if (made) ImageElementHost().MakeViewContextCurrent(e, false);
    }
  } release{this, made};
  if (!gl->GetCurrentContext()) return;
  GLint mode = GL_RENDER;
  gl->GetIntegerv(GL_RENDER_MODE, &mode);
  if (mode == GL_SELECT) return;
  const bool p = IsOffscreenDevice();
  if (sourceWidth == 0 || sourceHeight == 0) displayWidth = displayHeight = 0;
  GLint V[4] = {0, 0, 0, 0};
  gl->GetIntegerv(GL_VIEWPORT, V);
  UseChannelViewport(this, gl, p, V);
  SceneRaster E;
  GetVideoFormat(&E);
  double m = 1.0, o = 1.0, Pw = 0, Ph = 0;
  CSceneGraph* scene = SceneOf(this);
  if (p || (scene && scene->IsPlaying())) {
    const SceneRaster R = ImageElementHost().BuildResolution(V[2], V[3]);
    double l = R.aspectNum ? double(R.aspectDen) / R.aspectNum : 1.0;
    if (typeId != 21) {
      if (E.width && E.height && !SameRaster(E, R)) {
        // The picture keeps its share of the raster it was made for. With E at 720 x 576 and an
        // output of 1440 x 1152 both factors are 2, so 100 source pixels fill 200 output pixels
        // before the aspect correction.
        m = double(R.width) / E.width;
        o = double(R.height) / E.height;
        l = E.aspectNum ? double(E.aspectDen) / E.aspectNum : 1.0;
      }
    } else {
      ImageElementHost().GetChannelRaster(this, E);
    }
    Pw = sourceWidth * l * m;
    Ph = sourceHeight * o;
  } else {
    SceneRaster S = storedRaster;
    if (!ImageElementHost().GetChannelRaster(this, S)) S = ImageElementHost().GetCanvasResolution();
    storedRaster = S;
    if (E.width && E.height && !SameRaster(E, S)) {
      // Widths are compared as whole square pixels. A raster of 1280 with aspect 3:2 and one of
      // 1920 with aspect 1:1 both give 1920, so the factor is 1 and the picture keeps its width.
      const double sw = std::trunc(double(S.aspectNum) / S.aspectDen * S.width);
      const double ew = std::trunc(double(E.aspectNum) / E.aspectDen * E.width);
      m = ew ? sw / ew : 1.0;
      o = double(S.height) / E.height;
    } else {
      SetVideoFormat(S);
    }
    if (!S.width || !S.height) return;
    // The raster is shown scaled to the viewport: with a raster 1920 wide and a viewport of 960,
    // 100 source pixels become 50 before the format factor and the aspect correction.
    Pw = sourceWidth * (double(V[2]) / S.width) * m * S.aspectDen / S.aspectNum;
    Ph = sourceHeight * (double(V[3]) / S.height) * o;
  }
  GLdouble model[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // A scene camera that stands back by its distance offset moves the picture's plane with it.
  auto* camera = scene ? dynamic_cast<CCameraPrimitive*>(scene->GetCameraElement()) : nullptr;
  if (camera && camera->HasDistanceOffset()) model[14] = -1.2;
  // In a scene with a camera the picture is sized for the camera's projection, which an edit outside
  // the scene's frame does not find current.
  GLdouble projection[16];
  if (camera) {
    GLint matrixMode = GL_MODELVIEW;
    gl->GetIntegerv(GL_MATRIX_MODE, &matrixMode);
    gl->MatrixMode(GL_PROJECTION);
    gl->PushMatrix();
    camera->ApplyProjection();
    gl->GetDoublev(GL_PROJECTION_MATRIX, projection);
    // The projection stack is selected again before the pop, so that the right stack is popped
    // whatever mode ApplyProjection leaves; afterwards the caller's mode returns.
    gl->MatrixMode(GL_PROJECTION);
    gl->PopMatrix();
    gl->MatrixMode(GLenum(matrixMode));
  } else {
    gl->GetDoublev(GL_PROJECTION_MATRIX, projection);
  }
  GLdouble wx, wy, wz, x0, y0, z0, x1, y1, z1;
  // The point at z = -2 supplies the window depth of the picture's plane. Taking two window points
  // Pw by Ph apart back to the scene at that depth gives the size in scene units. If any step
  // fails, the old size and the remembered viewport stay.
  if (!gl->Project(0, 0, -2, model, projection, V, &wx, &wy, &wz)) return;
  if (!gl->UnProject(0, 0, wz, model, projection, V, &x0, &y0, &z0)) return;
  if (!gl->UnProject(Pw, Ph, wz, model, projection, V, &x1, &y1, &z1)) return;
  displayWidth = x1 - x0;
  displayHeight = y1 - y0;
  // A picture that stands in no scene yet (just loaded, before it is inserted) was sized against whatever
  // the context last drew: its first draw in a scene sizes it again for that scene's view.
  if (scene) std::copy(V, V + 4, IsBoardDevice() ? boardViewport : hostViewport);
  hostNeedsRefresh = false;
}

// ---- hit test ----

bool C2DObjectPrimitive::HitTest(int32_t frame, int32_t field, double* x, double* y, double* z,
                                 const double* projection, const int32_t* viewport) {
  // Projects the four corners and compares no point itself. The arrays x, y and z must hold four
  // values each, filled from the lower left counter-clockwise, and the result is false if any
  // corner cannot be projected.
  if (!node) return false;
  FrameValuesRef values = node->GetFrameValues(frame, field, false);
  if (!values) return false;
  GLint vp[4];
  if (!ImageElementHost().GetChannelViewport(this, vp)) return false;
  if (hostNeedsRefresh) ValidateForContext();
  CGL* gl = ElementDevice();
  gl->MatrixMode(GL_MODELVIEW);
  gl->PushMatrix();
  // The corners are placed by the camera of the channel's current view.
  double view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  INodeScene* scene = GetSceneGraph();
  if (auto* channel = dynamic_cast<IRenderChannel*>(scene ? scene->GetChannel() : nullptr))
    channel->GetCurrentViewMatrix(view);
  gl->LoadMatrixd(view);
  FrameValues copy = *values.get();
  // This is called for the modelview it stores, not for the device's matrix, which is restored on
  // the next line.
  ApplyFrameTransform(&copy, frame, field);
  gl->PopMatrix();
  const double W = typeId == 21 ? displayWidth : displayWidth * GetPixelAspect(), H = displayHeight;
  const double cx[4] = {-W / 2, W / 2, W / 2, -W / 2}, cy[4] = {-H / 2, -H / 2, H / 2, H / 2};
  int ok = 1;
  for (int i = 0; i < 4; ++i) ok &= gl->Project(cx[i], cy[i], 0, modelview, projection, viewport, &x[i], &y[i], &z[i]);
  return ok == 1;
}

// ---- rectangles for text windows and the scene background ----

void C2DObjectPrimitive::DrawInRect(const FrameValues* v, int left, int top, int right, int bottom, int refW,
                                    int refH) {
  if (!IsActive()) return;
  const float a = v ? float((100.0 - (*v)[Transparency]) * 0.01) : 1.0f;
  // Mode 3 draws with the element's material and colour; the other modes draw in white with the
  // frame's alpha. The same choice has to be made after DrawRect, so that each setup meets its own
  // ending.
  if (drawMode == 3) SetupMaterial(4, v);
  else BeginTexturedDraw(true, a);
  DrawRect(left, top, right - left, bottom - top, refW, refH);
  if (drawMode == 3) SetupMaterial(2, nullptr);
  else BeginTexturedDraw(false, a);
}

// Unlike the other overload, this one takes a width and a height and prepares no colour, lighting
// or blending: the picture is drawn in whatever state the caller has set.
void C2DObjectPrimitive::DrawInRect(int left, int top, int width, int height, int refW, int refH) {
  DrawRect(left, top, width, height, refW, refH);
}

void C2DObjectPrimitive::BeginTexturedDraw(bool begin, float alpha) {
  CGL* gl = ElementDevice();
  const GLenum target = TextureTarget();
  if (begin) {
    m_textureWasEnabled = gl->IsEnabled(target);
    // The colour is kept in a member, so a begin inside another begin would overwrite the one
    // still to be restored.
    gl->GetFloatv(GL_CURRENT_COLOR, m_savedColour);
    gl->Disable(GL_LIGHTING, nullptr);
    gl->Color4f(1, 1, 1, alpha);
    gl->Enable(target, nullptr);
    return;
  }
  // Both targets are switched off because DrawRect may learn from the pool that the texture is a
  // rectangle one, and the target at the end need not be the one enabled at the start.
  gl->Disable(GL_TEXTURE_RECTANGLE, nullptr);
  gl->Disable(GL_TEXTURE_2D, nullptr);
  gl->Color4fv(m_savedColour);
  gl->Disable(GL_LIGHTING, nullptr);
}

void C2DObjectPrimitive::DrawRect(double x, double y, double w, double h, int refW, int refH) {
  if (!IsActive()) return;
  CGL* gl = ElementDevice();
  int32_t tw = 0, th = 0;
  int32_t poolFlags = 0;
  if (CTextureManager* pool = GetTextureManager()) {
    const TexInfo info = pool->GetTextureInfo(imagePath, PoolFlags());
    tw = info.textureWidth ? info.textureWidth : info.width;
    th = info.textureHeight ? info.textureHeight : info.height;
    poolFlags = info.flags;
  }
  if (!tw || !th) {
    // Without an answer from the pool the texture size is worked back from the picture's share of
    // it: 300 pixels at an extent of 0.5859375 give 512. An extent of 0 gives 0 instead of a
    // division by zero.
    tw = int32_t(std::lround(extentS ? imageWidth / extentS : 0));
    th = int32_t(std::lround(extentT ? imageHeight / extentT : 0));
  }
  const uint32_t current = poolTextureId ? poolTextureId->load() : textureInUse;
  if (!current || !gl->IsTexture(current)) return;
  // The pool's flags are taken over before TextureTarget() is asked, so that the target is chosen
  // with them in place.
  if (poolFlags & TEX_RECTANGLE) rectangleTexture = 1;
  if (poolFlags & TEX_KEEP_SIZE) nonPowerOfTwo = 1;
  const GLenum target = TextureTarget();
  gl->Enable(target, nullptr);
  gl->BindTexture(target, current);
  const double a = GetPixelAspect();
  if (drawMode == 1 && refW > 0 && refH > 0) {
    // Mode 1 keeps the picture's own size, scaled by the rectangle's share of the reference, and
    // centres it. With unit scales and aspect, 256 texels in a rectangle 400 wide out of 800
    // become 128, starting 136 from the left.
    const double w2 = a * extentS * scaleX * tw * (w / refW), h2 = extentT * scaleY * th * (h / refH);
    x += (w - w2) / 2;
    y += (h - h2) / 2;
    w = w2;
    h = h2;
  } else if (drawMode == 3) {
    w = a * w * scaleX;
    h = scaleY * h;
  }
  if (flagG && !LegacyMaskDisabled(this)) {
    gl->Enable(GL_STENCIL_TEST, nullptr);
    gl->StencilFunc(GL_ALWAYS, 1, 1);
    gl->StencilOp(GL_REPLACE, GL_REPLACE, GL_REPLACE);
  }
  double s1 = extentS, t1 = extentT;
  // The inset here is a whole texel, not the half texel of EmitQuad; for rectangle textures it is
  // dropped altogether.
  double hx = tw ? 1.0 / tw : 0, hy = th ? 1.0 / th : 0;
  if (rectangleTexture) {
    GLint lw = 0, lh = 0;
    gl->GetTexLevelParameteriv(target, 0, GL_TEXTURE_WIDTH, &lw);
    gl->GetTexLevelParameteriv(target, 0, GL_TEXTURE_HEIGHT, &lh);
    if (target == GL_TEXTURE_RECTANGLE) {
      s1 = lw;
      t1 = lh;
    }
    hx = hy = 0;
  }
  const float tFirst = float(flip ? t1 - hy : hy), tSecond = float(flip ? hy : t1 - hy);
  gl->Begin(GL_QUADS);
  gl->TexCoord2f(float(hx), tFirst);
  gl->Vertex2f(float(x), float(y));
  gl->TexCoord2f(float(hx), tSecond);
  gl->Vertex2f(float(x), float(y + h));
  gl->TexCoord2f(float(s1 - hx), tSecond);
  gl->Vertex2f(float(x + w), float(y + h));
  gl->TexCoord2f(float(s1 - hx), tFirst);
  gl->Vertex2f(float(x + w), float(y));
  gl->End();
}

// ---- preview ----

void C2DObjectPrimitive::PaintPreview(int32_t width, int32_t height, bool keepRows, uint32_t clearColour) {
  if (!block || width <= 0 || height <= 0) return;
  CGL* gl = ElementDevice();
  if (!gl || !gl->GetCurrentContext()) return;
  if (bytesPerPixel == 4) {
    gl->DepthMask(GL_TRUE);
    gl->ClearColor(float(clearColour & 0xFF) / 255.0f, float((clearColour >> 8) & 0xFF) / 255.0f,
                   float((clearColour >> 16) & 0xFF) / 255.0f, 0);
    gl->Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    gl->Enable(GL_DEPTH_TEST, nullptr);
    gl->Enable(GL_BLEND, nullptr);
    gl->BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  }
  gl->Viewport(0, 0, width, height);
  gl->MatrixMode(GL_PROJECTION);
  gl->LoadIdentity();
  gl->Ortho(0, width - 1, 0, height - 1, -1, 1);
  gl->MatrixMode(GL_MODELVIEW);
  gl->LoadIdentity();
  const GLenum format = bytesPerPixel == 3 ? (finalName ? GL_RGB : GL_BGR) : (finalName ? GL_RGBA : GL_BGRA);
  const size_t row = size_t(width) * bytesPerPixel;
  // The picture is scaled once and reused while the buffer holds data. Its rows are packed without
  // padding, so an alignment of 1 is needed: 101 pixels of 3 bytes make 303 bytes, which the
  // default alignment of 4 would round up.
  if (previewBuffer.empty()) {
    previewBuffer.resize(row * height);
    gl->PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl->PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl->ScaleImage(format, block->width, block->height, GL_UNSIGNED_BYTE, block->data.data(), width, height,
                   GL_UNSIGNED_BYTE, previewBuffer.data());
    // DrawPixels puts the first row at the bottom, so the rows are reversed unless the caller
    // wants them kept. Swapping up to half the height leaves the middle row of an odd height in
    // place.
    if (!keepRows)
      for (int32_t y = 0; y < height / 2; ++y)
        std::swap_ranges(previewBuffer.begin() + std::ptrdiff_t(row * y), previewBuffer.begin() + std::ptrdiff_t(row * (y + 1)),
                         previewBuffer.begin() + std::ptrdiff_t(row * (height - 1 - y)));
  }
  gl->RasterPos2f(0, 0);
  gl->DrawPixels(width, height, format, GL_UNSIGNED_BYTE, previewBuffer.data());
  gl->Flush();
}

}  // namespace kesto
