#pragma once
// The save-animation command: shows the dialog over the canvas's current channel, asks for the codec of a
// movie type and runs the export.

#include <QString>
#include <QWidget>

#include <cstdint>
#include <vector>

#include "media/AnimationSaveDlg.h"
#include "media/ui/CanvasExport.h"

namespace kesto {

class CMfcglView;

// True when an export was written (or cancelled with Esc); false when the operator cancelled a dialog
// or the export failed ("Cannot save animation" is shown then).
bool RunAnimationExport(QWidget* parent, CMfcglView& view, ExportFrameHooks hooks, const QString& documentTitle,
                        const QString& messagesFolder);

// The two halves of the command, for the document's "Save As": the dialog over the view's channel fills
// the model (false when cancelled), and the export of what it chose (false when it failed or a codec
// choice was cancelled; no message is shown).
bool ChooseAnimationSave(QWidget* parent, CMfcglView& view, CAnimationSaveDlg& model, const QString& documentTitle,
                         const QString& messagesFolder);
bool RunChosenAnimationExport(QWidget* parent, CMfcglView& view, CAnimationSaveDlg& model, ExportFrameHooks hooks);
// A picture of the channel's current frame, 90 pixels on its longer side (RGBA, top row first).
bool RenderCanvasThumbnail(CMfcglView& view, ExportFrameHooks hooks, int& width, int& height,
                           std::vector<uint8_t>& rgba);

}  // namespace kesto
