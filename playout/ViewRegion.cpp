/*
 * Handles one view of a canvas: its rectangle, the drag handles on its borders, its camera setup
 * and its grid. Rectangles count y upwards, as OpenGL viewports do; ToWindowRect and ContainsPoint
 * convert between that and top-down window coordinates. SetRect must run before hit tests, since
 * it builds the handle polygons. DrawGrid sets up an orthographic projection for every kind but
 * the camera view, which uses the device's current matrices, and ends by capturing both matrices
 * into the region.
 */
#include "playout/ViewRegion.h"

#include <cmath>

#include "render_device/GL.h"

namespace kesto {

namespace {

using Matrix = std::array<double, 16>;

// Column-major 4x4 products, as the render device keeps its matrices.
Matrix Multiply(const Matrix& a, const Matrix& b) {
  Matrix out{};
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) {
      double sum = 0;
      // Row r of a meets column c of b, so the product applies b first and a second.
      for (int k = 0; k < 4; ++k) sum += a[size_t(k * 4 + r)] * b[size_t(c * 4 + k)];
      out[size_t(c * 4 + r)] = sum;
    }
  return out;
}

Matrix Identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

Matrix Translation(double x, double y, double z) {
  Matrix m = Identity();
  m[12] = x;
  m[13] = y;
  m[14] = z;
  return m;
}

// A rotation by degrees about the x (0) or y (1) axis.
Matrix Rotation(double degrees, int axis) {
  const double a = degrees * M_PI / 180.0, c = std::cos(a), s = std::sin(a);
  Matrix m = Identity();
  if (axis == 0) {
    m[5] = c, m[6] = s, m[9] = -s, m[10] = c;
  } else {
    m[0] = c, m[2] = -s, m[8] = s, m[10] = c;
  }
  return m;
}

// Winding number of a closed polygon around a point: non-zero inside (the winding fill rule).
bool InsidePolygon(const std::vector<POINT>& polygon, int32_t x, int32_t y) {
  if (polygon.size() < 3) return false;
  int winding = 0;
  // Corners are whole numbers, so none is level with a tested centre and no crossing counts twice.
  // In a box from 0 to 4, pixel 0 is tested at 0.5 and is inside; pixel 4 is tested at 4.5 and is
  // outside.
  const double px = x + 0.5, py = y + 0.5;  // the pixel's centre: edges belong to the region they bound
  for (size_t i = 0; i < polygon.size(); ++i) {
    const POINT& a = polygon[i];
    const POINT& b = polygon[(i + 1) % polygon.size()];
    const double cross = (double(b.x) - a.x) * (py - a.y) - (px - a.x) * (double(b.y) - a.y);
    if (a.y <= py) {
      if (b.y > py && cross > 0) ++winding;
    } else if (b.y <= py && cross < 0) {
      --winding;
    }
  }
  // The corner handles run clockwise and the boxes counter-clockwise, giving -1 or +1, so either
  // sign has to count as inside.
  return winding != 0;
}

std::vector<POINT> Box(int32_t left, int32_t bottom, int32_t right, int32_t top) {
  return {POINT{left, bottom}, POINT{right, bottom}, POINT{right, top}, POINT{left, top}};
}

}  // namespace

const char* ViewRegion::KindName(int32_t kind) {
  static const char* const names[] = {"Front", "Top", "User", "Left"};
  return kind >= 0 && kind < 4 ? names[kind] : "";
}

const char* ViewRegion::GetViewName() const {
  static const char* const names[] = {"Front", "Top", "User", "Left", "Camera"};
  return kind >= 0 && kind < 5 ? names[kind] : "User";
}

void ViewRegion::SetRect(int32_t x, int32_t y, int32_t width, int32_t height) {
  viewport = RECT{x, y, x + width, y + height};
  BuildHandleRegions();
}

RECT ViewRegion::ToWindowRect(int32_t clientHeight) const {
  // In a client area 600 high, a view at y 0 with height 300 gets top 300 and bottom 600.
  return RECT{X(), clientHeight - Y() - Height(), X() + Width(), clientHeight - Y()};
}

