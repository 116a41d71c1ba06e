#pragma once
// How an XML update document's elements and attributes are read: local names without case, attribute
// names exactly, and the value kinds (integer, real, boolean, text, colour) with their lenient rules.

#include "scripting/xml/Element.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kesto {

// Element names without regard to case (ASCII letters only, as the vocabulary is ASCII).
bool IsXmlElement(const vlm::CElement& element, std::u16string_view name);
// An attribute by its exact name; none when absent.
const std::u16string* FindXmlAttribute(const vlm::CElement& element, std::u16string_view name);

// Raw values. An integer is optional white space and sign, then digits up to the first other
// character (0 without digits); a real reads the leading number (0 without one); a boolean is only
// "true" or "false" in any case; a colour is "0x" with eight hex digits, else an integer.
int32_t XmlInteger(std::u16string_view value);
double XmlReal(std::u16string_view value);
std::optional<bool> XmlBoolean(std::u16string_view value);
uint32_t XmlColour(std::u16string_view value);
// Names separated by tabs, line feeds, spaces or commas; no empty names.
std::vector<std::string> SplitXmlParams(std::string_view value);

// Attribute readers: each leaves the output as it is when the attribute is absent (or, for a
// boolean, unreadable) and answers whether it changed it.
bool ReadXmlInteger(const vlm::CElement& element, std::u16string_view name, int32_t* value);
bool ReadXmlReal(const vlm::CElement& element, std::u16string_view name, double* value);
bool ReadXmlBoolean(const vlm::CElement& element, std::u16string_view name, bool* value);
bool ReadXmlString(const vlm::CElement& element, std::u16string_view name, std::string* value);
bool ReadXmlColour(const vlm::CElement& element, std::u16string_view name, uint32_t* value);

}  // namespace kesto
