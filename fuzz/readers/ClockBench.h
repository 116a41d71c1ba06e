#pragma once
// The Clock/Timer page's view of the program: a canvas scene of the caller's.
#include "animation/ClockTimerDlg.h"

namespace kesto::fuzz {

class ClockPageHost : public IClockTimerPageHost {
public:
  explicit ClockPageHost(CSceneGraph* scene) : m_scene(scene) {}
  CSceneGraph* CanvasScene() const override { return m_scene; }

private:
  CSceneGraph* m_scene;
};

}  // namespace kesto::fuzz
