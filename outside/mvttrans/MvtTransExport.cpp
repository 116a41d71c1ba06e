/*
 * Turns message files into a series of window messages and per-character callbacks, and font files
 * into slots of a font set. Both file paths load the bytes whole, check sizes against what is
 * present and publish a result after all checks pass. They meet in one static state: a font that
 * carries a palette replaces the shared one, and a later message import sends that palette to its
 * window, so the last such font loaded wins. The state has no lock, so its callers must not
 * overlap across threads.
 */
#include "outside/mvttrans/MvtTransExport.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "outside/mvttrans/MvtTrans.h"
#include "outside/velmar2dcg/Effpar.h"
#include "platform/Prompt.h"
#include "platform/Registry.h"

namespace kesto {

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kMessageKind = 702;
constexpr size_t kHeaderSize = 136;
constexpr size_t kGlyphEntrySize = 12;
constexpr uintmax_t kMaxFileSize = 64u << 20;  // no Morvent file comes near it
constexpr size_t kMaxRows = 4096, kMaxRowChars = 4096;
constexpr const char* kPrefKey = "Software\\Velmar\\Kesto\\MvtTrans";

// Settings shared by the free functions and the exporter for the life of the process. The palette
// is all zeros until it is set or a font brings one.
struct TranslatorState {
  MvtCharReceivers receivers;
  std::string programFolder;
  ReceiverId mainWindow = 0;
  int yOffset = 0;
  bool ignoreErrors = false;
  // True once ignoreErrors is settled, by reading or by saving, so the registry is read at most
  // once.
  bool prefRead = false;
  bool browseCancelled = false;
  CMvtTransDlg::Runner dialog;
  uint8_t palette[kMorventPaletteSize] = {};
};

TranslatorState& State() {
  // Built on first use, so it is ready even for calls made while other static objects are being
  // constructed.
  static TranslatorState state;
  return state;
}

// Each byte is widened to unsigned before shifting, since a top byte of 0x80 or more would not fit
// a signed int. The bytes 00 00 02 BE give 702.
uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint16_t Be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
void PutBe32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}
void PutBe16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(uint8_t(v >> 8));
  out.push_back(uint8_t(v));
}

std::string FixedText(const uint8_t* p, size_t size) {
  const char* text = reinterpret_cast<const char*>(p);
  return std::string(text, strnlen(text, size));
}

// The whole file, refused when it cannot be read or is larger than any Morvent file.
bool ReadWhole(const std::string& path, std::vector<uint8_t>& bytes, std::string* error) {
  std::error_code ec;
  const uintmax_t size = fs::file_size(path, ec);
  if (ec || !fs::is_regular_file(path, ec)) {
    if (error) *error = "Cannot read " + path;
    return false;
  }
  // Tested before the resize, so a huge file is refused without allocating for it.
  if (size > kMaxFileSize) {
    if (error) *error = "Not a Morvent file: " + path;
    return false;
  }
  bytes.resize(size_t(size));
  std::ifstream in(path, std::ios::binary);
  // Asking for the full measured size makes a file that shrank meanwhile fail here. An empty file
  // passes and is refused by the header checks of the callers.
  if (!in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()))) {
    if (error) *error = "Cannot read " + path;
    return false;
  }
  return true;
}

// Swaps red and blue, as COLORREF keeps red in the low byte: 0x112233 becomes 0x332211.
COLORREF FromRgb(uint32_t rgb) { return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16); }

void Warn(const std::string& text) {
  if (IgnoreMvtFontErrors()) return;
  // A nonzero answer from the main window means it has dealt with the warning; otherwise, or
  // without a main window, the user is prompted here.
  if (State().mainWindow != 0 &&
      SendMessage(State().mainWindow, kMsgMvtWarning, 0, 0, ParamBlock::Make<std::string>(text)) != 0)
    return;
  AskUser(text, "Morvent Font", MB_OK | MB_ICONWARNING);
}

// The output height the main window gives (486 without one).
int OutputHeight() {
  // The main window writes through the pointer, so the preset value stands if it does not answer.
  // Any height other than 576 is then taken as 486.
  int32_t height = 486;
  if (State().mainWindow != 0) SendMessage(State().mainWindow, kMsgMvtOutputHeight, 0, LPARAM(&height));
  return height == 576 ? 576 : 486;
}

