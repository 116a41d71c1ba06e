#pragma once
// The filled background behind a text window, a 2D template or a template-bar preview: a solid colour
// with an alpha, or a four-sided colour gradient set at twelve anchors around the rectangle. It is an
// element for its record, but never a scene node; its holder owns it.

#include <cstdint>
#include <vector>

#include "outside/velmar2dcg/Effpar.h"
#include "scene/Primitive.h"

namespace kesto {

class ArchiveStream;

// How the engine reports a background kind (solid 2, gradient 3, image 4, none 0).
enum BkgType : int32_t { BkgNone = 0, BkgSolid = 2, BkgGradient = 3, BkgImage = 4 };

// The nine ways a gradient is divided (0 none ... 8 two lines each way).
using DrawingCasesDef = int32_t;

class CBackground : public CPrimitive {
public:
  static constexpr int32_t kRecordVersion = 1;
  static constexpr size_t kStreamBytes = 212;

  CBackground(int32_t mode, COLORREF colour, float alpha);
  // A preset of the gradient palette (7 rows, 16 columns); outside it a plain opaque black.
  CBackground(int row, int column);

  void SetGradientPreset(int row, int column);
  // Takes the anchors, cleaning values out of range, and the case (outside 0-8 it becomes 0).
  void SetGradient(const AnchorInformation& anchors, DrawingCasesDef drawingCase);
  void CopyFrom(const CBackground& other);
  bool Differs(const CBackground& other) const;

  // Draws into (x, y, w, h); the frame's Transparency scales the alpha.
  void Draw(const FrameValues* values, double x, double y, double w, double h, int32_t kind);
  void DrawRect(const FrameValues* values, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t kind);
  void DrawRect(int32_t left, int32_t top, int32_t right, int32_t bottom) { DrawRect(nullptr, left, top, right, bottom, 3); }
  // Draws the background alone over a window of that size, in a context of its own over opaque black,
  // and gives the window's pixels (RGBA, top row first; empty when no context could be made). The
  // thread's current context is the same afterwards.
  std::vector<uint8_t> DrawPreview(int32_t width, int32_t height);

  void Serialize(Archive& ar) override;
  // The engine's stream form: reads when the load-from-stream flag is set, else writes.
  void TransferStream(ArchiveStream& stream);
  int32_t GetBackgroundKind() const { return mode == 0 ? BkgSolid : mode == 1 ? BkgGradient : BkgNone; }

  // The colour of the point where the vertical line through anchor v meets the horizontal line through
  // anchor h, as R, G, B, A bytes (0xAABBGGRR).
  uint32_t CrossingColour(int v, int h) const;

  uint8_t loadFromStream = 0;
  AnchorInformation anchors{};
  DrawingCasesDef drawingCase = 0;
  int32_t drawingKind = 0;
  int32_t mode = 0;
  COLORREF colour = 0;
  float alpha = 1.0f;
  float effectiveAlpha = 1.0f;

private:
  struct Vertex {
    double x, y;
    uint32_t rgba;  // 0xAABBGGRR, alpha 0-255 before the effective alpha
  };
  Vertex AnchorVertex(int i, double x, double y, double w, double h) const;
  Vertex StraightPartner(int i, double x, double y, double w, double h) const;
  void DrawGradient(double x, double y, double w, double h);
  void Polygon(const Vertex* v, int n) const;
};

// The partner of an anchor across the rectangle (1-8, 2-7, 4-11, 5-10, 0-9, 3-6).
int AnchorPartner(int anchor);
// The background kind an element reports: CBackground and the 2D image element answer theirs, others 0.
int32_t BackgroundKindOf(const CPrimitive* element);

}  // namespace kesto
