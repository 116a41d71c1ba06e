#pragma once
// What a text window's measuring, texture filtering, keyboard layouts, key shifting and canvas redraws
// ask of the program around it: the scene camera, the canvas view and its context, the channel's raster
// and projection, and the keyboard. Every hook has a neutral answer, so a window without a host works.

#include <string>

class CGL;

namespace kesto {

class CWindow2D;

class ITextWindowExtrasHost {
public:
  virtual ~ITextWindowExtrasHost() = default;

  // ---- measuring ----
  // The scene's camera places flat text deeper (-3.2 instead of -2).
  virtual bool CameraUsesDeepScreenDepth(const CWindow2D&) const { return false; }

  // ---- texture filtering ----
  // The canvas resolution the application runs (false: unknown, any format counts as not larger).
  virtual bool CanvasResolution(int& /*width*/, int& /*height*/) const { return false; }
  // Makes the canvas view's window context current when it is not; true when a context was switched,
  // which RestoreContext then undoes.
  virtual bool MakeCanvasContextCurrent(CWindow2D&) { return false; }
  virtual void RestoreContext(CWindow2D&) {}

  // ---- property maps and keyboard layouts ----
  // The application switch that turns per-element property maps off for nodes of a deep scene level.
  virtual bool PerElementMapsOff(const CWindow2D&) const { return false; }
  virtual void ActivateKeyboardLayout(unsigned /*layout*/) {}

  // ---- key shifting: canvas pixels to scene units and back through the canvas camera ----
  virtual bool ProjectPoint(const CWindow2D&, const double /*in*/[3], double /*out*/[3]) const { return false; }
  virtual bool UnprojectPoint(const CWindow2D&, const double /*in*/[3], double /*out*/[3]) const { return false; }

  // ---- Morvent text draws at its own pixel aspect ----
  // The element's raster is the standard one the Morvent messages were made for.
  virtual bool IsStandardRaster(const CWindow2D&) const { return false; }
  // Gives the element's raster a pixel aspect for one draw; false when the raster cannot be changed.
  virtual bool SetRasterPixelAspect(CWindow2D&, int /*numerator*/, int /*denominator*/) { return false; }

  // ---- the extra canvas draw after a load ----
  virtual bool FrameBufferObjectsAvailable() const { return false; }
  virtual bool ChannelContextValid(const CWindow2D&) const { return false; }
  // Makes the canvas view's context current and pushes the model-view; false when there is none.
  virtual bool BeginCanvasDraw(CWindow2D&) { return false; }
  // Binds the canvas view's off-screen frame buffer; false when the view has none.
  virtual bool BindCanvasFrameBuffer(CWindow2D&) { return false; }
  virtual void UnbindCanvasFrameBuffer(CWindow2D&) {}
  // The scene's render flag: raised for the extra draw when it was down.
  virtual bool SceneRenderFlag(const CWindow2D&) const { return true; }
  virtual void SetSceneRenderFlag(CWindow2D&, bool /*on*/) {}
  // Pops the model-view, releases the canvas context and makes the channel's board context current.
  virtual void EndCanvasDraw(CWindow2D&) {}
};

}  // namespace kesto
