#pragma once
// The part of a 3D motion path that animations and nodes hold: an owned object that can be copied,
// given its element and rebuilt from the node's position keys. The path editing itself extends it.

namespace kesto {

class CPrimitive;

class C3DMotionPath {
public:
  virtual ~C3DMotionPath() = default;
  virtual C3DMotionPath* Clone() const { return new C3DMotionPath(*this); }
  virtual void SetElement(CPrimitive* element) { m_element = element; }
  virtual void Rebuild() {}
  CPrimitive* GetElement() const { return m_element; }

private:
  CPrimitive* m_element = nullptr;
};

}  // namespace kesto
