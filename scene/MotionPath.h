#pragma once
// The part of a 3D motion path that animations and nodes hold: an owned object that can be copied,
// given its element and rebuilt from the node's position keys. The path editing itself extends it.

namespace kesto {

class Archive;
class CPrimitive;

class C3DMotionPath {
public:
  virtual ~C3DMotionPath() = default;
  virtual C3DMotionPath* Clone() const { return new C3DMotionPath(*this); }
  virtual void SetElement(CPrimitive* element) { m_element = element; }
  // Rebuilds the path from the node's position keys, per frame or per field; false without any.
  virtual bool Rebuild(bool fields = false) { (void)fields; return false; }
  CPrimitive* GetElement() const { return m_element; }
  // Only paths built by the path editor have a record; a bare path has nothing to store.
  virtual bool HasRecord() const { return false; }
  virtual void Serialize(Archive& ar);

private:
  CPrimitive* m_element = nullptr;
};

// Makes the path that reads a stored motion-path record; installed by the path editor. Without one a
// stored path cannot be read and the record is refused.
using MotionPathCreator = C3DMotionPath* (*)();
void SetMotionPathCreator(MotionPathCreator creator);
C3DMotionPath* CreateMotionPath();

}  // namespace kesto
