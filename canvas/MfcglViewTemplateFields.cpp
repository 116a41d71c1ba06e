// The template fields of a scene as remote control, the template view and the canvas read and fill
// them: collected in field order (numbered text regions of text windows, then the 3D templates
// numbered from 101 in drawing order), reported as four parallel lists, and set one by one or from a
// list of texts.

#include <algorithm>
#include <cstdio>

#include "canvas/MfcglView.h"
#include "canvas/MfcglViewHost.h"
#include "document/TimelineDoc.h"
#include "elements/3DTemplate.h"
#include "outside/velmar2dcg/LegacyRow.h"
#include "outside/velmar2dcg/LegacyRowBased.h"
#include "outside/velmar2dcg/MyDisplayData.h"
#include "outside/velmar2dcg/MyElementOL.h"
#include "outside/velmar2dcg/Velmar2dCGDLObject.h"
#include "outside/velmar2dcg/Velmar2dCGWnd.h"
#include "outside/velmar2dcg/WordManager.h"
#include "playout/FrameBuffer.h"
#include "playout/SceneManager.h"
#include "render_device/GL.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "text2d/Window2D.h"

namespace kesto {

namespace {

constexpr char16_t kRowBreak = 13;
// The code unit a list of field texts uses for a line break.
constexpr char16_t kListLineBreak = 4;

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

// The region kinds whose rows also lose their leading blanks.
bool DropsLeadingBlanks(int32_t kind) { return kind == 1 || kind == 3 || kind == 4; }

constexpr int32_t kRedLock = 3;

// Keeps the list sorted by number: an unnumbered field goes to the end, a numbered one right after the
// last numbered field with a smaller number (so a later equal number comes first), else to the front.
void InsertTemplateField(std::vector<CMfcglView::TemplateFieldRef>& list, const CMfcglView::TemplateFieldRef& field) {
  if (field.number < 0) {
    list.push_back(field);
    return;
  }
  for (size_t i = list.size(); i-- > 0;) {
    if (list[i].number >= 0 && list[i].number < field.number) {
      list.insert(list.begin() + std::ptrdiff_t(i + 1), field);
      return;
    }
  }
  list.insert(list.begin(), field);
}

// Every template field of the scene in node order (red-locked nodes left out in playout mode): each
// template region of a text window (region 1 and up) and each 3D template.
template <class Visit>
void WalkTemplateFields(CSceneGraph& graph, Visit&& visit) {
  ICanvasViewHost& viewHost = canvas::ViewHost();
  const bool playout = viewHost.IsPlayoutMode();
  for (CNode* n = graph.GetNextNode(nullptr); n; n = graph.GetNextNode(n)) {
    if (playout && viewHost.GetPlayoutLevel(n) >= kRedLock) continue;
    CPrimitive* element = n->GetPrimitive();
    if (auto* window = dynamic_cast<CWindow2D*>(element)) {
      CMyElementOL& regions = window->Engine().DLObject().Elements();
      for (int32_t r = 1; r < regions.GetNumberOfTextRegions(); ++r) visit(n, window, r, regions.GetTextRegionPtr(r), nullptr);
      continue;
    }
    if (auto* characters = dynamic_cast<C3DTemplate*>(element)) visit(n, nullptr, 0, nullptr, characters);
  }
}

// The scene whose fields are gathered: with kFieldsShownScene the one on the channel's output side while
// that side is in use, else the canvas side's; otherwise the canvas's active scene.
CSceneGraph* FieldsScene(const CMfcglView& view, int32_t flags) {
  if (!(flags & CMfcglView::kFieldsShownScene)) return view.GetActiveSceneGraph();
  CFrameBuffer* channel = view.GetCurrentFrameBuffer();
  CSceneManager* side = !channel ? nullptr : channel->IsOutputSwapped() ? channel->GetOutputSceneManager()
                                                                       : channel->GetCanvasSceneManager();
  return side ? side->GetCurrentSceneGraph() : nullptr;
}

}  // namespace

std::vector<CMfcglView::TemplateFieldRef> CMfcglView::CollectTemplateFieldsOf(int32_t* count, int32_t flags) const {
  std::vector<TemplateFieldRef> list;
  const bool numberedOnly = (flags & kFieldsNumberedOnly) != 0;
  CSceneGraph* graph = FieldsScene(*this, flags);
  if (!GetDocument() || !graph) return list;
  int32_t seen = 0;
  int32_t nextTemplate = kFirst3DTemplateField;
  WalkTemplateFields(*graph, [&](CNode* n, CWindow2D* window, int32_t r, CLegacyRowBased* region, C3DTemplate* characters) {
    if (window) {
      ++seen;
      const int32_t number = region ? region->m_nNumber : -1;
      if (numberedOnly && number < 0) return;
      InsertTemplateField(list, TemplateFieldRef{n, window, r, nullptr, number});
      return;
    }
    if (numberedOnly) return;
    ++seen;
    InsertTemplateField(list, TemplateFieldRef{n, nullptr, 0, characters, nextTemplate++});
  });
  if (count) *count = seen;
  return list;
}


std::u16string CMfcglView::TemplateFieldText(const CLegacyRowBased& region) {
  auto& rows = const_cast<CLegacyRowBased&>(region);
  const uint16_t generation = region.EraseGeneration();
  const bool dropLeading = DropsLeadingBlanks(region.m_Settings.m_Justification);
  std::u16string text;
  for (int p = 0; const Paragraph* row = rows.GetParagraph(p); ++p) {
    if (p > 0) text += kRowBreak;
    std::u16string held;  // blanks wait for a visible character of the same row
    bool visibleSeen = false;
    for (const CLegacyRowEntry& entry : row->entries) {
      if (!entry.m_Element || !entry.IsLive(generation)) continue;
      const char16_t code = entry.m_Element->GetCode();
      if (code == 0) continue;
      if (IsBlank(code)) {
        if (visibleSeen || !dropLeading) held += code;
        continue;
      }
      text += held;
      held.clear();
      text += code;
      visibleSeen = true;
    }
  }
  // Rows hold right-to-left runs in the order they show; the field's text reads them in their own order.
  CWordManager::TurnRightToLeftRuns(text);
  return text;
}

std::vector<CMfcglView::TemplateFieldRef> CMfcglView::CollectTemplateFields(int32_t* count, bool numberedOnly) const {
  return CollectTemplateFieldsOf(count, numberedOnly ? kFieldsNumberedOnly : 0);
}

CMfcglView::TemplateFieldLists CMfcglView::GetTemplateFields(int32_t flags) {
  TemplateFieldLists lists;
  int32_t count = 0;
  for (const TemplateFieldRef& field : CollectTemplateFieldsOf(&count, flags)) {
    if (field.characters) {
      lists.texts.push_back(field.characters->GetTextBstr(false));
      lists.names.push_back(field.node ? field.node->GetName() : std::string());
      lists.numbers.emplace_back();
      std::string unique;
      if (field.node) field.node->GetUniqueName(unique, false);
      lists.identifiers.push_back(unique);
      continue;
    }
    CLegacyRowBased* region = field.window->Engine().DLObject().Elements().GetTextRegionPtr(field.region);
    lists.texts.push_back(region ? TemplateFieldText(*region) : std::u16string());
    lists.names.push_back(region ? region->m_Name : std::string());
    lists.numbers.push_back(std::to_string(field.number));
    lists.identifiers.push_back(region ? region->PropertyGUID() : std::string());
  }
  if (count != m_nTemplateFieldsFound) m_nTemplateFieldsFound = count;
  return lists;
}

bool CMfcglView::SetTemplateField(int32_t index, const std::u16string& text, bool byNumber) {
  return SetTemplateFieldIn(CollectTemplateFieldsOf(nullptr, 0), index, text, byNumber);
}

std::string CMfcglView::EscapedFieldText(const std::u16string& text) {
  std::string escaped;
  escaped.reserve(text.size() * 6);
  char unit[16];
  for (char16_t c : text) {
    std::snprintf(unit, sizeof unit, "\\u%d", int(c));
    escaped += unit;
  }
  return escaped;
}

bool CMfcglView::IsLiveTextWindow(const CWindow2D& window) {
  const int kind = window.GetWindowKind();
  return window.IsScenePlaying() && kind >= CWindow2D::kText && kind <= CWindow2D::kRoll;
}

bool CMfcglView::SetTemplateFieldIn(const std::vector<TemplateFieldRef>& fields, int32_t index,
                                    const std::u16string& text, bool byNumber) {
  std::vector<const TemplateFieldRef*> matches;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (byNumber ? fields[i].number == index : int32_t(i) == index) matches.push_back(&fields[i]);
    if (!byNumber && !matches.empty()) break;
  }
  if (matches.empty()) return false;
  // While the channel renders the scene, a changed field waits for the next pass before the caller goes on.
  CSceneGraph* shown = nullptr;
  if (CFrameBuffer* channel = GetCurrentFrameBuffer())
    if (CSceneManager* side = channel->GetCanvasSceneManager()) shown = side->GetCurrentSceneGraph();
  const bool busy = shown && (shown->IsBusy() || shown->CanUpdate());
  // One field by number, or one by position, is laid out and re-cached at once; a number shared by
  // several fields only marks each of them, and the next draw lays them out.
  const bool single = !byNumber || matches.size() == 1;
  const bool wasCurrent = IsContextCurrent();
  MakeCurrent();
  bool set = false;
  for (const TemplateFieldRef* match : matches) {
    if (match->characters) {
      match->characters->SetText(text, false);
      set = true;
      continue;
    }
    if (!match->window) continue;
    CWindow2D& window = *match->window;
    CMyElementOL& regions = window.Engine().DLObject().Elements();
    CLegacyRowBased* region = regions.GetTextRegionPtr(match->region);
    if (!region) continue;
    if (IsLiveTextWindow(window)) {
      // On air the window reads the text itself, as escapes, into the field's place of the frame loop.
      if (match->region >= 1 && match->region < regions.GetNumberOfTextRegions() &&
          SUCCEEDED(window.SetRtfText(match->region, 1, 1, EscapedFieldText(text).c_str())))
        set = true;
      continue;
    }
    SetFieldText(window, *region, text, single);
    if (busy && shown) shown->WaitForRenderPass(kFieldRenderWaitMs);
    set = true;
  }
  ReleaseCurrent(wasCurrent);
  Invalidate();
  return set;
}

