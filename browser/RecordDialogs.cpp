/*
 * Turns font and asset records into the texts their dialogs show, and turns those texts back into
 * records. Load fills a model, a runner lets the operator edit it, and Store writes it back for a
 * caller that was told true. Keywords and dates are translated on the way by helpers that other
 * code can also call on their own. The installed runners are shared by all callers, and a dialog
 * without one reports false.
 */
#include "browser/RecordDialogs.h"

#include <cctype>
#include <clocale>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace kesto {

namespace {

bool IsBlank(char c) { return c == ' '; }

std::string ToLower(std::string text) {
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A function-local static is built on first use, so runners can be installed even during another
// file's static initialisation.
RecordDialogRunners& Runners() {
  static RecordDialogRunners runners;
  return runners;
}

}  // namespace

// Expects the stored form, since the last character is dropped as the period without being looked
// at. " red, blue." becomes "red, blue", and " .", the stored form of an empty box, becomes empty
// again.
std::string KeywordsForDisplay(const std::string& stored) {
  size_t begin = 0;
  while (begin < stored.size() && IsBlank(stored[begin])) ++begin;
  std::string text = stored.substr(begin);
  if (!text.empty()) text.pop_back();
  while (!text.empty() && IsBlank(text.back())) text.pop_back();
  return text;
}

std::string KeywordsForStorage(const std::string& typed) { return " " + typed + "."; }

std::string FormatRecordDate(int64_t lastModified) {
  const std::time_t when = std::time_t(lastModified);
  std::tm local{};
  if (localtime_r(&when, &local) == nullptr) return {};
  // Month names as the program shows them everywhere, whatever the locale.
  static const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                        "July",    "August",   "September", "October", "November", "December"};
  char text[64];
  // The fifth of March 2024 gives "March 05,2024".
  std::snprintf(text, sizeof text, "%s %02d,%04d", kMonths[local.tm_mon % 12], local.tm_mday, local.tm_year + 1900);
  return text;
}

std::string FormatListDate(int64_t lastModified) {
  const std::time_t when = std::time_t(lastModified);
  std::tm local{};
  if (localtime_r(&when, &local) == nullptr) return {};
  char text[32];
  std::snprintf(text, sizeof text, "%02d/%02d/%04d", local.tm_mon + 1, local.tm_mday, local.tm_year + 1900);
  return text;
}

// The list is built once, in an order callers rely on: index 0 is "None", 1 to 10 are the Alt keys
// and 11 to 20 the Alt + Shift keys, so "Alt + Shift + 3" is at 14.
const std::vector<std::string>& HotKeyChoices() {
  static const std::vector<std::string> choices = [] {
    std::vector<std::string> list{"None"};
    for (int n = 0; n <= 9; ++n) list.push_back(HotKeyChoiceFor(n, false));
    for (int n = 0; n <= 9; ++n) list.push_back(HotKeyChoiceFor(n, true));
    return list;
  }();
  return choices;
}

int HotKeyChoiceIndex(const std::string& hotKey) {
  const std::string wanted = ToLower(hotKey);
  const std::vector<std::string>& choices = HotKeyChoices();
  for (size_t i = 0; i < choices.size(); ++i)
    if (ToLower(choices[i]) == wanted) return int(i);
  return -1;
}

std::string HotKeyChoiceFor(int digit, bool shift) {
  return (shift ? "Alt + Shift + " : "Alt + ") + std::to_string(digit);
}

// Folder "/new" with "/old/a.bmp" gives "/new/a.bmp": the separator comes along with the file part
// unless the folder already ends in one. A current text without any separator adds nothing, and
// the result is the folder alone.
std::string PathAfterFolderPick(const std::string& folder, const std::string& current) {
  const size_t at = current.find_last_of("\\/");
  std::string file;
  if (at != std::string::npos) {
    const bool folderEnds = !folder.empty() && (folder.back() == '\\' || folder.back() == '/');
    file = current.substr(folderEnds ? at + 1 : at);
  }
  return folder + file;
}

// "a.b.c" split at '.' gives "a.b" and "c". `text` must not be the same string as `before`, which
// is written while `text` is still needed for `after`.
void SplitAtLastSeparator(const std::string& text, std::string& before, std::string& after, char separator) {
  const size_t at = text.rfind(separator);
  if (at == std::string::npos) {
    before.clear();
    after = text;
    return;
  }
  before = text.substr(0, at);
  after = text.substr(at + 1);
}

// ---- the models ----

void FontRecordDialog::Load(const FontStyleRecord& record) {
  styleName = record.styleName;
  typeface = record.typeface;
  comments = record.comments;
  keywords = KeywordsForDisplay(record.keywords);
  height = record.height;
  edge = record.edge;
  lastModified = FormatRecordDate(record.lastModified);
  hotKey = record.hotKey;
}

// lastModified is a display text only, so it is not written back and the record keeps its own
// time.
void FontRecordDialog::Store(FontStyleRecord& record) const {
  record.styleName = styleName;
  record.typeface = typeface;
  record.comments = comments;
  record.keywords = KeywordsForStorage(keywords);
  record.height = height;
  record.edge = edge;
  record.hotKey = hotKey;
}

void AssetRecordDialog::Load(const AssetFileRecord& record, bool isPicture) {
  picture = isPicture;
  author = record.author;
  title = record.title;
  comments = record.comments;
  keywords = KeywordsForDisplay(record.keywords);
  subject = record.subject;
  lastModified = FormatRecordDate(record.lastModified);
  pathAndFile = record.pathAndFile;
}

void AssetRecordDialog::Store(AssetFileRecord& record) const {
  record.author = author;
  record.title = title;
  record.comments = comments;
  record.keywords = KeywordsForStorage(keywords);
  record.subject = subject;
  record.pathAndFile = pathAndFile;
}

void SetRecordDialogRunners(RecordDialogRunners runners) { Runners() = std::move(runners); }

bool RunFontRecordDialog(FontRecordDialog& dialog) { return Runners().font && Runners().font(dialog); }

bool RunAssetRecordDialog(AssetRecordDialog& dialog) { return Runners().asset && Runners().asset(dialog); }

}  // namespace kesto