bool ViewRegion::ContainsPoint(int32_t x, int32_t y, bool fromTop, int32_t clientHeight) const {
  if (fromTop) y = clientHeight - y;
  return x >= X() && x <= X() + Width() && y >= Y() && y <= Y() + Height();
}

// Restores the view settings and the model-view matrix; the rectangle, the handle polygons and the
// projection stay as they are.
void ViewRegion::Reset(bool cameraWithoutOverride) {
  zoom = cameraWithoutOverride ? kDefaultZoom : 0.0f;
  viewRotation = {};
  userRotation = {};
  panX = panY = 0.0f;
  gridSetting = 0;
  handleIndex = -1;
  focus = kDefaultFocus;
  Matrix m = Identity();
  switch (kind) {
    // The translation acts first: the offset (0, 0, -2) turned 90 degrees about x becomes (0, 2,
    // 0); in the left view, turned about y, it becomes (-2, 0, 0).
    case kTop: m = Multiply(Rotation(90.0, 0), Translation(0, 0, -2)); break;
    case kUser: m = Rotation(45.0, 1); break;
    case kLeft: m = Multiply(Rotation(90.0, 1), Translation(0, 0, -2)); break;
    default: break;
  }
  modelView = m;
}

void ViewRegion::BuildHandleRegions() {
  // Handles are numbered clockwise from the top left, corners even and edges odd. Each reaches h
  // pixels outside the border as well as inside it.
  const int32_t x = X(), y = Y(), r = X() + Width(), t = Y() + Height();
  const int32_t h = kHandleHalf, n = kHandleReach;
  // Corners: L-shapes 2h thick reaching n along both border lines; edges: boxes between them.
  handles[0] = {POINT{x - h, t - n}, POINT{x - h, t + h}, POINT{x + n, t + h}, POINT{x + n, t - h}, POINT{x + h, t - h},
                POINT{x + h, t - n}};
  handles[1] = Box(x + n, t - h, r - n, t + h);
  handles[2] = {POINT{r - n, t + h}, POINT{r + h, t + h}, POINT{r + h, t - n}, POINT{r - h, t - n}, POINT{r - h, t - h},
                POINT{r - n, t - h}};
  handles[3] = Box(r - h, y + n, r + h, t - n);
  handles[4] = {POINT{r + h, y + n}, POINT{r + h, y - h}, POINT{r - n, y - h}, POINT{r - n, y + h}, POINT{r - h, y + h},
                POINT{r - h, y + n}};
  handles[5] = Box(x + n, y - h, r - n, y + h);
  handles[6] = {POINT{x + n, y - h}, POINT{x - h, y - h}, POINT{x - h, y + n}, POINT{x + h, y + n}, POINT{x + h, y + h},
                POINT{x + n, y + h}};
  handles[7] = Box(x - h, y + n, x + h, t - n);
}

// The lowest-numbered handle containing the point wins and stays in handleIndex, even when the
// answer is -1 because that handle may not be dragged.
int32_t ViewRegion::HitTestHandle(int32_t x, int32_t y) {
  handleIndex = -1;
  for (int32_t i = 0; i < kHandles && handleIndex < 0; ++i)
    if (InsidePolygon(handles[size_t(i)], x, y)) handleIndex = i;
  const bool a = X() != 0;  // not in the left column
  const bool b = Y() != 0;  // not in the bottom row
  // In a two by two layout only inner borders answer a code. A view at X 400, Y 0 has three live
  // handles: corner 0 at the middle of the layout (4), top edge 1 (7) and left edge 7 (6).
  switch (handleIndex) {
    case 0: return a && !b ? 4 : -1;
    case 1: return !b ? 7 : -1;
    case 2: return !a && !b ? 5 : -1;
    case 3: return !a ? 6 : -1;
    case 4: return b && !a ? 4 : -1;
    case 5: return b ? 7 : -1;
    case 6: return a && b ? 5 : -1;
    case 7: return a ? 6 : -1;
    default: return -1;
  }
}

