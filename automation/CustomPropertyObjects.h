#pragma once
// The automation faces of the custom-property definitions: the properties of one registered object type
// (CCustomPropertiesProxy), one namespace as that type sees it (CCustomPropertiesContext), a namespace
// definition itself (CMasterCustPropsObject) and one property definition (CRegisteredProperty).
//
// Each object keeps names, not pointers, and finds its definition in the process's registry on every
// call: a script may hold an object after the registry was cleared, and then reads empty instead of
// reaching freed definitions.

#include <cstdint>
#include <string>

#include "platform/Dispatch.h"

namespace kesto {

class CMasterCustProps;
class CMasterCustPropVal;

// Members: Count, Get(index).
class CCustomPropertiesProxy : public DispatchObject {
public:
  static IDispatch* Create(int32_t typeNumber) { return new CCustomPropertiesProxy(typeNumber); }

  Variant GetCount(const DispatchArgs& args);
  Variant Get(const DispatchArgs& args);

protected:
  const DispatchTable& Table() const override;

private:
  explicit CCustomPropertiesProxy(int32_t typeNumber) : m_typeNumber(typeNumber) {}
  int32_t m_typeNumber;
};

// Members: Name, CommandID, PropertyCount, Property(index).
class CCustomPropertiesContext : public DispatchObject {
public:
  static IDispatch* Create(std::string ns) { return new CCustomPropertiesContext(std::move(ns)); }

  Variant GetName(const DispatchArgs& args);
  Variant GetCommandID(const DispatchArgs& args);
  Variant GetPropertyCount(const DispatchArgs& args);
  Variant GetProperty(const DispatchArgs& args);

protected:
  const DispatchTable& Table() const override;

private:
  explicit CCustomPropertiesContext(std::string ns) : m_namespace(std::move(ns)) {}
  std::string m_namespace;
};

// Members: PropertyCount, Name, Property(index), then those of a value set (Value, GetValue, SetValue),
// which work on the definitions' current values: the values that value sets made afterwards copy.
class CMasterCustPropsObject : public DispatchObject {
public:
  static IDispatch* Create(std::string ns) { return new CMasterCustPropsObject(std::move(ns)); }

  Variant GetPropertyCount(const DispatchArgs& args);
  Variant GetName(const DispatchArgs& args);
  Variant GetProperty(const DispatchArgs& args);
  Variant GetValue(const DispatchArgs& args);
  void PutValue(const DispatchArgs& args, const Variant& value);
  Variant SetValue(const DispatchArgs& args);

protected:
  const DispatchTable& Table() const override;

private:
  explicit CMasterCustPropsObject(std::string ns) : m_namespace(std::move(ns)) {}
  CMasterCustPropVal* Definition(const std::string& property) const;
  std::string m_namespace;
};

// Members: Default, Type, Options, Name, Value, ObjectCount, ObjectName(index).
class CRegisteredProperty : public DispatchObject {
public:
  static IDispatch* Create(std::string ns, std::string property) {
    return new CRegisteredProperty(std::move(ns), std::move(property));
  }

  Variant GetDefault(const DispatchArgs& args);
  Variant GetType(const DispatchArgs& args);
  Variant GetOptions(const DispatchArgs& args);
  Variant GetName(const DispatchArgs& args);
  Variant GetValue(const DispatchArgs& args);
  Variant GetObjectCount(const DispatchArgs& args);
  Variant ObjectName(const DispatchArgs& args);

protected:
  const DispatchTable& Table() const override;

private:
  CRegisteredProperty(std::string ns, std::string property)
      : m_namespace(std::move(ns)), m_property(std::move(property)) {}
  const CMasterCustPropVal* Definition() const;
  std::string m_namespace;
  std::string m_property;
};

}  // namespace kesto
