#pragma once
// The program's motion path: the position keys of a node's active animation as an editable 3D curve.
// Each stretch between two consecutive position keys is a segment with two control points, a mode and
// an acceleration bias. The path samples every segment once per frame (or field) and writes the samples
// over the positions in the animation's caches, so the element moves along the drawn curve.

#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "scene/DrawingServices.h"
#include "scene/MotionPath.h"

namespace kesto {

using PathPoint = std::array<float, 3>;

class CEditableMotionPath : public C3DMotionPath, public IMotionPathDraw {
public:
  enum Mode : int32_t { Linear = 0, Spline = 1, Jump = 2 };
  static constexpr uint32_t kPickBase = 65536;

  struct Segment {
    int32_t startFrame = 0;
    int32_t endFrame = 0;
    int32_t mode = Linear;
    float bias = 0.5f;
    bool startBroken = false;
    bool endBroken = false;
    int32_t sampleCount = 0;
    // The joints are shared with the neighbouring segments (the first segment owns its start).
    std::shared_ptr<PathPoint> start;
    std::shared_ptr<PathPoint> end;
    bool hasControls = false;
    PathPoint control1{};
    PathPoint control2{};
    PathPoint biasHandle{};
    std::vector<PathPoint> samples;
  };

  explicit CEditableMotionPath(CPrimitive* element = nullptr);
  CEditableMotionPath(const CEditableMotionPath& other);
  CEditableMotionPath& operator=(const CEditableMotionPath&) = delete;

  C3DMotionPath* Clone() const override { return new CEditableMotionPath(*this); }
  bool HasRecord() const override { return true; }
  void Serialize(Archive& ar) override;
  bool Rebuild(bool fields = false) override;
  void DrawPath(void* device) override { Draw(device, nullptr); }
  void DrawPathFor(void* device, ICanvasDrawing* canvas) override { Draw(device, canvas); }

  bool SampleSegment(Segment* segment);
  void ApplyToCache(bool write, bool fields);
  PathPoint* SampleAt(int32_t index, bool fields);

  // Selection by pick index (the pick names of Draw minus 65536); -1 is none.
  void SetSelection(int32_t index) { m_selection = index; }
  int32_t GetSelection() const { return m_selection; }
  PathPoint* GetSelectedPoint();
  Segment* GetSelectedSegment();
  int32_t GetSelectedKeyFrame();
  Segment* GetNextSegment(const Segment* segment);
  bool IsKeyPointSelected() const { return m_keyPointSelected; }
  bool IsHandleSelected() const { return m_handleSelected; }
  bool IsBiasHandleSelected() const { return m_biasHandleSelected; }

  bool InsertKeyframe(int32_t frame);
  bool DeleteKeyframe(int32_t frame);
  Segment* UpdateBias();

  // Draws the path; the canvas tells which of the node's children is selected.
  void Draw(void* device, ICanvasDrawing* canvas = nullptr);

  int32_t GetSegmentCount() const { return m_segmentCount; }

private:
  CNode* NodeOf() const;

  int32_t m_selection = -1;
  std::list<Segment> m_segments;
  Segment* m_selectedSegment = nullptr;
  bool m_keyPointSelected = false;
  bool m_handleSelected = false;
  bool m_biasHandleSelected = false;
  int32_t m_segmentCount = 0;
  bool m_fields = false;
};

// Makes the program's paths the ones stored motion-path records are read into (off restores none).
void InstallEditableMotionPaths(bool on);

}  // namespace kesto
