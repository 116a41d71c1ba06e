/*
 * Wraps an automation control and its shapes in typed calls. Each request packs its arguments into
 * variants and goes through CPathEditor::Call, which turns a failed result into an exception, so
 * return values only describe calls that went through. Shapes come back as separate drivers that
 * hold their own reference and must be attached before their getters are used.
 */
#include "animation/PathEditor.h"

namespace kesto {

// Object and id are parameters so that the shape drivers can share this path; their members are
// invoked as methods too, with no arguments.
Variant CPathEditor::Call(IDispatch* object, DISPID id, std::vector<Variant> args) {
  if (!object) ThrowDispatchException(0, "The path editor control is missing");
  Variant result;
  ExcepInfo exception;
  const HRESULT hr = object->Invoke(id, DISPATCH_METHOD, args, &result, &exception, nullptr);
  if (hr < 0) {
    // Only this result fills in the exception record; other failures get a general message.
    if (hr == DISP_E_EXCEPTION) ThrowDispatchException(exception.code, exception.description);
    ThrowDispatchException(0, "The path editor control refused a call");
  }
  return result;
}

long CPathEditor::GetShapeCount() { return long(Call(m_control.Get(), kGetShapeCount, {}).IntValue()); }

std::unique_ptr<CPathShapeDriver> CPathEditor::GetShape(long index) {
  Variant result = Call(m_control.Get(), kGetShape, {Variant(int32_t(index))});
  IDispatch* shape = result.DispatchValue();
  if (!shape) return nullptr;
  shape->AddRef();  // the driver's own reference; the result lets go of its one
  auto driver = std::make_unique<CPathShapeDriver>();
  driver->Attach(shape);
  return driver;
}

// False means the control answered zero; a failed call throws instead. Arguments go out in
// signature order as single-precision variants.
bool CPathEditor::AddArc(float xCenter, float yCenter, float radius, float aspect, float spiral, float start,
                         float end) {
  return Call(m_control.Get(), kAddArc,
              {Variant::Single(xCenter), Variant::Single(yCenter), Variant::Single(radius), Variant::Single(aspect),
               Variant::Single(spiral), Variant::Single(start), Variant::Single(end)})
             .IntValue() != 0;
}

bool CPathEditor::AddNode(float xCenter, float yCenter, float headExtent, float tailExtent, float rotation) {
  return Call(m_control.Get(), kAddNode,
              {Variant::Single(xCenter), Variant::Single(yCenter), Variant::Single(headExtent),
               Variant::Single(tailExtent), Variant::Single(rotation)})
             .IntValue() != 0;
}

void CPathShapeDriver::Attach(IDispatch* shape) {
  m_shape = DispatchPtr::Attach(shape);
  // Ids are looked up once and stored in the order of kMemberNames. The getters use fixed
  // positions, such as 3 for Radius, so reordering the names would make them read other members.
  for (size_t i = 0; i < m_ids.size(); ++i) GetDispIdByName(shape, kMemberNames[i], m_ids[i]);
}

long CPathShapeDriver::GetKind() { return long(CPathEditor::Call(m_shape.Get(), m_ids[0], {}).IntValue()); }

float CPathShapeDriver::Float(size_t member) {
  return float(CPathEditor::Call(m_shape.Get(), m_ids[member], {}).RealValue());
}

}  // namespace kesto
