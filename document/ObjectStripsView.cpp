/*
 * Keeps two strips, one for 3D objects and one for templates, in step with the document's selected
 * node. The view registers with the document, whose hints arrive in OnUpdate and go on to Follow,
 * which switches, refreshes or drops the element each strip holds. The strips hold plain element
 * pointers, so these must be cleared before their node is freed; DropLostElements clears those
 * whose element is no longer in the scene.
 */
#include "document/ObjectStripsView.h"

#include "document/TimelineDoc.h"
#include "elements/3DObjectPrimitive.h"
#include "elements/3DTemplate.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"

namespace kesto {

CObjectStripsView::CObjectStripsView(CTimelineDoc* doc, C3DObjectDialog& objectDialog,
                                     C3DTemplateBarDialog& templateBar, Flags flags)
    : m_doc(doc), m_object(objectDialog), m_template(templateBar), m_flags(std::move(flags)) {
  if (m_doc) m_doc->AddView(this);
}

CObjectStripsView::~CObjectStripsView() { DetachDocument(); }

// Clearing m_doc lets this run twice, as it does when the destructor follows an explicit call. The
// destructor still uses both dialogs, so they must outlive the view.
void CObjectStripsView::DetachDocument() {
  if (m_doc) m_doc->RemoveView(this);
  m_doc = nullptr;
  m_object.SetElement(nullptr);
  m_template.SetElement(nullptr);
}

void CObjectStripsView::FollowSelection(CNode* node) {
  CPrimitive* element = node ? node->GetPrimitive() : nullptr;
  // The cast gives null for a null element or another type, so a null node hides both strips.
  if (auto* model = dynamic_cast<C3DObjectPrimitive*>(element)) {
    m_object.SetElement(model);
    m_object.Refresh();
    // An empty showObject function counts as off, so the strip then stays hidden but still holds
    // the new element.
    if (!m_object.IsVisible() && m_flags.showObject && m_flags.showObject()) m_object.ShowStrip();
  } else if (m_object.IsVisible()) {
    m_object.HideStrip();
  }
  if (auto* text = dynamic_cast<C3DTemplate*>(element)) {
    m_template.SetElement(text);
    m_template.Refresh();
    if (m_flags.showTemplate && m_flags.showTemplate()) m_template.ShowBar();
  } else if (m_template.IsVisible()) {
    m_template.HideBar();
  }
}

void CObjectStripsView::OnShowObjectCommand(bool on) {
  if (!on) {
    m_object.HideStrip();
    return;
  }
  // The object strip opens with whatever element it already holds, or with none.
  if (m_object.GetElement()) m_object.Refresh();
  m_object.ShowStrip();
}

void CObjectStripsView::OnShowTemplateCommand(bool on) {
  if (!on) {
    m_template.HideBar();
    return;
  }
  // Unlike the object strip, this one reads the document's current node again and stays as it is
  // when that node is not a template.
  CNode* current = m_doc ? m_doc->GetCurrentNode() : nullptr;
  auto* text = current ? dynamic_cast<C3DTemplate*>(current->GetPrimitive()) : nullptr;
  if (!text) return;
  m_template.SetElement(text);
  m_template.Refresh();
  m_template.ShowBar();
}

void CObjectStripsView::DropLostElements() {
  CSceneGraph* graph = m_doc ? m_doc->GetSceneGraph() : nullptr;
  // Compared by address only: an element the scene has freed is never read.
  auto lost = [graph](const CPrimitive* element) {
    if (!element) return false;
    // Without a scene, any element still held counts as lost.
    if (!graph) return true;
    for (CNode* node = graph->GetNextNode(nullptr); node; node = graph->GetNextNode(node))
      if (node->GetPrimitive() == element) return false;
    return true;
  };
  if (lost(m_object.GetElement())) {
    if (m_object.IsVisible()) m_object.HideStrip();
    m_object.SetElement(nullptr);
  }
  if (lost(m_template.GetElement())) {
    if (m_template.IsVisible()) m_template.HideBar();
    m_template.SetElement(nullptr);
  }
}

void CObjectStripsView::OnUpdate(ITimelineView* sender, uint32_t hint, void* object) {
  Follow(sender, hint, object);
  // Called after Follow, so the callback sees the strips in their new state, whatever the hint
  // was.
  if (m_flags.changed) m_flags.changed();
}

void CObjectStripsView::Follow(ITimelineView* sender, uint32_t hint, void* object) {
  (void)sender;
  // Only the low 16 bits select the case: 0x00020005 is handled as code 5.
  const uint32_t code = hint & 0xFFFF;
  if (code == kHintNodeDeleted || code == kHintBatchBegin) {
    // The node goes after this hint: a strip showing it lets it go now.
    auto* node = static_cast<CNode*>(object);
    if (node && m_object.GetElement() && m_object.GetElement()->GetNode() == node) {
      if (m_object.IsVisible()) m_object.HideStrip();
      m_object.SetElement(nullptr);
    }
    if (node && m_template.GetElement() && m_template.GetElement()->GetNode() == node) {
      if (m_template.IsVisible()) m_template.HideBar();
      m_template.SetElement(nullptr);
    }
    // At the start of a batch both elements are dropped, whichever node the hint names and even if
    // it names none.
    if (code == kHintBatchBegin) {
      m_object.SetElement(nullptr);
      m_template.SetElement(nullptr);
    }
    return;
  }
  if (code == kHintSelectNode) {
    FollowSelection(static_cast<CNode*>(object));
    return;
  }
  // Runs before the null check, so hints without a node also clear lost elements, and before the
  // GetNode calls below, which would otherwise read a freed element.
  DropLostElements();
  auto* node = static_cast<CNode*>(object);
  if (!node) return;
  // The current node was replaced: the strips follow the new one.
  if (code == kHintNodeAdded) {
    FollowSelection(node);
    return;
  }
  // An element's properties changed, or its dialogs must refresh: the strip that shows it reads it again.
  if (code == kHintTiming || code == kHintContent) {
    if (m_object.GetElement() && m_object.GetElement()->GetNode() == node) m_object.Refresh();
    else if (m_template.GetElement() && m_template.GetElement()->GetNode() == node) m_template.Refresh();
  }
}

}  // namespace kesto
