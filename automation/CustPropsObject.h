#pragma once
// The automation face of one namespace of an element's custom properties (a CCustProps): scripts read
// and write its values by name. The object keeps the element's live mark, the type id and the
// namespace name and finds the value set again on every call, so it never outlives the set it speaks
// for: once the element has gone every read gives empty and every write changes nothing.
//
// Members: Value (read and write, by name), GetValue (name), SetValue (name, value).

#include <cstdint>
#include <string>

#include "platform/Dispatch.h"
#include "scene/LiveMark.h"

namespace kesto {

class CCustProps;
class CPrimitive;

class CCustPropsObject : public DispatchObject {
public:
  // A new object with its caller's reference.
  static IDispatch* Create(CPrimitive* element, int32_t typeId, std::string ns);
  // The same over the container kept under a GUID by the element's property manager (a template
  // field of a text window).
  static IDispatch* CreateForContainer(CPrimitive* element, std::string guid, int32_t typeId, std::string ns);

  // The value set now; none when the element has gone or the namespace does not apply to it.
  CCustProps* Set() const;
  const std::string& Namespace() const { return m_namespace; }

  Variant GetValueMember(const DispatchArgs& args);
  void PutValueMember(const DispatchArgs& args, const Variant& value);
  Variant SetValueMember(const DispatchArgs& args);

protected:
  const DispatchTable& Table() const override;

private:
  CCustPropsObject(CPrimitive* element, int32_t typeId, std::string ns);
  void Assign(const std::string& name, const Variant& value);

  LiveMarkPtr m_mark;
  std::string m_guid;
  int32_t m_typeId;
  std::string m_namespace;
};

}  // namespace kesto
