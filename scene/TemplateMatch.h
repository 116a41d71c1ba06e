#pragma once
// A template field found by its link: what automation and the template bar need to reach a
// data-linked field. A text window's field gives the window, its region and the region's element in
// the window's text; any other field gives the element that bears the link.

#include <cstdint>

// The text engine's own types (global namespace).
class CLegacyRowBased;
class CMyElementObj;

namespace kesto {

class CNode;
class CPrimitive;

struct TemplateMatch {
  CNode* node = nullptr;
  CPrimitive* element = nullptr;
  ::CLegacyRowBased* region = nullptr;  // a text window's field, or none
  int32_t regionIndex = -1;           // the field's place among the window's regions
  ::CMyElementObj* textElement = nullptr;
};

}  // namespace kesto
