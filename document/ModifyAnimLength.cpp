/*
 * Rescales a scene's timeline to a new length in frames. The constructor records the present
 * length and whether anything is selected, the public fields are then edited, and Apply checks
 * them, scales through the scene graph and notifies the views.
 */
#include "document/ModifyAnimLength.h"

#include <vector>

#include "document/TimelineDoc.h"
#include "scene/SceneGraph.h"

namespace kesto {

CModifyAnimLength::CModifyAnimLength(CTimelineDoc& document) : m_document(document) {
  CSceneGraph* graph = document.GetSceneGraph();
  if (graph == nullptr) return;
  // Frames count from 0, so a last out-frame of 299 means a length of 300.
  m_currentLength = graph->GetLastOutFrameFiltered(false) + 1;
  m_hasSelection = graph->GetNextSelected(nullptr) != nullptr;
  length = m_currentLength;
}

bool CModifyAnimLength::Apply() {
  CSceneGraph* graph = m_document.GetSceneGraph();
  if (graph == nullptr || length < kMinimumLength || length > kMaximumLength) return false;
  // The whole scene is left alone at its own length; the selected objects scale from their own end.
  if (!selectedOnly && length == m_currentLength) return false;
  if (graph->IsPlaying(false, false)) return false;
  std::vector<CNode*> selected;
  // Collected afresh, since the selection may have changed since construction.
  if (selectedOnly) {
    for (CNode* node = graph->GetNextSelected(nullptr); node != nullptr; node = graph->GetNextSelected(node))
      selected.push_back(node);
    if (selected.empty()) return false;
  }
  graph->ScaleTimeline(length, selectedOnly ? &selected : nullptr, kScaleOptions + (selectedOnly ? kSelectionOption : 0));
  m_document.NotifyViews(nullptr, kHintTiming, nullptr);
  return true;
}

}  // namespace kesto
