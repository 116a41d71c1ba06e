#pragma once
// The program's key-frame graph window: opened from the Window menu on the open scene document,
// registered with the time display, and sent its frame changes (0x806B).

#include <cstdint>

class QWidget;

namespace kesto {

class CCmdTarget;
class CTimelineDoc;
class GraphWindow;

// Opens (or raises) the key-frame graph on the document; null without a document.
GraphWindow* ShowGraphWindow(CTimelineDoc* doc, QWidget* parent);
GraphWindow* GetGraphWindow();
// Closes it (the document is closing).
void CloseGraphWindow();
// The graph's place in the main window's command chain: its commands while the graph was the window
// the operator worked in last (none when another window took the focus since).
CCmdTarget* ActiveGraphCommands();

}  // namespace kesto