bool Refuse(std::string* error, const std::string& path, const char* why) {
  const std::string text = "Not a Morvent font file (" + std::string(why) + "): " + path;
  if (error) *error = text;
  Warn(text);
  return false;
}

}  // namespace

// ---- receivers and preferences ----

MvtCharReceivers Register_GLV_OnChar(GLV_OnChar onChar, GLV_OnChar onRowEnd, const std::string& programFolder) {
  // The old pair is moved out before the new one is stored, so a caller can register it again
  // later. The program folder is replaced too, but its old value is not returned.
  MvtCharReceivers previous = std::move(State().receivers);
  State().receivers = {std::move(onChar), std::move(onRowEnd)};
  State().programFolder = programFolder;
  return previous;
}

const std::string& MvtProgramFolder() { return State().programFolder; }
void SetMvtMainWindow(ReceiverId window) { State().mainWindow = window; }

bool IgnoreMvtFontErrors() {
  TranslatorState& s = State();
  if (!s.prefRead) {
    // Set before the registry is tried, so a missing key or value leaves the default false and is
    // not looked up again.
    s.prefRead = true;
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, kPrefKey, &key) == ERROR_SUCCESS) {
      DWORD value = 0;
      if (RegGetDword(key, "IgnoreFontErrors", &value) == ERROR_SUCCESS) s.ignoreErrors = value != 0;
      RegCloseKey(key);
    }
  }
  return s.ignoreErrors;
}

void SaveWarningPref(bool ignore) {
  // The choice takes effect in memory first and holds for this run even when the key cannot be
  // written.
  State().ignoreErrors = ignore;
  State().prefRead = true;
  HKEY key = nullptr;
  if (RegCreateKeyEx(HKEY_CURRENT_USER, kPrefKey, &key) != ERROR_SUCCESS) return;
  RegSetDword(key, "IgnoreFontErrors", ignore ? 1 : 0);
  RegCloseKey(key);
}

int MvtYOffset() { return State().yOffset; }
void MvtYOffsetReset(int lines) { State().yOffset = lines; }
const uint8_t* MvtCurrentPalette() { return State().palette; }
void MvtSetCurrentPalette(const uint8_t* palette) {
  // The caller's buffer must hold all 1028 bytes; null keeps the current palette.
  if (palette) std::memcpy(State().palette, palette, kMorventPaletteSize);
}
void CancelMvtFontBrowse() { State().browseCancelled = true; }
// Reading clears the flag, so one cancel is reported once.
bool MvtFontBrowseCancelled() { return std::exchange(State().browseCancelled, false); }

// ---- message files ----

bool ReadMorventMessageFile(const std::string& path, MorventMessage& message, std::string* error) {
  std::vector<uint8_t> bytes;
  if (!ReadWhole(path, bytes, error)) return false;
  const auto bad = [&](const char* why) {
    if (error) *error = "Not a Morvent message (" + std::string(why) + "): " + path;
    return false;
  };
  if (bytes.size() < kHeaderSize) return bad("truncated header");
  if (Be32(&bytes[0]) != kMessageKind) return bad("not a message");
  if (Be32(&bytes[4]) != kHeaderSize) return bad("header size");
  MorventMessage read;
  read.number = Be32(&bytes[8]);
  const uint32_t rows = Be32(&bytes[12]);
  read.title = FixedText(&bytes[16], 64);
  if (rows > kMaxRows) return bad("row count");
  size_t at = kHeaderSize;
  for (uint32_t r = 0; r < rows; ++r) {
    // The position never exceeds the size, so the remaining length cannot wrap below zero.
    if (bytes.size() - at < 8) return bad("truncated row");
    MorventMessageRow row;
    row.slot = Be16(&bytes[at]);
    row.x = int16_t(Be16(&bytes[at + 2]));
    row.y = int16_t(Be16(&bytes[at + 4]));
    const size_t count = Be16(&bytes[at + 6]);
    at += 8;
    // Characters take two bytes. With 7 bytes left, 7 / 2 gives room for 3, so a count of 4 is
    // refused before any is read.
    if (count > kMaxRowChars || (bytes.size() - at) / 2 < count) return bad("truncated row");
    for (size_t i = 0; i < count; ++i, at += 2) row.text.push_back(char16_t(Be16(&bytes[at])));
    read.rows.push_back(std::move(row));
  }
  if (at != bytes.size()) return bad("trailing bytes");
  message = std::move(read);
  return true;
}

