#pragma once
// The scene's view of element properties: named values of an element's internal namespace, kept in the
// element's property bags, and registrations with the custom-property registry. Scene settings (the
// scene name, the transitions block, the rendering mode) live this way on the global light.

#include "scene/SceneServices.h"

namespace kesto {

class CElementProperties : public IElementProperties {
public:
  bool GetProperty(CPrimitive* element, const std::string& name, Variant& out) override;
  bool SetProperty(CPrimitive* element, const std::string& name, const Variant& value) override;
  bool RemoveProperty(CPrimitive* element, const std::string& name) override;
  // Kind 1 integer, 2 text, 3 a list (its choices separated by '.'), 7 a byte array (kept as it is).
  bool RegisterProperty(const std::string& name, int32_t kind, const Variant& initial, const std::string& values,
                        int32_t elementType) override;
};

}  // namespace kesto
