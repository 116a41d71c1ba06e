#pragma once
// What the 2D image element asks of the main frame, the output channel and the scene document, which are
// built above it. The application installs a host; without one every answer is the neutral default.

#include <cstdint>
#include <string>

#include "scene/Primitive.h"

class CGL;

namespace kesto {

class Paths;

class IImageElementHost {
public:
  virtual ~IImageElementHost() = default;
  // The main frame's graphics-import pixel-aspect mode (1: square pixels) and preference pixel aspect;
  // false when there is no main frame.
  virtual bool GetImportAspect(int32_t& mode, double& preferenceAspect) const {
    (void)mode;
    (void)preferenceAspect;
    return false;
  }
  // The canvas resolution, and the preset raster of a viewport size.
  virtual SceneRaster GetCanvasResolution() const { return SceneRaster{720, 486, 9, 10}; }
  virtual SceneRaster BuildResolution(int32_t width, int32_t height) const {
    SceneRaster r;
    r.width = width;
    r.height = height;
    return r;
  }
  // The raster of the element's channel; false without a channel.
  virtual bool GetChannelRaster(const CPrimitive* /*element*/, SceneRaster& /*out*/) const { return false; }
  // The channel's viewport record of its current video standard, when the channel has a view window.
  virtual bool GetChannelViewport(const CPrimitive* /*element*/, int32_t /*viewport*/[4]) const { return false; }
  // The channel keeps its own stencil state (elements then test against 255 and 1).
  virtual bool GetStencilSwitch(const CPrimitive* /*element*/) const { return false; }
  // Makes the canvas (or channel) view's context current, or releases it; false when there is none.
  virtual bool MakeViewContextCurrent(const CPrimitive* /*element*/, bool /*current*/) { return false; }
  // The number of the scene the active document shows, when the element is that scene's background.
  virtual int32_t ActiveBackgroundSceneNumber(const CPrimitive* /*element*/) const { return -1; }
  // The element's channel's current viewport: its index, the mode of its record (cameras stand aside in
  // mode 4) and the record's eye position; false without a channel (index 0, mode 0, eye at the origin).
  virtual bool GetViewState(const CPrimitive* /*element*/, int32_t& /*index*/, int32_t& /*mode*/,
                            double /*eye*/[3]) const {
    return false;
  }
  // Texture pool activity is logged.
  virtual bool TextureLogging() const { return false; }
  // The main frame's status line: a text (with the busy mark), the progress of a long read in tenths,
  // and its end. Nothing without a main frame.
  virtual void ShowStatus(const std::string& /*text*/, bool /*busy*/) {}
  virtual void ShowStatusProgress(int32_t /*tenths*/) {}
  virtual void EndStatusProgress() {}
  // Where folders and file names read from records resolve (none: they are used as they stand).
  virtual const Paths* GetPaths() const { return nullptr; }
};

void SetImageElementHost(IImageElementHost* host);  // not owned; nullptr restores the defaults
IImageElementHost& ImageElementHost();

// The thread's current device: the one its last selection chose (the board's while a board pass
// draws), the host window device when it chose none.
CGL* ElementDevice();
// Whether that device is the board's, and whether the thread draws off-screen; neither question
// changes the thread's selection.
bool IsBoardDrawing();
bool IsOffscreenDrawing();

// The application's last-error text, which a failed image load leaves behind.
void SetLastErrorText(const std::string& text);
std::string LastErrorText();

// Per axis the next power of two, at least 32 and at most 2048 (the texture size of own pictures).
void ComputeTextureSize(int32_t width, int32_t height, int32_t& textureWidth, int32_t& textureHeight);

}  // namespace kesto
