#include "document/undo/UndoEraseAllText.h"

#include "document/TimelineDoc.h"
#include "document/undo/UndoMod2DWindowKF.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "text2d/Window2D.h"

namespace kesto {

template <class Step>
bool CUndoEraseAllText::EachWindow(Step&& step) {
  CTimelineDoc* doc = CTimelineDoc::GetActiveSceneDoc();
  CSceneGraph* scene = doc ? doc->GetSceneGraph() : nullptr;
  if (!scene || scene->GetNodeCount() == 0) return false;
  for (CNode* node = scene->GetNextNode(nullptr); node; node = scene->GetNextNode(node))
    if (undo::TextWindowOf(node)) step(node);
  return true;
}

CUndoEraseAllText::CUndoEraseAllText() : CUndoEraseTextInWindow(nullptr) {
  SetKind(kKindEraseAllText);
  SetText("Erase all text in 2D Windows.");
  EachWindow([this](CNode* node) {
    undo::TextWindowOf(node)->Engine().DLObject().EraseAllText();
    RecordRows(node);
  });
}

bool CUndoEraseAllText::Undo() {
  const bool done = EachWindow([this](CNode* node) {
    UndoErase(node);
    RestoreRows(node);
  });
  if (done)
    if (CTimelineDoc* doc = CTimelineDoc::GetActiveSceneDoc()) doc->NotifyViews(nullptr, kHintRefreshAll, nullptr);
  return done;
}

bool CUndoEraseAllText::Redo() {
  const bool done = EachWindow([this](CNode* node) {
    RedoErase(node);
    EraseRows(node);
  });
  if (done)
    if (CTimelineDoc* doc = CTimelineDoc::GetActiveSceneDoc()) doc->NotifyViews(nullptr, kHintRefreshAll, nullptr);
  return done;
}

}  // namespace kesto
