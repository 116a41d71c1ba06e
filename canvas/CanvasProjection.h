#pragma once
// The canvas's projection of the scene, shared by the transforms and text entry (an internal header of
// the canvas).

#include "canvas/MfcglView.h"
#include "scene/DefaultProjection.h"
#include "playout/FrameBuffer.h"
#include "render_device/GL.h"
#include "render_device/ThreadDeviceState.h"
#include "scene/SceneGraph.h"

namespace kesto {

// The projection the channel draws the canvas scene with: the client viewport, the default perspective
// and the scene camera at the frame (without one, the current region's camera). Restores the matrices
// and releases the context when it goes.
class CanvasProjection {
public:
  CanvasProjection(CMfcglView& view, CFrameBuffer* channel, int32_t frame) : m_view(view) {
    m_wasCurrent = view.IsContextCurrent();
    if (!channel || !view.MakeCurrent()) return;
    m_device = GL(-1);
    if (!m_device) return;
    const RECT client = view.ClientRect();
    m_viewport[0] = 0;
    m_viewport[1] = 0;
    m_viewport[2] = client.right - client.left;
    m_viewport[3] = client.bottom - client.top;
    m_device->MatrixMode(GL_PROJECTION);
    m_device->PushMatrix();
    m_device->MatrixMode(GL_MODELVIEW);
    m_device->PushMatrix();
    m_device->LoadIdentity();
    SetDefaultProjection(m_device);
    CSceneGraph* graph = view.GetActiveSceneGraph();
    if (graph && graph->GetCameraNode())
      graph->ApplyCameraAtFrame(frame, 0);
    else  // the direction, pan and zoom the channel draws the canvas region with
      channel->GetViewport(channel->GetCurrentViewRegion()).ApplyCamera(m_device);
    // The scroll bars pan the camera by the view position.
    const float x = view.GetViewPositionX(), y = view.GetViewPositionY(), z = view.GetViewPositionZ();
    if (x != 0.0f || y != 0.0f || z != 0.0f) m_device->Translatef(x, y, z);
    m_device->GetDoublev(GL_MODELVIEW_MATRIX, m_modelView);
    m_device->GetDoublev(GL_PROJECTION_MATRIX, m_projection);
    m_ready = true;
  }
  ~CanvasProjection() {
    if (m_device) {
      m_device->MatrixMode(GL_PROJECTION);
      m_device->PopMatrix();
      m_device->MatrixMode(GL_MODELVIEW);
      m_device->PopMatrix();
    }
    m_view.ReleaseCurrent(m_wasCurrent);
  }
  CanvasProjection(const CanvasProjection&) = delete;
  CanvasProjection& operator=(const CanvasProjection&) = delete;

  bool Ready() const { return m_ready; }
  bool Project(double x, double y, double z, double* wx, double* wy, double* wz) const {
    return m_ready && m_device->Project(x, y, z, m_modelView, m_projection, m_viewport, wx, wy, wz) != 0;
  }
  bool UnProject(double wx, double wy, double wz, double* x, double* y, double* z) const {
    return m_ready && m_device->UnProject(wx, wy, wz, m_modelView, m_projection, m_viewport, x, y, z) != 0;
  }
  int32_t Height() const { return m_viewport[3]; }
  // The eye-space z of a scene point (negative in front of the camera).
  double EyeZ(double x, double y, double z) const {
    return m_modelView[2] * x + m_modelView[6] * y + m_modelView[10] * z + m_modelView[14];
  }

private:
  CMfcglView& m_view;
  CGL* m_device = nullptr;
  bool m_wasCurrent = false;
  bool m_ready = false;
  GLint m_viewport[4] = {0, 0, 0, 0};
  GLdouble m_modelView[16] = {};
  GLdouble m_projection[16] = {};
};

}  // namespace kesto
