#pragma once
// The font file fontconfig picks for a LOGFONTA's family, weight (bold from 600) and italic switch.

#include <string>

#include "platform/WinTypes.h"

// Empty when nothing matches. Uncached: callers keep their own table.
std::string MatchFontFile(const LOGFONTA& font);
