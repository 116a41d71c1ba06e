#pragma once
// The save-animation command: shows the dialog over the canvas's current channel, asks for the codec of a
// movie type and runs the export.

#include <QString>
#include <QWidget>

#include "media/CanvasExport.h"

namespace kesto {

class CMfcglView;

// True when an export was written (or cancelled with Esc); false when the operator cancelled a dialog
// or the export failed ("Cannot save animation" is shown then).
bool RunAnimationExport(QWidget* parent, CMfcglView& view, ExportFrameHooks hooks, const QString& documentTitle,
                        const QString& messagesFolder);

}  // namespace kesto
