#pragma once
// The engine window object of a text window: a hidden child of the canvas view that owns the window's
// display-list object and display data, takes its keys and characters, and writes its own record.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "outside/velmar2dcg/MyDisplayData.h"
#include "outside/velmar2dcg/RecordIo.h"
#include "outside/velmar2dcg/Velmar2dCGDLObject.h"

class CVelmar2dCGWnd {
public:
  // 2 added the row shifts, spacing, priorities and tabs; 3 the row colours, the fields' database links and
  // their template-rectangle switch
  static constexpr uint32_t kRecordVersion = 5;
  static constexpr int kFirstControlId = 123;

  // Virtual keys the window handles.
  enum Key { kBack = 0x08, kTab = 0x09, kReturn = 0x0D, kEnd = 0x23, kHome = 0x24, kLeft = 0x25, kUp = 0x26,
             kRight = 0x27, kDown = 0x28, kInsert = 0x2D, kDelete = 0x2E };
  // Background modes of the window and of each region.
  enum BkgMode { bkgNone = 0, bkgColour = 2, bkgRamp = 3, bkgImage = 4 };

  CVelmar2dCGWnd();
  CVelmar2dCGWnd(const CVelmar2dCGWnd&) = delete;
  CVelmar2dCGWnd& operator=(const CVelmar2dCGWnd&) = delete;

  // Makes the hidden child window: rectangle 0, 0, width, height, with the next control id.
  bool Create(void* parentView, int width, int height);
  bool IsCreated() const { return m_nControlId != 0; }
  void Resize(int width, int height);

  CVelmar2dCGDLObject& DLObject() { return m_DLObject; }
  CMyDisplayData& DisplayData() { return m_DisplayData; }

  // Keys and characters typed into the window. Returns true when the window used the key.
  bool OnKeyDown(int key, bool shift, bool ctrl);
  bool OnChar2DCG(char16_t ch, int repeat, int flags);
  // Copies the selection to the engine's clipboard, or as UTF-8 text into a file when a path is given.
  bool OnEditCopy(const std::string& path = {});
  bool OnEditPaste();
  static const std::u16string& Clipboard();

  // Background of the active template (or of the window outside templates). Object not owned.
  bool SetBKG(void* object, int mode = bkgImage);
  void* GetActiveTemplateBKG();
  // The active template field, or null.
  CLegacyRowBased* GetLegacyData() { return m_DLObject.ActiveTemplate(); }
  int RenumberTemplate(int start = 0) { return m_DLObject.RenumberTemplates(start); }
  int OnSetCursor() const { return m_CursorType; }

  // Caret, selection and field outlines of an edited window, in window pixels, as VlmPaintGL draws them.
  struct PaintRect {
    enum Kind { caret, selection, field, activeField } kind;
    RECT rect;
  };
  std::vector<PaintRect> PaintGeometry();
  // Draws PaintGeometry into the current GL context (window pixels, y down).
  void VlmPaintGL();

