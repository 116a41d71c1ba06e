#pragma once
// The path editor control as the spline editor reaches it: a dispatch object with four methods (shape
// count, shape by index, add an arc, add a node), and its shapes, automation objects whose eleven
// members are looked up by name. A failing call raises the dispatch exception, as the class library's
// dispatch calls do.

#include <array>
#include <memory>

#include "platform/Dispatch.h"

namespace kesto {

// One shape of the control: kind 4 arc, 5 node.
class CPathShapeDriver {
public:
  static constexpr const char* kMemberNames[11] = {"Kind",   "XCenter", "YCenter",    "Radius",     "Aspect",  "Spiral",
                                                   "Start",  "End",     "HeadExtent", "TailExtent", "Rotation"};
  CPathShapeDriver() { m_ids.fill(DISPID_UNKNOWN); }
  // Takes over the caller's reference and looks the member ids up.
  void Attach(IDispatch* shape);
  void ReleaseDispatch() { m_shape = DispatchPtr(); }
  IDispatch* Dispatch() const { return m_shape.Get(); }
  DISPID MemberId(size_t i) const { return m_ids[i]; }

  long GetKind();
  float GetXCenter() { return Float(1); }
  float GetYCenter() { return Float(2); }
  float GetRadius() { return Float(3); }
  float GetAspect() { return Float(4); }
  float GetSpiral() { return Float(5); }
  float GetStart() { return Float(6); }
  float GetEnd() { return Float(7); }
  float GetHeadExtent() { return Float(8); }
  float GetTailExtent() { return Float(9); }
  float GetRotation() { return Float(10); }

private:
  float Float(size_t member);
  DispatchPtr m_shape;
  std::array<DISPID, 11> m_ids{};
};

class CPathEditor {
public:
  static constexpr const char* kClassId = "{0F8832C1-F5F8-4AD3-9EF1-E071547BD1BA}";
  enum : DISPID { kGetShapeCount = 1, kGetShape = 2, kAddArc = 3, kAddNode = 4 };

  CPathEditor() = default;
  // The control's dispatch (a reference of its own); none leaves the wrapper without a control.
  explicit CPathEditor(IDispatch* control) : m_control(DispatchPtr::Attach(control)) {
    if (control) control->AddRef();
  }
  bool HasControl() const { return static_cast<bool>(m_control); }

  long GetShapeCount();
  // A new driver of the shape, or none when the control answers with no object.
  std::unique_ptr<CPathShapeDriver> GetShape(long index);
  bool AddArc(float xCenter, float yCenter, float radius, float aspect, float spiral, float start, float end);
  bool AddNode(float xCenter, float yCenter, float headExtent, float tailExtent, float rotation);

  // Calls a member as a method; raises DispatchException when the call fails.
  static Variant Call(IDispatch* object, DISPID id, std::vector<Variant> args);

private:
  DispatchPtr m_control;
};

}  // namespace kesto
