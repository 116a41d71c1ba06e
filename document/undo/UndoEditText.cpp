#include "document/undo/UndoEditText.h"

#include <map>

#include "document/TimelineDoc.h"
#include "document/undo/UndoMod2DWindowKF.h"
#include "scene/Node.h"
#include "text2d/Window2D.h"

namespace kesto {

namespace {

// Phrases that are the same with and without a template; a trailing T takes the template name.
struct EditPhrase {
  const char* text;
  bool withTemplate;
};

const std::map<int32_t, EditPhrase>& PlainPhrases() {
  static const std::map<int32_t, EditPhrase> phrases = {
      {3, {": paste characters", false}},
      {5, {": change color", false}},
      {6, {": change font", false}},
      {7, {": change effect", false}},
      {8, {": change effect", false}},
      {10, {": align", false}},
      {12, {": resize width", false}},
      {13, {": resize height", false}},
      {14, {": backspace in template window \"", true}},
      {15, {": add template", false}},
      {16, {": delete object in template window \"", true}},
      {17, {": move objects in template window \"", true}},
      {18, {": change effects in template window \"", true}},
      {19, {": add row", false}},
      {20, {": delete row", false}},
      {21, {": add row in template window \"", true}},
      {22, {": delete row in template window \"", true}},
      {23, {": row justification in template window \"", true}},
      {24, {": page-center justification in template window \"", true}},
      {28, {": choose Word Wrap in template window \"", true}},
      {29, {": choose Auto Erase in template window \"", true}},
      {30, {": choose Numeric in template window \"", true}},
      {31, {": shift character in template window \"", true}},
      {32, {": super shift character in template window \"", true}},
      {33, {": shift row", false}},
      {34, {": shift row in template window \"", true}},
      {41, {": expand row", false}},
      {42, {": squeeze row", false}},
      {43, {": squeeze word right", false}},
      {44, {": squeeze word left", false}},
      {45, {": row swap", false}},
      {46, {": row swap in template", false}},
      {47, {": align templates left", false}},
      {48, {": align templates right", false}},
      {49, {": align templates top", false}},
      {50, {": align templates bottom", false}},
      {51, {": delete row tab", false}},
      {52, {": insert row tab", false}},
      {53, {": move row tab", false}},
      {54, {": shift character", false}},
      {55, {": left justify row", false}},
      {56, {": right justify row", false}},
      {57, {": center row", false}},
      {58, {": center page", false}},
      {59, {": Tab key", false}},
      {60, {": spell check", false}},
      {61, {": row split", false}},
      {62, {": change template background", false}},
      {63, {": swap row priorities", false}},
      {64, {": change template", false}},
      {65, {": convert all characters to upper-case", false}},
  };
  return phrases;
}

// Codes with a second phrase inside a template window.
const std::map<int32_t, std::pair<const char*, const char*>>& TemplatePhrases() {
  static const std::map<int32_t, std::pair<const char*, const char*>> phrases = {
      {1, {": move character", ": move template window \""}},
      {2, {": delete character", ": delete template window \""}},
      {4, {": resize characters", ": resize template window \""}},
  };
  return phrases;
}

std::string TemplateNameOf(CWindow2D* window, int32_t index) {
  if (!window || index < 0) return " ";
  CLegacyRowBased* region = window->Engine().DLObject().Elements().GetTextRegionPtr(index + 1);
  return region && !region->m_Name.empty() ? region->m_Name : " ";
}

}  // namespace

std::string CUndoEditText::Phrase(int32_t code, int32_t templateIndex, const std::string& templateName,
                                  const std::string& addedText, const std::string& find,
                                  const std::string& replace) {
  const std::string t = templateName + "\"";
  const std::string x = addedText + "\"";
  const bool inTemplate = templateIndex >= 0;
  if (auto it = TemplatePhrases().find(code); it != TemplatePhrases().end())
    return inTemplate ? it->second.second + t : it->second.first;
  switch (code) {
    case 9: return inTemplate ? ": add template window \"" + t : ": add character \"" + x;
    case 36:
    case 38: return ": replace \"" + find + "\" with \"" + replace + "\".";
    case 37: return ": replace all \"" + find + "\" with \"" + replace + "\".";
    case 39: return addedText.empty() ? ": add 2D bitmap" : ": add 2D bitmap \"" + x;
    case 40: return ": add character \"" + x + " in template window \"" + t;
    default: break;
  }
  if (auto it = PlainPhrases().find(code); it != PlainPhrases().end())
    return it->second.withTemplate ? it->second.text + t : it->second.text;
  return ": modify text";
}

CUndoEditText::CUndoEditText(CNode* node) {
  SetKind(kKindEditText);
  SetNode(node);
}

CUndoEditText::~CUndoEditText() {
  if (!m_ownsEngineRecord) return;
  if (CWindow2D* window = undo::TextWindowOf(GetNode())) window->Engine().DLObject().DeleteUndoEvent();
}

void CUndoEditText::Release(CUndoEvent* trigger) {
  auto* edit = dynamic_cast<CUndoEditText*>(trigger);
  if (edit && edit->GetNode() == GetNode()) m_ownsEngineRecord = false;
}

void CUndoEditText::Describe() {
  CNode* node = GetNode();
  CWindow2D* window = undo::TextWindowOf(node);
  if (window) m_engineUndoIndex = window->Engine().DLObject().UndoEventIndex();
  std::string find, replace;
  if (CTimelineDoc* doc = CTimelineDoc::GetActiveSceneDoc()) doc->Host().GetFindReplaceTexts(find, replace);
  SetText((node ? node->GetName() : std::string()) +
          Phrase(m_editCode, m_templateIndex, TemplateNameOf(window, m_templateIndex), m_addedText, find, replace));
}

bool CUndoEditText::Step(bool redo) {
  CWindow2D* window = undo::TextWindowOf(GetNode());
  if (!window) return true;
  window->Engine().m_bEdited = true;
  CVelmar2dCGDLObject& engine = window->Engine().DLObject();
  if (redo)
    engine.Redo();
  else
    engine.Undo();
  CTimelineDoc* doc = CTimelineDoc::GetActiveSceneDoc();
  ITimelineCanvas* canvas = doc ? doc->GetCanvas() : nullptr;
  if (!canvas) return true;
  canvas->AttachTemplateBar(window, true);
  const int32_t code = m_editCode;
  const bool refresh = redo ? (code == 3 || code == 9 || code == 15) : (code == 2 || code == 3 || code == 16);
  if (engine.InTemplate() && refresh) canvas->RefreshDependentNodes(window, true);
  return true;
}

bool CUndoEditText::Undo() { return Step(false); }

bool CUndoEditText::Redo() { return Step(true); }

}  // namespace kesto
