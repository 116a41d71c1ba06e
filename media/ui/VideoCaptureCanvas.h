#pragma once
// The capture window's hold on a canvas view: its context, its scene, new nodes placed as the canvas
// places them, and the document's background.

#include "media/DialogVideoCapture.h"

namespace kesto {

class CMfcglView;

class CVideoCaptureCanvas : public IVideoCaptureCanvas {
public:
  explicit CVideoCaptureCanvas(CMfcglView& view) : m_view(view) {}
  bool MakeCurrent(bool current) override;
  CSceneGraph* GetScene() override;
  CNode* AddNode(C2DObjectPrimitive* element, const std::string& name, double y, double xScale, double yScale) override;
  void SetBackground(C2DObjectPrimitive* element) override;
  void Repaint() override;

private:
  CMfcglView& m_view;
};

}  // namespace kesto
