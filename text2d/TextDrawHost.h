#pragma once
// What a text window's drawing asks of the channel, the scene, the canvas and the board around it. The
// play engine and the canvas install one; without it a window draws as a flat window on no channel: it
// draws glyph by glyph, front to back, with no board, no canvas view and no proxy.

#include <cstdint>

#include "platform/WinTypes.h"

class CGL;

namespace kesto {

class CWindow2D;
struct FrameValues;

class ITextDrawHost {
public:
  enum class Side { none, output, canvas };

  virtual ~ITextDrawHost() = default;

  // ---- the channel and its scene ----
  virtual Side ChannelSide(const CWindow2D&) const { return Side::none; }
  // The scene record's play-state word (bit 0 idle).
  virtual uint32_t ScenePlayState(const CWindow2D&) const { return 1; }
  virtual bool ScenePlaying(const CWindow2D&) const { return false; }
  // The channel is cueing or playing, and whether it is being aborted.
  virtual bool ChannelBusy(const CWindow2D&) const { return false; }
  virtual bool ChannelAborting(const CWindow2D&) const { return false; }
  virtual bool ChannelPreloading(const CWindow2D&) const { return false; }
  virtual bool ChannelHoldsCue(const CWindow2D&) const { return false; }
  virtual bool ChannelCueing(const CWindow2D&) const { return false; }
  virtual bool CueIsOwnScene(const CWindow2D&) const { return false; }
  // Data-linked and template text brought up to date for the frame.
  virtual void RefreshTemplateText(CWindow2D&) {}
  virtual bool IsUserInterfaceThread() const { return true; }

  // ---- the scene's drawing switches ----
  // Set when the scene's blend mode is neither 0 nor 2; the default stands for a window without channel.
  virtual bool FrontToBack(const CWindow2D&) const { return true; }
  virtual bool SceneBlendSwitch(const CWindow2D&) const { return false; }
  virtual bool LegacyMaskDisabled(const CWindow2D&) const { return false; }
  virtual bool KeyOutputChannel(const CWindow2D&) const { return false; }
  virtual bool SceneHasProxy(const CWindow2D&) const { return false; }
  virtual bool HasChannelView(const CWindow2D&) const { return false; }
  // The global switch that places flat windows at depth -2.
  virtual bool ScreenDepthSwitch() const { return false; }

  // ---- boards and off-screen drawing ----
  virtual bool IsBoardChannel(const CWindow2D&) const { return false; }
  virtual bool OfflineBoardChannel(const CWindow2D&) const { return false; }
  virtual int BoardKind(const CWindow2D&) const { return 0; }
  // Makes the channel's viewport current on the board's device.
  virtual void MakeChannelViewportCurrent(const CWindow2D&) {}
  // The output size when it differs from the element's raster (false: same size).
  virtual bool OutputSize(const CWindow2D&, int& /*width*/, int& /*height*/) const { return false; }

  // ---- what other element classes draw for the window ----
  // A background object (modes 2 and 3) or an image element (mode 4) over a rectangle in window pixels.
  virtual void DrawBackgroundObject(void* /*object*/, int /*mode*/, const RECT& /*rect*/, const FrameValues* /*values*/,
                                    CGL* /*device*/) {}
  // Clocks, timers and spline windows hand their frame over here; false when nothing drew.
  virtual bool DrawSplineFrame(CWindow2D&, const FrameValues*, CGL*) { return false; }
};

}  // namespace kesto
