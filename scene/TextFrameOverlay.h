// The canvas's 2D overlay over its picture, where text windows label their frames with their
// nodes' names. The canvas implements it; the scene walks its windows over it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/WinTypes.h"

namespace kesto {

class CNode;

// What a window paints its label with, in canvas pixels, y down.
class ITextFramePainter {
public:
  virtual ~ITextFramePainter() = default;
  // Selects the caption font of the desktop's title bars; false keeps the font in use.
  virtual bool UseCaptionFont() = 0;
  virtual void RestoreFont() = 0;
  // The text, left-aligned and centred up and down in the box, cut at its right edge.
  virtual void DrawText(const RECT& box, const std::string& text, uint32_t rgb) = 0;
};

// The canvas view the overlay belongs to, as the scene's overlay pass asks it.
class ITextFrameOverlay : public ITextFramePainter {
public:
  // The view's channel has a document (without one nothing is drawn).
  virtual bool HasDocument() const = 0;
  // The process-wide switch "Turn on/off all 2D text window frames".
  virtual bool AreTextWindowFramesShown() const = 0;
  // The view or its frame window has the keyboard focus.
  virtual bool HasKeyboardFocus() const = 0;
  // The text-window node the canvas edits.
  virtual CNode* GetCurrentTextWindowNode() const = 0;
  // The marker that says the edited window is the one with the keys.
  virtual void SetCurrentWindowMarker(bool on) = 0;
  virtual void UpdateStatusText() = 0;
};

}  // namespace kesto
