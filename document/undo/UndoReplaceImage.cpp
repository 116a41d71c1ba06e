/*
 * Switches a node's picture between two states, in one of two ways fixed at construction. By file,
 * Step loads the old or new path into the element the node already has. Otherwise it exchanges the
 * node's element with the spare, which SetSpareElement must have supplied.
 */
#include "document/undo/UndoReplaceImage.h"

#include "document/TimelineDoc.h"
#include "elements/2DObjectPrimitive.h"
#include "scene/Node.h"

namespace kesto {

CUndoReplaceImage::CUndoReplaceImage(CNode* node, std::string oldName, std::string newName, bool byFile)
    : m_oldName(std::move(oldName)), m_newName(std::move(newName)), m_byFile(byFile) {
  SetKind(kKindNone);
  SetNode(node);
  Describe();
}

CUndoReplaceImage::~CUndoReplaceImage() {
  if (!m_spare) return;
  CTimelineDoc* doc = CTimelineDoc::GetActiveSceneDoc();
  // The context is restored only if preparing it succeeded; without an active document the spare
  // is still deleted.
  const bool made = doc && doc->PrepareContext();
  delete m_spare;
  if (made) doc->RestoreContext();
}

void CUndoReplaceImage::Describe() { SetText("Replace image \"" + m_oldName + "\" with \"" + m_newName + "\""); }

void CUndoReplaceImage::SetSpareElement(CPrimitive* element) {
  // Passing the current spare again must not delete it, or the member would point to freed memory.
  if (element == m_spare) return;
  delete m_spare;
  m_spare = element;
}

bool CUndoReplaceImage::Step(bool redo) {
  CNode* node = GetNode();
  if (!node || !node->GetPrimitive()) return false;
  CTimelineDoc* doc = CTimelineDoc::GetActiveSceneDoc();
  if (!m_byFile) {
    if (!m_spare) return false;
    // The displaced element becomes the new spare, so the next Step swaps it back whatever the
    // direction.
    m_spare = node->SetPrimitive(m_spare);
    // The image effect belongs to the node's picture, whichever element shows it.
    auto* leaving = dynamic_cast<C2DObjectPrimitive*>(m_spare);
    auto* arriving = dynamic_cast<C2DObjectPrimitive*>(node->GetPrimitive());
    // An effect the arriving element already has is kept. Detaching comes first, so the two
    // elements do not hold the same effect at once.
    if (leaving && arriving && leaving->GetEffect() && !arriving->GetEffect()) {
      C2DObjectEffect* effect = leaving->GetEffect();
      leaving->DetachImageEffect();
      arriving->AttachImageEffect(effect);
    }
  } else {
    auto* image = dynamic_cast<C2DObjectPrimitive*>(node->GetPrimitive());
    if (!image) return false;
    const std::string& path = redo ? m_newName : m_oldName;
    const bool made = doc && doc->PrepareContext();
    const bool loaded = image->LoadImage(path, false);
    if (made) doc->RestoreContext();
    if (!loaded) {
      if (doc) doc->Host().ShowTopMostWarning("Error Loading File " + path, redo ? "Redo Replace Image" : "Undo Replace Image");
      return false;
    }
  }
  if (doc) doc->NotifyViews(nullptr, kHintAttributes, node);
  return true;
}

}  // namespace kesto
