#pragma once
// The Tavisk stills and clips lists of the browser, read from the Tavisk still store (CTaviskFile) and
// the Tavisk recorder (CTaviskDDR) with the browser's Tavisk search criteria.

#include <functional>
#include <string>

#include "assets_db/AssetLists.h"
#include "assets_db/BrowserSearchCriteria.h"

namespace kesto {

// Fills the list with the still (stills true) or clip names the server gives for the criteria (all of
// them without criteria), each entry a record in state 1 with the source label "Tavisk". The status
// text "%d Tavisk Stills Found" or "... Clips Found" goes to `status` (the main window's when empty).
// On failure the server's error is shown ("Cannot Query Tavisk!") and false returned.
bool QueryTaviskFiles(CTaviskList& list, const CBrowserSearchCriteria& criteria, bool stills,
                      const std::function<void(const std::string&)>& status = {});

}  // namespace kesto
