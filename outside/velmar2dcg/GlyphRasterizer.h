#pragma once
// Glyph bitmaps of a style: FreeType renders the face (found through fontconfig from the LOGFONTA) with
// the style's aspect, shears, rotation and flips into an 8-bit coverage mask; the edges are grown from
// it by dilation (borders), offset (drop shadows) and extrusion (offset edges), softened by blur, and
// everything is composited back to front into one straight-alpha RGBA cell.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "outside/velmar2dcg/MyElementObj.h"

// An 8-bit coverage mask placed relative to the glyph's pen on the baseline (x right, y down): pixel
// (0, 0) lies at (left, top).
struct CoverageMask {
  int width = 0;
  int height = 0;
  int left = 0;
  int top = 0;
  std::vector<uint8_t> pixels;

  bool IsEmpty() const { return width <= 0 || height <= 0; }
  uint8_t At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
  // Coverage at a pen-relative place; 0 outside the mask.
  uint8_t Sample(int px, int py) const;
  // Pixels with any coverage.
  int CoveredCount() const;
};

// One rendered glyph: the composited cell and the masks it was made of.
struct GlyphImage {
  int width = 0;
  int height = 0;
  int left = 0;  // the cell's top-left relative to the pen on the baseline
  int top = 0;
  std::vector<uint8_t> rgba;        // straight alpha, row by row from the top
  CoverageMask face;
  std::vector<CoverageMask> edges;  // active edges in style order
};

class CGlyphRasterizer {
public:
  CGlyphRasterizer();
  ~CGlyphRasterizer();
  CGlyphRasterizer(const CGlyphRasterizer&) = delete;
  CGlyphRasterizer& operator=(const CGlyphRasterizer&) = delete;

  // The process's rasteriser (FreeType faces are shared between every cache).
  static CGlyphRasterizer& Shared();

  // False when FreeType could not start.
  bool IsUsable() const { return m_library != nullptr; }
  // The face's coverage with the style's transform; false when no font serves the style or the
  // face lacks the character. A character without ink (a space) gives an empty mask and true.
  bool RenderFace(char16_t code, const CTextStyle& style, CoverageMask& out);
  // Face, edges, blur and the composited cell.
  bool Render(char16_t code, const CTextStyle& style, GlyphImage& out);

  // ---- mask operations ----
  // Grey-scale dilation by a disc of the radius: the mask grows by `radius` on every side.
  static CoverageMask Dilate(const CoverageMask& mask, int radius);
  // The mask moved by dx, dy pixels.
  static CoverageMask Offset(const CoverageMask& mask, int dx, int dy);
  // The union of the mask moved one step at a time up to dx, dy: a solid extrusion.
  static CoverageMask Extrude(const CoverageMask& mask, int dx, int dy);
  static CoverageMask Union(const CoverageMask& a, const CoverageMask& b);
  // Slants the mask about the baseline: x moves by hshear × height above it, y by vshear × x (linear
  // resampling, so antialiased edges stay smooth).
  static CoverageMask Shear(const CoverageMask& mask, double hshear, double vshear);
  // Mirrors the mask within its own box.
  static CoverageMask Flip(const CoverageMask& mask, bool horizontal, bool vertical);
  // Box blur, run twice (close to a Gaussian); the mask grows by 2 × radius on every side.
  static CoverageMask Blur(const CoverageMask& mask, int radius);
  // The pixel displacement of an edge of `size` at `angle` degrees (0 right, counter-clockwise).
  static void EdgeDisplacement(int size, int angle, int& dx, int& dy);
  // Blur radius of an edge's softness (0 to 100) and of the face blur (0 to 100).
  static int EdgeBlurRadius(int size, int softness);
  static int FaceBlurRadius(int faceBlur);

private:
  struct Face;
  using FaceKey = std::tuple<std::string, int, bool>;  // file, weight class, italic
  Face* FaceFor(const LOGFONTA& font);
  std::string FontFileFor(const LOGFONTA& font);

  std::mutex m_lock;
  void* m_library = nullptr;  // FT_Library
  std::map<FaceKey, std::unique_ptr<Face>> m_faces;
  std::map<FaceKey, std::string> m_files;
};
