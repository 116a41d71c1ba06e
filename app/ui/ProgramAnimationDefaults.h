#pragma once
// The animation preferences the main frame keeps that reach past it: the default length and interpolation
// of new animations (taken by the scene core from the preferences as they are read, and again when the
// Animation page stores them), the loop preference switched off taking the current channel out of loop
// mode, and the rendering-mode check's question to the canvas's device.

namespace kesto {

class CMainFrame;

void InstallAnimationDefaults(CMainFrame& frame);

}  // namespace kesto