  // ---- row, word and tab commands of the canvas (each is one undo step of the engine when it changed) ----
  bool OnShiftRowRight() { return m_DLObject.ShiftRow(CVelmar2dCGDLObject::kShiftStep, 0, false); }
  bool OnShiftRowLeft() { return m_DLObject.ShiftRow(-CVelmar2dCGDLObject::kShiftStep, 0, false); }
  bool OnShiftRowUp(bool lock) { return m_DLObject.ShiftRow(0, -CVelmar2dCGDLObject::kShiftStep, lock); }
  bool OnShiftRowDown(bool lock) { return m_DLObject.ShiftRow(0, CVelmar2dCGDLObject::kShiftStep, lock); }
  bool OnSuperShiftRowRight() { return m_DLObject.ShiftRow(kSuperStep, 0, false); }
  bool OnSuperShiftRowLeft() { return m_DLObject.ShiftRow(-kSuperStep, 0, false); }
  bool OnSuperShiftRowUp(bool lock) { return m_DLObject.ShiftRow(0, -kSuperStep, lock); }
  bool OnSuperShiftRowDown(bool lock) { return m_DLObject.ShiftRow(0, kSuperStep, lock); }
  bool SqueezeWordLeft() { return m_DLObject.SqueezeWordLeft(); }
  bool SqueezeWordRight() { return m_DLObject.SqueezeWordRight(); }
  bool SqueezeRow() { return m_DLObject.SqueezeRow(); }
  bool ExpandRow() { return m_DLObject.ExpandRow(); }
  bool OnEditInsertRow() { return m_DLObject.InsertRow(); }
  bool OnEditDeleteRow() { return m_DLObject.DeleteRow(); }
  bool InsertTabKey() { return m_DLObject.InsertTabKey(); }
  bool InsertRowTab() { return m_DLObject.InsertRowTab(); }
  // The tab stop of the caret's row at a point of the window (0-based, -1 none); `nextTab` picks the
  // stop after the current one instead. The found stop becomes the current tab.
  int SelectRowTab(POINT point, int nextTab) {
    const int count = CurrentRowTabCount();
    m_nCurrentTab = nextTab ? (count > 0 ? (m_nCurrentTab + 1) % count : -1)
                            : m_DLObject.SelectRowTab(int(point.x - m_rcTextArea.left));
    return m_nCurrentTab;
  }
  bool OnRowTab() { return StepTab(m_DLObject.OnRowTab()); }
  bool OnReverseRowTab() { return StepTab(m_DLObject.OnReverseRowTab()); }
  bool SelectAllChar() {
    m_DLObject.Active().SelectAll();
    return m_DLObject.Active().HasSelection();
  }
  // 0 insert, 1 overwrite.
  void SetInsOvr(int mode) { m_DLObject.m_bInsertMode = mode == 0; }
  bool InTemplate() const { return m_DLObject.InTemplate(); }
  // The tab stop `tab` of row `row` of the active region, or null.
  RowTab* GetRowTab(int row, int tab) {
    Paragraph* para = m_DLObject.Active().GetParagraph(row);
    return para && tab >= 0 && tab < int(para->tabs.size()) ? &para->tabs[size_t(tab)] : nullptr;
  }
  bool SetAlike(int row, int tab) { return m_DLObject.SetAlike(row, tab); }
  // A canvas point into the window's own pixels.
  POINT MyScreenToClient(POINT point) const { return POINT{point.x - m_rcFrame.left, point.y - m_rcFrame.top}; }
  // The text is laid out again and the window asks for a redraw.
  void DrawResult(int flags) {
    (void)flags;
    m_DLObject.Active().Invalidate();
    m_DLObject.Active().UpdateIfNeeded();
    m_bRedrawRequest = true;
  }
  int CurrentRowTabCount() {
    Paragraph* para = m_DLObject.Active().GetParagraph(m_DLObject.Active().CaretRow());
    return para ? int(para->tabs.size()) : 0;
  }
  static constexpr int kSuperStep = CVelmar2dCGDLObject::kShiftStep * CVelmar2dCGDLObject::kSuperShiftFactor;
  int m_nCurrentTab = -1;        // the row tab the row and tab commands work on
  bool m_bTabColumnMode = false; // tab dialogs apply to the like tabs of every row

  // Posts a snapshot of the laid-out text for the drawing thread.
  void PostDrawData();

  static void SetGlobalTabSpacing(int pixels);

  // The record inside the text window's record.
  template <class Ar>
  void Serialize(Ar& ar);

  // ---- public members the system reads and writes ----
  void* m_pTextWindow = nullptr;  // the text window that holds this object
  void* m_pParentView = nullptr;
  int m_nWindowKind = 0;          // 0 text, 1 crawl, 2 roll, 3 clock, 4 and 5 timers, 6 type-on, 7 spline
  RECT m_rcTextArea{};
  LOGFONTA m_DefaultFont{};
  EFFPAR m_DefaultEff;
  int m_nBkgMode = bkgNone;
  void* m_pBkgObject = nullptr;  // a background or image element of the system, not owned
  bool m_bTemplateBkg = false;   // backgrounds go to the active template
  int m_nControlId = 0;
  bool m_bVisible = false;       // always hidden: the canvas draws the text
  bool m_bRedrawRequest = false; // one-shot: the glyphs need re-caching before the next draw

