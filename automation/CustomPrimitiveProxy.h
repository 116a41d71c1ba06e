#pragma once
// The element object of a custom element: its list id and registered type name, its custom-property
// namespaces, and the type's update event. It has kind 5 ("StaticElement") and no node object, so
// Rect and Node give Nothing. The scene object that made it (if any) gives the namespace prefix.

#include <cstdint>

#include "automation/ElementProxy.h"

namespace kesto {

class CCustomPrimitive;

class CCustomPrimitiveProxy : public CElementProxy {
public:
  // Keeps a reference on the scene object (none: namespaces without "::" take "::").
  CCustomPrimitiveProxy(CCustomPrimitive* element, IDispatch* sceneObject);

  Variant GetID(const DispatchArgs& args);
  Variant GetClass(const DispatchArgs& args);
  Variant Properties(const DispatchArgs& args) override;
  Variant Update(const DispatchArgs& args) override;

  // Makes CreateElementProxy give this object for custom elements.
  static void Install();

protected:
  ~CCustomPrimitiveProxy() override;
  const DispatchTable& Table() const override;

private:
  CCustomPrimitive* Element() const;
  IDispatch* m_sceneObject;  // one reference, or null
};

}  // namespace kesto
