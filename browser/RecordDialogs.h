#pragma once
// The information dialogs of font styles, messages and pictures as plain models: the texts a dialog
// shows, read from a record on opening and written back on OK, with the text rules they share (the
// stored keyword form, the shown date, the hot-key list, the folder picker's path rule). The widgets in
// browser/ui/ show a model and run it modally; the document reaches them through the runners installed
// here, so the record operations run without a display too.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "assets_db/AssetRecords.h"

namespace kesto {

// Keywords are stored with one blank in front and a period behind.
std::string KeywordsForDisplay(const std::string& stored);
std::string KeywordsForStorage(const std::string& typed);
// A record's last-modified time as the dialogs show it ("%B %d,%Y", local time).
std::string FormatRecordDate(int64_t lastModified);
// The same as the font lists and the report show it ("%m/%d/%Y", local time).
std::string FormatListDate(int64_t lastModified);
// "None", "Alt + 0" to "Alt + 9", "Alt + Shift + 0" to "Alt + Shift + 9".
const std::vector<std::string>& HotKeyChoices();
// The index in HotKeyChoices() of the text, without regard to case; -1 when absent.
int HotKeyChoiceIndex(const std::string& hotKey);
// The choice of font hot key n (0 to 9), plain or with Shift.
std::string HotKeyChoiceFor(int digit, bool shift);
// The path box after a folder was picked: the folder followed by the file part of the old text (from
// its last separator, either '\' or '/'; without the separator when the folder ends in one).
std::string PathAfterFolderPick(const std::string& folder, const std::string& current);
// `before` the text up to the separator's last occurrence, `after` the rest; without the separator
// `before` is empty and `after` the whole text.
void SplitAtLastSeparator(const std::string& text, std::string& before, std::string& after, char separator);

// "Font Information".
struct FontRecordDialog {
  static constexpr const char* kCaption = "Font Information";
  std::string styleName, typeface, comments, keywords, height, edge, lastModified, hotKey;

  void Load(const FontStyleRecord& record);
  // OK: the boxes back into the record (keywords in stored form).
  void Store(FontStyleRecord& record) const;
};

// "Message Information" and "Graphic File Information".
struct AssetRecordDialog {
  bool picture = false;
  std::string author, title, comments, keywords, subject, lastModified, pathAndFile;

  const char* Caption() const { return picture ? "Graphic File Information" : "Message Information"; }
  const char* PickerTitle() const { return picture ? "Path to bitmap file" : "Path to message file"; }
  void Load(const AssetFileRecord& record, bool isPicture);
  void Store(AssetFileRecord& record) const;
};

// The modal runners: true when the operator confirmed. Without a runner a dialog counts as cancelled.
struct RecordDialogRunners {
  std::function<bool(FontRecordDialog&)> font;
  std::function<bool(AssetRecordDialog&)> asset;
};
void SetRecordDialogRunners(RecordDialogRunners runners);
bool RunFontRecordDialog(FontRecordDialog& dialog);
bool RunAssetRecordDialog(AssetRecordDialog& dialog);

}  // namespace kesto
