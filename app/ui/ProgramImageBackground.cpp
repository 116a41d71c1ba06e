// The image element's question of which scene's background it is: a background picture read without a
// path of its own is pooled under the name of the scene the active document shows.

#include "app/ui/ProgramHosts.h"
#include "document/TimelineDoc.h"
#include "scene/SceneElements.h"
#include "scene/SceneGraph.h"

namespace kesto {

int32_t ProgramImageElementHost::ActiveBackgroundSceneNumber(const CPrimitive* element) const {
  CTimelineDoc* document = m_documents.GetActiveSceneDoc();
  CSceneGraph* graph = document != nullptr ? document->GetSceneGraph() : nullptr;
  if (element == nullptr || graph == nullptr || graph->GetBackground() != element) return -1;
  CSceneElements* record = graph->GetRecord();
  return record != nullptr ? record->GetSerial() : -1;
}

}  // namespace kesto
