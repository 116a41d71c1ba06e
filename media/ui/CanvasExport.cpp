/*
 * Lets the export drive the canvas view: it sets the frame and field mode, renders the current
 * channel into the view's capture target and reads the pixels back. The channel is looked up again
 * in each call that needs it, since there may be none. Settings and messages go through hooks that
 * may be unset, in which case a default is used or the text is dropped.
 */
#include "media/ui/CanvasExport.h"

#include "canvas/MfcglView.h"
#include "gl_resources/shaders/FrameBufferObject.h"
#include "playout/FrameBuffer.h"

namespace kesto {

bool IsPalPreset(const SceneRaster& raster) {
  return raster.width == 720 && raster.height == 576 && raster.aspectNum == 1067 && raster.aspectDen == 1000 &&
         raster.word1 == 0 && raster.word2 == 0 && raster.frameRate == 25.0f;
}

bool CanvasExportSource::HasChannel() const { return m_view.GetCurrentFrameBuffer() != nullptr; }

int CanvasExportSource::GetCurrentFrame() const { return m_view.GetCurrentFrame(); }

int CanvasExportSource::GetFrameCount() const { return m_view.GetFrameCount(); }

void CanvasExportSource::SetChannelFrame(int frame) {
  m_view.SetChannelFrame(frame);
  if (CFrameBuffer* channel = m_view.GetCurrentFrameBuffer()) channel->SetPlayFrame(frame);
}

void CanvasExportSource::SetFieldMode(int mode) { m_view.SetChannelFieldMode(mode); }

// Renders a width x height image and reads only the given region of it. The early failures leave
// pixels untouched; after that it is resized, even if the render fails. Each exit after the
// context was made current releases it again.
bool CanvasExportSource::CapturePixels(int width, int height, uint32_t format, int x, int y, int regionWidth,
                                       int regionHeight, std::vector<uint8_t>& pixels) {
  CFrameBuffer* channel = m_view.GetCurrentFrameBuffer();
  if (!channel || width <= 0 || height <= 0 || regionWidth <= 0 || regionHeight <= 0) return false;
  if (!m_view.MakeContextCurrent(true)) return false;
  const bool target = m_view.PrepareCaptureTarget(SIZE{width, height}, false, 0);
  CFrameBufferObject* fbo = target ? m_view.GetCaptureTarget() : nullptr;
  if (!fbo) {
    m_view.MakeContextCurrent(false);
    return false;
  }
  const int bytes = format == kExportRgba || format == kExportBgra ? 4 : 3;
  // A 100 x 50 region takes 20000 bytes with four channels and 15000 otherwise. The request keeps
  // a pointer into this buffer, so it must not be resized before the render.
  pixels.assign(size_t(regionWidth) * size_t(regionHeight) * size_t(bytes), 0);
  const int32_t origin[2] = {x, y};
  const int32_t size[2] = {regionWidth, regionHeight};
  RenderBufferRequest request;
  request.width = width;
  request.height = height;
  request.pixels = pixels.data();
  request.pixelFormat = int32_t(format);
  request.origin = origin;
  request.readSize = size;
  request.forceViewport = 1;
  m_view.SetCapturing(true);
  fbo->Bind();
  const bool rendered = channel->RenderToBuffer(request);
  fbo->Unbind();
  m_view.SetCapturing(false);
  m_view.MakeContextCurrent(false);
  return rendered;
}

bool CanvasExportSource::IsPal() const {
  return m_hooks.canvasResolution && IsPalPreset(m_hooks.canvasResolution());
}

// A missing hook and a rate of zero or less both give 29.97, so callers can divide by the result.
double CanvasExportSource::GetFramesPerSecond() const {
  const float rate = m_hooks.framesPerSecond ? m_hooks.framesPerSecond() : 29.97f;
  return rate > 0.0f ? rate : 29.97;
}

// On false the four outputs are not written.
bool CanvasExportSource::GetSafeTitle(float& left, float& top, float& width, float& height) const {
  float rect[4] = {};
  if (!m_hooks.safeTitle || !m_hooks.safeTitle(rect)) return false;
  left = rect[0], top = rect[1], width = rect[2], height = rect[3];
  return true;
}

void CanvasExportSource::GetRaster(int& width, int& height) const {
  CFrameBuffer* channel = m_view.GetCurrentFrameBuffer();
  const SceneRaster raster = channel ? channel->GetRaster() : SceneRaster{720, 486};
  width = raster.width;
  height = raster.height;
}

void CanvasExportSource::SetStatusText(const std::string& text) {
  if (m_hooks.statusText) m_hooks.statusText(text);
}

void CanvasExportSource::ShowStatusMessage(const std::string& text) {
  if (m_hooks.statusMessage) m_hooks.statusMessage(text);
  else SetStatusText(text);
}

void CanvasExportSource::ShowMessage(const std::string& text, const std::string& caption) {
  if (m_hooks.message) m_hooks.message(text, caption);
}

}  // namespace kesto
