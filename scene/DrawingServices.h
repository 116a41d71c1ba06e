#pragma once
// What scene drawing needs of the elements, canvas and channels above the scene core. Each subsystem
// implements the interface beside its own class (a camera element also implements ICameraView, a
// channel also implements IRenderChannel ...); the scene core finds them by dynamic_cast, so a class
// that does not implement one simply gets the neutral behaviour.

#include <cstdint>

#include "scene/KeyFrame.h"

namespace kesto {

class CNode;
class CPrimitive;
class INodeChannel;

// The camera element's view set-up.
class ICameraView {
public:
  virtual ~ICameraView() = default;
  // Loads the camera's projection and view for these values onto the current device.
  virtual void ApplyView(const FrameValues& values) = 0;
  // The camera looks backwards; the default rule is CameraFacesBackwards.
  virtual bool IsFacingBackwards(const FrameValues& values) const;
};
// True when exactly one of the X and Y rotations, each reduced to 0-359 degrees, lies in 91-269.
bool CameraFacesBackwards(const FrameValues& values);

// A 2D text window as a scene pass handles it.
class ITextWindowDraw {
public:
  virtual ~ITextWindowDraw() = default;
  virtual bool IsTextureFilterEnabled() const = 0;
  virtual void SetTextureFilterEnabled(bool on) = 0;
  virtual void HideScrollBars() = 0;
  virtual void UpdateScrollBars() = 0;
  // The two display switches a filtered pass puts back afterwards.
  virtual void GetDisplaySwitches(bool* first, bool* second) const = 0;
  virtual void SetDisplaySwitches(bool first, bool second) = 0;
  // The window's screen rectangle in pixels.
  virtual void GetScreenRect(float* left, float* right, float* top, float* bottom) const = 0;
};

// A 2D character (type 17) whose text window takes its own values first while the scene plays.
class ICharacterDraw {
public:
  virtual ~ICharacterDraw() = default;
  // The character's text window when its character-values switch is on and it has a node, else null.
  virtual CPrimitive* GetValuesWindow() const = 0;
};

// A 3D template (type 24).
class ITemplateDraw {
public:
  virtual ~ITemplateDraw() = default;
  // The template draws its parts itself (its own-drawing flag).
  virtual bool DrawsPartsItself() const = 0;
  // Steps a free-running movie the template holds by one frame; nothing without one.
  virtual void AdvanceMovie() {}
  // The characters-drawn-by-scene flag (on by default): while off, the template's own draw draws each
  // of its character nodes. The glow clears it around its source pass.
  virtual void SetCharactersDrawnByScene(bool on) { (void)on; }
  // The gleam flag: while set, the scene's per-frame render skips the template's own template step.
  virtual void SetGleam(bool on) { (void)on; }
  virtual bool IsGleaming() const { return false; }
};

class ICanvasDrawing;

// A motion path that can draw itself (the path editor's paths).
class IMotionPathDraw {
public:
  virtual ~IMotionPathDraw() = default;
  virtual void DrawPath(void* device) = 0;
  // The same on a canvas, which tells which nodes are selected.
  virtual void DrawPathFor(void* device, ICanvasDrawing* canvas) { (void)canvas; DrawPath(device); }
};

// The canvas view's selection drawing.
class ICanvasDrawing {
public:
  virtual ~ICanvasDrawing() = default;
  virtual bool IsSelectionDrawingOn() const = 0;
  virtual CPrimitive* GetFocusedElement() const = 0;
  virtual bool IsNodeSelected(const CNode* node) const = 0;
  virtual void GetViewMatrix(double matrix[16]) const = 0;
  virtual uint32_t GetFontListBase() const = 0;
  // The channel shows several viewports, or a fixed view other than the camera view.
  virtual bool IsChannelMultiView() const { return false; }
  virtual bool ShowsFixedNonCameraView() const { return false; }
};

// What a render pass tells and asks the channel beyond INodeChannel.
class IRenderChannel {
public:
  virtual ~IRenderChannel() = default;
  virtual void SetRenderedFrame(int32_t frame) = 0;
  // The frame the trigger maps are keyed by.
  virtual int32_t GetPlayFrame() const = 0;
  virtual bool GetMultisample() const { return false; }
  // The modelview matrix of the channel's current view.
  virtual bool GetCurrentViewMatrix(double matrix[16]) const = 0;
};

// Application settings scene drawing reads.
namespace SceneDrawSettings {
// "True 3D &Ordering": not stored, off at every start.
bool True3DOrdering();
void SetTrue3DOrdering(bool on);
// The timeline bar's "&Show Local Nodes".
bool ShowLocalNodes();
void SetShowLocalNodes(bool on);
// The channel manager's current channel, for elements without a channel of their own (not owned).
INodeChannel* CurrentChannel();
void SetCurrentChannel(INodeChannel* channel);
// A channel that goes stops being the current one.
void ForgetCurrentChannel(INodeChannel* channel);
}  // namespace SceneDrawSettings

}  // namespace kesto
