/*
 * Keeps one static host that spline windows read once it is installed. Its state passes from the
 * user-interface thread to the drawing threads through atomics, so no lock is taken.
 */
#include "animation/ui/SplineWindowHost.h"

namespace kesto {
namespace {

CProgramSplineHost g_host;
std::atomic<bool> g_installed{false};

enum : unsigned { kPresent = 1, kActive = 2, kFields = 4, kDoubleRate = 8 };

}  // namespace

ISplineWindowHost::ZirnPanelFlags CProgramSplineHost::ZirnPanel() const {
  const unsigned bits = m_panel.load();
  ZirnPanelFlags flags;
  flags.present = (bits & kPresent) != 0;
  flags.active = (bits & kActive) != 0;
  flags.fields = (bits & kFields) != 0;
  flags.doubleRate = (bits & kDoubleRate) != 0;
  return flags;
}

bool CProgramSplineHost::ModeFlagsPermitPathGuide() const { return !m_first.load() || m_second.load(); }

void CProgramSplineHost::SetModeFlags(bool first, bool second) {
  m_first.store(first);
  m_second.store(second);
}

// Present and fields alone, for example, pack to 1 + 4 = 5, stored in one step.
void CProgramSplineHost::SetZirnPanel(const ZirnPanelFlags& flags) {
  m_panel.store((flags.present ? kPresent : 0u) | (flags.active ? kActive : 0u) | (flags.fields ? kFields : 0u) |
                (flags.doubleRate ? kDoubleRate : 0u));
}

void InstallSplineWindowHost(bool on) {
  g_installed.store(on);
  // The host object outlives its installation, so its state is reset here and the next install
  // starts clear.
  if (!on) {
    g_host.SetModeFlags(false, false);
    g_host.ClearZirnPanel();
  }
  CSplineWindow::SetSplineHost(on ? &g_host : nullptr);
}

CProgramSplineHost* ProgramSplineHost() { return g_installed.load() ? &g_host : nullptr; }

}  // namespace kesto
