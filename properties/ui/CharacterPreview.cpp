#include "properties/ui/CharacterPreview.h"

#include "canvas/MfcglView.h"
#include "document/TimelineDoc.h"

namespace kesto {

void TypePreviewCharacter(CMfcglView& view, int code, bool wide) {
  if (!wide) {
    view.OnChar(UINT(code), 1, 0);
    return;
  }
  const int32_t mode = view.GetInputMode();
  view.SetInputMode(CMfcglView::kInputUnicodePending);
  view.OnChar(UINT(code), 1, 0);
  view.SetInputMode(mode);
}

bool ApplyPreviewFaceToScene(CTimelineDoc* doc, const std::string& face,
                             const std::function<int(const LOGFONTA& font)>& spaceWidth) {
  if (!doc) return false;
  EFFPAR& effects = doc->GetStyleEffects();
  effects.SetBitmapFontPointer(nullptr);
  effects.m_BitmapFontLink = 0;
  doc->NotifyViews(nullptr, (1u << 16) | kHintStyleFont, const_cast<char*>(face.c_str()));
  if (!spaceWidth) return true;
  // The canvas's effect hint 4 is the face blur: the space width is kept on the style without one.
  const int width = spaceWidth(doc->GetStyleFont());
  if (width != effects.m_SpaceWidth) effects.m_SpaceWidth = width;
  return true;
}

}  // namespace kesto
