#pragma once
// What the font kind of the browser adds to its lists: the info lines of a style, the record menus 617
// (ordinary styles) and 620 (RGB bitmap fonts, or a click beside all items) with their greying, the font
// commands of the menus and keys, and the style a dropped Morvent font file becomes.

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "browser/BrowserIconTextList.h"

class BitmapFontRecord;

namespace kesto {

class CBrowserDoc;
class CStyleDoc;
class CTimelineDoc;
struct FontStyleRecord;

// The font commands (menus 617 and 620).
// 32814 (kCmdEditRecord) is "&Edit..." in menu 617 and "&Font Browser" in menu 620.
inline constexpr UINT kCmdFontEdit = kCmdEditRecord;
enum BrowserFontCommand : UINT {
  kCmdCustomFontEditor = 33275,
  kCmdAddModifyChar = 33196,
  kCmdCreateRgbFont = 33189,
  kCmdImportRgbFont = 41015,
  kCmdMainFontEditor = 33272,  // the main window's "Font Editor"
};
inline constexpr int kMenuOrdinaryFont = 617, kMenuRgbFont = 620;

// Where a font menu is shown.
enum class FontMenuSite { IconList, IconTextList, Report };

// The six info lines of a style in the icon-and-text list.
std::array<std::string, 6> FontInfoLines(const FontStyleRecord& record);

// Fills the record menu for a click on `record` (none: beside all items) with `selected` records
// selected; returns the menu's number, 617 or 620.
int BuildFontMenu(const FontStyleRecord* record, int selected, FontMenuSite site, CBrowserPopupMenu& menu);

// What the font commands need around the document; members may be left empty.
struct FontCommandHost {
  // The properties document (the application's when empty).
  std::function<CStyleDoc*()> styleDocument;
  // Readies the style and copies it into the scene and properties documents (Load from database).
  std::function<BitmapFontRecord*(FontStyleRecord& record, bool applyToDocuments)> applyFontStyle;
  // After Update: the canvas clears its pending new-style mark and applies the style to its scene.
  std::function<void(const FontStyleRecord& record)> applyToCanvas;
  // No current style for "&Custom Font Editor": the main window's font editor (33272).
  std::function<void()> openMainFontEditor;
};

// Runs a font command on the current record (none allowed) and the selected list indexes; false when
// the command is none of the font kind's.
bool RunFontCommand(CBrowserDoc& doc, UINT command, FontStyleRecord* current, const std::vector<int>& selected,
                    FontMenuSite site, const FontCommandHost& host);

// A Morvent font file dropped on the browser becomes a new font style (added to the document); false
// when the file could not be read as a Morvent font (nothing else happens then).
bool AddMorventFontStyle(CBrowserDoc& doc, const std::string& path, CStyleDoc* styleDoc, CTimelineDoc* scene);

}  // namespace kesto