void CMfcglView::SetFieldText(CWindow2D& window, CLegacyRowBased& region, const std::u16string& text, bool single) {
  // The text goes in through a display block of this thread's own, so a drawing thread never sees it half made.
  CDioTlsData* fresh = CMyDisplayData::NewTlsData(7);
  CDioTlsData* previous = CMyDisplayData::SetTlsData(fresh);
  if (single) SetAutoFollowSpacing(&region, true, false);
  region.SetText(u"");
  region.SetText(text);
  if (single) {
    region.UpdateIfNeeded();  // the rows follow each other by their new heights
    window.RecacheElements(GL(-1));
    // Characters animated as nodes of their own follow the new text.
    RefreshWindowElementNodes(&window, nullptr);
  } else {
    region.Invalidate();
  }
  window.GlyphTextures().UpdateImageRow(region);
  CMyDisplayData::SetTlsData(previous);
  fresh->Release();
  window.Engine().m_bRedrawRequest = true;
  window.Engine().PostDrawData();
}

std::vector<int32_t> CMfcglView::SetTemplateFields(const std::vector<std::u16string>& texts, int32_t flags) {
  std::vector<int32_t> failed;
  const std::vector<TemplateFieldRef> fields = CollectTemplateFieldsOf(nullptr, flags);
  const bool wasCurrent = IsContextCurrent();
  MakeCurrent();
  // Rows of every field follow each other by their own heights once the new texts are in.
  for (const TemplateFieldRef& field : fields)
    if (field.window) SetAutoFollowSpacing(field.window->Engine().DLObject().Elements().GetTextRegionPtr(field.region), true, false);
  bool anySet = false;
  // Every text keeps its own position: one that cannot be set must not move the rest one field early.
  for (size_t position = 0; position < texts.size(); ++position) {
    std::u16string text = texts[position];
    std::replace(text.begin(), text.end(), kListLineBreak, kRowBreak);
    if (SetTemplateFieldIn(fields, int32_t(position), text, false))
      anySet = true;
    else
      failed.push_back(int32_t(position));
  }
  if (anySet) ApplyToSceneNodes(nullptr);
  ReleaseCurrent(wasCurrent);
  return failed;
}

}  // namespace kesto

