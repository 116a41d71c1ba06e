#pragma once
// Custom-property editing: the editors of a namespace, and the helpers the property grid and the
// canvas share: where an element's value set of a namespace lives, and the Sub and Function names that script-valued
// properties declare (the choices of procedure-name properties).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kesto {

class CCustProps;
class CCustomProperties;
class CPrimitive;

// Opens the editor of the command's namespace for the element: the outside editor registered for the
// type id and namespace, else the built-in dialog.
void EditProperties(const CCustomProperties& registry, CPrimitive* element, int32_t commandId, int32_t typeId);
// Creates the outside editor and calls its "Execute" with a root object and the element's values;
// false when it was not run. A failure to create it is shown in the error box.
bool RunCustomEditor(const std::string& progId, const std::string& ns, CCustProps* set, CPrimitive* element,
                     int32_t typeId);

// The built-in editor of one namespace of an element (the property grid dialog), run modally; the
// user-interface layer installs it. Without one the built-in editor does nothing.
using CustomPropertyDialogRunner = std::function<void(CPrimitive* element, int32_t commandId)>;
void SetCustomPropertyDialogRunner(CustomPropertyDialogRunner runner);

// The element's set of the namespace as its namespaces map holds it (none is made); none without one.
CCustProps* FindElementValueSet(CPrimitive* element, const std::string& ns);

// Appends the procedure name of every line (LF or CR LF ended) that declares a Sub or a Function.
void ScanScriptProcedures(const std::string& text, std::vector<std::string>& list);
// For every element of the open scene, the procedures of its script property of the namespace;
// names repeat when several elements hold the same script.
void CollectScriptProcedures(const std::string& ns, const std::string& property, std::vector<std::string>& list);

// The canvas command "Set Message Properties": the internal namespace of the scene's global light
// element, edited like any other namespace. False without a light or a registry.
bool EditMessageProperties(CPrimitive* globalLight);

}  // namespace kesto
