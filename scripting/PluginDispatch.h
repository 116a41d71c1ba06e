#pragma once
// The plug-in interface's C dispatch tables seen from the program, and the program's dispatch objects
// seen from a plug-in. A program object handed to a plug-in and handed back is the program object
// again, and a plug-in object handed back to its plug-in is its own table again: no wrapper is ever
// wrapped a second time.

#include "platform/Dispatch.h"
#include "platform/Variant.h"
#include "scripting/KestoPluginAbi.h"

namespace kesto {

// A copy of a C value (the C value keeps what it owns). Objects come as program objects.
Variant VariantFromAbi(const kesto_variant& value);
// Takes over what a received C value owns and leaves it empty.
Variant TakeVariantFromAbi(kesto_variant& value);
// An owned C value of a program value: texts and bytes allocated with malloc, an object with one
// reference. DISP_E_BADVARTYPE (out left empty) for kinds the interface has no form of; by-reference
// values are read first.
HRESULT VariantToAbi(const Variant& value, kesto_variant& out);

// A new reference on the program object as a C table; null for null.
kesto_dispatch* WrapProgramObject(IDispatch* object);
// A new reference on the C object as a program object; null for null.
IDispatch* WrapPluginObject(kesto_dispatch* object);

// A plug-in's C object as a program dispatch object; holds one reference on it.
class PluginDispatch : public IDispatch {
public:
  // Takes over the reference the caller holds.
  static PluginDispatch* Attach(kesto_dispatch* object);
  unsigned long AddRef() override;
  unsigned long Release() override;
  HRESULT GetIDsOfNames(std::string_view name, DISPID& id) override;
  // Failures of the plug-in (the wrong-thread answer among them) come back as they are.
  HRESULT Invoke(DISPID id, WORD flags, std::span<const Variant> args, Variant* result, ExcepInfo* exception,
                 uint32_t* argError) override;
  kesto_dispatch* Object() const { return m_object; }

private:
  explicit PluginDispatch(kesto_dispatch* object) : m_object(object) {}
  ~PluginDispatch() override;
  kesto_dispatch* m_object;
  std::atomic<unsigned long> m_references{1};
};

}  // namespace kesto
