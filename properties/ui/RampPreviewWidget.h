#pragma once
// The ramp preview drawn with OpenGL (compatibility profile) over the ramp editor's preview rectangle.
// It takes no mouse input: the editor under it handles clicks and drags. Where the platform gives no
// OpenGL context the editor's own picture shows instead (Available answers false).

#include <QOpenGLWidget>

#include <functional>

#include "outside/velmar2dcg/Dib.h"
#include "properties/ColorDlg.h"

namespace kesto {

class RampPreviewWidget : public QOpenGLWidget {
public:
  // grid gives the ramp to draw; an empty grid (solid mode) draws black.
  RampPreviewWidget(std::function<RampGrid()> grid, QWidget* parent = nullptr);

  // Whether a compatibility-profile context can be made here.
  static bool Available();
  // Renders the ramp into the ramp picture (emptied when that fails); false without a context.
  bool CaptureToDib();
  const CDib& RampPicture() const { return m_picture; }

protected:
  void paintGL() override;

private:
  std::function<RampGrid()> m_grid;
  CDib m_picture;
};

}  // namespace kesto
