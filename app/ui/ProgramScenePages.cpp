// The canvas's refreshes of the properties window's "Transition" and "Playout" pages: the pages the
// properties window made last, while their windows exist.

#include "app/ui/ProgramScenePages.h"

#include "app/ui/ProgramHosts.h"
#include "document/TimelineDoc.h"
#include "properties/MessagePropPage.h"
#include "properties/PlayoutPropPg.h"

namespace kesto {

void RefreshScenePages(CTimelineDoc& document) {
  if (CMessagePropPage* page = CMessagePropPage::Live()) page->OnSceneChanged(document, kHintRefreshAll);
  if (CPlayoutPropPg* page = CPlayoutPropPg::Live()) page->OnSceneChanged(document, kHintRefreshAll);
}

// A page's own edit that reaches the canvas does not refresh that page under it.
void ProgramCanvasViewHost::RefreshPropertyPage() {
  if (CTimelineDoc* document = GetActiveSceneDoc()) RefreshScenePages(*document);
}

void ProgramCanvasViewHost::SelectPlayoutScene(CSceneGraph* scene) {
  if (CPlayoutPropPg* page = CPlayoutPropPg::Live(); page && page->WindowExists()) page->SelectScene(scene);
}

}  // namespace kesto
