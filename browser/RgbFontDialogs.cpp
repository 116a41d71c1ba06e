/*
 * Holds the logic of the RGB font dialogs apart from any widget: naming a new font, assigning a
 * picture to a character, and browsing and editing a font's characters. The editor fills its key
 * list from the font, and the list's commands run the character dialog, change the font through
 * the document and then call back into the editor to refill. Menu and typing record the chosen
 * character in the list, and the commands act on that remembered choice. The editor's own fields
 * reach the style only on OK.
 */
#include "browser/RgbFontDialogs.h"

#include <cctype>
#include <cstdio>

#include "browser/BrowserDoc.h"
#include "browser/RecordDialogs.h"
#include "outside/velmar2dcg/BitmapFontRecord.h"
#include "platform/KeyTable.h"
#include "platform/Paths.h"
#include "platform/Prompt.h"

namespace kesto {

namespace {

RgbFontDialogRunners& Runners() {
  static RgbFontDialogRunners runners;
  return runners;
}

std::string Trimmed(const std::string& text) {
  size_t first = 0, last = text.size();
  while (first < last && std::isspace(static_cast<unsigned char>(text[first]))) ++first;
  while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1]))) --last;
  return text.substr(first, last - first);
}

// The printable character whose Alt code is the code, as a box text; empty for none.
std::string AltText(unsigned code) {
  const int32_t key = AltKeyForCode(code);
  return key > 0 ? std::string(1, char(key)) : std::string();
}

}  // namespace

// ---- Create RGB Font ----

bool CCreateRGBFontDialog::OnOK() {
  // Trimming serves the test only; an accepted name keeps its outer blanks.
  if (!Trimmed(name).empty()) return true;
  AskUser(kNoName, kCaption, MB_OK);
  return false;
}

// ---- the character dialog ----

bool CAddModifyEdit::AcceptsChar(const std::string& text, char typed, bool wholeSelected) {
  return text.empty() || typed == '\b' || typed == '.' || (text.size() == 1 && wholeSelected);
}

// Without a path the key, value and Alt boxes stay as they are, so a new character starts with no
// key and OnOK refuses until one is given. With a path, code 65 fills "A" and "65".
void CAddModifyRGBCharDialog::OnInitDialog() {
  pathBox = path;
  if (path.empty()) return;
  keyBox = std::string(1, char(code));
  valueBox = std::to_string(unsigned(code));
  altBox = AltText(code);
}

void CAddModifyRGBCharDialog::KeyChanged(const std::string& text) {
  keyBox = text;
  if (text.empty()) {
    valueBox.clear();
    altBox.clear();
    return;
  }
  // The unsigned cast keeps characters above 127 positive: byte 0xE9 gives 233.
  const unsigned value = static_cast<unsigned char>(text[0]);
  valueBox = std::to_string(value);
  altBox = AltText(value);
}

void CAddModifyRGBCharDialog::ValueChanged(const std::string& text) {
  valueBox = text;
  char* end = nullptr;
  const unsigned long value = text.empty() ? 0 : std::strtoul(text.c_str(), &end, 10);
  // `end` is set only when the text is not empty, so the empty test has to come first. "65" gives
  // the key "A"; "256" and "6x" clear the other two boxes, and the empty key box then makes OnOK
  // refuse.
  if (text.empty() || *end != '\0' || value > 255) {
    keyBox.clear();
    altBox.clear();
    return;
  }
  keyBox = std::string(1, char(value));
  altBox = AltText(unsigned(value));
}

void CAddModifyRGBCharDialog::AltChanged(const std::string& text) {
  altBox = text;
  if (text.empty()) {
    valueBox.clear();
    keyBox.clear();
    return;
  }
  // Keeping the low byte holds the value within 0 to 255, the range a character code can have.
  const uint32_t value = MapCharToKeyCode(static_cast<unsigned char>(text[0])) & 0xFF;
  valueBox = std::to_string(value);
  keyBox = std::string(1, char(value));
}

std::string CAddModifyRGBCharDialog::BrowseFolder() const {
  const size_t at = pathBox.find_last_of("/\\");
  return at == std::string::npos ? std::string() : pathBox.substr(0, at);
}

bool CAddModifyRGBCharDialog::OnOK() {
  if (keyBox.empty() || pathBox.empty()) {
    AskUser(kNoKey, kCaption, MB_OK);
    return false;
  }
  // path and code change only here, after the check, so a refused OK leaves the caller's values
  // untouched.
  code = static_cast<uint8_t>(keyBox[0]);
  path = pathBox;
  return true;
}

// ---- the key list ----

std::vector<std::string> CDisplayRGBFontList::ItemLines(const RgbKeyItem& item, int width, int height) {
  char line[400];
  const int value = int(item.code);
  if (const int32_t alt = AltKeyForCode(item.code); alt > 0) {
    char key[16];
    std::snprintf(key, sizeof key, "ALT-%c", char(alt));
    std::snprintf(line, sizeof line, "Key: %s  Value: %d", key, value);
  } else {
    std::snprintf(line, sizeof line, "Key: %c  Value: %d", char(item.code), value);
  }
  std::vector<std::string> lines{line, "File: " + ShortenPath(item.path, 30)};
  if (width < 0 || height < 0) {
    lines.emplace_back("Image Not Available");
  } else {
    std::snprintf(line, sizeof line, "Size: %d x %d", width, height);
    lines.emplace_back(line);
  }
  return lines;
}

CDisplayRGBFontList::MenuState CDisplayRGBFontList::PrepareMenu(int index) {
  MenuState state;
  if (index < 0 || index >= int(items.size())) {
    // An empty remembered path marks that nothing is chosen; OnAddOrModify then opens the
    // character dialog blank. Adding stays enabled.
    rememberedPath.clear();
    state.deleteEnabled = state.modifyEnabled = false;
    return state;
  }
  rememberedPath = items[size_t(index)].path;
  rememberedCode = items[size_t(index)].code;
  selected = index;
  // The reference picture cannot be deleted.
  state.deleteEnabled = rememberedCode != 'A';
  return state;
}