// Applies the reader's limits on rows and characters, and builds the file in memory first, so a
// message beyond them returns false without touching an existing file.
bool WriteMorventMessageFile(const std::string& path, const MorventMessage& message) {
  if (message.rows.size() > kMaxRows) return false;
  std::vector<uint8_t> out;
  PutBe32(out, kMessageKind);
  PutBe32(out, kHeaderSize);
  PutBe32(out, message.number);
  PutBe32(out, uint32_t(message.rows.size()));
  // Cutting at 63 bytes and padding to 64 leaves at least one terminating zero in the field.
  std::string title = message.title.substr(0, 63);
  title.resize(64, '\0');
  out.insert(out.end(), title.begin(), title.end());
  // The fields so far take 80 bytes; zeros fill the other 56 up to the fixed header size.
  out.resize(kHeaderSize, 0);
  for (const MorventMessageRow& row : message.rows) {
    if (row.text.size() > kMaxRowChars) return false;
    PutBe16(out, row.slot);
    // Negative positions go out as their 16-bit pattern, -1 as FFFF, and the reader's cast to
    // int16_t restores them.
    PutBe16(out, uint16_t(row.x));
    PutBe16(out, uint16_t(row.y));
    PutBe16(out, uint16_t(row.text.size()));
    for (char16_t c : row.text) PutBe16(out, uint16_t(c));
  }
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
  return bool(file);
}

// ---- the translator's entrance ----

void CMvtTransExport::MvtTranslation(ReceiverId canvasView) {
  CMvtTransDlg dialog;
  // A cancelled dialog ends here. The import's result can be dropped because a failed read has
  // already gone through Warn.
  if (!dialog.DoModal()) return;
  ReadMorventMessage(canvasView, dialog.folder, dialog.name);
}

