/*
 * Collects the characters still standing in text windows into lists of 8-bit strings. SceneLines
 * walks the scene and calls WindowLines, which gathers region 0 through RegionLines and the later
 * regions through FieldLines. Each level copies the lines from below into its own list at once,
 * because the next call clears the lower list. Empty lists are answered as null, so callers test
 * the pointer alone.
 */
#include "text2d/RowText.h"

#include "text2d/Window2D.h"

namespace kesto {

namespace {

// The low byte alone survives: code 0x0141 comes out as 0x41, the letter A.
char CodeByte(const CMyElementObj& element) { return char(uint8_t(element.GetCode() & 0xFF)); }

bool IsSpaceByte(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && IsSpaceByte(s[b])) ++b;
  while (e > b && IsSpaceByte(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// A glyph that still stands in the text: a plain character, not erased, not taken out of it.
bool IsLiveGlyph(CWindow2D& w, const CLegacyRowEntry& e, uint16_t generation) {
  if (!e.m_Element || e.m_Element->GetKind() != CMyElementObj::kCharacter || !e.IsLive(generation)) return false;
  // An element without a node entry counts as standing; a node marked deleted takes it out.
  auto it = w.m_ElementNodes.find(e.m_Element.get());
  return it == w.m_ElementNodes.end() || !it->second.deleted;
}

}  // namespace

CRowText::CRowText(const IRowTextView* view) : m_pView(view) {}

void CRowText::AppendNonEmpty(Lines& to, const Lines& from) {
  for (const std::string& s : from)
    if (!s.empty()) to.push_back(s);
}

const CRowText::Lines* CRowText::RegionLines(CWindow2D* window) {
  m_sLine.clear();
  m_RegionLines.clear();
  m_nRowId = 1;
  if (!window || !m_pView) return nullptr;
  CLegacyRowBased* text = window->Engine().DLObject().Elements().GetTextRegionPtr(0);
  if (!text) return nullptr;
  // Runs before the erase generation and the row count are read, so both are taken after any
  // update.
  text->UpdateIfNeeded();
  const uint16_t generation = text->EraseGeneration();
  bool any = false;
  for (int r = 0; r < text->RowCount(); ++r) {
    const int rowId = r + 1;
    for (const CLegacyRowEntry& e : text->GetRow(r)->Entries()) {
      if (!IsLiveGlyph(*window, e, generation)) continue;
      // A line is closed when the first live glyph of a later row turns up, so rows without live
      // glyphs leave no empty line.
      if (rowId != m_nRowId) {
        if (!m_sLine.empty()) m_RegionLines.push_back(m_sLine);
        m_sLine.clear();
        m_nRowId = rowId;
      }
      m_sLine += CodeByte(*e.m_Element);
      any = true;
    }
  }
  if (any && !m_sLine.empty()) m_RegionLines.push_back(m_sLine);
  return Answer(m_RegionLines);
}

const CRowText::Lines* CRowText::FieldLines(CWindow2D* window, int region) {
  // Shares its list with RegionLines, so a call to either overwrites the answer of the other.
  m_RegionLines.clear();
  if (!window || !m_pView || region < 1) return nullptr;
  CLegacyRowBased* field = window->Engine().DLObject().Elements().GetTextRegionPtr(region);
  if (!field) return nullptr;
  field->UpdateIfNeeded();
  const uint16_t generation = field->EraseGeneration();
  for (int r = 0; r < field->RowCount(); ++r) {
    std::string line;
    for (const CLegacyRowEntry& e : field->GetRow(r)->Entries())
      if (IsLiveGlyph(*window, e, generation)) line += CodeByte(*e.m_Element);
    line = Trim(line);
    if (!line.empty()) m_RegionLines.push_back(line);
  }
  return Answer(m_RegionLines);
}

const CRowText::Lines* CRowText::WindowLines(CWindow2D* window) {
  // SceneLines passes only non-null windows back here, so the two cannot call each other without
  // end.
  if (!window) return SceneLines();
  m_WindowLines.clear();
  if (!m_pView) return nullptr;
  if (const Lines* lines = RegionLines(window)) AppendNonEmpty(m_WindowLines, *lines);
  const int regions = window->Engine().DLObject().Elements().GetNumberOfTextRegions();
  for (int i = 1; i < regions; ++i)
    if (const Lines* lines = FieldLines(window, i)) AppendNonEmpty(m_WindowLines, *lines);
  return Answer(m_WindowLines);
}

const CRowText::Lines* CRowText::SceneLines() {
  m_SceneLines.clear();
  if (!m_pView) return nullptr;
  for (CPrimitive* element : m_pView->ActiveSceneElements()) {
    if (!element || element->GetTypeId() == kClockTypeId) continue;
    auto* window = dynamic_cast<CWindow2D*>(element);
    if (!window) continue;
    if (const Lines* lines = WindowLines(window)) AppendNonEmpty(m_SceneLines, *lines);
  }
  return Answer(m_SceneLines);
}

std::string CRowText::JoinForDescription(const Lines* lines) {
  std::string out;
  if (!lines) return out;
  for (const std::string& s : *lines) out += " " + s;
  // The leading spaces count towards the limit: the lines ab and cd take six characters.
  if (out.size() > 250) out.resize(250);
  return out;
}

}  // namespace kesto
