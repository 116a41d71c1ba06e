// What a script's CtrlRecord asks to record, read from its first argument.
#include <algorithm>
#include <cctype>

#include "automation/KestoObject.h"

namespace kesto {
namespace {

// The lambda takes unsigned char because tolower is undefined for negative values, which a plain
// char above 127 could give.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return text;
}

}  // namespace

CtrlRecordChoice ChooseCtrlRecord(const Variant& what) {
  if (what.Type() != VT_BSTR) return CtrlRecordChoice::WithOptions;
  const std::string lower = Lower(what.Str());
  // Blanks are dropped for the searches, so "All Text" becomes "alltext" and matches.
  std::string compact = lower;
  compact.erase(std::remove_if(compact.begin(), compact.end(), [](unsigned char c) { return std::isspace(c) != 0; }),
                compact.end());
  if (compact.find("templatedata") != std::string::npos) return CtrlRecordChoice::TemplateData;
  // Tested before the text choices, so a text naming both a scene tree and the cursor gives
  // WithOptions, not CursorToEnd.
  if (compact.find("scenetree") != std::string::npos) return CtrlRecordChoice::WithOptions;
  if (compact.find("alltext") != std::string::npos) return CtrlRecordChoice::AllText;
  if (compact.find("cursor") != std::string::npos) return CtrlRecordChoice::CursorToEnd;
  if (lower == "currentrow") return CtrlRecordChoice::CurrentRow;
  return CtrlRecordChoice::WithOptions;
}

}  // namespace kesto
