#pragma once
// The motion path of a spline window: the compiled path, the timing that maps a time value (fields)
// to a distance along it, the fade lengths and the baseline offset. For each character the spline
// window asks where it stands at the current time; the motion path sets its transparency and the
// device's matrix. In the editing view it also draws the path as a thin white line.

#include <cstdint>
#include <memory>

#include "animation/PathCompiler.h"
#include "platform/WinTypes.h"

class CGL;

namespace kesto {

class CNode;

class CCompiler {
public:
  virtual ~CCompiler() = default;
  virtual void Setup(float frameRate, bool fieldTiming, const RECT& rect) {
    (void)frameRate, (void)fieldTiming, (void)rect;
  }
  virtual void DrawPath(CGL* device) { (void)device; }
};

class CMotionPath : public CCompiler {
public:
  static constexpr float kStep = 0.1f;
  static constexpr float kLineWidth = 1.8f;

  CMotionPath(CNode* node, float duration);
  ~CMotionPath() override;

  int32_t Compile(const CFxData& description);
  void Setup(float frameRate, bool fieldTiming, const RECT& rect) override;
  // True when the character stands on the path: the matrix is then pushed and set for it and the
  // caller draws the character and pops the matrix.
  virtual bool PlaceCharacter(CGL* device, float time, const RECT& charRect);
  void DrawPath(CGL* device) override;
  // The compiled point of an index; plane gets the path's plane, the rest only for plane 0.
  bool GetPoint(int index, float* x, float* y, float* z, float* heading, float* w5, float* w6, float* w7,
                int32_t* plane);
  // A new path object from a description in its byte-array form.
  int32_t LoadFromArray(const uint8_t* bytes, size_t length);

  // The transparency of a character at a point index (clamped to 0..1).
  float TransparencyAt(int index) const;
  // The point index a character's centre reaches at a time value.
  static int IndexAt(float time, float speed, float step, const RECT& charRect);

  void SetNode(CNode* node) { m_node = node; }
  CNode* GetNode() const { return m_node; }
  int PointCount() const;
  CPathObjectManager& Manager() { return *m_manager; }

  float m_duration;
  float m_madeDuration;  // the duration a path without a node runs over
  float m_speed = 0.0f;
  float m_step = kStep;
  float m_baselineOffset = 25.0f;
  int m_fadeOut = 0;
  int m_fadeIn = 0;
  int m_animate = 1;
  RECT m_rect{0, 0, 0, 0};

private:
  CNode* m_node;
  std::unique_ptr<CPathObjectManager> m_manager;
};

}  // namespace kesto
