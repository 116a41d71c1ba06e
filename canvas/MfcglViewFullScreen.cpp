// "Expand 2D Window to Full Screen" (32964): the current text window takes the whole raster, at the
// canvas's top-left corner, as one undo step of the document.

#include <memory>

#include "canvas/CanvasProjection.h"
#include "canvas/MfcglView.h"
#include "canvas/MfcglViewHost.h"
#include "document/TimelineDoc.h"
#include "document/UndoList.h"
#include "document/undo/UndoMod2DWindowKF.h"
#include "playout/FrameBuffer.h"
#include "scene/AnimParam.h"
#include "scene/Node.h"
#include "text2d/Window2D.h"

namespace kesto {

RECT CMfcglView::FullScreenWindowRect(const SceneRaster& raster, bool horizontalBar) {
  const int64_t num = raster.aspectNum > 0 ? raster.aspectNum : 1;
  const int64_t den = raster.aspectDen > 0 ? raster.aspectDen : 1;
  RECT rect{0, 0, int32_t(int64_t(raster.width) * num / den), raster.height};
  if (horizontalBar) rect.bottom -= CWindow2D::kScrollBarSize;
  if (rect.bottom < 0) rect.bottom = 0;
  return rect;
}

void CMfcglView::InstallFullScreenCommand() {
  CCmdTarget::OnCommand(kCmdMakeFullScreen, [this](UINT) { (void)MakeTextWindowFullScreen(); });
}

bool CMfcglView::MakeTextWindowFullScreen() {
  CWindow2D* window = GetCurrentTextWindow();  // none while the input-method guard is set
  CTimelineDoc* document = GetDocument();
  CFrameBuffer* channel = GetCurrentFrameBuffer();
  CNode* node = window ? window->GetNode() : nullptr;
  if (window == nullptr || document == nullptr || channel == nullptr || node == nullptr) return false;

  window->m_bFullRaster = true;
  // The command records itself; the keys it sets below are not echoed once more.
  SceneEchoHold echoHold(document->GetSceneGraph());
  (void)RecordMacroCommand(int32_t(kCmdMakeFullScreen), 0, 0);
  const int32_t frame = channel->GetCurrentFrame();
  m_pPendingKeyframeUndo = std::make_unique<CUndoMod2DWindowKF>(node, frame);

  const RECT client = ClientRect();
  const int32_t clientHeight = client.bottom - client.top;
  const SIZE drawing = m_pGLContext ? m_pGLContext->DrawingSize() : SIZE{0, 0};
  if (clientHeight > 0 && drawing.cy > 0) m_Scale = float(double(drawing.cy) / double(clientHeight));

  const SceneRaster raster = channel->GetSceneRaster();
  const RECT rect = FullScreenWindowRect(raster, window->m_nHBarShown == 1);

  // The scene point under the canvas's top-left corner, at the depth the window is drawn at: the
  // window's anchor is its top-left corner on the canvas.
  double x = 0, y = 0, z = 0;
  FrameValuesRef values = node->GetFrameValues(frame, 0, false);
  if (values) x = (*values)[XPosition], y = (*values)[YPosition], z = (*values)[ZPosition];
  bool placed = false;
  {
    CanvasProjection projection(*this, channel, frame);
    if (m_bCameraSelected) m_MouseSceneZ = -2.0;
    double wx = 0, wy = 0, wz = 0;
    if (projection.Project(x, y, z, &wx, &wy, &wz)) {
      double sx = 0, sy = 0, sz = 0;
      if (projection.UnProject(0.0, double(projection.Height()), wz, &sx, &sy, &sz)) {
        x = sx, y = sy;
        placed = true;
      }
    }
  }
  if (placed) {
    node->SetKey(XPosition, frame, x, ModeDefault, true);
    node->SetKey(YPosition, frame, y, ModeDefault, true);
  }

  // The engine window takes the rectangle, with the caret showing.
  undo::SetWindowRect(*window, rect);
  window->Engine().SetDIOWndRect(rect);
  window->Engine().m_bEdited = true;

  if (m_pPendingKeyframeUndo->Do()) {
    document->NotifyViews(nullptr, kHintNodeParam, node);
    if (CUndoList* undo = document->GetUndoList()) undo->Push(m_pPendingKeyframeUndo.release());
  }
  m_pPendingKeyframeUndo.reset();
  Invalidate();
  return true;
}

bool CMfcglView::ProjectToCanvas(const double in[3], double out[3]) {
  CFrameBuffer* channel = GetCurrentFrameBuffer();
  if (channel == nullptr) return false;
  CanvasProjection projection(*this, channel, channel->GetCurrentFrame());
  double wx = 0, wy = 0, wz = 0;
  if (!projection.Project(in[0], in[1], in[2], &wx, &wy, &wz)) return false;
  out[0] = wx;
  out[1] = wy;
  out[2] = -projection.EyeZ(in[0], in[1], in[2]);
  return true;
}

bool CMfcglView::UnprojectFromCanvas(const double in[3], double out[3]) {
  CFrameBuffer* channel = GetCurrentFrameBuffer();
  if (channel == nullptr) return false;
  CanvasProjection projection(*this, channel, channel->GetCurrentFrame());
  double nearPoint[3], farPoint[3];
  if (!projection.UnProject(in[0], in[1], 0.0, &nearPoint[0], &nearPoint[1], &nearPoint[2]) ||
      !projection.UnProject(in[0], in[1], 1.0, &farPoint[0], &farPoint[1], &farPoint[2]))
    return false;
  // The ray runs straight in scene and eye space alike: find where its eye depth is the one asked for.
  const double nearZ = projection.EyeZ(nearPoint[0], nearPoint[1], nearPoint[2]);
  const double farZ = projection.EyeZ(farPoint[0], farPoint[1], farPoint[2]);
  if (farZ == nearZ) return false;
  const double t = (-in[2] - nearZ) / (farZ - nearZ);
  for (int i = 0; i < 3; ++i) out[i] = nearPoint[i] + t * (farPoint[i] - nearPoint[i]);
  return true;
}

}  // namespace kesto
