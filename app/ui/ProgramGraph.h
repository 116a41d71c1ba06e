#pragma once
// The program's key-frame graph window: opened from the Window menu on the open scene document,
// registered with the time display, and sent its frame changes (0x806B).

#include <cstdint>

class QWidget;

namespace kesto {

class CTimelineDoc;
class GraphWindow;

// Opens (or raises) the key-frame graph on the document; null without a document.
GraphWindow* ShowGraphWindow(CTimelineDoc* doc, QWidget* parent);
GraphWindow* GetGraphWindow();
// Closes it (the document is closing).
void CloseGraphWindow();

}  // namespace kesto
