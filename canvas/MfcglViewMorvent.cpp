// The canvas's side of a Morvent translation: the translator sends the view a fixed series of
// messages (begin, the template fields, the caret, the palette) while it builds the message in the
// active text window.

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "canvas/MfcglView.h"
#include "document/TimelineDoc.h"
#include "interchange/MorventFontSet.h"
#include "interchange/MorventMessageFile.h"
#include "interchange/MorventTranslation.h"
#include "outside/mvttrans/MvtTransExport.h"
#include "outside/velmar2dcg/CALPalette.h"
#include "outside/velmar2dcg/LegacyRowBased.h"
#include "playout/FrameBuffer.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "text2d/Window2D.h"

namespace kesto {
namespace {

// A translation replaces the text window that is selected: the new one takes its place and number.
bool SelectedIsTextWindow(CTimelineDoc& document) {
  CNode* node = document.GetCurrentNode();
  CPrimitive* element = node ? node->GetPrimitive() : nullptr;
  return element && element->GetKind() == KindTextWindow;
}

// A field record's place in the free text: the translator's rectangle moved 2 to the left and 3 taller
// at both ends, which is where the characters typed for the field lie.
RECT FieldSearchRect(const MorventFieldRecord& record) {
  return RECT{record.left - 2, record.top - 3, record.right - 2, record.bottom + 3};
}

// Moves the free text's elements into the new field, in their order.
void MoveIntoField(CVelmar2dCGDLObject& dl, CLegacyRowBased& field, const std::vector<ElementPtr>& found, int row) {
  CLegacyRowBased* text = dl.Elements().GetTextRegionPtr(0);
  const Paragraph* para = text ? text->GetParagraph(row) : nullptr;
  if (!para || found.empty()) return;
  int first = -1, last = -1;
  for (int i = 0; i < int(para->entries.size()); ++i) {
    const ElementPtr& element = para->entries[size_t(i)].m_Element;
    if (std::find(found.begin(), found.end(), element) == found.end()) continue;
    if (first < 0) first = i;
    last = i;
  }
  if (first < 0) return;
  text->Select(CLegacyRowBased::Pos{row, first}, CLegacyRowBased::Pos{row, last + 1});
  (void)text->DeleteSelection();
  for (const ElementPtr& element : found) field.InsertElement(element);
}

// The set a window shows: the application's one, whichever object the window's reference names.
const CMorventFontSet* WindowFontSet(const CWindow2D& window) {
  return window.m_pMvtFont ? GetMorventFontSet() : nullptr;
}

// The window shows the set's fonts and keeps the set's palette entries with its Morvent block.
void PointWindowAtFontSet(CWindow2D& window, CMorventFontSet* set) {
  window.m_pMvtFont = set;
  window.m_bMvtBlock = 1;
  if (!set) return;
  static_assert(sizeof(window.m_MvtTable) == kMorventPaletteSize - 4);
  std::memcpy(window.m_MvtTable.data(), set->Palette() + 4, sizeof(window.m_MvtTable));
  for (int slot = 0; slot < kMorventFontSlots; ++slot)
    window.m_MvtFontNames[size_t(slot)] = set->SlotName(slot);
}

// The window's palette with the 4-byte lead the palette readers expect.
std::vector<uint8_t> WindowPalette(const CWindow2D& window) {
  std::vector<uint8_t> palette(kMorventPaletteSize, 0);
  std::memcpy(palette.data() + 4, window.m_MvtTable.data(), sizeof(window.m_MvtTable));
  return palette;
}

// The overrides a translated field keeps: a font slot of 16 or more, its colour, the attribute bit.
uint32_t MorventFieldOverrides(const MorventFieldRecord& record) {
  const uint32_t slot = record.slot >= kMorventFontSlots ? uint32_t(record.slot) & 0xFF : 0;
  return slot << 16 | (uint32_t(record.colour) & 0xFF) << 24 | (record.options >> 4 & 1u);
}

void ApplyFieldOptions(TemplateSettings& settings, const MorventFieldRecord& record) {
  settings.m_Justification = record.justification;
  settings.m_bSizeToFit = (record.options & 1) != 0;
  settings.m_bWordWrap = (record.options & 2) != 0;
  settings.m_bAutoErase = (record.options & 4) != 0;
  settings.m_bNumericOnly = (record.options & 8) != 0;
}


constexpr const char* kNoTextWindow = "Error on Export - No Text Window Available";

CWindow2D* MorventWindowOf(CNode* node) {
  CPrimitive* element = node ? node->GetPrimitive() : nullptr;
  auto* window = element && element->GetKind() == KindTextWindow ? dynamic_cast<CWindow2D*>(element) : nullptr;
  return window && (window->m_pMvtFont || window->m_bMvtBlock) ? window : nullptr;
}

// The Morvent font slot a style's face names ("Morvent (n) ..."); -1 for any other face.
int MorventSlotOfStyle(const StylePtr& style) {
  if (!style || !IsMorventFont(style->m_Font)) return -1;
  const char* open = std::strchr(style->m_Font.lfFaceName, '(');
  return open ? std::atoi(open + 1) : -1;
}

// A slot's font number is the extension of the font file it was loaded from.
uint16_t MorventFontNumber(const CMorventFontSet* set, int slot) {
  if (!set || !set->SlotHoldsFont(slot)) return 0xFFFF;
  const tag_font_memory& record = set->Fonts().Record(slot);
  if (record.typeTag != kMorventFontKind || !record.fileName) return 0xFFFF;
  const char* dot = std::strrchr(record.fileName, '.');
  if (!dot || !dot[1]) return 0xFFFF;
  char* end = nullptr;
  const long number = std::strtol(dot + 1, &end, 10);
  return end && *end == 0 && number >= 0 && number < 0xFFFF ? uint16_t(number) : 0xFFFF;
}

// The palette the export writes: the program's CAL colours unless the window's Morvent palette differs
// and the operator chooses it.
void ChooseExportPalette(const CWindow2D& window, MorventMessageContent& content,
                         const std::function<bool()>& useMorventPalette) {
  const std::vector<uint8_t> own = WindowPalette(window);
  std::array<MorventPaletteEntry, 8> morvent{};
  std::array<MorventPaletteEntry, 8> program{};
  bool equal = true;
  for (int j = 0; j < 8; ++j) {
    MorventPaletteEntry entry = DefaultMorventPaletteEntry(j);
    if (window.m_bMvtBlock)
      for (int v = 0; v < 32; ++v) entry[size_t(v)] = MorventPaletteValue(own.data(), j, v);
    morvent[size_t(j)] = entry;
    const int slot = ProgramSlotOfMorventColour(j);
    program[size_t(j)] = entry;
    program[size_t(j)][1] = MorventColourWord(CCALPalette::Program().FaceColor(slot));
    program[size_t(j)][2] = MorventColourWord(CCALPalette::Program().EdgeColor(slot));
    equal = equal && program[size_t(j)][1] == entry[1] && program[size_t(j)][2] == entry[2];
  }
  const bool chooseMorvent = !equal && !IgnoreMvtFontErrors() && useMorventPalette && useMorventPalette();
  content.palette = chooseMorvent ? morvent : program;
}

// The export colour index of a character: the first export face equal to its CAL face colour, else 7.
int ExportColourOf(const CMyElementObj& element, const MorventMessageContent& content, bool& notConverted) {
  // The colour's red, green and blue; the byte between them is the opacity.
  constexpr uint32_t kColourBits = 0xFFFF00FFu;
  const CALColor colour = CCALColorCache::Cache().GetCALColor(element);
  if (colour.gradient == 0) {
    const uint32_t face = MorventColourWord(colour.face);
    for (int j = 0; j < 8; ++j)
      if ((content.palette[size_t(j)][1] & kColourBits) == (face & kColourBits)) return j;
  }
  notConverted = true;
  return 7;
}

// A character typed in a Morvent slot's font as a cell of the row whose top (window pixels) is given;
// false for one that is not placed (the TrueType warning is raised for a visible one).
bool MorventCellOf(const CMyElementObj& element, const CMorventFontSet* set, double rowTop, int originX,
                   MorventMessageContent& content, MorventCell& cell) {
  const char16_t code = element.GetCode();
  const int slot = MorventSlotOfStyle(element.GetStyle());
  if (slot < 0 || slot >= kMorventFontSlots) {
    if (code != u' ' && element.GetKind() == CMyElementObj::kCharacter) content.trueTypeFound = true;
    return false;
  }
  if (code == 0 || code > 0xFF) return false;
  cell.x = int(element.GetX0()) + originX;
  cell.yOffset = int(element.GetY0() - rowTop);
  // Glyphs the font marks sit one line higher on the Morvent machine.
  if (set && set->SlotHoldsFont(slot)) {
    const tag_MvtGlyph* glyphs = set->Fonts().Record(slot).glyphs;
    const uint8_t* data = set->Fonts().Record(slot).glyphData;
    if (glyphs && data && glyphs[code].width != 0 && data[glyphs[code].offset] == 0xAA) cell.yOffset -= 1;
  }
  cell.code = uint8_t(code);
  cell.slot = slot;
  cell.colour = ExportColourOf(element, content, content.colourNotConverted);
  return true;
}

// The rows of the window's free text and their Morvent characters; the caret's row and x (false when
// the caret lies on no exported row).
bool GatherRows(CWindow2D& window, const CMorventFontSet* set, MorventMessageContent& content) {
  CVelmar2dCGDLObject& dl = window.Engine().DLObject();
  CLegacyRowBased* text = dl.Elements().GetTextRegionPtr(0);
  if (!text) return false;
  text->UpdateIfNeeded();
  const int count = text->RowCount();
  content.SetRowCount(count);
  const uint16_t generation = dl.Elements().m_wEraseGeneration;
  const int originX = window.m_rcWindow.left, originY = window.m_rcWindow.top;
  const CLegacyRowBased::Pos caret = text->Caret();
  bool caretFound = false;
  for (int r = 0; r < int(content.rows.size()); ++r) {
    const CLegacyRow* row = text->GetRow(r);
    if (!row) continue;
    MorventRow& out = content.rows[size_t(r)];
    out.top = int(row->m_dY) + originY + content.yOffset;
    out.ascent = int(row->m_dBaseline);  // the baseline is kept from the row's top
    out.height = int(row->m_dHeight);
    if (!caretFound && row->Paragraph() == caret.para && caret.index >= row->Begin() && caret.index <= row->End()) {
      caretFound = true;
      content.caretRow = r;
      content.caretX = originX + int(row->m_dX + text->CaretRowX());
    }
    for (const CLegacyRowEntry& entry : row->Entries()) {
      const CMyElementObj* element = entry.m_Element.get();
      if (!element || !entry.IsLive(generation)) continue;
      MorventCell cell;
      if (MorventCellOf(*element, set, row->m_dY, originX, content, cell)) (void)content.AddCell(r, cell);
    }
  }
  return caretFound;
}

// The exported row a field lies on: the free text's row across the middle of the field; 24 for none.
int FieldRowIndex(CLegacyRowBased* text, const RECT& rect, const MorventMessageContent& content) {
  if (!text) return kMorventMaxRows;
  const double middle = (rect.top + rect.bottom) / 2.0;
  for (int r = 0; r < int(content.rows.size()); ++r) {
    const CLegacyRow* row = text->GetRow(r);
    if (row && middle >= row->m_dY && middle < row->m_dY + row->m_dHeight) return r;
  }
  return kMorventMaxRows;
}

// One tab record per template field, in field order; the fields' characters join the row the field
// lies on (without moving the leftmost x).
void GatherTabs(CWindow2D& window, const CMorventFontSet* set, MorventMessageContent& content) {
  CVelmar2dCGDLObject& dl = window.Engine().DLObject();
  CLegacyRowBased* text = dl.Elements().GetTextRegionPtr(0);
  const uint16_t generation = dl.Elements().m_wEraseGeneration;
  const int originX = window.m_rcWindow.left;
  std::vector<CLegacyRowBased*> fields;
  for (int index = 1; index <= dl.TemplateCount(); ++index)
    if (CLegacyRowBased* field = dl.Elements().GetTextRegionPtr(index)) fields.push_back(field);
  std::stable_sort(fields.begin(), fields.end(),
                   [](const CLegacyRowBased* a, const CLegacyRowBased* b) { return a->m_nNumber < b->m_nNumber; });
  for (CLegacyRowBased* field : fields) {
    const RECT& rect = field->GetRect();
    MorventTab tab;
    tab.left = rect.left + originX;
    tab.right = rect.right + originX;
    content.leftmostX = std::min(content.leftmostX, tab.left);
    tab.fieldNumber = field->m_nNumber;
    tab.name = field->m_Name;
    tab.justification = field->m_Settings.m_Justification;
    const TemplateSettings& s = field->m_Settings;
    tab.options = uint8_t((s.m_bSizeToFit ? 1 : 0) | (s.m_bWordWrap ? 2 : 0) | (s.m_bAutoErase ? 4 : 0) |
                          (s.m_bNumericOnly ? 8 : 0));
    // The field's Morvent font and colour are those of the style it types in.
    const int slot = MorventSlotOfStyle(field->CurrentStyle());
    if (slot >= 0 && slot < kMorventFontSlots) {
      tab.slot = slot;
      const uint32_t face = MorventColourWord(field->CurrentStyle()->m_Eff.m_FaceColor);
      for (int j = 0; j < 8 && tab.colour == 8; ++j)
        if ((content.palette[size_t(j)][1] & 0xFFFF00FFu) == (face & 0xFFFF00FFu)) tab.colour = j;
    }
    // What a translated field kept of its record goes in place of its style's.
    const uint32_t overrides = field->m_nMvtAttributes;
    if ((overrides >> 16 & 0xFF) != 0) tab.slot = int(overrides >> 16 & 0xFF);
    if ((overrides >> 24) != 0 && tab.colour != 8) tab.colour = int(overrides >> 24);
    if ((overrides & 1) != 0) tab.options |= 0x10;
    tab.rowIndex = FieldRowIndex(text, rect, content);
    if (tab.rowIndex < int(content.rows.size())) {
      field->UpdateIfNeeded();
      const double rowTop = text->GetRow(tab.rowIndex)->m_dY;
      for (int r = 0; r < field->RowCount(); ++r)
        for (const CLegacyRowEntry& entry : field->GetRow(r)->Entries()) {
          const CMyElementObj* element = entry.m_Element.get();
          if (!element || !entry.IsLive(generation) || element->GetCode() == u' ') continue;
          MorventCell cell;
          if (MorventCellOf(*element, set, rowTop, originX, content, cell)) (void)content.AddCell(tab.rowIndex, cell, false);
        }
    }
    if (!content.AddTab(tab)) break;
  }
}

// The export's picture of the scene without the window, top row first, for a window with a background.
void GrabMorventPicture(CMfcglView& view, CWindow2D& window, MorventMessageContent& content) {
  CFrameBuffer* channel = view.GetCurrentFrameBuffer();
  if (!channel) return;
  const SceneRaster raster = channel->GetSceneRaster();
  if (raster.width <= 0 || raster.height <= 0) return;
  // The picture is the rest of the scene: the window itself is left out while it is drawn.
  std::vector<uint8_t> pixels(size_t(raster.width) * size_t(raster.height) * 4, 0);
  const bool wasActive = window.IsActive();
  window.SetActive(false, true);
  view.CapturePixels(raster.width, raster.height, pixels.data(), nullptr, nullptr, GL_RGBA, true, nullptr);
  window.SetActive(wasActive, true);
  view.Invalidate();
  // Read back bottom row first; the message holds the top row first.
  const size_t stride = size_t(raster.width) * 4;
  content.picture.width = raster.width;
  content.picture.height = raster.height;
  content.picture.rgba.resize(pixels.size());
  for (int y = 0; y < raster.height; ++y)
    std::memcpy(content.picture.rgba.data() + size_t(y) * stride,
                pixels.data() + size_t(raster.height - 1 - y) * stride, stride);
  content.background = true;
}

// The views the translator's character receivers reach, by receiver. An entry lives as long as the
// view's message handlers: the hub drops them with the view's receiver, and the entry expires.
struct MorventViewEntry {
  MessageHub* hub = nullptr;
  std::weak_ptr<CMfcglView*> view;
};
std::map<ReceiverId, MorventViewEntry>& MorventViews() {
  static std::map<ReceiverId, MorventViewEntry> views;
  return views;
}

CMfcglView* MorventViewOf(ReceiverId receiver) {
  auto& views = MorventViews();
  const auto found = views.find(receiver);
  if (found == views.end()) return nullptr;
  const std::shared_ptr<CMfcglView*> view = found->second.view.lock();
  if (!view || found->second.hub != GetMessageHub()) {
    views.erase(found);
    return nullptr;
  }
  return *view;
}

// The font a translated character of the slot takes: the slot's own font when the set holds one,
// else the current font under the slot's face name (the export knows the slot by that name).
LOGFONTA MorventSlotFont(const CMorventFontSet* set, int slot, const LOGFONTA& current) {
  if (set && set->SlotHoldsFont(slot) && set->Fonts().Record(slot).font) return *set->Fonts().Record(slot).font;
  LOGFONTA font = current;
  std::snprintf(font.lfFaceName, sizeof font.lfFaceName, "Morvent (%d)", slot);
  return font;
}
}  // namespace

void CMfcglView::InstallMorventCharacterReceivers(const std::string& programFolder) {
  Register_GLV_OnChar(
      [](ReceiverId window, const tag_CharInf& character, int) {
        if (CMfcglView* view = MorventViewOf(window)) view->TypeMorventCharacter(char16_t(character.code), character.slot);
      },
      [](ReceiverId window, const tag_CharInf&, int) {
        if (CMfcglView* view = MorventViewOf(window)) view->EndMorventRow();
      },
      programFolder);
}

void CMfcglView::TypeMorventCharacter(char16_t code, int slot) {
  CWindow2D* window = GetActiveTextWindow(false);
  if (!window || code == 0 || slot < 0 || slot >= kMorventFontSlots) return;
  CVelmar2dCGDLObject& dl = window->Engine().DLObject();
  const auto* set = WindowFontSet(*window);
  const bool wasCurrent = GetContext() && GetContext()->IsCurrent();
  (void)MakeCurrent();
  dl.SetFont(MorventSlotFont(set, slot, dl.GetFont()));
  if (set && set->SlotHoldsFont(slot) && set->Fonts().Record(slot).effects) dl.SetEff(*set->Fonts().Record(slot).effects);
  const char16_t text[2] = {code, 0};
  dl.AddWideText(text);
  ReleaseCurrent(wasCurrent);
  Invalidate();
}

void CMfcglView::EndMorventRow() {
  CWindow2D* window = GetActiveTextWindow(false);
  if (!window) return;
  const bool wasCurrent = GetContext() && GetContext()->IsCurrent();
  (void)MakeCurrent();
  window->Engine().DLObject().AddText("\r");
  ReleaseCurrent(wasCurrent);
  Invalidate();
}

void CMfcglView::InstallMorventMessages() {
  MessageHub* hub = GetMessageHub();
  if (!hub || !m_receiver) return;
  auto alive = std::make_shared<CMfcglView*>(this);
  MorventViews()[m_receiver] = {hub, alive};
  hub->SetHandler(m_receiver, kMsgMvtTranslationBegin, [this](Message& m) {
    return LRESULT(BeginMorventTranslation(m.block.Get<MvtTranslationStart>()) ? 1 : 0);
  });
  hub->SetHandler(m_receiver, kMsgMvtTemplateFields, [this](Message& m) {
    const auto* records = m.block.Get<std::vector<uint8_t>>();
    AddMorventTemplateFields(size_t(m.wParam), records ? records->data() : nullptr, records ? records->size() : 0);
    return LRESULT(1);
  });
  hub->SetHandler(m_receiver, kMsgMvtCaret, [this](Message& m) {
    const auto* caret = m.block.Get<MvtCaretReport>();
    return LRESULT(caret && SetMorventCaret(caret->column, caret->row) ? 1 : 0);
  });
  hub->SetHandler(m_receiver, kMsgMvtNumberedExport, [this, alive](Message& m) {
    const auto* folder = m.block.Get<std::string>();
    if (!folder) return LRESULT(0);
    const std::string path = MorventNumberedPath(*folder, unsigned(m.wParam));
    return LRESULT(!path.empty() && ExportMorventMessage(path, {}) ? 1 : 0);
  });
  hub->SetHandler(m_receiver, kMsgMvtPalette, [this](Message& m) {
    if (const auto* palette = m.block.Get<MvtPaletteBlock>()) ApplyMorventPalette(palette->bytes);
    return LRESULT(1);
  });
}

bool CMfcglView::BeginMorventTranslation(const MvtTranslationStart* start) {
  if (s_setTemplateSampleFont) s_setTemplateSampleFont(nullptr);
  if (CTimelineDoc* document = GetDocument(); document && SelectedIsTextWindow(*document)) {
    const int16_t counter = document->GetObjectCounter(0);
    (void)document->DeleteSelectedNodes(false);
    // The translation's own key edits of the old window go with it.
    CGLContext* context = GetContext();
    const bool wasCurrent = context && context->IsCurrent();
    (void)MakeCurrent();
    if (CUndoList* undo = document->GetUndoList()) undo->RemoveKind(CUndoEvent::kKindModKF);
    ReleaseCurrent(wasCurrent);
    document->SetObjectCounter(0, counter - 1);
  }
  // Morvent text is laid out on square pixels: the caret's window is entered with such a raster.
  CFrameBuffer* channel = GetCurrentFrameBuffer();
  if (channel) {
    const SceneRaster before = channel->GetSceneRaster();
    SceneRaster square = before;
    square.aspectNum = square.aspectDen = 1;
    (void)channel->SetCurrentSceneRaster(square);
    ShowCaretInTextWindow();
    (void)channel->SetCurrentSceneRaster(before);
  } else {
    ShowCaretInTextWindow();
  }
  CWindow2D* window = GetActiveTextWindow(false);
  if (!window) return false;
  CMorventFontSet* set = GetMorventFontSet();
  if (set && start && start->fonts) set->CopyTranslatedFontSet(*start->fonts);
  PointWindowAtFontSet(*window, set);
  if (start) {
    MorventDisplayArea& area = ProgramMorventDisplayArea();
    area.left = start->left;
    area.top = start->top;
    area.width = double(start->right) - start->left;
    area.height = double(start->bottom) - start->top;
  }
  window->m_nTemplateLock = 0;
  return true;
}

void CMfcglView::AddMorventTemplateFields(size_t count, const uint8_t* block, size_t blockSize) {
  // A composition still open would take its characters back from the fields built here.
  if (m_bImeComposing) (void)OnImeEndComposition();
  CWindow2D* window = GetActiveTextWindow(false);
  if (!window) return;
  const std::vector<MorventFieldRecord> records = DecodeMorventFieldRecords(block, blockSize, count);
  CVelmar2dCGDLObject& dl = window->Engine().DLObject();
  const auto* set = WindowFontSet(*window);
  const std::vector<uint8_t> palette = WindowPalette(*window);
  int chosen = 0;
  for (size_t i = 0; i < records.size(); ++i) {
    const MorventFieldRecord& record = records[i];
    const std::vector<ElementPtr> found = dl.Elements().CompletelyWithinRect(FieldSearchRect(record), record.row + 1);
    const RECT rect{record.left, record.top, record.right, record.bottom};
    const int index = dl.AddTemplate(rect, record.fieldNumber);
    CLegacyRowBased* field = dl.ActiveTemplate();  // the field just added
    if (!field) continue;
    field->m_Name = record.name;
    field->m_nMvtAttributes = MorventFieldOverrides(record);
    TemplateSettings settings = field->m_Settings;
    ApplyFieldOptions(settings, record);
    field->UpdateLegacy2D(settings);
    // A field starts from the document's current font and style.
    auto style = std::make_shared<CTextStyle>(*field->CurrentStyle());
    if (CTimelineDoc* document = GetDocument()) {
      style->m_Font = document->GetStyleFont();
      style->m_Eff = document->GetStyleEffects();
    }
    if (set && record.slot < kMorventFontSlots && set->SlotHoldsFont(record.slot) && set->Fonts().Record(record.slot).font)
      style->m_Font = *set->Fonts().Record(record.slot).font;
    if (window->m_bMvtBlock) {
      style->m_Eff.m_FaceColor = ProgramColourOfMorvent(MorventPaletteValue(palette.data(), record.colour, 1), 0);
      style->m_Eff.m_EdgeColor[0] = ProgramColourOfMorvent(MorventPaletteValue(palette.data(), record.colour, 2), 0);
    }
    field->SetCurrentStyle(style);
    MoveIntoField(dl, *field, found, record.row);
    BeginTextEditUndo(window);
    if (i == 0 || record.fieldNumber == 0) chosen = index;
  }
  if (chosen > 0) {
    dl.SetActiveTemplate(chosen);
    (void)dl.SetNextLegacyFld(chosen);
  }
  m_nTemplateFieldCount = int32_t(records.size());
}

bool CMfcglView::SetMorventCaret(int column, int row) {
  CWindow2D* window = GetActiveTextWindow(false);
  if (!window) return false;
  CVelmar2dCGDLObject& dl = window->Engine().DLObject();
  const int rowId = row + 1;
  std::vector<int> ids;
  (void)dl.GetAllRowIdx(ids);
  if (std::find(ids.begin(), ids.end(), rowId) == ids.end()) return false;
  const double x = column + 7;
  dl.SetActiveTemplate(0);
  const ElementPtr next = dl.FindNextRowCharacter(row, x);
  if (!next) return dl._SetCaret(rowId, x);
  (void)dl._SetProperties(next);
  if (next->GetKind() == CMyElementObj::kRegion && dl.InTemplate()) {
    // The field under the caret is also the one the next field key goes to.
    const CLegacyRowBased* under = dl.ActiveTemplate();
    for (int index = 1; index <= dl.TemplateCount(); ++index) {
      dl.SetActiveTemplate(index);
      if (dl.ActiveTemplate() != under) continue;
      (void)dl.SetNextLegacyFld(index);
      break;
    }
  }
  return true;
}

void CMfcglView::ApplyMorventPalette(const uint8_t* palette) {
  CCALPalette& program = CCALPalette::Program();
  for (int cal = 1; cal <= CCALPalette::kSlots; ++cal) {
    const int entry = MorventEntryOfCalColour(cal);
    (void)program.SetFaceColor(cal - 1, ProgramColourOfMorvent(MorventPaletteValue(palette, entry, 1), 0), 255);
    if (s_onMorventSwatch) s_onMorventSwatch(0, cal - 1);
    (void)program.SetEdgeColor(cal - 1, ProgramColourOfMorvent(MorventPaletteValue(palette, entry, 2), 0));
    if (s_onMorventSwatch) s_onMorventSwatch(1, cal - 1);
  }
}

bool CMfcglView::ExportMorventMessage(const std::string& path, const std::string& description) {
  ICanvasViewHost& host = canvas::ViewHost();
  const auto fail = [&](const std::string& text) {
    if (!IgnoreMvtFontErrors()) host.ShowMessage(text);
    return false;
  };
  CSceneGraph* graph = GetActiveSceneGraph();
  if (!graph) return fail(kNoTextWindow);
  if (!host.HasMainFrame()) return fail("Error creating Export File");
  CWindow2D* window = nullptr;
  for (CNode* node = graph->GetNextNode(nullptr); node && !window; node = graph->GetNextNode(node))
    window = MorventWindowOf(node);
  if (!window) return fail(kNoTextWindow);

  MorventMessageContent content;
  content.description = description;
  const CFrameBuffer* channel = GetCurrentFrameBuffer();
  content.tallFormat = channel && channel->GetSceneRaster().height > 486;
  content.yOffset = MvtYOffset() != 0 ? MvtYOffset() : (content.tallFormat ? 33 : 20);
  const MorventDisplayArea& area = ProgramMorventDisplayArea();
  content.areaLeft = float(area.left);
  content.areaTop = float(area.top);
  content.areaWidth = float(area.width);
  content.areaHeight = float(area.height);
  const auto* set = WindowFontSet(*window);
  for (int slot = 0; slot < kMorventFontSlots; ++slot) content.fontNumbers[size_t(slot)] = MorventFontNumber(set, slot);
  ChooseExportPalette(*window, content, s_askUseMorventPalette);
  const bool caretFound = GatherRows(*window, set, content);
  GatherTabs(*window, set, content);
  if (!caretFound) content.caretX = content.leftmostX;
  if (window->HasBackground()) GrabMorventPicture(*this, *window, content);
  if (!IgnoreMvtFontErrors() && s_onMorventWarning)
    for (const std::string& warning : content.Warnings()) s_onMorventWarning(warning);
  if (WriteMorventExportFile(path, content)) return true;
  host.ShowMessage("Error writing output file\n");
  return false;
}

bool CMfcglView::ExportMorventPicture(const std::string& path, const std::string& description) {
  CFrameBuffer* channel = GetCurrentFrameBuffer();
  if (!channel) return false;
  const SceneRaster raster = channel->GetSceneRaster();
  const MorventPictureSize size = GetMorventPictureSize(raster.width, raster.height, raster.frameRate);
  // Read back bottom row first, as the picture file's writer expects.
  std::vector<uint8_t> pixels(size_t(size.width) * size_t(size.height) * 4, 0);
  CapturePixels(size.width, size.height, pixels.data(), nullptr, nullptr, GL_RGBA, true, nullptr);
  Invalidate();
  return WriteKestoRgbaFile(path, description, pixels, size.width, size.height);
}

}  // namespace kesto
