// The canvas's side of a Morvent translation: the translator sends the view a fixed series of
// messages (begin, the template fields, the caret, the palette) while it builds the message in the
// active text window.

#include <algorithm>
#include <cstring>
#include <vector>

#include "canvas/MfcglView.h"
#include "document/TimelineDoc.h"
#include "interchange/MorventFontSet.h"
#include "interchange/MorventTranslation.h"
#include "outside/mvttrans/MvtTransExport.h"
#include "outside/velmar2dcg/CALPalette.h"
#include "outside/velmar2dcg/LegacyRowBased.h"
#include "playout/FrameBuffer.h"
#include "text2d/Window2D.h"

namespace kesto {
namespace {

// A translation replaces the text window that is selected: the new one takes its place and number.
void ReplaceSelectedTextWindow(CTimelineDoc& document) {
  CNode* node = document.GetCurrentNode();
  CPrimitive* element = node ? node->GetPrimitive() : nullptr;
  if (!element || element->GetKind() != KindTextWindow) return;
  const int16_t counter = document.GetObjectCounter(0);
  (void)document.DeleteSelectedNodes(false);
  document.SetObjectCounter(0, counter - 1);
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

void ApplyFieldOptions(TemplateSettings& settings, const MorventFieldRecord& record) {
  settings.m_Justification = record.justification;
  settings.m_bSizeToFit = (record.options & 1) != 0;
  settings.m_bWordWrap = (record.options & 2) != 0;
  settings.m_bAutoErase = (record.options & 4) != 0;
  settings.m_bNumericOnly = (record.options & 8) != 0;
}

}  // namespace

void CMfcglView::InstallMorventMessages() {
  MessageHub* hub = GetMessageHub();
  if (!hub || !m_receiver) return;
  hub->SetHandler(m_receiver, kMsgMvtMessageBegin, [this](Message& m) {
    return LRESULT(BeginMorventTranslation(m.block.Get<MvtTranslationStart>()) ? 1 : 0);
  });
  hub->SetHandler(m_receiver, kMsgMvtMessageEnd, [this](Message& m) {
    const auto* records = m.block.Get<std::vector<uint8_t>>();
    AddMorventTemplateFields(size_t(m.wParam), records ? records->data() : nullptr, records ? records->size() : 0);
    return LRESULT(1);
  });
  hub->SetHandler(m_receiver, kMsgMvtRowBegin, [this](Message& m) {
    const auto* caret = m.block.Get<MvtCaretReport>();
    return LRESULT(caret && SetMorventCaret(caret->column, caret->row) ? 1 : 0);
  });
  hub->SetHandler(m_receiver, kMsgMvtRowEnd, [this](Message& m) {
    if (const auto* palette = m.block.Get<MvtPaletteBlock>()) ApplyMorventPalette(palette->bytes);
    return LRESULT(1);
  });
}

bool CMfcglView::BeginMorventTranslation(const MvtTranslationStart* start) {
  if (CTimelineDoc* document = GetDocument()) ReplaceSelectedTextWindow(*document);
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
  CWindow2D* window = GetActiveTextWindow(false);
  if (!window) return;
  const std::vector<MorventFieldRecord> records = DecodeMorventFieldRecords(block, blockSize, count);
  CVelmar2dCGDLObject& dl = window->Engine().DLObject();
  const auto* set = static_cast<const CMorventFontSet*>(window->m_pMvtFont);
  const std::vector<uint8_t> palette = WindowPalette(*window);
  int chosen = 0;
  for (size_t i = 0; i < records.size(); ++i) {
    const MorventFieldRecord& record = records[i];
    const RECT rect{record.left, record.top, record.right, record.bottom};
    const int index = dl.AddTemplate(rect, record.fieldNumber);
    CLegacyRowBased* field = dl.ActiveTemplate();  // the field just added
    if (!field) continue;
    TemplateSettings settings = field->m_Settings;
    ApplyFieldOptions(settings, record);
    field->UpdateLegacy2D(settings);
    const LOGFONTA* font = nullptr;
    if (set && record.slot < kMorventFontSlots && set->SlotHoldsFont(record.slot))
      font = set->Fonts().Record(record.slot).font;
    const COLORREF face =
        window->m_bMvtBlock ? ProgramColourOfMorvent(MorventPaletteValue(palette.data(), record.colour, 1), 0) : 0;
    if (font || window->m_bMvtBlock) field->SetColorFontProperties(face, font);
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
    if (m_onMorventSwatch) m_onMorventSwatch(0, cal - 1);
    (void)program.SetEdgeColor(cal - 1, ProgramColourOfMorvent(MorventPaletteValue(palette, entry, 2), 0));
    if (m_onMorventSwatch) m_onMorventSwatch(1, cal - 1);
  }
}

}  // namespace kesto
