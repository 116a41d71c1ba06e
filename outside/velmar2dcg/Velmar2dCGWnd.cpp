/*
 * Turns keys, characters and clipboard commands into edits of one window's text, and shows the
 * result as GL overlay rectangles or as a snapshot posted for drawing. The text, caret, fields and
 * styles live in m_DLObject; the methods here choose the call to make on it and report whether the
 * input was used. Region 0 fills the window and regions from 1 up are the fields outlined inside
 * it. Painting and posting both lay the text out first, because they read element positions. The
 * clipboard is one store for the whole process, so text copied in one window can be pasted in
 * another.
 */
#include "outside/velmar2dcg/Velmar2dCGWnd.h"

#include <GL/gl.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <mutex>

bool CVelmar2dCGWnd::M_bRightToLeft = false;
bool CVelmar2dCGWnd::M_bUsingExternal = false;
bool CVelmar2dCGWnd::M_bUsingExternalIME = false;
bool CVelmar2dCGWnd::M_bWordWrap = false;
bool CVelmar2dCGWnd::M_bRowShiftLock = false;
bool CVelmar2dCGWnd::M_bDisableUndo = false;
int CVelmar2dCGWnd::M_iScaleIncrement = 1;

namespace {

// Atomic, so windows created on different threads get different ids. Ids start above zero because
// IsCreated takes 0 to mean not created.
std::atomic<int> g_nextControlId{CVelmar2dCGWnd::kFirstControlId};

struct ClipboardStore {
  std::mutex lock;
  std::u16string text;
};
// The store is built on first use, which C++ guarantees to happen once even when threads race for
// it.
ClipboardStore& TheClipboard() {
  static ClipboardStore c;
  return c;
}

// Converts UTF-16 to UTF-8 for the copy to a file. The paragraph mark 13 becomes a CR LF pair, and
// the other units take one to four bytes by size: 0xE9 is below 0x800 and gives C3 A9.
std::string Utf8(const std::u16string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t c = s[i];
    // A high surrogate followed by a low one is joined into one code point, and ++i consumes the
    // second half. D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000)
      c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
    if (c == 13) {
      out += "\r\n";
    } else if (c < 0x80) {
      out.push_back(char(c));
    } else if (c < 0x800) {
      out.push_back(char(0xC0 | (c >> 6)));
      out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(char(0xE0 | (c >> 12)));
      out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(char(0x80 | (c & 0x3F)));
    } else {
      out.push_back(char(0xF0 | (c >> 18)));
      out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(char(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

}  // namespace

// Starts from the element list's own default style. Create hands these two members back to the
// list, so a font set between construction and Create is the one the window begins with.
CVelmar2dCGWnd::CVelmar2dCGWnd() {
  const CTextStyle& s = *m_DLObject.Elements().DefaultStyle();
  m_DefaultFont = s.m_Font;
  m_DefaultEff = s.m_Eff;
}

// Works once per object: a second call returns false and leaves the id, the parent and the size as
// they were.
bool CVelmar2dCGWnd::Create(void* parentView, int width, int height) {
  if (IsCreated()) return false;
  m_pParentView = parentView;
  m_nControlId = g_nextControlId++;
  m_bVisible = false;
  m_DLObject.Elements().SetDefaultStyle(CTextStyle::Make(m_DefaultFont, m_DefaultEff));
  m_DLObject.Elements().GetTextRegionPtr(0)->ChangeDefaultFont(m_DefaultFont, m_DefaultEff);
  Resize(width, height);
  return true;
}

// Negative sizes are raised to zero, so -5 by 40 gives the rectangle 0, 0, 0, 40. Only region 0
// follows the window; the fields keep their rectangles.
void CVelmar2dCGWnd::Resize(int width, int height) {
  m_rcTextArea = RECT{0, 0, std::max(0, width), std::max(0, height)};
  m_DLObject.Elements().GetTextRegionPtr(0)->ResizeWindow(m_rcTextArea);
}

bool CVelmar2dCGWnd::OnKeyDown(int key, bool shift, bool ctrl) {
  CVelmar2dCGDLObject& dl = m_DLObject;
  CLegacyRowBased& r = dl.Active();
  switch (key) {
    case kLeft: r.MoveLeft(shift); return true;
    case kRight: r.MoveRight(shift); return true;
    case kUp:
    case kDown:
      if (M_bRowShiftLock && shift) return true;  // the row shift lock keeps rows from being moved by keys
      r.MoveUpDown(key == kDown, shift);
      return true;
    case kHome: ctrl ? r.MoveTextStart(shift) : r.MoveHome(shift); return true;
    case kEnd: ctrl ? r.MoveTextEnd(shift) : r.MoveEnd(shift); return true;
    case kDelete: dl.Delete(); return true;
    case kInsert: dl.m_bInsertMode = !dl.m_bInsertMode; return true;
    default: return false;
  }
}

// A repeat count below 1 still types the character once. Tab has two meanings: inside a template
// it moves to the next field, elsewhere it is inserted as text, so the template test has to come
// first.
bool CVelmar2dCGWnd::OnChar2DCG(char16_t ch, int repeat, int /*flags*/) {
  const int times = std::max(1, repeat);
  for (int i = 0; i < times; ++i) {
    if (ch == kBack) {
      m_DLObject.BackSpace();
    } else if (ch == kTab && m_DLObject.InTemplate()) {
      m_DLObject.NextTemplate();
    } else if (ch == kReturn || ch == kTab || ch >= 0x20) {
      const char16_t text[2] = {ch, 0};
      m_DLObject.AddWideText(text);
    } else {
      return false;  // other control characters are the canvas's commands
    }
  }
  return true;
}

// An empty selection returns false before anything is touched, so the clipboard or an existing
// file keeps its content.
bool CVelmar2dCGWnd::OnEditCopy(const std::string& path) {
  const std::u16string text = m_DLObject.GetSelectedText();
  if (text.empty()) return false;
  if (path.empty()) {
    std::lock_guard guard(TheClipboard().lock);
    TheClipboard().text = text;
    return true;
  }
  // Binary mode keeps the CR LF pairs written by Utf8 from being translated again.
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const std::string bytes = Utf8(text);
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // Closing flushes the buffered bytes and can fail on its own, so its result counts too. It
  // stands first in the test so that the file is closed even after a short write.
  return std::fclose(f) == 0 && ok;
}

bool CVelmar2dCGWnd::OnEditPaste() {
  std::u16string text;
  {
    // The text is copied out so that the lock is released before the edit runs.
    std::lock_guard guard(TheClipboard().lock);
    text = TheClipboard().text;
  }
  if (text.empty()) return false;
  m_DLObject.AddWideText(text.c_str());
  return true;
}

const std::u16string& CVelmar2dCGWnd::Clipboard() {
  std::lock_guard guard(TheClipboard().lock);
  return TheClipboard().text;
}

// A null object clears the background and forces bkgNone whatever mode was passed. With
// m_bTemplateBkg set and no active template the call fails instead of falling back to the window's
// background.
bool CVelmar2dCGWnd::SetBKG(void* object, int mode) {
  if (m_bTemplateBkg) {
    CLegacyRowBased* t = m_DLObject.ActiveTemplate();
    if (!t) return false;
    t->m_pBkgObject = object;
    t->m_nBkgMode = object ? mode : bkgNone;
    return true;
  }
  m_pBkgObject = object;
  m_nBkgMode = object ? mode : bkgNone;
  return true;
}

void* CVelmar2dCGWnd::GetActiveTemplateBKG() {
  CLegacyRowBased* t = m_DLObject.ActiveTemplate();
  return t ? t->m_pBkgObject : nullptr;
}

// Collects the rectangles in drawing order: field outlines, then the selection, then the caret,
// which so ends up on top. Reads positions straight from the elements, hence the Layout call
// before anything else.
std::vector<CVelmar2dCGWnd::PaintRect> CVelmar2dCGWnd::PaintGeometry() {
  std::vector<PaintRect> out;
  m_DLObject.Layout();
  CMyElementOL& ol = m_DLObject.Elements();
  for (int i = 1; i < ol.GetNumberOfTextRegions(); ++i) {
    const CLegacyRowBased& field = *ol.GetTextRegionPtr(i);
    out.push_back({field.Owner() && ol.GetTextRegionPtr(i) == m_DLObject.ActiveTemplate() ? PaintRect::activeField
                                                                                          : PaintRect::field,
                   field.GetRect()});
  }
  CLegacyRowBased& r = m_DLObject.Active();
  // Entries that are not live in this erase generation are skipped below, for the selection as
  // well as for the caret.
  const uint16_t gen = ol.m_wEraseGeneration;
  if (r.HasSelection()) {
    CLegacyRowBased::Pos a, b;
    r.GetSelection(a, b);
    for (const CLegacyRow& row : r.Rows())
      for (int i = row.Begin(); i < row.End(); ++i) {
        const CLegacyRowBased::Pos p{row.Paragraph(), i};
        const CLegacyRowEntry& e = r.Paragraphs()[row.Paragraph()].entries[i];
        // The selection is half open: the entry at a is included and the one at b is not. With a
        // at 2 and b at 5 in one paragraph, entries 2, 3 and 4 get a box.
        if (p < a || !(p < b) || !e.m_Element || !e.IsLive(gen)) continue;
        RECT box = e.m_Element->GetRect();
        // Each box takes the full height of its row, so characters of different sizes give an even
        // band.
        box.top = LONG(row.m_dY);
        box.bottom = LONG(row.m_dY + row.m_dHeight);
        out.push_back({PaintRect::selection, box});
      }
  }
  // The caret: a 2-pixel bar before the element at the caret, or after the row's last one.
  int rowIndex = 0, column = 0;
  r.GetCaret(rowIndex, column);
  if (const CLegacyRow* row = r.GetRow(rowIndex)) {
    // The row's left edge serves an empty row. Otherwise x moves to the right edge of each live
    // element passed, until one at or after the caret supplies its left edge. With elements at 10
    // and 18, both 8 wide, caret index 1 gives 18 and index 2 gives 26.
    double x = row->m_dX;
    const CLegacyRowBased::Pos caret = r.Caret();
    const auto& entries = r.Paragraphs()[row->Paragraph()].entries;
    for (int i = row->Begin(); i < row->End(); ++i) {
      if (!entries[i].m_Element || !entries[i].IsLive(gen)) continue;
      if (i >= caret.index) {
        x = entries[i].m_Element->GetX0();
        break;
      }
      x = entries[i].m_Element->GetX0() + entries[i].m_Element->GetWidth();
    }
    out.push_back({PaintRect::caret, RECT{LONG(x), LONG(row->m_dY), LONG(x) + 2, LONG(row->m_dY + row->m_dHeight)}});
  }
  return out;
}

void CVelmar2dCGWnd::VlmPaintGL() {
  const std::vector<PaintRect> rects = PaintGeometry();
  // The saved groups cover the enable flags, the current colour and the blend function, which are
  // the states changed below; glPopAttrib gives them back to the caller.
  glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_COLOR_BUFFER_BIT);
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // A window shown smaller than its own pixels still shows a caret at least one target pixel wide.
  GLdouble modelView[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
  const double shownScale = std::abs(modelView[0]);
  // The first matrix element is taken as the horizontal scale. At 0.25 the caret becomes 4 units
  // wide, which is one target pixel; from 0.5 up it stays at 2.
  const LONG caretWidth = shownScale > 0 && shownScale < 0.5 ? LONG(std::ceil(1.0 / shownScale)) : 2;
  for (const PaintRect& p : rects) {
    RECT r = p.rect;
    if (p.kind == PaintRect::caret) r.right = r.left + caretWidth;
    switch (p.kind) {
      case PaintRect::selection: glColor4f(0.2f, 0.4f, 1.0f, 0.4f); break;
      case PaintRect::caret: glColor4f(1.0f, 1.0f, 1.0f, 1.0f); break;
      case PaintRect::activeField: glColor4f(1.0f, 0.8f, 0.0f, 1.0f); break;
      case PaintRect::field: glColor4f(0.6f, 0.6f, 0.6f, 1.0f); break;
    }
    const bool outline = p.kind == PaintRect::field || p.kind == PaintRect::activeField;
    glBegin(outline ? GL_LINE_LOOP : GL_QUADS);
    glVertex2i(r.left, r.top);
    glVertex2i(r.right, r.top);
    glVertex2i(r.right, r.bottom);
    glVertex2i(r.left, r.bottom);
    glEnd();
  }
  glPopAttrib();
}

// Layout has to precede Capture, so that the snapshot holds current positions. The block is filled
// completely before Post hands it over.
void CVelmar2dCGWnd::PostDrawData() {
  m_DLObject.Layout();
  CDioTlsData* block = CMyDisplayData::NewTlsData(0);
  block->Capture(m_DLObject.Elements());
  m_DisplayData.Post(block);
}

// The spacing is shared by all windows; zero and negative values are ignored and the old one
// stays.
void CVelmar2dCGWnd::SetGlobalTabSpacing(int pixels) {
  if (pixels > 0) CMyElementOL::M_nTabSpacing = pixels;
}

// Measures a capital X in the default font, rounded to whole pixels: 17.6 gives 18. The result is
// at least 1, so callers can divide by it.
int CVelmar2dCGWnd::LineHeight() {
  const StylePtr style = CTextStyle::Make(m_DefaultFont, m_DefaultEff);
  const GlyphMetrics m = m_DLObject.Elements().FontCache().Measure(u'X', style);
  return std::max(1, int(std::lround(m.height)));
}

int CVelmar2dCGWnd::CharWidth() {
  const StylePtr style = CTextStyle::Make(m_DefaultFont, m_DefaultEff);
  const GlyphMetrics m = m_DLObject.Elements().FontCache().Measure(u'x', style);
  return std::max(1, int(std::lround(m.advance)));
}
