#pragma once
// The helpers of custom-property editing that the property grid and the canvas share: where an
// element's value set of a namespace lives, and the Sub and Function names that script-valued
// properties declare (the choices of procedure-name properties).

#include <string>
#include <vector>

namespace kesto {

class CCustProps;
class CPrimitive;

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
