#pragma once
// The arithmetic of the canvas without GL or windows: fitting a channel raster into the desktop's work
// area, the pan of the two scroll bars, where relayout puts the canvas frame, which draw steps run for
// a channel state, the depth format of the capture target and the images of the "Frame Buffer Toolbar".
// Everything here is a pure function of its arguments, so the view code stays a list of calls.

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/WinTypes.h"
#include "scene/Primitive.h"

namespace kesto::canvas {

// ---- raster fit ----

// A raster fitted into a work area: how many raster pixels one window pixel shows, and the view size.
struct FittedView {
  int32_t squareWidth = 0;  // the raster's width in square pixels (width x pixel aspect, truncated)
  int32_t height = 0;
  float scale = 1.0f;
  int32_t viewWidth = 0;
  int32_t viewHeight = 0;
};

// The largest view a work area allows: 5/8 of its width by 3/4 of its height, in integers.
SIZE LargestView(int32_t workWidth, int32_t workHeight);

// With fit, big rasters shrink to the largest view (by width first, else by height); without fit the
// scale stays 1. A raster of 0 pixels gives a 0 view.
FittedView FitRaster(const SceneRaster& raster, int32_t workWidth, int32_t workHeight, bool fit);

// ---- scroll bars ----

// Scroll-bar codes the canvas handles; codes above kThumbTrack (top, bottom, end) do nothing.
enum ScrollCode : int32_t {
  kLineLeft = 0,  // also line up
  kLineRight = 1,  // also line down
  kPageLeft = 2,
  kPageRight = 3,
  kThumbPosition = 4,
  kThumbTrack = 5,
};

struct ScrollLimits {
  float range = 40.0f;  // pan limit, in scene units
  float line = 0.5f;
  float page = 2.5f;
  int32_t units = 500;  // bar positions for one range
};

// A pan the bar asks for: the new view coordinate and the bar's new position.
struct ScrollMove {
  float view = 0.0f;
  int32_t position = 0;
};

// The horizontal bar pans x the other way round: moving it right pans the camera to negative x.
// nullopt when the message changes nothing.
std::optional<ScrollMove> ScrollHorizontal(float x, int32_t code, int32_t thumb, const ScrollLimits& limits);
// Moving the vertical bar down pans the camera to positive y.
std::optional<ScrollMove> ScrollVertical(float y, int32_t code, int32_t thumb, const ScrollLimits& limits);

// ---- relayout ----

// The view hints relayout sends to the view itself: (i x 65536) + 8 for i = 0 to 6, then 7.
std::vector<int32_t> RelayoutHints();

// Where relayout puts the canvas frame: centred horizontally in the MDI client, 3 pixels from its top
// on a screen of 750 pixels or less, else 10; the frame keeps its size. All in screen coordinates.
RECT PlaceCanvasFrame(const RECT& frame, const RECT& mdiClient, int32_t screenHeight);

// ---- draw steps ----

// What the canvas knows of its channel when it draws.
struct DrawState {
  bool hasChannel = false;
  bool boardPlaying = false;  // the board play thread runs
  bool playing = false;
  bool preloading = false;
  bool sceneRequestsPlay = false;  // the current scene's requested play state has bit 2
  bool hasOutputManager = false;
  bool pbufferSupport = false;  // the renderer supports pixel buffers
  bool clipEmpty = false;
  bool forceDraw = false;
  bool serverMode = false;
};

// The steps one draw runs, in this order: refresh before, draw (or yield), refresh after.
struct DrawPlan {
  bool refreshBefore = false;
  bool drawChannel = false;
  bool yieldOnly = false;  // the draw step runs but the empty clip box skips the drawing
  bool refreshAfter = false;
};

bool IsBusyForDrawing(const DrawState& state);
DrawPlan PlanDraw(const DrawState& state);

// ---- capture target ----

// The depth flags of a device's depth-buffer bits: 16 -> 1, 24 -> 2, 32 -> 4, anything else -> 0.
int32_t DepthFlagsForBits(int32_t bits);

// ---- "Frame Buffer Toolbar" ----

// The canvas command's toolbar command (1543 -> 40053, 1544 -> 40052, ...); other ids stay as they are.
int32_t FrameBufferToolbarCommand(int32_t command);
// The toolbar's seven buttons in order.
const std::vector<int32_t>& FrameBufferToolbarButtons();
// The button's index, -1 when the toolbar has no button for the command.
int32_t FrameBufferToolbarIndex(int32_t toolbarCommand);
// The image a button shows: its own index, or its pressed image (buttons 1 and 2 have none).
int32_t FrameBufferToolbarImage(int32_t buttonIndex, bool pressed);

}  // namespace kesto::canvas
