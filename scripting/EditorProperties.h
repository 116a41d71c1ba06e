#pragma once
// What an outside custom-property editor works on: the values of one namespace of one element
// (CEditorProperties) and each value (CEditorProperty). The set object keeps the element's live mark,
// the type id and the namespace and finds the value set again on every call; once the element or its
// set has gone, every member raises "Invalid Item" instead of reaching a freed value.
//
// CEditorProperties members: Count, ByIndex(index), ByName(name, ignore case), OwnerElement,
// Namespace, DisplayEditor, PostProcess. CEditorProperty members: Default, Type, Options, Name, Value.

#include <cstdint>
#include <string>

#include "platform/Dispatch.h"
#include "scene/LiveMark.h"

namespace kesto {

class CCustProps;
class CCustPropVal;
class CPrimitive;

class CEditorProperties : public DispatchObject {
public:
  // A new object with its caller's reference.
  static CEditorProperties* Create(CPrimitive* element, int32_t typeId, std::string ns);

  // The value set now; raises "Invalid Item" when the element or the set has gone.
  CCustProps& Set() const;
  // The element now; raises "Invalid Item" when it has gone.
  CPrimitive* Element() const;
  const std::string& Namespace() const { return m_namespace; }

  Variant GetCount(const DispatchArgs& args);
  Variant ByIndex(const DispatchArgs& args);
  Variant ByName(const DispatchArgs& args);
  Variant GetOwnerElement(const DispatchArgs& args);
  Variant GetNamespace(const DispatchArgs& args);
  Variant DisplayEditor(const DispatchArgs& args);
  Variant PostProcess(const DispatchArgs& args);

protected:
  const DispatchTable& Table() const override;

private:
  CEditorProperties(CPrimitive* element, int32_t typeId, std::string ns);

  LiveMarkPtr m_mark;
  int32_t m_typeId;
  std::string m_namespace;
};

class CEditorProperty : public DispatchObject {
public:
  // Holds a reference on the set object; the value is found by name on every call.
  CEditorProperty(CEditorProperties* set, std::string name);
  ~CEditorProperty() override;

  Variant GetDefault(const DispatchArgs& args);
  Variant GetType(const DispatchArgs& args);
  Variant GetOptions(const DispatchArgs& args);
  Variant GetName(const DispatchArgs& args);
  Variant GetValue(const DispatchArgs& args);
  void SetValue(const DispatchArgs& args, const Variant& value);

protected:
  const DispatchTable& Table() const override;

private:
  // Raises "Invalid Item" when the value (or its set) has gone.
  CCustPropVal& Value() const;

  CEditorProperties* m_set;
  std::string m_name;
};

// The element's apply-properties operation with its document's canvas context current, then the
// views told (hint 2) for the element's node. False without an element.
bool ApplyElementProperties(CPrimitive* element);

}  // namespace kesto