std::optional<std::array<double, 6>> ViewRegion::AdjustCameraPose(const std::optional<std::array<double, 6>>& pose) const {
  if (!pose) return std::nullopt;
  std::array<double, 6> p = *pose;
  if (kind == kTop) {
    p[3] += 90.0;
    p[2] -= 2.0;
    // With zoom 3, a p[1] of 1 becomes 2 - 3 + 1 = 0; the left view moves p[0] the opposite way,
    // from 1 to 2.
    p[1] = 2.0 - zoom + p[1];
  } else if (kind == kLeft) {
    p[4] += 90.0;
    p[2] -= 2.0;
    p[0] -= 2.0 - zoom;
  } else {
    p[2] -= zoom;
  }
  for (int i = 0; i < 3; ++i) p[size_t(3 + i)] += viewRotation[size_t(i)];
  return p;
}

// Integer division rounds down to a multiple of 3: -7 gives 6 and -3 gives 3, while -2 and above
// give 1.
int32_t ViewRegion::GridStep() const { return gridSetting < -2 ? (-gridSetting / 3) * 3 : 1; }

std::vector<ViewRegion::GridLine> ViewRegion::GridLines(double halfExtent) const {
  std::vector<GridLine> lines;
  const int32_t step = GridStep();
  // Zero is left out because DrawGrid draws the axes itself. Step 3 and extent 10 give 3, 6, 9 and
  // their negatives; multiples of 15 would be bright. The cap stops each side at 99,999 lines.
  for (int sign : {1, -1})
    for (int64_t i = 1; double(i * step) < halfExtent && i < 100000; ++i) {
      const int64_t at = sign * i * step;
      lines.push_back(GridLine{double(at), at % (5 * step) == 0});
    }
  return lines;
}

void ViewRegion::ApplyViewport(CGL* device) const {
  if (device) device->Viewport(X(), Y(), Width(), Height());
}

void ViewRegion::CaptureGLMatrices(CGL* device) {
  if (!device) return;
  device->GetDoublev(GL_MODELVIEW_MATRIX, modelView.data());
  device->GetDoublev(GL_PROJECTION_MATRIX, projection.data());
}

bool ViewRegion::ApplyUserRotation(CGL* device, bool enabled) const {
  if (!enabled || !device) return false;
  if (kind == kUser) {
    // Takes back the 45 degrees that Reset gives a user view. The return value does not count this
    // turn; it tells only whether userRotation was applied.
    device->Translatef(0, 0, -2);
    device->Rotatef(-45.0f, 0, 1, 0);
    device->Translatef(0, 0, 2);
  }
  if (userRotation[0] == 0 && userRotation[1] == 0 && userRotation[2] == 0) return false;
  device->Translatef(0, 0, -2);
  device->Rotatef(float(userRotation[0]), 1, 0, 0);
  device->Rotatef(float(userRotation[1]), 0, 1, 0);
  device->Rotatef(float(userRotation[2]), 0, 0, 1);
  device->Translatef(0, 0, 2);
  return true;
}

void ViewRegion::ApplyCamera(CGL* device) const {
  if (!device) return;
  device->MatrixMode(GL_MODELVIEW);
  // Issued first, so the pan acts last on a point and is neither scaled nor turned by the steps
  // below.
  if ((kind == kFront || kind == kTop || kind == kLeft) && (panX != 0.0f || panY != 0.0f))
    device->Translatef(panX, panY, 0.0f);
  double rotation[3] = {viewRotation[0], viewRotation[1], viewRotation[2]};
  if (kind == kTop) rotation[0] += 90.0;
  if (kind == kLeft) rotation[1] += 90.0;
  const double scale = ZoomScale();
  const bool turned = rotation[0] != 0.0 || rotation[1] != 0.0 || rotation[2] != 0.0;
  if (turned || scale != 1.0) {
    // OpenGL applies these calls in reverse: (0, 0, -2) moves to the origin, the scene turns and
    // scales there, and it moves back, so that point stays fixed.
    device->Translatef(0.0f, 0.0f, -2.0f);
    if (scale != 1.0) device->Scalef(float(scale), float(scale), float(scale));
    device->XYZRotatef(float(rotation[0]), float(rotation[1]), float(rotation[2]));
    device->Translatef(0.0f, 0.0f, 2.0f);
  }
  (void)ApplyUserRotation(device, kind == kUser);
}

