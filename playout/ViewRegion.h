#pragma once
// One of the four view regions of a channel's canvas: its viewport in the canvas window (origin at the
// bottom left, the render device's convention: left x, top y, right x + width, bottom y + height), its
// kind of view ("Front", "Top", "User", "Left", "Camera"), zoom, pan and rotations, the reference grid
// it draws, the eight handle regions around its border and the matrices it was last drawn with.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/WinTypes.h"

class CGL;

namespace kesto {

struct ViewRegion {
  enum Kind : int32_t { kFront = 0, kTop = 1, kUser = 2, kLeft = 3, kCamera = 4 };
  static constexpr float kDefaultZoom = 12.5f;
  static constexpr float kDefaultFocus = 0.5f;
  static constexpr int32_t kHandles = 8;
  static constexpr int32_t kHandleReach = 15;  // pixels along the border from a corner
  static constexpr int32_t kHandleHalf = 3;    // pixels on each side of a border line

  int32_t kind = 0;
  RECT viewport{};
  std::array<float, 12> camera{};
  std::array<double, 16> projection{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  std::array<double, 16> modelView{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float zoom = kDefaultZoom;
  std::array<double, 3> viewRotation{};
  std::array<double, 3> userRotation{};
  float focus = kDefaultFocus;
  float panX = 0.0f;
  float panY = 0.0f;
  int32_t gridSetting = 0;
  int32_t handleIndex = -1;
  // The handle regions: polygons in window pixels (bottom-up), filled by the winding rule.
  std::array<std::vector<POINT>, kHandles> handles{};

  // "Front", "Top", "User", "Left"; empty for another kind (the channel's record names).
  static const char* KindName(int32_t kind);
  // "Front", "Top", "User", "Left" or "Camera"; "User" for any other kind.
  const char* GetViewName() const;

  int32_t X() const { return viewport.left; }
  int32_t Y() const { return viewport.top; }
  int32_t Width() const { return viewport.right - viewport.left; }
  int32_t Height() const { return viewport.bottom - viewport.top; }
  // Sets x, y, width and height and builds the handle regions again.
  void SetRect(int32_t x, int32_t y, int32_t width, int32_t height);
  // A copy of x, y, width, height.
  RECT GetRect() const { return RECT{X(), Y(), Width(), Height()}; }
  // The viewport as a window rectangle (origin top left) in a client area of that height.
  RECT ToWindowRect(int32_t clientHeight) const;
  // The point lies on the viewport, borders included; with `fromTop` its y counts from the top of a
  // client area of that height.
  bool ContainsPoint(int32_t x, int32_t y, bool fromTop, int32_t clientHeight) const;

  // The reset: zoom 12.5 when the scene has a camera record whose override is clear, else 0; the
  // rotations, pan, grid and handle cleared, focus 0.5, and the model-view matrix of the kind's base
  // orientation.
  void Reset(bool cameraWithoutOverride);
  void BuildHandleRegions();
  // The cursor code of a handle of the inner border of a split canvas under the point (bottom-up):
  // 4 to 7, or -1. The handle hit (valid or not) is kept in handleIndex.
  int32_t HitTestHandle(int32_t x, int32_t y);

  // The pose (position x, y, z, rotation x, y, z) as this view shows it; none gives none.
  std::optional<std::array<double, 6>> AdjustCameraPose(const std::optional<std::array<double, 6>>& pose) const;
  // The grid step of the grid setting: (-setting / 3) x 3 below -2, else 1.
  int32_t GridStep() const;
  // The reference grid of an orthographic view: the line coordinates within the half extents, each
  // with whether it is a bright line (a multiple of five steps).
  struct GridLine {
    double at;
    bool bright;
  };
  std::vector<GridLine> GridLines(double halfExtent) const;

  // ---- the render device ----
  void ApplyViewport(CGL* device) const;
  void CaptureGLMatrices(CGL* device);
  // The user rotation of the User view about the pivot at depth 2; false when not enabled or all zero.
  bool ApplyUserRotation(CGL* device, bool enabled) const;
  // The view's camera on the scene's default one (multiplied into the device's model-view matrix): the
  // pan of the orthographic views in the view plane, then about the pivot at depth 2 (where new objects
  // are placed) the zoom as a scale (12.5, the reset value, shows the scene as the default camera does;
  // 0 counts as 12.5), the kind's base orientation with the view rotation added (Top 90 degrees about x,
  // Left 90 degrees about y), and the User view's own orientation with the user rotation.
  void ApplyCamera(CGL* device) const;
  // The scale ApplyCamera gives the zoom.
  double ZoomScale() const { return zoom > 0.0f ? double(kDefaultZoom) / double(zoom) : 1.0; }
  // Draws the reference grid (aspect: the scene raster's display aspect) and captures both matrices.
  // Camera views draw the floor grid in the current projection.
  void DrawGrid(CGL* device, double aspect, bool picking, int32_t pickX, int32_t pickY);
};

}  // namespace kesto
