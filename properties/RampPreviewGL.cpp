/*
 * Turns a grid of ramp colours into OpenGL quads and, for a capture, reads the drawn pixels back
 * into a picture. CaptureRampToDib goes through DrawRampPreview, which splits each grid cell into
 * small quads and sends their corners to RampVertex, where CellColour blends the four crossings
 * around the cell. Both public functions need a current OpenGL context and change its state
 * without restoring it.
 */
#include "properties/RampPreviewGL.h"

#include <GL/gl.h>

#include <array>
#include <vector>

#include "outside/velmar2dcg/Dib.h"

namespace kesto {

namespace {

constexpr int kCellSteps = 8;  // quads along each side of a cell

// Mixes first and scales to 0 to 1 afterwards: a channel going from 0 to 255 at t = 0.25 gives
// 63.75 / 255 = 0.25.
std::array<float, 4> MixRampColours(const std::array<int, 4>& a, const std::array<int, 4>& b, float t) {
  std::array<float, 4> out{};
  for (size_t c = 0; c < 4; ++c) out[c] = (float(a[c]) + t * float(b[c] - a[c])) / 255.0f;
  return out;
}

// The colour at fractions (u across, v down) of the cell whose top left crossing is (row, column).
std::array<float, 4> CellColour(const RampGrid& grid, size_t row, size_t column, float u, float v) {
  const std::array<float, 4> top = MixRampColours(grid.At(row, column), grid.At(row, column + 1), u);
  const std::array<float, 4> bottom = MixRampColours(grid.At(row + 1, column), grid.At(row + 1, column + 1), u);
  std::array<float, 4> out{};
  for (size_t c = 0; c < 4; ++c) out[c] = top[c] + v * (bottom[c] - top[c]);
  return out;
}

void RampVertex(const RampGrid& grid, size_t row, size_t column, float u, float v) {
  const std::array<float, 4> colour = CellColour(grid, row, column, u, v);
  glColor4f(colour[0], colour[1], colour[2], colour[3]);
  const float x = grid.xs[column] + u * (grid.xs[column + 1] - grid.xs[column]);
  const float y = grid.ys[row] + v * (grid.ys[row + 1] - grid.ys[row]);
  glVertex2f(x, y);
}

}  // namespace

void DrawRampPreview(const RampGrid& grid, int width, int height) {
  glViewport(0, 0, width, height);
  // With both matrices at identity the grid's xs and ys serve directly as clip coordinates, so -1
  // to 1 spans the viewport.
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  // Over the black the ramp shows multiplied by its alpha.
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_DEPTH_TEST);
  glShadeModel(GL_SMOOTH);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  // Tested after the clear, so a grid without a full cell still leaves a black picture. The colour
  // count must match the crossings, because CellColour reads the next row and column too.
  if (grid.ys.size() < 2 || grid.xs.size() < 2 || grid.colours.size() != grid.ys.size() * grid.xs.size()) return;
  glBegin(GL_QUADS);
  for (size_t row = 0; row + 1 < grid.ys.size(); ++row) {
    for (size_t column = 0; column + 1 < grid.xs.size(); ++column) {
      for (int j = 0; j < kCellSteps; ++j) {
        for (int i = 0; i < kCellSteps; ++i) {
          // The last step ends at 8 / 8 = 1 exactly, so neighbouring cells share their edge
          // without a gap.
          const float u0 = float(i) / kCellSteps, u1 = float(i + 1) / kCellSteps;
          const float v0 = float(j) / kCellSteps, v1 = float(j + 1) / kCellSteps;
          RampVertex(grid, row, column, u0, v0);
          RampVertex(grid, row, column, u0, v1);
          RampVertex(grid, row, column, u1, v1);
          RampVertex(grid, row, column, u1, v0);
        }
      }
    }
  }
  glEnd();
  glFinish();
}

// The picture is emptied first, so a refused size also leaves it empty.
bool CaptureRampToDib(const RampGrid& grid, int width, int height, CDib& picture) {
  picture.Destroy();
  if (width <= 0 || height <= 0) return false;
  DrawRampPreview(grid, width, height);
  std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
  // Rows are packed without padding, as the buffer of width * height * 4 bytes expects.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  if (picture.CreateDibFromPixels(width, height, pixels.data(), 32, nullptr, CDib::pfBottomUp | CDib::pfRgb))
    return true;
  picture.Destroy();
  return false;
}

}  // namespace kesto
