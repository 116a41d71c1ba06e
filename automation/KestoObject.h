#pragma once
// The root of the automation object model: the object scripts know as "Kesto", that each plug-in
// receives when it is initialised and that outside automation clients create by name. Every creator
// gets its own; instances share nothing beyond the program they reach. Its name prefix qualifies the
// namespaces this instance registers.

#include <cstdint>
#include <string>

#include "platform/Dispatch.h"

namespace kesto {

// The names outside clients create the application object by.
constexpr const char* kApplicationProgId = "Kesto.KestoServer";
constexpr const char* kApplicationProgIdVersion = "Kesto.KestoServer.1";

class CKestoObject : public DispatchObject {
public:
  CKestoObject() = default;

  // Blanks trimmed at both ends, then "::" appended unless the text ends with it.
  void SetPrefix(const std::string& prefix);
  const std::string& GetPrefix() const { return m_prefix; }
  // A namespace without "::" lives in this instance's space: prefix + name.
  std::string QualifyNamespace(const std::string& name) const;
  // Left by the XML scene update.
  void SetXmlError(int32_t code, std::string text) {
    m_xmlErrorCode = code;
    m_xmlErrorText = std::move(text);
  }

  // The members, by their member names.
  void SetStatus(const DispatchArgs& args, const Variant& value);
  Variant GetActiveCanvas(const DispatchArgs& args);
  Variant Wait(const DispatchArgs& args);
  Variant ZltCommand(const DispatchArgs& args);
  Variant ExecuteMacro(const DispatchArgs& args);
  Variant ExecuteEmbeddedMacro(const DispatchArgs& args);
  Variant RegisterMenuItem(const DispatchArgs& args);
  Variant RegisterObject(const DispatchArgs& args);
  Variant RegisterObjectEventHandler(const DispatchArgs& args);
  Variant RegisterObjectProperty(const DispatchArgs& args);
  Variant RegisterObjectPropertyEditor(const DispatchArgs& args);
  Variant GetCustomProperties(const DispatchArgs& args);
  Variant GetNamespace(const DispatchArgs& args);
  Variant GetFontNames(const DispatchArgs& args);
  Variant GetFontBar(const DispatchArgs& args);
  Variant GetPalettes(const DispatchArgs& args);
  Variant Version(const DispatchArgs& args);
  Variant GetNamespaceCount(const DispatchArgs& args);
  Variant SetCGPlugin(const DispatchArgs& args);
  Variant GL(const DispatchArgs& args);
  Variant GetPreferences(const DispatchArgs& args);
  Variant XMLError(const DispatchArgs& args);
  Variant XMLErrorString(const DispatchArgs& args);

  // Runs a script text the way ExecuteMacro does; its result code.
  static int32_t RunScriptText(const std::string& script);

protected:
  const DispatchTable& Table() const override;

private:
  std::string m_prefix = "::";
  std::string m_xmlErrorText;
  int32_t m_xmlErrorCode = 0;
};

// Makes "Kesto.KestoServer" (and its versioned name) creatable by name; each creation is a new
// application object.
void RegisterApplicationClass();
void UnregisterApplicationClass();

}  // namespace kesto