  // Editing state the text window's frame and scroll bars read and write.
  bool m_bEdited = false;        // the caret shows
  RECT m_rcFrame{};              // the edit frame in canvas pixels
  RECT m_rcDIOWnd{};             // the display rectangle
  int m_ClipBox[4] = {0, 0, 0, 0};
  int m_nHScrollPos = 0, m_nVScrollPos = 0;
  int m_nPendingHDelta = 0, m_nPendingVDelta = 0;  // scrolling the text asked for since the last update
  int m_nScrollChanges = 0;
  double m_dExtentX = 1.0, m_dExtentY = 1.0;       // text size over the text area, per axis
  double m_dPixelScaleX = 1.0, m_dPixelScaleY = 1.0;
  int m_nPageStep = 0;                             // rows scroll by whole pages of this height when > 0
  int m_nSelectedRow = -1;

  void SetDIOWndRect(const RECT& rect) { m_rcDIOWnd = rect; }
  // Line metrics of the default style: the height of a row and the width of an average character.
  int LineHeight();
  int CharWidth();

  static bool M_bRightToLeft;
  static bool M_bUsingExternal;
  static bool M_bUsingExternalIME;
  static bool M_bWordWrap;
  // The most UTF-16 units one block of typed text (an input method's composition or result) brings.
  static constexpr size_t kMaxTypedText = 4096;
  static bool M_bRowShiftLock;
  static bool M_bDisableUndo;
  // The text cursor's shape for every window: 1 the I-beam (the mouse shows it over an edited window), 0 the
  // box (the mouse keeps the tool's cursor).
  inline static int m_CursorType = 0;
  static int M_iScaleIncrement;

private:
  bool StepTab(bool moved) {
    if (moved) m_nCurrentTab = m_DLObject.CurrentRowTab();
    return moved;
  }
  template <class Ar>
  void WriteRegion(Ar& ar, const CLegacyRowBased& region, std::vector<StylePtr>& styles);
  template <class Ar>
  void ReadRegion(Ar& ar, CLegacyRowBased& region, const std::vector<StylePtr>& styles, uint32_t version);
  static uint32_t StyleIndex(std::vector<StylePtr>& styles, const StylePtr& style);

  CVelmar2dCGDLObject m_DLObject;
  CMyDisplayData m_DisplayData;
};

// ---- the record (see FORMATS.md, "Engine window record") -------------------------------------------------

inline uint32_t CVelmar2dCGWnd::StyleIndex(std::vector<StylePtr>& styles, const StylePtr& style) {
  for (size_t i = 0; i < styles.size(); ++i)
    if (styles[i] == style || *styles[i] == *style) return uint32_t(i);
  styles.push_back(style);
  return uint32_t(styles.size() - 1);
}

