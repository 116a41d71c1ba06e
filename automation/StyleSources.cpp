/*
 * Gives font objects access to a style that belongs to a text window or to the bound canvas view's
 * document. Both sources look their owner up again on each Read and Write and keep no pointer to
 * it, so a font object may outlive the owner and then gets false. ApplyStyleThroughCanvas takes
 * another path: it sends the style through the view's update hints.
 */
#include "automation/StyleSources.h"

#include "automation/CanvasProxy.h"
#include "automation/NodeProxy.h"
#include "canvas/MfcglView.h"
#include "document/TimelineDoc.h"
#include "scene/Node.h"
#include "scene/Primitive.h"
#include "text2d/Window2D.h"

namespace kesto {

namespace {

// The type id is compared first, so the cast is tried only on text window primitives; a null node
// gives null.
CWindow2D* WindowOfNode(CNode* node) {
  CPrimitive* element = node ? node->GetPrimitive() : nullptr;
  return element && element->GetTypeId() == TypeWindow2D ? dynamic_cast<CWindow2D*>(element) : nullptr;
}

class WindowStyleSource : public IFontStyleSource {
public:
  explicit WindowStyleSource(LiveMarkPtr mark) : m_mark(std::move(mark)) {}

  bool Read(LOGFONTA& font, EFFPAR& eff) override {
    // The hold is kept in a local for the whole call, because the window pointer comes from its
    // node.
    NodeHold node = NodeHold::FromMark(m_mark);
    CWindow2D* window = WindowOfNode(node.get());
    if (window == nullptr) return false;
    font = window->WindowFont();
    eff = window->WindowEffects();
    return true;
  }

  bool Write(const LOGFONTA& font, const EFFPAR& eff) override {
    NodeHold node = NodeHold::FromMark(m_mark);
    CWindow2D* window = WindowOfNode(node.get());
    if (window == nullptr) return false;
    window->WindowFont() = font;
    window->WindowEffects() = eff;
    // The records are changed in place, so the node's views have to be told.
    NotifyNodeViews(node.get(), kNodeChangedHint);
    return true;
  }

private:
  LiveMarkPtr m_mark;
};

class CanvasDocumentStyleSource : public IFontStyleSource {
public:
  bool Read(LOGFONTA& font, EFFPAR& eff) override {
    CTimelineDoc* document = Document();
    if (document == nullptr) return false;
    font = document->GetStyleFont();
    eff = document->GetStyleEffects();
    return true;
  }
  // Sets the document's current style only; no hint goes to the view.
  bool Write(const LOGFONTA& font, const EFFPAR& eff) override {
    CTimelineDoc* document = Document();
    if (document == nullptr) return false;
    document->GetStyleFont() = font;
    document->GetStyleEffects() = eff;
    return true;
  }

private:
  static CTimelineDoc* Document() {
    CMfcglView* view = GetBoundCanvasView();
    return view ? view->GetDocument() : nullptr;
  }
};

}  // namespace

std::shared_ptr<IFontStyleSource> MakeCanvasDocumentStyleSource() {
  return std::make_shared<CanvasDocumentStyleSource>();
}

bool ApplyStyleThroughCanvas(const LOGFONTA& font, const EFFPAR& eff) {
  CMfcglView* view = GetBoundCanvasView();
  if (view == nullptr || view->GetDocument() == nullptr) return false;
  // OnUpdate gets pointers to local copies, so the marker is never set in the caller's record.
  LOGFONTA givenFont = font;
  EFFPAR givenEffects = eff;
  givenEffects.m_AutomationMarker = 1;
  // Hints 9 and 12 with sub-kind 0 carry a whole font record and a whole effect record.
  view->OnUpdate(nullptr, kHintStyleFont, &givenFont);
  view->OnUpdate(nullptr, kHintStyleEffects, &givenEffects);
  // The document's style can have taken the marker over with the record, so it is cleared once
  // both hints are done.
  view->GetDocument()->GetStyleEffects().m_AutomationMarker = 0;
  return true;
}

std::shared_ptr<IFontStyleSource> MakeWindowStyleSource(LiveMarkPtr nodeMark) {
  if (!nodeMark) return nullptr;
  return std::make_shared<WindowStyleSource>(std::move(nodeMark));
}

}  // namespace kesto
