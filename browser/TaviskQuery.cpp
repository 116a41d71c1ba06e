/*
 * Fills a browser list with the still or clip names that match the search criteria. The criteria
 * become a filter text, the chosen server builds its file list from it, and each name is copied
 * into a new record that the list takes over.
 */
#include "browser/TaviskQuery.h"

#include <memory>

#include "browser/BrowserShell.h"
#include "outside/velmar2dcg/TaviskDDR.h"
#include "outside/velmar2dcg/TaviskFile.h"
#include "platform/Prompt.h"

namespace kesto {

bool QueryTaviskFiles(CTaviskList& list, const CBrowserSearchCriteria& criteria, bool stills,
                      const std::function<void(const std::string&)>& status) {
  std::string filter;
  if (criteria.GetSize() > 0) criteria.BuildWhere(filter);
  CTaviskFile store(CTaviskFile::kStillPort);
  CTaviskDDR recorder;
  // The cast gives both branches one type, so the reference binds to the chosen object itself and
  // not to a copy.
  CTaviskFile& server = stills ? store : static_cast<CTaviskFile&>(recorder);
  // Emptied before the query, so a failed one leaves no old entries behind.
  list.RemoveAll();
  int ok = 0;
  if (!filter.empty())
    ok = server.GenerateFileList(filter);
  else if (!stills)
    ok = server.GenerateFileList(std::string("[ID] < '9999'"));
  else
    ok = server.GenerateFileList(0, 9999);
  if (!ok) {
    char error[260] = {};
    if (server.GetLastHWError(error, sizeof error) && error[0] != '\0')
      AskUser(error, "Cannot Query Tavisk!", MB_OK | MB_ICONWARNING);
    else
      AskUser("Cannot Query Tavisk", "Kesto", MB_OK);
    return false;
  }
  const int count = server.FileListSize();
  const std::string text = std::to_string(count) + " Tavisk " + (stills ? "Stills" : "Clips") + " Found";
  if (status) {
    status(text);
  } else {
    GetBrowserShell().SetStatusText(text);
  }
  for (int i = 0; i < count; ++i) {
    auto record = std::make_unique<TaviskRecord>();
    server.FileListName(i, record->texts[1]);
    record->texts[5] = "Tavisk";
    record->state = 1;
    list.Append(std::move(record));
  }
  return true;
}

}  // namespace kesto
