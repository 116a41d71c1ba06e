#pragma once
// The record of message 1624, the custom call of an element: which text field, where the text comes
// from and how it goes in. Remote control (the N form of its template data) and automation (a node's
// continuous update) both send it; the canvas hands it to the element of the node.

#include <cstdint>
#include <string>

namespace kesto {

struct ElementCallRecord {
  int32_t value = 0;  // the field: -1 all, 0 the free text, n template field n
  int32_t kind = 1;   // the source: 1 the text itself, 2 a file named by the text
  int32_t mode = 1;   // 1 replaces, 2 appends (continuous update)
  std::u16string text;
};

}  // namespace kesto
