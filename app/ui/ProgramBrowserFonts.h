#pragma once
// The program's side of applying browser font styles: the canvas the browser frames give their styles
// to (the active scene's canvas view) and what Update asks of it.

#include <functional>

class QWidget;

namespace kesto {

struct BrowserFrameHost;

// Fills the font members of a browser frame's host; `canvasWindow` gives the canvas's window (none
// while there is none), whose child frame comes to the top when a style is applied.
void InstallProgramBrowserFonts(BrowserFrameHost& host, std::function<QWidget*()> canvasWindow);

}  // namespace kesto