bool CDisplayRGBFontList::SelectTypedCode(uint8_t code) {
  if (document == nullptr) return false;
  BitmapFontRecord* font = new BitmapFontRecord;
  document->LoadBitmapFont(font, fontNumber);
  // The answer is taken before Release, because the font record must not be used afterwards.
  const bool has = !font->PathAndFile(code).empty();
  font->Release();
  if (!has) return false;
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i].code == code) {
      selected = int(i);
      rememberedPath = items[i].path;
      rememberedCode = code;
      return true;
    }
  return false;
}

// The remembered item prefills the dialog for adding as well as for modifying. Nothing in the font
// changes unless the dialog is confirmed.
bool CDisplayRGBFontList::OnAddOrModify(bool modifying) {
  if (document == nullptr) return false;
  CAddModifyRGBCharDialog dialog;
  dialog.modify = modifying;
  if (!rememberedPath.empty()) {
    dialog.path = rememberedPath;
    dialog.code = rememberedCode;
  }
  if (!RunAddModifyRGBCharDialog(dialog)) return false;
  // The old character goes first. Moving a picture from 'B' to 'C' thus leaves no 'B' behind, and
  // when the code stays the same the new picture is not deleted right after being set.
  if (modifying) document->DeleteRGBCharacter(char(rememberedCode), fontNumber);
  document->SetRGBCharacter(char(dialog.code), dialog.path, fontNumber, false);
  if (refill) refill();
  return true;
}

bool CDisplayRGBFontList::OnDelete() {
  if (document == nullptr) return false;
  if (AskUser("Delete this RGB Character ?", CDisplayRGBFont::kCaption, MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
    return false;
  // Works on the remembered code, so PrepareMenu or SelectTypedCode must have chosen an item
  // before.
  document->DeleteRGBCharacter(char(rememberedCode), fontNumber);
  if (refill) refill();
  return true;
}

// ---- the font editor ----

CDisplayRGBFont::CDisplayRGBFont(CBrowserDoc* document, int32_t fontNumber, FontStyleRecord* style)
    : m_document(document), m_fontNumber(fontNumber), m_style(style) {
  if (style != nullptr) m_styleId = style->id;
  m_list.document = document;
  m_list.fontNumber = fontNumber;
  // The callback holds this object's address, so the editor must stay in place: a copy's list
  // would still refill the original.
  m_list.refill = [this] { FillKeyList(); };
}

void CDisplayRGBFont::OnInitDialog() {
  if (m_style != nullptr) name = m_style->styleName;
  if (m_document != nullptr && m_style != nullptr) {
    // The lookup ignores case and the list's own spelling is shown, so "alt + 3" appears as "Alt +
    // 3". A text that is not in the list leaves the box empty.
    const int choice = HotKeyChoiceIndex(m_style->hotKey);
    hotKey = choice >= 0 ? HotKeyChoices()[size_t(choice)] : std::string();
    comments = m_style->comments;
    keywords = KeywordsForDisplay(m_style->keywords);
  }
  FillKeyList();
}

void CDisplayRGBFont::FillKeyList() {
  ClearKeyList();
  BitmapFontRecord* font = new BitmapFontRecord;
  if (m_document != nullptr) {
    m_document->LoadBitmapFont(font, m_fontNumber);
  } else if (m_style != nullptr) {
    // The font sample attaches the style's loaded font.
    if (BitmapFontRecord* attached = m_style->effects.GetBitmapFontPointer()) *font = *attached;
  }
  // The counter is wider than a byte on purpose: a uint8_t would wrap from 255 to 0 and the loop
  // would never end.
  for (unsigned code = 0; code <= 255; ++code) {
    std::string path = font->PathAndFile(code);
    if (!path.empty()) m_list.items.push_back({std::move(path), uint8_t(code)});
  }
  font->Release();
}

void CDisplayRGBFont::ClearKeyList() {
  m_list.items.clear();
  m_list.selected = -1;
}

void CDisplayRGBFont::OnOK() {
  if (m_document != nullptr) {
    // The style is looked up again by its id instead of through m_style, because it may have left
    // the document's list while the editor was open. In that case nothing is saved.
    const int at = m_document->FindFontStyleIndexById(m_styleId);
    if (FontStyleRecord* style = at >= 0 ? m_document->GetFontStyleAt(at) : nullptr) {
      // Index 0 is "None", which is stored as an empty hot key.
      style->hotKey = HotKeyChoiceIndex(hotKey) == 0 ? std::string() : hotKey;
      style->styleName = name;
      style->comments = comments;
      style->keywords = KeywordsForStorage(keywords);
      m_document->SaveFontStyle(style);
    }
  }
  ClearKeyList();
}

void CDisplayRGBFont::OnCancel() { ClearKeyList(); }

// ---- runners ----

void SetRgbFontDialogRunners(RgbFontDialogRunners runners) { Runners() = std::move(runners); }

bool RunCreateRGBFontDialog(CCreateRGBFontDialog& dialog) { return Runners().create && Runners().create(dialog); }

bool RunAddModifyRGBCharDialog(CAddModifyRGBCharDialog& dialog) {
  return Runners().character && Runners().character(dialog);
}

void RunDisplayRGBFont(CDisplayRGBFont& dialog) {
  if (Runners().editor) Runners().editor(dialog);
}

bool PickRgbFontFolder(const std::string& title, std::string& folder) {
  return Runners().pickFolder && Runners().pickFolder(title, folder);
}

}  // namespace kesto
