#pragma once
// The program's side of the asset browser windows: the main frame's browser link (finding the browser
// frame, its font look-ups and style selections, its two toolbars), the browser windows of the saved
// layout, and their part of the layout written at the close.

#include <vector>

class QMdiArea;
class QMdiSubWindow;
class QPoint;

namespace kesto {

class CMainFrame;
class BrowserFrameWidget;

// The browser windows of the area in its child order.
std::vector<QMdiSubWindow*> BrowserSubWindows(QMdiArea* area);
// Installs the main frame's browser link over the browser windows of the area.
void InstallProgramBrowser(CMainFrame& frame, QMdiArea* area);
// Writes every browser window's layout as "Browser %2d" (numbered from 1, placement relative to the
// origin of the area's client) and their count as "Total Browser".
void SaveBrowserWindowLayouts(QMdiArea* area, const QPoint& origin);
// Sends each of the first `count` browser windows the restore message with its saved number, except
// the windows in `fresh` (made by this restore: they read their layout themselves); the rest close.
void RestoreBrowserWindows(QMdiArea* area, int count, const std::vector<QMdiSubWindow*>& fresh);

}  // namespace kesto
