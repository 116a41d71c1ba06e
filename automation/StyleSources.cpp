#include "automation/StyleSources.h"

#include "automation/NodeProxy.h"
#include "scene/Node.h"
#include "scene/Primitive.h"
#include "text2d/Window2D.h"

namespace kesto {

namespace {

CWindow2D* WindowOfNode(CNode* node) {
  CPrimitive* element = node ? node->GetPrimitive() : nullptr;
  return element && element->GetTypeId() == TypeWindow2D ? dynamic_cast<CWindow2D*>(element) : nullptr;
}

class WindowStyleSource : public IFontStyleSource {
public:
  explicit WindowStyleSource(LiveMarkPtr mark) : m_mark(std::move(mark)) {}

  bool Read(LOGFONTA& font, EFFPAR& eff) override {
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
    NotifyNodeViews(node.get(), kNodeChangedHint);
    return true;
  }

private:
  LiveMarkPtr m_mark;
};

}  // namespace

std::shared_ptr<IFontStyleSource> MakeWindowStyleSource(LiveMarkPtr nodeMark) {
  if (!nodeMark) return nullptr;
  return std::make_shared<WindowStyleSource>(std::move(nodeMark));
}

}  // namespace kesto