// ---- the template fields as a list of their own ----

#include "text2d/TemplateData.h"

namespace kesto {

void CMfcglView::GatherTemplateFields(CTemplateDataList& list, int32_t* count, int32_t flags) const {
  list.RemoveAllFields();
  if (count) *count = 0;
  const bool numberedOnly = (flags & kFieldsNumberedOnly) != 0;
  CSceneGraph* graph = FieldsScene(*this, flags);
  if (!GetDocument() || !graph) return;
  int32_t seen = 0;
  int32_t nextTemplate = kFirst3DTemplateNumber;
  WalkTemplateFields(*graph, [&](CNode* n, CWindow2D* window, int32_t r, CLegacyRowBased* region, C3DTemplate* characters) {
    ++seen;
    if (window) {
      const int32_t number = region ? region->m_nNumber : -1;
      if (numberedOnly && number < 0) return;
      const bool autoFollow = region && region->m_nAutoFollow >= 0;
      list.AddRegion(std::make_unique<CTemplateData>(n, window, region, number, nullptr, r), autoFollow);
      return;
    }
    if (numberedOnly) return;
    list.Add3DTemplate(std::make_unique<CTemplateData>(n, characters, nullptr, nextTemplate++));
  });
  if (count) *count = seen;
}

}  // namespace kesto
