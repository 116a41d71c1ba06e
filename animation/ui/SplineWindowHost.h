#pragma once
// The program's side of what spline windows read around them: the main frame's two process-wide mode
// flags that let the path guide show (it shows while the first is clear or the second is set), and
// the Zirn panel's flags while the program has a panel. A program without a Zirn panel (this one has
// none yet) leaves the panel absent; the mode flags start clear.

#include <atomic>

#include "animation/SplineWindow.h"

namespace kesto {

class CProgramSplineHost : public ISplineWindowHost {
public:
  // Read on the threads that draw; set on the user-interface thread.
  ZirnPanelFlags ZirnPanel() const override;
  bool ModeFlagsPermitPathGuide() const override;

  void SetModeFlags(bool first, bool second);
  // The panel's flags as its owner publishes them; absent until then and after ClearZirnPanel.
  void SetZirnPanel(const ZirnPanelFlags& flags);
  void ClearZirnPanel() { SetZirnPanel({}); }

private:
  std::atomic<bool> m_first{false};
  std::atomic<bool> m_second{false};
  // present, active, fields and double rate in bits 0 to 3, so a reader sees one consistent set.
  std::atomic<unsigned> m_panel{0};
};

// Puts the program's host in place for every spline window (on) or takes it away (off).
void InstallSplineWindowHost(bool on);
// The installed program host; null while none is installed.
CProgramSplineHost* ProgramSplineHost();

}  // namespace kesto
