#pragma once
// Pictures put by copy. A picture that lies pixel for pixel on the target (unscaled, unturned, at a
// whole pixel, with nothing that changes its texels on the way) costs the software driver a row copy
// where its textured quad costs a fill of every fragment. The element hands the host device the
// texture and its quad (TexturePut); the device decides whether the quad would give the texels
// themselves and, when it would, copies them (CHostGL::PutTexture) instead.
//
// A texture is put only when the texture pool told the device about it (NoteTexture: its size and
// whether every alpha is 255), so its copies go when it goes. The copies are kept in the target's
// own order: the texture's rows as they stand on the target, in the target's pixel order, and for
// half-height fields the two fields' rows apart, so every put is a plain copy of rows.
//
// Puts are made only inside a channel's on-air passes (BeginOnAirPass / EndOnAirPass on the play
// thread). A pass that draws only through the device may defer its colour clear: the clear is made
// at the first drawing, and left out when a picture covers the whole target opaquely.

#include <GL/gl.h>

#include <cstdint>

namespace kesto::render {

// The quad a 2D picture would draw: its texture (level 0 of `width` x `height` texels, shown whole)
// centred on the model-view's origin, `halfWidth` and `halfHeight` in object units either way;
// `rowZeroAtTop` when the texture's first row is drawn at the quad's top edge.
struct TexturePut {
  uint32_t texture = 0;
  uint32_t target = 0x0DE1;  // GL_TEXTURE_2D
  int32_t width = 0;
  int32_t height = 0;
  double halfWidth = 0;
  double halfHeight = 0;
  bool rowZeroAtTop = true;
};

// The pool's word on a texture it uploaded (its context current): level 0's size, whether every
// alpha is 255, and whether its copies for an RGBA target are made now (the pictures that can lie
// whole on the raster). A texture noted again has its old copies deleted.
void NoteTexture(uint32_t texture, int32_t width, int32_t height, bool opaque, bool prepareCopies);
// The texture goes: its copies are deleted (when a context is current) and it is put no more.
void ForgetTexture(uint32_t texture);
// Whether the device knows the texture (tests).
bool KnowsTexture(uint32_t texture);

// The copy route as a whole: puts and the clears a pass leaves out. On by default; off, every picture
// goes as a quad and every pass clears what it always cleared (for comparisons).
void SetCopyRoute(bool on);
bool CopyRouteEnabled();

// The play thread's passes. With `deferClear` the pass draws only through the device and needs no
// colour clear it can avoid. End makes a clear still waiting.
void BeginOnAirPass(bool deferClear);
void EndOnAirPass();
// Whether the depth buffer of the bound target holds the clear value everywhere: the device cleared
// it whole on this thread and has seen no depth write allowed since (a pass of 2D elements, which
// write no depth, then needs no new clear). Frame-buffer objects made anew are noted by their maker.
bool DepthHoldsClearValue();
void NoteTargetMade(uint32_t framebuffer);

// Puts made, and colour clears left out under a picture, since the process started (tests, benchmark).
int64_t PutCount();
int64_t ClearsLeftOut();
// Puts over the whole target that covered only what was drawn since the same picture's last one.
int64_t PutsCutToDrawnArea();
// Depth clears made only where depth was written since the last one, or left out (tests, benchmark).
int64_t DepthClearsNarrowed();

// The host device's side.
bool PutTextureOnHost(const TexturePut& put);
// Each returns true where it took the call over (the device then makes no driver call).
bool HookClear(GLbitfield mask);
bool HookRecti(GLint, GLint, GLint, GLint);
bool HookEvalMesh2(GLenum, GLint, GLint, GLint, GLint);
bool HookReadPixels(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, GLvoid*);
bool HookDrawPixels(GLsizei, GLsizei, GLenum, GLenum, const GLvoid*);
bool HookFlush();
bool HookFinish();
bool HookDepthMask(GLboolean flag);
bool HookDeleteTextures(GLsizei n, const GLuint* textures);
bool HookTexImage2D(GLenum target, GLint level, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const GLvoid*);
bool HookTexSubImage2D(GLenum target, GLint level, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, const GLvoid*);
// Before every drawing call of the device: a deferred clear is made now.
void MakeDeferredClear();
// Before drawing straight through the driver (not through the device), in the model-view, projection
// and viewport of the drawing: the clears waiting are made, and the depth and stencil the drawing may
// write are noted, within `box` (object coordinates: x, y and z, low and high) or anywhere without
// one. A pass that holds its clears back clears depth again only where it was written.
void BeginDirectDrawing(const float* box = nullptr);

}  // namespace kesto::render
