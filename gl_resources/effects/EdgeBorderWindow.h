#pragma once
// What the text-window edge border needs of the text window it is on. The text windows answer through
// the lookup the program installs (an element may also implement the interface itself).

#include <cstdint>

#include "scene/KeyFrame.h"

namespace kesto {
class CPrimitive;
}

namespace kesto::gl {

class IEdgeBorderWindow {
public:
  virtual ~IEdgeBorderWindow() = default;
  // The window's rectangle on the target in pixels from the lower left of the bound frame buffer.
  virtual void GetCanvasRect(double* left, double* lower, double* right, double* upper) const = 0;
  // The size of the canvas view the window is drawn on; false when the window cannot tell.
  virtual bool GetCanvasViewSize(int* width, int* height) const {
    (void)width;
    (void)height;
    return false;
  }
  virtual bool IsTextureFilterEnabled() const = 0;
  virtual void SetTextureFilterEnabled(bool on) = 0;
  // The window is placed in 3D (drawn as a textured plane).
  virtual bool Is3DPlacement() const { return false; }
  // While set, a window in 3D placement draws without its own rotations.
  virtual void SetDrawUnrotated(bool on) { (void)on; }
  // The editing decorations and the viewport-modelview switch of the window.
  virtual void SetDecorations(bool on) { (void)on; }
  virtual void SetViewportModelview(bool on) { (void)on; }
  // Recomputes the drawing offset and rectangles for the values.
  virtual void ComputeRenderOffset(const FrameValues* values, int32_t frame) {
    (void)values;
    (void)frame;
  }
  // The rectangle (as GetCanvasRect) the window would have with these values; the window keeps its own.
  virtual void GetCanvasRectFor(const FrameValues* values, int32_t frame, double* left, double* lower, double* right,
                                double* upper) {
    (void)values;
    (void)frame;
    GetCanvasRect(left, lower, right, upper);
  }
  // Draws the window's editing decorations on the canvas device.
  virtual void DrawCanvasDecorations() {}
  // Applies the window's transform for the frame onto the current matrix and saves the modelview.
  virtual void ApplyFrameTransform(const FrameValues* values, int32_t frame, int32_t field) {
    (void)values;
    (void)frame;
    (void)field;
  }
};

using EdgeBorderWindowLookup = IEdgeBorderWindow* (*)(CPrimitive* element);
void SetEdgeBorderWindowLookup(EdgeBorderWindowLookup lookup);
// The element's answer when it implements the interface, else the installed lookup's; null for
// elements that are not text windows.
IEdgeBorderWindow* EdgeBorderWindowOf(CPrimitive* element);

}  // namespace kesto::gl
