// Pictures of single elements: the channel draws a scene with only its snapshot source listed, into a
// frame-buffer object in the context current on the thread or into its off-screen context, and reads
// the picture back.
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "gl_resources/contexts/GLContext.h"
#include "gl_resources/contexts/GLExtensions.h"
#include "gl_resources/contexts/PBufferContext.h"
#include "gl_resources/shaders/FrameBufferObject.h"
#include "outside/velmar2dcg/Dib.h"
#include "playout/FrameBuffer.h"
#include "render_device/GL.h"
#include "scene/Node.h"
#include "scene/Primitive.h"
#include "scene/SceneElements.h"
#include "scene/SceneGraph.h"

namespace kesto {
namespace {

constexpr int32_t kPictureValue = 32;
constexpr int32_t kLargestSide = 2048;

// The picture of the pass just drawn (bottom row first in GL) as a top-down picture.
CDib* ReadPicture(CGL* gl, int32_t width, int32_t height) {
  std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
  gl->PixelStorei(GL_PACK_ALIGNMENT, 1);
  gl->ReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  auto picture = std::make_unique<CDib>();
  if (!picture->CreateDibFromPixels(width, height, pixels.data(), 32, nullptr, CDib::pfRgb | CDib::pfBottomUp))
    return nullptr;
  return picture.release();
}

}  // namespace

bool CFrameBuffer::UsesObjectTextureFBO() const {
  IChannelView* view = GetCanvasViewWindow();
  return GLExtensions().framebufferObject && view && view->GetContext();
}

CDib* CFrameBuffer::SnapshotWithFBO(CNode* source, int32_t /*kind*/) {
  auto* graph = source ? dynamic_cast<CSceneGraph*>(source->GetScene()) : nullptr;
  CGL* gl = GL(kThreadType);
  if (!graph || !gl || !gl->GetCurrentContext()) return nullptr;
  const SceneRaster raster = GetSceneRaster(graph->GetRecord());
  const int32_t width = std::clamp(raster.width > 0 ? raster.width : 256, 1, kLargestSide);
  const int32_t height = std::clamp(raster.height > 0 ? raster.height : 256, 1, kLargestSide);
  // A pass drawing into a frame buffer of its own gets it back afterwards.
  GLint outer = 0;
  gl->GetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &outer);
  auto rebind = [outer] {
    if (outer == 0) return;
    if (auto bind = GLExtensions().Get<PFNGLBINDFRAMEBUFFEREXTPROC>("glBindFramebufferEXT")) bind(GL_FRAMEBUFFER_EXT, GLuint(outer));
  };
  CFrameBufferObject target;
  if (!target.Create(height, width, kFboDepth24 | kFboStencil8, false)) {
    rebind();
    return nullptr;
  }
  GLint viewport[4] = {};
  GLfloat clear[4] = {};
  gl->GetIntegerv(GL_VIEWPORT, viewport);
  gl->GetFloatv(GL_COLOR_CLEAR_VALUE, clear);
  target.Bind();
  gl->Viewport(0, 0, width, height);
  gl->ClearColor(0, 0, 0, 0);
  gl->Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  // The pass may run inside the drawing of a frame (a layer asking for its picture): that frame's
  // matrices and states come back afterwards.
  GLint matrixMode = GL_MODELVIEW;
  gl->GetIntegerv(GL_MATRIX_MODE, &matrixMode);
  gl->PushAttrib(GL_ALL_ATTRIB_BITS);
  gl->MatrixMode(GL_PROJECTION);
  gl->PushMatrix();
  gl->MatrixMode(GL_MODELVIEW);
  gl->PushMatrix();
  m_renderingToBuffer.store(true);
  SetHeldByView(true);
  RenderScene(0, graph->GetRecord());
  SetHeldByView(false);
  m_renderingToBuffer.store(false);
  gl->MatrixMode(GL_PROJECTION);
  gl->PopMatrix();
  gl->MatrixMode(GL_MODELVIEW);
  gl->PopMatrix();
  gl->PopAttrib();
  gl->MatrixMode(GLenum(matrixMode));
  CDib* picture = ReadPicture(gl, width, height);
  target.Unbind();
  rebind();
  gl->ClearColor(clear[0], clear[1], clear[2], clear[3]);
  gl->Viewport(viewport[0], viewport[1], viewport[2], viewport[3]);
  return picture;
}

CDib* CFrameBuffer::SnapshotWithPBuffer(CNode* source, int32_t /*kind*/, int32_t /*flag*/) {
  auto* graph = source ? dynamic_cast<CSceneGraph*>(source->GetScene()) : nullptr;
  if (!graph) return nullptr;
  CPBufferContext* context = GetNonDisplayContext(true);
  if (!context) return nullptr;
  // The caller's context comes back afterwards (the canvas view's, when it had it current).
  IChannelView* canvas = GetCanvasViewWindow();
  CGLContext* canvasContext = canvas ? canvas->GetContext() : nullptr;
  const bool canvasWasCurrent = canvasContext && canvasContext->IsCurrent();
  if (!context->MakeCurrent(true)) return nullptr;
  const SceneRaster raster = GetOffscreenRaster();
  CDib* picture = nullptr;
  if (raster.width > 0 && raster.height > 0) {
    CGL* gl = GL(kThreadType);
    gl->Viewport(0, 0, raster.width, raster.height);
    gl->ClearColor(0, 0, 0, 0);
    gl->Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    m_renderingToBuffer.store(true);
    SetHeldByView(true);
    RenderScene(0, graph->GetRecord());
    SetHeldByView(false);
    m_renderingToBuffer.store(false);
    picture = ReadPicture(gl, raster.width, raster.height);
  }
  context->MakeCurrent(false);
  if (canvasWasCurrent) canvas->MakeContextCurrent(true);
  return picture;
}

bool CFrameBuffer::SnapshotToLayer(CNode* source, CNode* target, int32_t part, int32_t layer, bool fbo) {
  CPrimitive* element = target ? target->GetPrimitive() : nullptr;
  if (!element) return false;
  std::unique_ptr<CDib> picture(fbo ? SnapshotWithFBO(source, 2) : SnapshotWithPBuffer(source, 2, 1));
  return picture && element->SetObjectValue(kPictureValue, part, picture.get(), layer);
}

}  // namespace kesto