template <class Ar>
void CVelmar2dCGWnd::Serialize(Ar& ar) {
  using namespace recordio;
  CMyElementOL& ol = m_DLObject.Elements();
  if (ar.IsStoring()) {
    // Styles first, each once, so entries refer to them by index.
    std::vector<StylePtr> styles;
    for (int i = 0; i < ol.GetNumberOfTextRegions(); ++i) {
      const CLegacyRowBased& r = *ol.GetTextRegionPtr(i);
      StyleIndex(styles, r.DefaultStyle());
      StyleIndex(styles, r.CurrentStyle());
      for (const Paragraph& p : r.Paragraphs())
        for (const CLegacyRowEntry& e : p.entries)
          if (e.m_Element && e.m_Element->GetStyle()) StyleIndex(styles, e.m_Element->GetStyle());
    }
    Put<Ar, uint32_t>(ar, kRecordVersion);
    Put<Ar, int32_t>(ar, m_nWindowKind);
    PutRaw(ar, m_rcTextArea);
    PutRaw(ar, m_DefaultFont);
    m_DefaultEff.Serialize(ar);
    Put<Ar, int32_t>(ar, m_nBkgMode);
    Put<Ar, uint8_t>(ar, m_bTemplateBkg);
    Put<Ar, uint32_t>(ar, uint32_t(styles.size()));
    for (const StylePtr& s : styles) {
      PutRaw(ar, s->m_Font);
      EFFPAR eff = s->m_Eff;
      eff.Serialize(ar);
    }
    Put<Ar, uint32_t>(ar, uint32_t(ol.GetNumberOfTextRegions()));
    for (int i = 0; i < ol.GetNumberOfTextRegions(); ++i) WriteRegion(ar, *ol.GetTextRegionPtr(i), styles);
    Put<Ar, uint16_t>(ar, ol.m_wEraseGeneration);
    return;
  }
  const uint32_t version = Get<uint32_t>(ar);
  if (version == 0 || version > kRecordVersion)
    throw kesto::ArchiveException(kesto::ArchiveException::badSchema, "engine window record of an unknown version");
  m_nWindowKind = Get<int32_t>(ar);
  GetRaw(ar, m_rcTextArea);
  GetRaw(ar, m_DefaultFont);
  BoundFont(m_DefaultFont);
  m_DefaultEff.Serialize(ar);
  m_nBkgMode = Get<int32_t>(ar);
  m_pBkgObject = nullptr;  // the system binds its objects again
  m_bTemplateBkg = Get<uint8_t>(ar) != 0;
  const uint32_t styleCount = GetCount(ar, sizeof(LOGFONTA) + EFFPAR::kSize, 1u << 20);
  if (styleCount == 0) throw kesto::ArchiveException(kesto::ArchiveException::generic, "engine record without styles");
  std::vector<StylePtr> styles;
  for (uint32_t i = 0; i < styleCount; ++i) {
    auto s = std::make_shared<CTextStyle>();
    GetRaw(ar, s->m_Font);
    BoundFont(s->m_Font);
    s->m_Eff.Serialize(ar);
    styles.push_back(s);
  }
  const uint32_t regionCount = GetCount(ar, 16, 1u << 16);
  if (regionCount == 0) throw kesto::ArchiveException(kesto::ArchiveException::generic, "engine record without text");
  while (ol.GetNumberOfTextRegions() > 1) ol.RemoveRegion(ol.GetNumberOfTextRegions() - 1);
  for (uint32_t i = 0; i < regionCount; ++i) {
    if (i > 0) ol.AddRegion(RECT{}, -1);
    ReadRegion(ar, *ol.GetTextRegionPtr(int(i)), styles, version);
  }
  ol.m_wEraseGeneration = Get<uint16_t>(ar);
  m_DLObject.SetActiveTemplate(0);
}

template <class Ar>
void CVelmar2dCGWnd::WriteRegion(Ar& ar, const CLegacyRowBased& r, std::vector<StylePtr>& styles) {
  using namespace recordio;
  PutRaw(ar, r.GetRect());
  Put<Ar, int32_t>(ar, r.m_nNumber);
  PutText(ar, r.m_Name);
  const TemplateSettings& t = r.m_Settings;
  for (int32_t v : {t.m_Justification, t.m_TemplateId, t.m_Lines, t.m_Priority}) Put<Ar, int32_t>(ar, v);
  uint32_t flags = 0;
  const bool bits[] = {t.m_bSizeToFit, t.m_bWordWrap, t.m_bAutoErase, t.m_bNumericOnly, t.m_bCapitalsOnly,
                       t.m_bAllowRemote, t.m_bAllowExternal};
  for (int b = 0; b < 7; ++b) flags |= uint32_t(bits[b]) << b;
  Put<Ar, uint32_t>(ar, flags);
  ar.Write(r.m_PropertyGUID, 16);
  Put<Ar, int32_t>(ar, r.m_nBkgMode);
  Put<Ar, uint32_t>(ar, StyleIndex(styles, r.DefaultStyle()));
  Put<Ar, uint32_t>(ar, StyleIndex(styles, r.CurrentStyle()));
  Put<Ar, uint32_t>(ar, uint32_t(r.Paragraphs().size()));
  for (const Paragraph& p : r.Paragraphs()) {
    Put<Ar, int32_t>(ar, p.justification);
    uint32_t n = 0;
    for (const CLegacyRowEntry& e : p.entries) n += e.m_Element != nullptr;
    Put<Ar, uint32_t>(ar, n);
    for (const CLegacyRowEntry& e : p.entries) {
      if (!e.m_Element) continue;
      const CMyElementObj& el = *e.m_Element;
      Put<Ar, uint8_t>(ar, uint8_t(el.GetKind()));
      Put<Ar, uint16_t>(ar, uint16_t(el.GetCode()));
      Put<Ar, uint32_t>(ar, StyleIndex(styles, el.GetStyle()));
      Put<Ar, uint16_t>(ar, e.m_EraseTag);
      Put<Ar, int16_t>(ar, e.m_Spacing);
      if (const auto* pic = dynamic_cast<const CLegacy2DElement*>(&el)) {
        Put<Ar, uint32_t>(ar, el.GetId());
        Put<Ar, int32_t>(ar, pic->GetPictureWidth());
        Put<Ar, int32_t>(ar, pic->GetPictureHeight());
        PutText(ar, pic->GetName());
        Put<Ar, int32_t>(ar, pic->GetOffsetX());
        Put<Ar, int32_t>(ar, pic->GetOffsetY());
      }
    }
    for (int32_t v : {p.shiftX, p.shiftY, p.spacing, p.priority[0], p.priority[1]}) Put<Ar, int32_t>(ar, v);
    Put<Ar, uint32_t>(ar, uint32_t(p.tabs.size()));
    for (const RowTab& tab : p.tabs) {
      Put<Ar, int32_t>(ar, tab.position);
      Put<Ar, int32_t>(ar, tab.alignment);
    }
    Put<Ar, int32_t>(ar, p.rowColor);
    Put<Ar, int32_t>(ar, p.selectedRowColor);
    PutText(ar, p.propertyGUID);
  }
  PutText(ar, r.m_DBLink.dataSource);
  PutText(ar, r.m_DBLink.table);
  PutText(ar, r.m_DBLink.field);
  Put<Ar, int32_t>(ar, r.m_DBLink.recordNumber);
  Put<Ar, int32_t>(ar, r.m_DBLink.settings);
  Put<Ar, int32_t>(ar, r.m_nUseTemplateRect);
  Put<Ar, uint32_t>(ar, uint32_t(r.m_DefaultContent.size()));
  for (const std::string& line : r.m_DefaultContent) PutText(ar, line);
  Put<Ar, int32_t>(ar, r.m_nAutoFollow);
  Put<Ar, uint32_t>(ar, r.m_nInputLanguage);
}

