#pragma once
// The program's side of applying browser font styles: the canvas the browser frames give their styles
// to (the active scene's canvas view) and what Update asks of it.

namespace kesto {

struct BrowserFrameHost;

// Fills the font members of a browser frame's host.
void InstallProgramBrowserFonts(BrowserFrameHost& host);

}  // namespace kesto
