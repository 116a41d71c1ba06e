#pragma once
// The Morvent translator's entrance for the program: reading Morvent font files into the font set's
// slots, reading Morvent messages onto a canvas view and the batch export of numbered messages, the
// warning preference, the vertical offset, and the receivers of translated characters. The translator
// talks to the program only through window messages on the process-wide MessageHub; the file formats
// are described in FORMATS.md.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/MessageHub.h"

namespace kesto {

class CMvtFont;

// Messages of the translator.
enum MvtMessage : UINT {
  kMsgMvtTranslationBegin = 0x485,  // to the canvas view: block the MvtTranslationStart
  kMsgMvtTemplateFields = 0x486,    // to the canvas view: wParam the record count, block the records
  kMsgMvtNumberedExport = 0x490,  // to the canvas view: wParam the number; block the folder; non-zero when written
  kMsgMvtFontSetChanged = 0x491,  // between the program's windows
  kMsgMvtFontFileChosen = 0x492,
  kMsgMvtCaret = 0x49C,    // to the canvas view: block the MvtCaretReport
  kMsgMvtPalette = 0x49D,  // to the canvas view: block the MvtPaletteBlock
  kMsgMvtWarning = 0x49E,   // to the main window: block the warning text
  kMsgMvtExportProgress = 0x4A5,  // to the send dialog: wParam the number; block the file written
  kMsgMvtExportResult = 0x4A6,    // to the send dialog: wParam the number, lParam 1 written, 0 failed
  kMsgMvtFtpRequest = 0x4AF,      // to the main window
  kMsgMvtOutputHeight = 0x4BC,    // to the main window: lParam an int32_t* that receives 486 or 576
  kMsgMvtStatusText = 0x4BD,      // to the main window: block the status text
};

// What a translation hands the canvas view with its messages.
struct MvtTranslationStart {  // 0x485
  CMvtFont* fonts = nullptr;   // the translated message's font block
  int16_t left = 0, top = 0, right = 0, bottom = 0;  // the message's display area
};
struct MvtCaretReport {  // 0x49C
  int column = 0, row = 0;
};
struct MvtPaletteBlock {  // 0x49D: the translated palette, native 32-bit values after a 4-byte lead
  uint8_t bytes[1028] = {};
};
// 0x486 carries the field records as a std::vector<uint8_t>, wParam their count.

// One translated character as the receivers get it.
struct tag_CharInf {
  uint16_t code = 0;
  uint16_t slot = 0;  // the Morvent font slot
  int16_t x = 0, y = 0;  // the row's origin
  uint16_t row = 0;
};

// The receivers of translated characters: each character, and the end of each row.
using GLV_OnChar = std::function<void(ReceiverId window, const tag_CharInf& character, int number)>;
struct MvtCharReceivers {
  GLV_OnChar onChar;
  GLV_OnChar onRowEnd;
};
// Installs the receivers (the canvas view's handlers) and the program folder; returns the previous ones.
MvtCharReceivers Register_GLV_OnChar(GLV_OnChar onChar, GLV_OnChar onRowEnd, const std::string& programFolder);
const std::string& MvtProgramFolder();
// The main window the translator's status, warnings and requests go to.
void SetMvtMainWindow(ReceiverId window);

// Whether font errors are suppressed, and storing that preference ("MvtTrans" "IgnoreFontErrors").
bool IgnoreMvtFontErrors();
void SaveWarningPref(bool ignore);
// The vertical offset of imported rows in lines (0: not set) and setting it.
int MvtYOffset();
void MvtYOffsetReset(int lines);
// The translator's current Morvent palette (1028 bytes: a 4-byte lead and eight 128-byte entries of
// native 32-bit values): the one the program gave it, replaced by each font file that carries one.
const uint8_t* MvtCurrentPalette();
void MvtSetCurrentPalette(const uint8_t* palette);
// Ends a running font browse.
void CancelMvtFontBrowse();
bool MvtFontBrowseCancelled();

// One row of a Morvent message.
struct MorventMessageRow {
  uint16_t slot = 0;
  int16_t x = 0, y = 0;
  std::u16string text;
};
struct MorventMessage {
  uint32_t number = 0;
  std::string title;
  std::vector<MorventMessageRow> rows;
};
// The message file (kind 702). False with `error` set for a file that is not a whole message.
bool ReadMorventMessageFile(const std::string& path, MorventMessage& message, std::string* error);
bool WriteMorventMessageFile(const std::string& path, const MorventMessage& message);

class CMvtTransExport {
public:
  // Asks for a message file (the translator's dialog) and reads it onto the canvas view.
  static void MvtTranslation(ReceiverId canvasView);
  // Every numbered message file of the folder, in number order: 0x490 to the view with the folder, then
  // 0x4A5 (the numbered file ".%04d" of the folder) and 0x4A6 to the send dialog. True when every
  // message was written.
  static bool MvtBatchExport(ReceiverId canvasView, const std::string& folder, ReceiverId sendDialog);
  // Reads the message file `name` of `folder` onto the view: 0x485 with the font block (a copy of the
  // program's fonts and the current palette) and the display area, the characters of each row to the
  // receivers with a row end between rows, then 0x486 (no fields), 0x49C (the caret at the start of the
  // first row) and 0x49D (the palette); the main window's status text names the file. False for a
  // malformed file or when the view has no text window to translate into.
  static bool ReadMorventMessage(ReceiverId window, const std::string& folder, const std::string& name);
  // Loads a Morvent font file (kind 500) into the slot of the font object; a malformed file is refused
  // with a warning (unless font errors are ignored) and leaves the slot as it was.
  static bool MakeKestoFont(const std::string& path, CMvtFont* font, int slot = 0, std::string* error = nullptr);
};

// The translator's dialog: picks the message file an interactive translation reads.
class CMvtTransDlg {
public:
  explicit CMvtTransDlg(void* parent = nullptr) : m_parent(parent) {}
  static constexpr const char* kCaption = "Morvent Translator";
  std::string folder, name;
  // True when a file was chosen (through the runner the program installs).
  bool DoModal();
  using Runner = std::function<bool(CMvtTransDlg&)>;
  static void SetRunner(Runner runner);

private:
  void* m_parent;
};

}  // namespace kesto
