// The character the canvas is on: the code of the current 3D character, or of the character at the
// caret of the current text window. The TrueType character preview opens on it.
#include "canvas/MfcglView.h"
#include "document/TimelineDoc.h"
#include "elements/CharacterPrimitive.h"
#include "outside/velmar2dcg/LegacyRowBased.h"
#include "outside/velmar2dcg/MyElementObj.h"
#include "outside/velmar2dcg/Velmar2dCGDLObject.h"
#include "outside/velmar2dcg/Velmar2dCGWnd.h"
#include "scene/Node.h"
#include "text2d/Window2D.h"

namespace kesto {

int32_t CMfcglView::GetCurrentCharacterCode() const {
  CTimelineDoc* document = GetDocument();
  CNode* node = document ? document->GetCurrentNode() : nullptr;
  if (!node) node = GetCurrentNodePtr();
  CPrimitive* element = node ? node->GetPrimitive() : nullptr;
  if (!element) return -1;
  if (auto* character = dynamic_cast<CCharacterPrimitive*>(element)) return int32_t(character->code);
  auto* window = element->GetTypeId() == TypeWindow2D ? dynamic_cast<CWindow2D*>(element) : nullptr;
  if (!window) return -1;
  const ElementPtr at = window->Engine().DLObject().Active().CurrentElement();
  if (!at || at->GetKind() != CMyElementObj::kCharacter) return -1;
  return int32_t(at->GetCode());
}

}  // namespace kesto
