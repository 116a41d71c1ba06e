#pragma once
// The record commands of the browser's lists ("&Edit...", "&Delete", "Update") on the records a list
// has selected, through the document's record operations.

#include <vector>

#include "browser/BrowserDoc.h"

namespace kesto {

// Runs the command on the records at the indexes of the kind's list (fonts, messages or pictures);
// false for another command or kind, or without a record.
bool RunRecordCommand(CBrowserDoc& doc, int kind, UINT command, const std::vector<int>& indexes);

}  // namespace kesto