void ViewRegion::DrawGrid(CGL* device, double aspect, bool picking, int32_t pickX, int32_t pickY) {
  if (!device) return;
  device->LineWidth(1.0f);
  device->Disable(GL_BLEND, nullptr);
  device->Disable(GL_LIGHTING, nullptr);
  auto line = [device](float x0, float y0, float z0, float x1, float y1, float z1) {
    device->Vertex3f(x0, y0, z0);
    device->Vertex3f(x1, y1, z1);
  };
  if (kind == kCamera) {
    device->DepthMask(GL_TRUE);
    device->Enable(GL_DEPTH_TEST, nullptr);
    device->Begin(GL_LINES);
    device->Color3f(0.25f, 0.25f, 0.25f);
    for (int i = 1; i <= 10; ++i)
      for (int sign : {1, -1}) {
        line(float(sign * i), 0, -10, float(sign * i), 0, 10);
        line(-10, 0, float(sign * i), 10, 0, float(sign * i));
      }
    device->Color3f(0.5f, 0.5f, 0.5f);
    line(0, 0, -10, 0, 0, 10);
    line(-10, 0, 0, 10, 0, 0);
    device->End();
  } else {
    device->MatrixMode(GL_PROJECTION);
    device->LoadIdentity();
    if (picking) {
      GLint vp[4] = {X(), Y(), Width(), Height()};
      // Must precede Ortho, so that it narrows the finished projection to 2 by 2 pixels. pickY
      // counts down from the top: 20 in a view 300 high at y 0 becomes 280.
      device->PickMatrix(pickX, Y() + Height() - pickY, 2, 2, vp);
    }
    const double w = double(zoom) * aspect, h = zoom;
    device->Ortho(-w, w, -h, h, 0.0001, 2000.0);
    device->MatrixMode(GL_MODELVIEW);
    device->LoadIdentity();
    device->Translatef(panX, panY, 0);
    constexpr double kFar = 1e8;
    device->Begin(GL_LINES);
    for (const GridLine& g : GridLines(w)) {
      const float c = g.bright ? 0.35f : 0.2f;
      device->Color3f(c, c, c);
      line(float(g.at), float(-kFar), 0, float(g.at), float(kFar), 0);
    }
    for (const GridLine& g : GridLines(h)) {
      const float c = g.bright ? 0.35f : 0.2f;
      device->Color3f(c, c, c);
      line(float(-kFar), float(g.at), 0, float(kFar), float(g.at), 0);
    }
    device->Color3f(0.75f, 0.75f, 0.75f);
    line(0, float(-kFar), 0, 0, float(kFar), 0);
    line(float(-kFar), 0, 0, float(kFar), 0, 0);
    device->End();
    // Set after the lines are drawn, so it affects the captured matrix and later drawing but not
    // the grid; a user view keeps the pan alone.
    switch (kind) {
      case kFront: device->LookAt(0, 0, 100, 0, 0, -1, 0, 1, 0); break;
      case kTop: device->LookAt(0, 100, 0, 0, -1, 0, 0, 0, -1); break;
      case kLeft: device->LookAt(-100, 0, 0, 1, 0, 0, 0, 1, 0); break;
      default: break;
    }
  }
  CaptureGLMatrices(device);
  // Blending is left on and lighting off, whatever they were before the call.
  device->Enable(GL_BLEND, nullptr);
}

}  // namespace kesto