template <class Ar>
void CVelmar2dCGWnd::ReadRegion(Ar& ar, CLegacyRowBased& r, const std::vector<StylePtr>& styles, uint32_t version) {
  using namespace recordio;
  auto style = [&](uint32_t index) {
    if (index >= styles.size()) throw kesto::ArchiveException(kesto::ArchiveException::generic, "style index out of range");
    return styles[index];
  };
  RECT rect;
  GetRaw(ar, rect);
  r.ResizeWindow(rect);
  r.m_nNumber = Get<int32_t>(ar);
  r.m_Name = GetText(ar, 1024);
  TemplateSettings& t = r.m_Settings;
  t.m_Justification = Get<int32_t>(ar);
  t.m_TemplateId = Get<int32_t>(ar);
  t.m_Lines = Get<int32_t>(ar);
  t.m_Priority = Get<int32_t>(ar);
  const uint32_t flags = Get<uint32_t>(ar);
  bool* bits[] = {&t.m_bSizeToFit, &t.m_bWordWrap, &t.m_bAutoErase, &t.m_bNumericOnly, &t.m_bCapitalsOnly,
                  &t.m_bAllowRemote, &t.m_bAllowExternal};
  for (int b = 0; b < 7; ++b) *bits[b] = (flags >> b) & 1;
  GetRaw(ar, r.m_PropertyGUID);
  r.m_nBkgMode = Get<int32_t>(ar);
  r.m_pBkgObject = nullptr;
  const StylePtr defaultStyle = style(Get<uint32_t>(ar));
  const StylePtr currentStyle = style(Get<uint32_t>(ar));
  CMyElementOL& ol = m_DLObject.Elements();
  const uint32_t paraCount = GetCount(ar, 8, 1u << 24);
  std::vector<Paragraph> paras(std::max<uint32_t>(paraCount, 1));
  for (uint32_t p = 0; p < paraCount; ++p) {
    paras[p].justification = Get<int32_t>(ar);
    const uint32_t n = GetCount(ar, 9, 1u << 24);
    paras[p].entries.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
      const auto kind = CMyElementObj::Kind(Get<uint8_t>(ar));
      const char16_t code = char16_t(Get<uint16_t>(ar));
      const StylePtr s = style(Get<uint32_t>(ar));
      const uint16_t tag = Get<uint16_t>(ar);
      const int16_t spacing = version >= 2 ? Get<int16_t>(ar) : int16_t(0);
      ElementPtr e;
      if (kind == CMyElementObj::kImage || kind == CMyElementObj::kFlipbook || kind == CMyElementObj::kMovie) {
        uint32_t id = Get<uint32_t>(ar);
        if (id == 0 || ol.Find(id)) id = ol.NewElementId();
        const int32_t w = Get<int32_t>(ar);
        const int32_t h = Get<int32_t>(ar);
        std::string name = GetText(ar, 4096);
        ol.ReserveIds(id);
        auto picture =
            std::make_shared<CLegacy2DElement>(kind, id, s, nullptr, std::max(0, w), std::max(0, h), std::move(name));
        if (version >= 5) {
          // Where the picture was moved from its place in the row, kept within reach of the window.
          constexpr int32_t kMostOffset = 1 << 16;
          const int32_t dx = std::clamp(Get<int32_t>(ar), -kMostOffset, kMostOffset);
          const int32_t dy = std::clamp(Get<int32_t>(ar), -kMostOffset, kMostOffset);
          picture->MoveBy(dx, dy);
        }
        e = std::move(picture);
      } else {
        const auto charKind = kind == CMyElementObj::kTab || kind == CMyElementObj::kMorvent ? kind
                                                                                            : CMyElementObj::kCharacter;
        e = std::make_shared<CMyCharObj>(code, ol.NewElementId(), s, charKind);
      }
      ol.Register(e);
      CLegacyRowEntry entry(e);
      entry.m_EraseTag = tag;
      entry.m_Spacing = spacing;
      paras[p].entries.push_back(std::move(entry));
    }
    if (version < 2) continue;
    Paragraph& para = paras[p];
    for (int32_t* v : {&para.shiftX, &para.shiftY, &para.spacing, &para.priority[0], &para.priority[1]})
      *v = Get<int32_t>(ar);
    const uint32_t tabs = GetCount(ar, 8, 1u << 16);
    for (uint32_t t = 0; t < tabs; ++t) {
      RowTab tab;
      tab.position = Get<int32_t>(ar);
      tab.alignment = std::clamp(Get<int32_t>(ar), 0, 2);
      para.tabs.push_back(tab);
    }
    std::sort(para.tabs.begin(), para.tabs.end());
    if (version < 3) continue;
    para.rowColor = Get<int32_t>(ar);
    para.selectedRowColor = Get<int32_t>(ar);
    if (version < 5) continue;
    // The GUID text of the row's custom-property container; anything else is no container.
    std::string guid = GetText(ar, 64);
    const bool braced = guid.size() == 38 && guid.front() == '{' && guid.back() == '}';
    para.propertyGUID = braced ? std::move(guid) : std::string();
  }
  r.m_DBLink = CLegacyRowBased::DBLink{};
  r.m_nUseTemplateRect = 0;
  if (version >= 3) {
    const uint32_t most = uint32_t(CLegacyRowBased::DBLink::kDBLinkTextMax);
    r.m_DBLink.dataSource = GetText(ar, most);
    r.m_DBLink.table = GetText(ar, most);
    r.m_DBLink.field = GetText(ar, most);
    r.m_DBLink.recordNumber = Get<int32_t>(ar);
    r.m_DBLink.settings = Get<int32_t>(ar);
    r.m_nUseTemplateRect = Get<int32_t>(ar) != 0 ? 1 : 0;
  }
  r.m_DefaultContent.clear();
  r.m_nAutoFollow = -1;
  r.m_nInputLanguage = 0;
  if (version >= 4) {
    const uint32_t lines = GetCount(ar, 4, CLegacyRowBased::kDefaultContentMax);
    for (uint32_t i = 0; i < lines; ++i) r.m_DefaultContent.push_back(GetText(ar, 1024));
    r.m_nAutoFollow = std::max(-1, Get<int32_t>(ar));
    r.m_nInputLanguage = Get<uint32_t>(ar);
  }
  r.Restore(CLegacyRowBased::Snapshot{std::move(paras), {}, {}, false, defaultStyle, currentStyle});
}
