#pragma once
// The program's image-effect settings: one modeless settings window over the open scene document. It
// opens on the effect of the selected 2D image, writes through the document's undo list, repaints the
// canvas, and shows an effect again when its keys or an undo changed it.

#include <functional>

class QWidget;

namespace kesto {

class CImageEffect;
class CTimelineDoc;
class IImageEffect;
class ImageEffectSettingsPane;

// Opens the settings of the effect the selected 2D image of the document's scene carries; false when
// no selected image carries one with settings.
bool ShowSelectedImageEffectSettings(CTimelineDoc* document, QWidget* parent);
// Opens the settings of an effect of the document (the effects page's way in).
bool ShowImageEffectSettings(CTimelineDoc* document, CImageEffect* effect, bool force, bool reload, QWidget* parent);
// The effect changed elsewhere: an open settings window bound to it shows it again.
void ImageEffectSettingsChanged(IImageEffect* effect);
// The window, while it exists.
ImageEffectSettingsPane* GetImageEffectSettings();
// Closes the window (the document is closing).
void CloseImageEffectSettings();

}  // namespace kesto
