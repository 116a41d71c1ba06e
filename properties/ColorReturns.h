#pragma once
// Handing the colour dialog's colour or ramp back: the live preview after every change, Apply, OK and
// Cancel, to the targets the host reaches (the scene document's views and current style, the surface
// page's colour of the selected element, the canvas background and the selected background).

#include <cstdint>
#include <memory>

#include "platform/WinTypes.h"

namespace kesto {

class CBackground;
class CColorDlg;
class CTimelineDoc;

// Messages and hints of the returns.
inline constexpr UINT kHidePaletteDialogMessage = 1240;  // to the main frame
inline constexpr UINT kCanvasBackgroundMessage = 1623;   // to the main frame, colour in the first parameter
inline constexpr UINT kSurfaceColourMessage = 1630;      // to the surface page
inline constexpr uint32_t kHintFaceColour = 0x1000C, kHintEdgeColour = 0x2000C;
inline constexpr uint32_t kHintFaceRamp = 0x5000C, kHintEdgeRamp = 0x6000C;

class IColorReturnHost {
public:
  virtual ~IColorReturnHost() = default;
  // The open scene document's colour target: -1 none (or no document), 0 face, 1..6 edge number.
  virtual int ColourTarget() const = 0;
  // Clears the style's bitmap-font link and tells the scene document's views (no sender). For the
  // colour hints value is the packed colour; for the ramp hints it points at the palette entry's index.
  virtual void NotifyStyleViews(uint32_t hint, const void* value) = 0;
  // The surface page's edited colour of the preview target: 1 diffuse, 2 specular, other values none.
  virtual int SurfacePageColour() const { return 0; }
  // Sets that colour on the preview target; with force through message 1630 to the page.
  virtual void SetSurfaceColour(int which, COLORREF colour, bool force) { (void)which, (void)colour, (void)force; }
  virtual void RepaintCanvas() {}
  // Message 1623: the canvas background colour, kept as the "BGCOLOR_COLOR" preference.
  virtual void SetCanvasBackground(COLORREF colour) = 0;
  // The canvas checker flag, kept as the "BGCOLOR_CHECKER" preference.
  virtual bool CanvasChecker() const = 0;
  virtual void SetCanvasChecker(bool on) = 0;
  // The active canvas view applies the dialog's colour or ramp to the selected background; false
  // without a canvas view.
  virtual bool ApplyToSelectedBackground() { return false; }
  // Message 1240: the main frame hides the dialog, clearing its preview target and checker mode.
  virtual void HidePaletteDialog() = 0;
};

// The return operations over the dialog's state.
class ColorReturns {
public:
  ColorReturns(CColorDlg& dialog, IColorReturnHost& host) : m_dlg(dialog), m_host(host) {}

  void PreviewColor(bool force);
  // False when the legal-colour prompt stopped it.
  bool OnApply();
  bool ApplySolidColor();
  bool ApplyRamp();
  // False when the dialog stays open.
  bool OnOK();
  void OnCancel();

  // The solid colour as passed: transparency percent in the top byte over blue, green, red.
  static uint32_t PackedColour(COLORREF colour, int transparency);

private:
  bool TestAndStoreRamp();
  bool TestSolidAndStorePick();

  CColorDlg& m_dlg;
  IColorReturnHost& m_host;
  int m_rampIndex = 16;  // the entry index a ramp hint points at; kept alive for the views
};

// The dialog's solid colour (background kind 2, alpha from the transparency) or its ramp (kind 3) as
// a background.
std::unique_ptr<CBackground> BackgroundFromDialog(const CColorDlg& dialog);
// Sets that background on the document's active scene, as one undo step; false without a scene.
bool ApplyPaletteToBackground(CTimelineDoc& document, const CColorDlg& dialog);

}  // namespace kesto
