/*
 * Builds the popup menu and info texts for font style records and carries out the commands picked
 * from the menu. BuildFontMenu chooses between an RGB and an ordinary menu and greys what does not
 * fit the selection; RunFontCommand takes the chosen id and passes the work to the document or the
 * host's callbacks. Update copies from the properties document into the record, then saves it.
 * AddMorventFontStyle stands apart and makes a new record from a font file.
 */
#include "browser/BrowserFontViews.h"

#include <cstring>

#include "assets_db/Thumbnails.h"
#include "browser/BrowserDoc.h"
#include "browser/BrowserRecordCommands.h"
#include "browser/BrowserShell.h"
#include "browser/RecordDialogs.h"
#include "document/TimelineDoc.h"
#include "outside/mvttrans/MvtTrans.h"
#include "outside/mvttrans/MvtTransExport.h"
#include "platform/Guid.h"
#include "platform/Prompt.h"
#include "properties/StyleDoc.h"

namespace kesto {

namespace {

void AddRecordLines(const FontStyleRecord& r, CBrowserPopupMenu& menu) {
  menu.AddSeparator();
  menu.AddInfoItem("Style", r.styleName);
  menu.AddInfoItem("Typeface", r.typeface);
  menu.AddInfoItem("Comments", r.comments.substr(0, 20));
  menu.AddInfoItem("Keywords", KeywordsForDisplay(r.keywords));
}

void GreyPositions(CBrowserPopupMenu& menu, std::initializer_list<size_t> positions) {
  for (size_t position : positions) menu.EnableByPosition(position, false);
}

// Update: the current style of the properties document goes into the record.
void UpdateFromStyleDocument(CBrowserDoc& doc, FontStyleRecord& record, FontMenuSite site, const FontCommandHost& host) {
  // Only an RGB record in the icon list is asked about, and any answer but Yes leaves it as it
  // was.
  if (site == FontMenuSite::IconList && record.rgbFontNumber != 0) {
    const std::string question = record.styleName.empty() ? std::string("Replace this RGB Font?")
                                                          : "Replace RGB Font \"" + record.styleName + "\"?";
    if (AskUser(question, "Kesto", MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  }
  CStyleDoc* style = host.styleDocument ? host.styleDocument() : GetBrowserShell().StyleDocument();
  if (style == nullptr) return;
  uint8_t ownGuid[16];
  std::memcpy(ownGuid, record.effects.m_StyleGuid, 16);
  record.font = style->StyleFont();
  record.effects = style->StyleEffects();
  // The lists keep the record's identity and give it to the current style; the report takes the
  // current style's.
  if (site != FontMenuSite::Report) {
    std::memcpy(record.effects.m_StyleGuid, ownGuid, 16);
    std::memcpy(style->StyleEffects().m_StyleGuid, ownGuid, 16);
  }
  CopyTextureBlock(record.effects, record.textureBlock, false);
  FillFontStyleDescription(&record);
  MakeFontSampleBitmap(record.effects, record.font, &record.largeThumbnail, kFontSampleSide);
  if (host.applyToCanvas) host.applyToCanvas(record);
  // Saved last, so that the stored record holds the new description, sample bitmap and GUID.
  doc.SaveFontStyle(&record);
}

}  // namespace

std::array<std::string, 6> FontInfoLines(const FontStyleRecord& r) {
  const std::string modified = "Last Modified: " + FormatListDate(r.lastModified);
  // Both branches fill the same six places, with comments, keywords and date at indexes 1, 2 and 5
  // in each.
  if (r.rgbFontNumber != 0)
    return {"Bitmap Font", "Comments: " + r.comments, "Keywords: " + KeywordsForDisplay(r.keywords),
            "Name : " + r.styleName, "Hot Key : " + r.hotKey, modified};
  return {"Typeface: " + r.typeface, "Comments: " + r.comments, "Keywords: " + KeywordsForDisplay(r.keywords),
          "Height:   " + r.height, "Edge Type: " + r.edge, modified};
}

int BuildFontMenu(const FontStyleRecord* record, int selected, FontMenuSite site, CBrowserPopupMenu& menu) {
  menu.items.clear();
  // A null record gets the RGB menu, so the other branch can dereference the record without a
  // test.
  const bool rgb = record == nullptr || record->rgbFontNumber != 0;
  if (rgb) {
    menu.AddCommand(kCmdFontEdit, "&Font Browser");
    menu.AddCommand(kCmdCustomFontEditor, "&Custom Font Editor");
    menu.AddCommand(kCmdDeleteRecord, "&Delete");
    menu.AddCommand(kCmdUpdateRecord, "&Update");
    menu.AddCommand(kCmdAddModifyChar, "&Add/Modify Char...");
    menu.AddSeparator();
    menu.AddCommand(kCmdCreateRgbFont, "&Create RGB Font");
    menu.AddCommand(kCmdImportRgbFont, "&Import RGB Font");
  } else {
    menu.AddCommand(kCmdFontEdit, "&Edit...");
    menu.AddCommand(kCmdDeleteRecord, "&Delete");
    menu.AddCommand(kCmdUpdateRecord, "&Update");
    menu.AddSeparator();
    menu.AddCommand(kCmdCreateRgbFont, "&Create RGB Font");
    menu.AddCommand(kCmdImportRgbFont, "&Import RGB Font");
    AddRecordLines(*record, menu);
  }
  // The custom editor stays enabled without a record, since RunFontCommand can then open the main
  // font editor instead.
  if (record == nullptr) {
    menu.EnableById(kCmdDeleteRecord, false);
    menu.EnableById(kCmdFontEdit, false);
    if (site == FontMenuSite::IconList) {
      menu.EnableById(kCmdAddModifyChar, false);
      menu.EnableById(kCmdUpdateRecord, false);
    }
  }
  // Positions follow the order in which the items were added above, so adding or moving an item
  // changes what is greyed. In the ordinary menu 0 is Edit and 1 is Delete; 1 is in neither list,
  // so Delete stays usable for several records.
  if (selected > 1) {
    if (site == FontMenuSite::Report) {
      GreyPositions(menu, {0, 2, 3, 5, 6, 7, 8, 9});
    } else {
      menu.EnableById(kCmdFontEdit, false);
      menu.EnableById(kCmdUpdateRecord, false);
      GreyPositions(menu, {3, 5, 6, 7, 8, 9});
    }
  }
  // Outside the report, Import needs an RGB record. With no record the menu is the RGB one, yet
  // this entry is grey.
  if (site != FontMenuSite::Report && (record == nullptr || record->rgbFontNumber == 0))
    menu.EnableById(kCmdImportRgbFont, false);
  return rgb ? kMenuRgbFont : kMenuOrdinaryFont;
}

// True means the command is one of those handled here, even if nothing was done because no record
// was current or a question was declined. False is returned for any other id.
bool RunFontCommand(CBrowserDoc& doc, UINT command, FontStyleRecord* current, const std::vector<int>& selected,
                    FontMenuSite site, const FontCommandHost& host) {
  switch (command) {
    case kCmdFontEdit:
      if (current != nullptr && doc.EditFontStyle(current, false, false)) doc.SaveFontStyle(current);
      return true;
    case kCmdCustomFontEditor:
      if (current != nullptr)
        doc.EditFontStyle(current, false, true);
      else if (host.openMainFontEditor)
        host.openMainFontEditor();
      return true;
    case kCmdDeleteRecord: {
      std::vector<int> targets = selected;
      // With fewer than two selected rows the current record decides. For a selection of {7} and a
      // current record at index 3 the target is 3; without a current record the list is empty.
      if (targets.size() < 2) {
        const int at = current ? doc.FindFontStyleIndexById(current->id) : -1;
        targets = at >= 0 ? std::vector<int>{at} : std::vector<int>{};
      }
      RunRecordCommand(doc, kAssetFonts, kCmdDeleteRecord, targets);
      return true;
    }
    case kCmdUpdateRecord:
      if (current != nullptr) UpdateFromStyleDocument(doc, *current, site, host);
      return true;
    case kCmdAddModifyChar:
      if (current != nullptr) doc.AddRGBCharacter(nullptr, current->rgbFontNumber);
      return true;
    case kCmdCreateRgbFont: doc.CreateRGBFont(); return true;
    case kCmdImportRgbFont: doc.ImportRGBFontFolder(current); return true;
    case kCmdLoadFromDatabase:
      if (current != nullptr && host.applyFontStyle) host.applyFontStyle(*current, true);
      return true;
    default: return false;
  }
}

bool AddMorventFontStyle(CBrowserDoc& doc, const std::string& path, CStyleDoc* styleDoc, CTimelineDoc* scene) {
  CMvtFont fonts;
  if (!CMvtTransExport::MakeKestoFont(path, &fonts, 0)) return false;
  const tag_font_memory& loaded = fonts.Record(0);
  FontStyleRecord record;
  if (loaded.font) record.font = *loaded.font;
  if (loaded.effects) record.effects = *loaded.effects;
  MakeFontSampleBitmap(record.effects, record.font, &record.largeThumbnail, kFontSampleSide, &fonts);
  const GUID guid = NewGuid();
  // The new GUID replaces whatever came with the loaded effects. The properties document gets the
  // same one below, which ties its current style to this record.
  std::memcpy(record.effects.m_StyleGuid, &guid, 16);
  std::memset(record.textureBlock, 0, sizeof record.textureBlock);
  // Zero keeps the record on the ordinary side of the menus and makes ResolveRgbFont return null
  // for it, even when its effects carry a bitmap font.
  record.rgbFontNumber = 0;
  record.thumbnailFromFont = 1;
  BitmapFontRecord* linked = record.effects.GetBitmapFontPointer();
  if (linked != nullptr) record.styleName = record.font.lfFaceName;
  record.morventFontFile = path;
  doc.AddFontStyle(&record, false, linked);
  if (styleDoc != nullptr) std::memcpy(styleDoc->StyleEffects().m_StyleGuid, &guid, 16);
  // The hint is the address of a local record, so a view has to copy what it needs during the
  // call.
  if (scene != nullptr) scene->UpdateAllViews(nullptr, kHintStyleEffects, &record.effects);
  return true;
}

}  // namespace kesto
