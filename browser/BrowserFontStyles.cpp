/*
 * Copies a font style's font and effects into the current style of the open documents, or hands
 * them to a canvas view. For a record with an RGB font number, ApplyFontStyle first gets a loaded
 * font from ResolveRgbFont, then fills in the textures, writes the documents and notifies views
 * last. The scene announces the change when it is open, otherwise the properties document does.
 * ApplyAllFontStyles goes through ApplyFontStyleToView, which prepares a font for that one call
 * and does not search the loaded fonts.
 */
#include "browser/BrowserFontStyles.h"

#include <cstring>

#include "assets_db/AssetRecords.h"
#include "assets_db/Thumbnails.h"
#include "browser/BrowserDoc.h"
#include "browser/BrowserShell.h"
#include "document/TimelineDoc.h"
#include "interchange/MorventFontSet.h"
#include "scene/Node.h"
#include "text2d/Window2D.h"
#include "outside/velmar2dcg/BitmapFontRecord.h"
#include "properties/StyleDoc.h"

namespace kesto {

namespace {

constexpr COLORREF kWhite = 0x00FFFFFF;

}  // namespace

CBrowserFontStyles::CBrowserFontStyles(CBrowserDoc& doc, FontApplyHost host) : m_doc(doc), m_host(std::move(host)) {}

// A callback set in the host has the last word: when it returns null there is no fallback to the
// shell, and callers here treat null as no open document.
CTimelineDoc* CBrowserFontStyles::SceneDocument() const {
  if (m_host.sceneDocument) return m_host.sceneDocument();
  return GetBrowserShell().ActiveSceneDocument();
}

CStyleDoc* CBrowserFontStyles::StyleDocument() const {
  if (m_host.styleDocument) return m_host.styleDocument();
  return GetBrowserShell().StyleDocument();
}

BitmapFontRecord* CBrowserFontStyles::ApplyFontStyle(FontStyleRecord& record, bool applyToDocuments) {
  CTimelineDoc* scene = applyToDocuments ? SceneDocument() : nullptr;
  CStyleDoc* style = applyToDocuments ? StyleDocument() : nullptr;
  BitmapFontRecord* rgb = nullptr;
  // With the flag set and neither document open, the font is not resolved and the method returns
  // null. Without the flag it is resolved whatever is open.
  if (record.rgbFontNumber != 0 && (!applyToDocuments || scene != nullptr || style != nullptr)) {
    record.effects.Validate();
    // An RGB font drawn in black would not show its pictures' colours.
    if (record.effects.m_FaceColor == 0) record.effects.m_FaceColor = kWhite;
    rgb = ResolveRgbFont(&record);
  }
  CopyTextureBlock(record.effects, record.textureBlock, true);
  if (!applyToDocuments) return rgb;
  if (style != nullptr) {
    style->StyleFont() = record.font;
    style->StyleEffects() = record.effects;
    if (rgb != nullptr) {
      style->StyleEffects().SetBitmapFontPointer(rgb);
      // The properties document takes the style name in place of the typeface. Clearing the field
      // and copying at most LF_FACESIZE - 1 characters keeps it zero-terminated; with the Windows
      // size of 32, a longer name is cut to 31.
      std::memset(style->StyleFont().lfFaceName, 0, LF_FACESIZE);
      std::strncpy(style->StyleFont().lfFaceName, record.styleName.c_str(), LF_FACESIZE - 1);
    }
  }
  if (scene != nullptr) {
    scene->GetStyleFont() = record.font;
    scene->GetStyleEffects() = record.effects;
    if (rgb != nullptr) scene->GetStyleEffects().SetBitmapFontPointer(rgb);
    // Both documents are complete by now, so a view that answers the hint can read the new style
    // from either.
    scene->UpdateAllViews(nullptr, kHintStyleFont, &scene->GetStyleFont());
    if (m_host.raiseCanvasFrame) m_host.raiseCanvasFrame();
  } else if (style != nullptr) {
    style->UpdateAllViews(nullptr, kHintStyleFont, &style->StyleFont());
  }
  return rgb;
}

namespace {

// The slot's effects over the document's own record: the style GUID and the RGB font stay.
void TakeSlotEffects(EFFPAR& own, const EFFPAR& slot) {
  // Assigning the slot overwrites the whole structure, so both values are set aside first and put
  // back afterwards.
  BYTE guid[sizeof own.m_StyleGuid];
  std::memcpy(guid, own.m_StyleGuid, sizeof guid);
  BitmapFontRecord* rgb = own.GetBitmapFontPointer();
  own = slot;
  std::memcpy(own.m_StyleGuid, guid, sizeof guid);
  own.SetBitmapFontPointer(rgb);
}

}  // namespace

bool CBrowserFontStyles::ApplyMorventSlot(const CMorventFontSet& set, int slot) {
  if (!set.SlotHoldsFont(slot)) return false;
  const tag_font_memory& record = set.Fonts().Record(slot);
  if (!record.font || !record.effects) return false;
  CTimelineDoc* scene = SceneDocument();
  CStyleDoc* style = StyleDocument();
  if (scene != nullptr) {
    for (CNode* node = scene->NextSceneNode(nullptr, nullptr); node; node = scene->NextSceneNode(node, nullptr)) {
      CPrimitive* element = node->GetPrimitive();
      auto* window = element && element->GetKind() == KindTextWindow ? dynamic_cast<CWindow2D*>(element) : nullptr;
      if (!window) continue;
      // The window stores the set's address, not a copy, so the set must outlive the window's use
      // of it.
      window->m_pMvtFont = const_cast<CMorventFontSet*>(&set);
      window->m_bMvtBlock = 1;
      // The source starts four elements into the palette and the window table's size fixes the
      // length, so the palette must hold at least that much after the offset.
      std::memcpy(window->m_MvtTable.data(), set.Palette() + 4, sizeof window->m_MvtTable);
      for (int i = 0; i < kMorventFontSlots; ++i) window->m_MvtFontNames[size_t(i)] = set.SlotName(i);
    }
  }
  if (style != nullptr) {
    style->StyleFont() = *record.font;
    TakeSlotEffects(style->StyleEffects(), *record.effects);
  }
  if (scene != nullptr) {
    scene->GetStyleFont() = *record.font;
    TakeSlotEffects(scene->GetStyleEffects(), *record.effects);
    scene->UpdateAllViews(nullptr, kHintStyleFont, &scene->GetStyleFont());
    if (m_host.raiseCanvasFrame) m_host.raiseCanvasFrame();
  } else if (style != nullptr) {
    style->UpdateAllViews(nullptr, kHintStyleFont, &style->StyleFont());
  }
  return true;
}

BitmapFontRecord* CBrowserFontStyles::ResolveRgbFont(FontStyleRecord* record) {
  if (record == nullptr || record->rgbFontNumber == 0) return nullptr;
  BitmapFontRecord* fresh = new BitmapFontRecord;
  m_doc.PrepareRGBFontStyle(fresh, record);
  BitmapFontRecord* first = nullptr;
  for (BitmapFontRecord* loaded : BitmapFontRecord::LoadedFonts()) {
    if (loaded == nullptr || loaded == fresh) continue;
    // A match on either name or source is enough, and every match is overwritten, not just the
    // first. If the second and third loaded fonts match, both are refreshed and the second is
    // returned.
    if (!loaded->NameMatch(fresh->FontName()) && !loaded->SameSource(*fresh)) continue;
    *loaded = *fresh;
    if (first == nullptr) first = loaded;
  }
  if (first != nullptr) {
    // The scene keeps its font when that is the one refreshed: releasing it would free a font the
    // table still lists.
    if (CTimelineDoc* scene = SceneDocument()) scene->ReleaseHeldBitmapFont(first);
    fresh->ClearCharMap();
    fresh->Release();
    return first;
  }
  BitmapFontRecord::SetMapping(fresh, fresh, 1);
  const std::string reference = fresh->PathAndFile(65);
  if (record->thumbnailFromFont != 0 && !reference.empty()) {
    CDib thumbnail;
    if (MakeThumbnail(&thumbnail, reference)) record->largeThumbnail = std::move(thumbnail);
    // Cleared even when MakeThumbnail fails, so the attempt is made once; an empty reference
    // leaves the flag set for a later call.
    record->thumbnailFromFont = 0;
  }
  return fresh;
}

void CBrowserFontStyles::ApplyFontStyleToView(FontStyleRecord& record, IStyleFontCanvas& view) {
  BitmapFontRecord* rgb = nullptr;
  if (record.rgbFontNumber != 0) {
    rgb = new BitmapFontRecord;
    record.effects.SetBitmapFontPointer(rgb);
    m_doc.PrepareRGBFontStyle(rgb, &record);
  }
  CopyTextureBlock(record.effects, record.textureBlock, true);
  view.ReplaceStyleFont(record.effects, record.font);
  if (rgb == nullptr) return;
  // A view that kept the font holds its own share.
  rgb->Release();
  // The release above may have ended the font, so the record must not keep its address.
  record.effects.SetBitmapFontPointer(nullptr);
}

void CBrowserFontStyles::ApplyAllFontStyles(bool allStyles) {
  IStyleFontCanvas* view = m_host.canvasView ? m_host.canvasView() : nullptr;
  if (view == nullptr) return;
  for (int i = 0; i < m_doc.fontStyles.GetSize(); ++i) {
    FontStyleRecord* record = m_doc.fontStyles.GetAt(i);
    if (record == nullptr || record->availability == FontMissing) continue;
    if (!allStyles && record->rgbFontNumber == 0) continue;
    ApplyFontStyleToView(*record, *view);
  }
}

}  // namespace kesto
