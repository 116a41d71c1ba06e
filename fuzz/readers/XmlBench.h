#pragma once
// An XML element written whole by the element writer, as the XML update's seeds and its round trip
// write it.
#include <sstream>
#include <string>

#include "scripting/xml/Element.h"

namespace kesto::fuzz {

inline std::string WrittenXml(vlm::CElement& top) {
  std::ostringstream out;
  if (top.WriteStartTag(out, 0, false)) {
    top.WriteContent(out, 0, false);
    top.WriteEndTag(out, 0, false);
  }
  return out.str();
}

}  // namespace kesto::fuzz
