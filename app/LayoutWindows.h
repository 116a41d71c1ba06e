#pragma once
// The windows the operator's layout keeps: one descriptor each, registered at start-up in a fixed
// order, by which a window is found (its view's class, or its title for a top-level dialog) and brought
// to the front for automation.

#include <string>
#include <vector>

namespace kesto {

struct LayoutWindowDescriptor {
  std::string name;       // the window's layout record
  std::string viewClass;  // the class of the window's view
  std::string title;      // a top-level dialog's title; empty for document windows
  unsigned command = 0;   // opens or toggles the window
  bool oneShot = false;   // opened by its command, never toggled off
  bool* flag = nullptr;   // the application's open flag, or none
};

// The descriptors in registration order; `flags` are the application's open flags in the order
// canvases, key-frame graph, time line, scene graph, scene tree, properties, playlist (none: no flags).
std::vector<LayoutWindowDescriptor> MakeLayoutWindowDescriptors(bool* const (&flags)[7]);
// The descriptor of that name, compared without regard to case; null when none has it.
const LayoutWindowDescriptor* FindLayoutDescriptor(const std::vector<LayoutWindowDescriptor>& list, const std::string& name);

}  // namespace kesto