bool CMvtTransExport::MvtBatchExport(ReceiverId canvasView, const std::string& folder, ReceiverId sendDialog) {
  // The folder is read to the end before any message is sent, so files added by a receiver cannot
  // disturb the walk. The map also sorts by number, 2 before 10, and keeps the first file met when
  // two names such as "7" and "07" give the same number.
  std::map<uint32_t, std::string> numbered;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    const std::string stem = it->path().stem().string();
    // Nine digits at most keep the value within 32 bits, so stoul cannot throw. A name like
    // ".0042" keeps its dot in the stem and is passed over, so targets named below are not taken
    // as sources.
    if (stem.empty() || stem.size() > 9 || !std::all_of(stem.begin(), stem.end(), [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    numbered.emplace(uint32_t(std::stoul(stem)), it->path().string());
  }
  // A walk that breaks off partway exports nothing, rather than a part of the folder.
  if (ec) return false;
  bool allWritten = true;
  for (const auto& [number, source] : numbered) {
    char name[16];
    // Pads to four digits without cutting longer numbers: 42 gives ".0042" and 12345 gives
    // ".12345". Nine digits, the dot and the terminator fit the 16 bytes.
    std::snprintf(name, sizeof name, ".%04u", unsigned(number));
    const std::string target = (fs::path(folder) / name).string();
    const bool written =
        SendMessage(canvasView, kMsgMvtNumberedExport, number, 0, ParamBlock::Make<std::string>(folder)) != 0;
    SendMessage(sendDialog, kMsgMvtExportProgress, number, 0, ParamBlock::Make<std::string>(target));
    SendMessage(sendDialog, kMsgMvtExportResult, number, written ? 1 : 0);
    // A failure is remembered but the remaining numbers are still exported. A folder without
    // numbered files returns true.
    allWritten = allWritten && written;
  }
  return allWritten;
}

// The window hears a fixed series: begin, the characters row by row, template fields, caret,
// palette. A zero reply to begin stops the import before any character is delivered.
bool CMvtTransExport::ReadMorventMessage(ReceiverId window, const std::string& folder, const std::string& name) {
  MorventMessage message;
  std::string error;
  const std::string path = (fs::path(folder) / name).string();
  if (!ReadMorventMessageFile(path, message, &error)) {
    Warn(error);
    return false;
  }
  // The message's fonts are the ones the program has loaded, with the translator's palette.
  CMvtFont block;
  if (const CMvtFont* fonts = GetProgramMorventFonts()) block = *fonts;
  std::memcpy(block.Palette(), State().palette, kMorventPaletteSize);
  MvtTranslationStart start;
  start.fonts = &block;
  start.right = 720;
  start.bottom = int16_t(OutputHeight());
  if (SendMessage(window, kMsgMvtTranslationBegin, message.number, 0, ParamBlock::Make<MvtTranslationStart>(start)) == 0)
    return false;
  const MvtCharReceivers receivers = State().receivers;  // a receiver may register others meanwhile
  const int number = int(message.number);
  for (size_t r = 0; r < message.rows.size(); ++r) {
    const MorventMessageRow& row = message.rows[r];
    tag_CharInf character;
    character.slot = row.slot;
    character.x = row.x;
    // The offset is read again for each row, so a change made by a receiver applies from the next
    // row.
    character.y = int16_t(row.y + MvtYOffset());
    character.row = uint16_t(r);
    // A row end is announced when the next row starts, carrying that next row's slot, position and
    // index. Three rows give two calls, and the last row gets none.
    if (r > 0 && receivers.onRowEnd) receivers.onRowEnd(window, character, number);
    for (char16_t c : row.text) {
      character.code = uint16_t(c);
      if (receivers.onChar) receivers.onChar(window, character, number);
    }
  }
  // This message format has no template fields; the view still hears the (empty) series.
  SendMessage(window, kMsgMvtTemplateFields, 0, 0, ParamBlock::Make<std::vector<uint8_t>>());
  SendMessage(window, kMsgMvtCaret, 0, 0, ParamBlock::Make<MvtCaretReport>());
  auto palette = std::make_unique<MvtPaletteBlock>();
  // Taken from the shared state again, so a palette set by a receiver during the import is the one
  // sent.
  std::memcpy(palette->bytes, State().palette, kMorventPaletteSize);
  SendMessage(window, kMsgMvtPalette, 0, 0, ParamBlock(std::move(palette)));
  if (State().mainWindow != 0)
    SendMessage(State().mainWindow, kMsgMvtStatusText, 0, 0,
                ParamBlock::Make<std::string>("Imported Morvent msg - " + path));
  return true;
}

// Loads one font file into a slot. The file is a 136-byte header, 12-byte glyph entries, an
// optional palette and the pixel data, in that order. A null set or a bad slot returns false with
// neither a warning nor an error text.
bool CMvtTransExport::MakeKestoFont(const std::string& path, CMvtFont* font, int slot, std::string* error) {
  if (font == nullptr || slot < 0 || slot >= kMorventFontSlots) return false;
  std::vector<uint8_t> bytes;
  if (!ReadWhole(path, bytes, error)) {
    Warn(error ? *error : "Cannot read " + path);
    return false;
  }
  if (bytes.size() < kHeaderSize) return Refuse(error, path, "truncated header");
  const uint8_t* h = bytes.data();
  if (Be32(h) != kMorventFontKind) return Refuse(error, path, "not a font");
  if (Be32(h + 4) != kHeaderSize) return Refuse(error, path, "header size");
  const uint32_t edgeType = Be32(h + 92);
  const uint32_t glyphCount = Be32(h + 100), dataSize = Be32(h + 104), paletteBytes = Be32(h + 108);
  if (edgeType > 3) return Refuse(error, path, "edge type");
  if (glyphCount > 256) return Refuse(error, path, "glyph count");
  if (paletteBytes != 0 && paletteBytes != kMorventPaletteSize) return Refuse(error, path, "palette size");
  // Summed in 64 bits so that a large size field cannot wrap and match by chance. Two glyphs, a
  // palette and 100 data bytes must make 136 + 24 + 1028 + 100 = 1288 bytes.
  const uint64_t expected = uint64_t(kHeaderSize) + uint64_t(glyphCount) * kGlyphEntrySize + paletteBytes + dataSize;
  if (expected != bytes.size()) return Refuse(error, path, expected > bytes.size() ? "truncated" : "trailing bytes");

  // Everything is checked before the slot is touched: a refused file leaves it as it was.
  tag_font_memory loaded{};
  // Zeroed entries have width 0, meaning no glyph for that code. The vector cleans up after itself
  // when an entry is refused; the raw allocations start after the last check.
  std::vector<tag_MvtGlyph> glyphs(256, tag_MvtGlyph{});
  const uint8_t* table = h + kHeaderSize;
  bool seen[256] = {};
  for (uint32_t i = 0; i < glyphCount; ++i) {
    const uint8_t* e = table + i * kGlyphEntrySize;
    const uint8_t code = e[0];
    tag_MvtGlyph g{Be32(e + 8), Be16(e + 2), Be16(e + 4), int8_t(e[6]), int8_t(e[7])};
    if (seen[code]) return Refuse(error, path, "glyph listed twice");
    // A glyph may end exactly at the end of the data. With 100 data bytes, 10 by 2 pixels at
    // offset 80 fit, while at offset 90 they would reach 110 and are refused.
    if (uint64_t(g.offset) + uint64_t(g.width) * g.height > dataSize) return Refuse(error, path, "glyph outside the data");
    seen[code] = true;
    glyphs[code] = g;
  }
  const uint8_t* palette = table + size_t(glyphCount) * kGlyphEntrySize;
  const uint8_t* data = palette + paletteBytes;

  const std::string name = FixedText(h + 8, 32), family = FixedText(h + 40, 32);
  std::string display = "Morvent (" + std::to_string(slot) + ")";
  if (!name.empty()) display += " " + name;
  // The limit of 31 counts the prefix: "Morvent (12) " takes 13 characters and leaves 18 for the
  // font's own name.
  display.resize(std::min(display.size(), kMorventDisplayName));
  std::memcpy(loaded.name, name.data(), std::min(name.size(), sizeof loaded.name - 1));
  std::memcpy(loaded.familyName, family.data(), std::min(family.size(), sizeof loaded.familyName - 1));
  std::memcpy(loaded.displayName, display.data(), display.size());
  loaded.typeTag = kMorventFontKind;
  loaded.glyphDataSize = dataSize;
  loaded.glyphData = new uint8_t[dataSize ? dataSize : 1];
  std::memcpy(loaded.glyphData, data, dataSize);
  loaded.glyphs = new tag_MvtGlyph[256];
  std::memcpy(loaded.glyphs, glyphs.data(), 256 * sizeof(tag_MvtGlyph));
  loaded.fileName = new char[path.size() + 1];
  std::memcpy(loaded.fileName, path.c_str(), path.size() + 1);
  loaded.font = new LOGFONTA{};
  loaded.font->lfHeight = LONG(int32_t(Be32(h + 72)));
  loaded.font->lfWeight = LONG(int32_t(Be32(h + 76)));
  loaded.font->lfItalic = h[80] ? 1 : 0;
  // The face is the same text as the display name, in the form IsMorventFont recognises. Its 31
  // characters at most leave a terminating zero in the zeroed field.
  std::memcpy(loaded.font->lfFaceName, display.data(), display.size());
  loaded.effects = new EFFPAR;
  loaded.effects->m_FaceColor = FromRgb(Be32(h + 84));
  if (edgeType != 0) {
    // Makes sure at least one edge is counted without lowering a larger count the effect record
    // starts with. Edge type 0 leaves its edge settings untouched.
    loaded.effects->m_NumEdges = std::max(loaded.effects->m_NumEdges, 1);
    loaded.effects->m_EdgeType[0] = int32_t(edgeType);
    loaded.effects->m_EdgeColor[0] = FromRgb(Be32(h + 88));
    // Clamped while still unsigned, so a value such as 0xFFFFFFFF becomes 200 instead of a
    // negative size.
    loaded.effects->m_EdgeSize[0] = int32_t(std::min<uint32_t>(Be32(h + 96), 200));
  }
  // The old buffers must be freed before the record is overwritten, or their pointers would be
  // lost. The plain assignment then passes the new buffers to the slot; the local record has no
  // destructor that would free them.
  CMvtFont::ReleaseFontData(font->Record(slot));
  font->Record(slot) = loaded;
  // The set has one palette for its sixteen slots, so this changes the colours for the fonts
  // already loaded as well. A font without a palette leaves both copies alone.
  if (paletteBytes != 0) {
    std::memcpy(font->Palette(), palette, kMorventPaletteSize);
    std::memcpy(State().palette, palette, kMorventPaletteSize);
  }
  return true;
}

// With no runner set, this counts as a cancelled dialog. The runner receives the dialog itself so
// that it can fill in the folder and name.
bool CMvtTransDlg::DoModal() { return State().dialog && State().dialog(*this); }
void CMvtTransDlg::SetRunner(Runner runner) { State().dialog = std::move(runner); }

}  // namespace kesto
