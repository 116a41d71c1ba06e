/*
 * Draws a ramp with OpenGL, either to the screen or into a bitmap, asking the supplied function
 * for a fresh grid each time.
 */
#include "properties/ui/RampPreviewWidget.h"

#include <QOpenGLContext>
#include <QSurfaceFormat>

#include "properties/RampPreviewGL.h"

namespace kesto {

namespace {

QSurfaceFormat RampPreviewFormat() {
  QSurfaceFormat format;
  format.setRenderableType(QSurfaceFormat::OpenGL);
  format.setProfile(QSurfaceFormat::CompatibilityProfile);
  format.setRedBufferSize(8), format.setGreenBufferSize(8), format.setBlueBufferSize(8), format.setAlphaBufferSize(8);
  format.setDepthBufferSize(24);
  return format;
}

}  // namespace

RampPreviewWidget::RampPreviewWidget(std::function<RampGrid()> grid, QWidget* parent)
    : QOpenGLWidget(parent), m_grid(std::move(grid)) {
  // The format must be set before the widget's context is created, or it has no effect on it.
  setFormat(RampPreviewFormat());
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

bool RampPreviewWidget::Available() {
  QOpenGLContext probe;
  probe.setFormat(RampPreviewFormat());
  return probe.create();
}

void RampPreviewWidget::paintGL() {
  // OpenGL counts device pixels: a width of 200 at ratio 1.5 is drawn as 300.
  const qreal ratio = devicePixelRatioF();
  DrawRampPreview(m_grid ? m_grid() : RampGrid{}, int(width() * ratio), int(height() * ratio));
}

bool RampPreviewWidget::CaptureToDib() {
  if (!isValid()) {
    m_picture.Destroy();
    return false;
  }
  // Outside paintGL the context is not current, so it is taken and released by hand.
  makeCurrent();
  const qreal ratio = devicePixelRatioF();
  const bool made =
      CaptureRampToDib(m_grid ? m_grid() : RampGrid{}, int(width() * ratio), int(height() * ratio), m_picture);
  doneCurrent();
  return made;
}

}  // namespace kesto
