#pragma once
// The path compiler: turns a path description into points spaced one step apart along its shapes,
// each with its direction of travel. Every shape is a segment; consecutive segments are joined by a
// straight line, a cubic Bezier curve or not at all; depth operations give a z that depends on the
// point's index. The compile is bounded: a point cap and a step that makes no progress end it with a
// status instead of running on (descriptions come from files).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "animation/PathData.h"
#include "platform/WinTypes.h"

namespace kesto {

class CNodeAnimation;

constexpr int32_t kCompileOk = 0;
constexpr int32_t kCompileBadWord = 22;  // a kind, plane or join outside its values
constexpr int32_t kCompileRunaway = 34;  // the point cap was reached, or a step made no progress

// One compiled shape: nine words built from one path operation (arc angles in radians).
struct CurveSegment {
  enum JoinMode { kStraight = 0, kNone = 1, kCurved = 2 };
  int32_t kind = 0;
  float p[5] = {0, 0, 0, 0, 0};
  float start = 0, end = 0;
  int32_t join = kCurved;
};
static_assert(sizeof(CurveSegment) == 36);

struct CurvePoint {
  float x = 0, y = 0, z = 0;
  float direction = 0;  // tangent used by the next join (a node's Rotation)
  float heading = 0;    // direction of travel, degrees
  float w5 = 0, w6 = 0, w7 = 1.0f;
};
static_assert(sizeof(CurvePoint) == 32);

class CCompilerObject {
public:
  virtual ~CCompilerObject() = default;
};

class CPathObjectManager;

class CPathObject : public CCompilerObject {
public:
  static constexpr size_t kMaxPoints = 500000;

  explicit CPathObject(CPathObjectManager* owner = nullptr) : m_owner(owner) {}
  // Reads a description in its byte-array form and compiles it; a failed read gives its status.
  virtual int32_t LoadFromArray(const uint8_t* bytes, size_t length, float step);
  // The speed over `duration` for a text rectangle: it runs onto the path and fully off it.
  virtual void UpdateSpeed(float& speed, float step, float duration, const RECT& rect) const;
  // A path along the way a node's position keys carry it over its first kKeyTrackFrames frames: the
  // X, Y and Z position tracks (a missing one stands at 0) evaluated frame by frame, then points laid
  // one step apart along that polyline, each headed where it goes next. Replaces what the object
  // held; plane 0.
  static constexpr int32_t kKeyTrackFrames = 300;
  virtual int32_t BuildFromKeyTrack(const CNodeAnimation& animation, float step);
  virtual int32_t CompileDescription(const CFxData& description, float step) { return Compile(description, step); }
  virtual int32_t Compile(const CFxData& description, float step);

  // f(segment, v) of the curve kinds and nodes; 0 for any other kind.
  static double Evaluate(const CurveSegment& segment, double v);

  int32_t Plane() const { return m_plane; }
  int32_t PointCount() const { return m_pointCount; }
  const std::vector<CurvePoint>& Points() const { return m_points; }
  const std::vector<CurveSegment>& Segments() const { return m_segments; }
  const std::vector<CurveSegment>& DepthFunctions() const { return m_depths; }

private:
  struct Step {
    CurvePoint point;
    bool continues = false;
    bool progressed = true;
  };
  double Depth(const CurveSegment& depth, size_t index) const { return Evaluate(depth, double(index)); }
  Step CurveStep(const CurveSegment& s, const CurveSegment& depth, double& x, float step) const;
  Step ArcStep(const CurveSegment& s, const CurveSegment& depth, double& theta, float step) const;
  Step NextStep(const CurveSegment& s, const CurveSegment& depth, double& state, float step) const;
  // false when the cap was reached.
  bool Append(const CurvePoint& p);
  int32_t CompileSegment(size_t index, float step);

  CPathObjectManager* m_owner;
  std::vector<CurveSegment> m_segments;
  std::vector<CurveSegment> m_depths;
  std::vector<CurvePoint> m_points;
  int32_t m_plane = 0;
  int32_t m_pointCount = 0;
};

// Owns the current compiled object.
class CCompilerObjectManager {
public:
  virtual ~CCompilerObjectManager() = default;
  virtual CCompilerObject* CreateObject() = 0;
  // Deletes the previous current object and takes the new one.
  virtual void SetCurrent(std::unique_ptr<CCompilerObject> object) { m_current = std::move(object); }
  CCompilerObject* Current() const { return m_current.get(); }

protected:
  std::unique_ptr<CCompilerObject> m_current;
};

class CPathObjectManager : public CCompilerObjectManager {
public:
  CCompilerObject* CreateObject() override;
  // 22 when there is no current path object.
  int32_t Compile(const CFxData& description, float step);
  void Update(float& speed, float step, float duration, const RECT& rect);
  CPathObject* CurrentPath() const { return dynamic_cast<CPathObject*>(m_current.get()); }
};

}  // namespace kesto
