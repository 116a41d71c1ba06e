// What the scene document asks of the main frame around it: the canvas frame's title after the scene's
// modified mark changed, and the find and replace texts its undo steps name.
#include "app/ui/ProgramFindReplace.h"
#include "app/ui/ProgramHosts.h"
#include "canvas/FBFrame.h"
#include "canvas/MfcglView.h"
#include "document/TimelineDoc.h"
#include "platform/TextCodec.h"
#include "text2d/FindReplace.h"

namespace kesto {

void ProgramDocumentHost::UpdateFrameTitle() {
  CTimelineDoc* document = CTimelineDoc::GetActiveSceneDoc();
  auto* canvas = document != nullptr ? dynamic_cast<CMfcglView*>(document->FindCanvasView()) : nullptr;
  if (CFBFrame* frame = canvas != nullptr ? canvas->GetParentFrame() : nullptr) frame->OnUpdateFrameTitle(false);
}

bool ProgramDocumentHost::GetFindReplaceTexts(std::string& find, std::string& replace) const {
  const CFindReplace* search = GetFindReplace();
  if (search == nullptr) return false;
  find = Utf16ToUtf8(search->FindText());
  replace = Utf16ToUtf8(search->ReplaceText());
  return true;
}

}  // namespace kesto
