#pragma once
// The RGB font dialogs as plain models: "Create RGB Font", the font editor "Font Browser" with its key
// list, and the character dialog "Add / Modify RGB Character" with its one-character key box. The
// widgets in browser/ui/ show a model and run it modally; the document reaches them through the runners
// installed here, so the RGB font operations run without a display too.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class BitmapFontRecord;

namespace kesto {

class CBrowserDoc;
struct FontStyleRecord;

// Sent to the font editor: refill the key list.
inline constexpr unsigned kMsgRefillKeyList = 1064;
// The key list's pop-up menu 619.
inline constexpr unsigned kCmdDeleteChar = 32998, kCmdModifyChar = 33197, kCmdAddChar = 33198;

// "Create RGB Font" (template 618).
struct CCreateRGBFontDialog {
  static constexpr const char* kCaption = "Create RGB Font";
  static constexpr const char* kNoName = "Please specify a name for this font";
  std::string name;
  std::string hotKey;  // the hot-key list's text: empty when nothing was chosen
  // OK: refused with kNoName (an OK box) when the name is blank after trimming; the dialog stays then.
  bool OnOK();
};

// The key box of the character dialog: it holds a single character.
struct CAddModifyEdit {
  // Whether a typed character goes into a box holding `text`: into an empty box, a backspace or '.',
  // or over the box's single character when that is entirely selected.
  static bool AcceptsChar(const std::string& text, char typed, bool wholeSelected);
};

// "Add / Modify RGB Character" (template 318).
struct CAddModifyRGBCharDialog {
  static constexpr const char* kCaption = "Add / Modify RGB Character";
  static constexpr const char* kNoKey = "No key assignment was made!";
  std::string path;  // empty at construction
  uint8_t code = 0;
  bool modify = false;
  // The boxes.
  std::string keyBox, valueBox, altBox, pathBox;

  // On opening with a path: the boxes from the path and the code.
  void OnInitDialog();
  // Modifying the reference picture 'A' changes only its file.
  bool CodeBoxesReadOnly() const { return modify && code == 'A'; }
  // Each box drives the other two while it has the focus.
  void KeyChanged(const std::string& text);
  void ValueChanged(const std::string& text);
  void AltChanged(const std::string& text);
  // Where "&Browse..." starts: the folder of the path box.
  std::string BrowseFolder() const;
  // OK: needs a key and a path (else kNoKey in an OK box, the dialog stays); the code is the key's
  // first character.
  bool OnOK();
};

// One item of the key list: a character that has a picture.
struct RgbKeyItem {
  std::string path;
  uint8_t code = 0;
};

// The key list (list 1409 of the font editor, owner-drawn, 70 pixels an item).
class CDisplayRGBFontList {
public:
  static constexpr int kItemHeight = 70;
  CBrowserDoc* document = nullptr;
  int32_t fontNumber = 0;
  std::vector<RgbKeyItem> items;
  // The item last chosen (by the menu or by typing); rememberedPath empty for none.
  std::string rememberedPath;
  uint8_t rememberedCode = 0;
  int selected = -1;
  bool menuShowing = false;
  // Tells the editor to refill the list (message 1064).
  std::function<void()> refill;

  // The three text lines of an item; `width`/`height` are the picture's, negative when it cannot be read.
  static std::vector<std::string> ItemLines(const RgbKeyItem& item, int width, int height);
  // The pop-up menu's greying for a right click on `index` (-1 beside the items): remembers the item.
  struct MenuState {
    bool deleteEnabled = true, modifyEnabled = true, addEnabled = true;
  };
  MenuState PrepareMenu(int index);
  // A typed character: the item of that code when the font has a picture for it (remembered and
  // selected); false when the list's own handling goes on.
  bool SelectTypedCode(uint8_t code);
  // The menu's commands: "&Add Char...", "&Modify Char..." (through the character dialog) and
  // "&Delete" (asks first). True when the font changed.
  bool OnAddOrModify(bool modifying);
  bool OnDelete();
};

// The font editor "Font Browser" (template 319).
class CDisplayRGBFont {
public:
  static constexpr const char* kCaption = "Font Browser";
  // `document` none when opened from outside the browser (the properties window's font sample).
  CDisplayRGBFont(CBrowserDoc* document, int32_t fontNumber, FontStyleRecord* style);

  std::string name, hotKey, comments, keywords;
  // Name, hot key, comments and key words can be edited only with a document.
  bool FieldsEnabled() const { return m_document != nullptr; }
  CDisplayRGBFontList& KeyList() { return m_list; }

  void OnInitDialog();
  // Refills the key list from the font (message 1064; result 0).
  void FillKeyList();
  void ClearKeyList();
  // OK writes the fields back into the style (when it is still listed) and saves it; both clear the list.
  void OnOK();
  void OnCancel();

private:
  CBrowserDoc* m_document;
  int32_t m_fontNumber;
  FontStyleRecord* m_style;
  int32_t m_styleId = 0;
  CDisplayRGBFontList m_list;
};

// The modal runners: true when the operator confirmed. Without a runner a dialog counts as cancelled;
// the folder picker gives false without one.
struct RgbFontDialogRunners {
  std::function<bool(CCreateRGBFontDialog&)> create;
  std::function<bool(CAddModifyRGBCharDialog&)> character;
  std::function<void(CDisplayRGBFont&)> editor;
  // The folder picker: `title` over the main window; true with a folder.
  std::function<bool(const std::string& title, std::string& folder)> pickFolder;
};
void SetRgbFontDialogRunners(RgbFontDialogRunners runners);
bool RunCreateRGBFontDialog(CCreateRGBFontDialog& dialog);
bool RunAddModifyRGBCharDialog(CAddModifyRGBCharDialog& dialog);
void RunDisplayRGBFont(CDisplayRGBFont& dialog);
bool PickRgbFontFolder(const std::string& title, std::string& folder);

}  // namespace kesto
