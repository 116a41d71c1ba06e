#pragma once
// The canvas's custom-property commands in the running program: the element menus list the property
// namespaces that apply to the element, and a namespace's command opens its editor on the target the
// element stands for.

#include <cstdint>

namespace kesto {

class CanvasMenu;
class CMfcglView;
class CPrimitive;

// The namespace items of the element's type, added to an element menu.
void AddNamespaceItems(CanvasMenu& menu, int32_t typeId);

// The element whose values a namespace command edits, and the type it is registered under: cameras and
// lights edit the scene's property object (its global light); a custom object takes the type registered
// for its class name; any other element is its own target. Null without a current element.
CPrimitive* CustomPropertyTarget(CMfcglView& view, int32_t* typeId);

// Installs the canvas's editors of namespace commands and of the message properties; the removal is
// for the program's end.
void InstallCustomPropertyCommands();
void RemoveCustomPropertyCommands();

}  // namespace kesto
