/*
 * Builds message paths from numbers, searches for a run of unused numbers, and saves the document
 * to a path. A save passes ConfirmSaveTarget unless the caller skips it, then
 * WriteThroughTemporary, and reaches ReportSaved only when the write succeeded. Digit entry and
 * the next-number search share m_number and m_restartEntry; the flag makes the next digit start a
 * new number. Paths keep their given form in messages, and Locate turns them into real ones for
 * disk access.
 */
#include "document/MessageFiles.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <system_error>

#include "platform/SafeSave.h"

namespace kesto::document {
namespace fs = std::filesystem;

namespace {

std::string WithSeparator(std::string folder) {
  if (folder.empty() || (folder.back() != '\\' && folder.back() != '/'))
    folder += Paths::IsNativeAbsolute(folder) ? '/' : '\\';
  return folder;
}

// Gives exactly eight digits: 42 becomes 00000042, a negative number becomes all zeros, and
// 123456789 keeps its last eight digits, 23456789.
std::string Digits(int32_t number) {
  std::string text = std::to_string(number < 0 ? 0 : number);
  if (text.size() > 8)
    text.erase(0, text.size() - 8);
  return std::string(8 - text.size(), '0') + text;
}

std::string KstName(const std::string& folder, int32_t number) {
  return folder + Digits(number) + ".kst";
}

std::string FormatTime(fs::file_time_type when) {
  const auto system = std::chrono::file_clock::to_sys(when);
  const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::time_point_cast<std::chrono::system_clock::duration>(system));
  std::tm local{};
  localtime_r(&t, &local);
  char text[128] = {};
  std::strftime(text, sizeof text, "%c", &local);
  return text;
}

// The base name as a message number, when it is all digits.
std::optional<int32_t> NameNumber(const std::string& path) {
  const std::string title = Paths::FileTitle(path);
  // Nine digits at most fit in 32 bits, so stol cannot overflow and the cast loses nothing.
  if (title.empty() || title.size() > 9)
    return std::nullopt;
  for (char c : title)
    if (c < '0' || c > '9')
      return std::nullopt;
  return static_cast<int32_t>(std::stol(title));
}

}  // namespace

std::string FormatMessagePath(int32_t number, const AssetDirectories& dirs, std::string_view assetType,
                              std::string_view extension) {
  std::string ext(extension);
  if (!ext.empty() && ext.front() != '.')
    ext.insert(ext.begin(), '.');
  return WithSeparator(dirs.GetAssetDirectory(assetType)) + Digits(number) + ext;
}

std::string BuildMessagePath(int32_t number, const AssetDirectories& dirs, std::string_view extension) {
  return FormatMessagePath(number, dirs, "MESSAGES", extension);
}

int32_t NextRunLength(std::optional<int64_t> preference) {
  if (!preference || *preference < 0 || *preference > kMaxNextRange)
    return kDefaultNextRange;
  return static_cast<int32_t>(*preference);
}

// Collects the first run of free numbers at or after start, up to runLength long; a shorter run is
// accepted when a taken number ends it. With start 5, runLength 2 and only 5 taken, it returns
// first 6, count 2 and reached 8, since the length is tested at the next free number. An escape
// keeps what was counted so far.
FreeRun FindFreeRun(int32_t start, int32_t runLength, const std::function<bool(int32_t)>& exists,
                    const std::function<bool()>& escape, const std::function<void(int32_t)>& progress) {
  FreeRun run;
  int32_t i = start;
  while (i <= kMaxMessageNumber) {
    if (!exists(i)) {
      if (run.count == 0)
        run.first = i;
      if (run.count >= runLength)
        break;
      ++run.count;
    } else if (run.count > 0) {
      break;  // the free run ended
    }
    ++i;
    if (progress)
      progress(i);
    if (escape && escape())
      break;
  }
  run.reached = i;
  return run;
}

MessageFiles::MessageFiles(const Paths& paths, MessageDocument& doc, MessageUi& ui, MessageNumberBar* bar)
    : m_paths(paths), m_doc(doc), m_ui(ui), m_bar(bar) {}

void MessageFiles::SetMessageNumber(int32_t number) {
  if (number < 0 || number > kMaxMessageNumber)
    number = 0;
  m_number = number;
  m_doc.SetActiveSceneMessageNumber(number);
  if (m_bar)
    m_bar->ShowNumber(number);
}

void MessageFiles::EnterDigit(int digit) {
  // With 12345678 entered, digit 9 gives 123456789, and the remainder drops the leading 1 to leave
  // 23456789. The 64-bit base keeps the multiplication from overflowing.
  const int64_t base = m_restartEntry ? 0 : m_number;
  SetMessageNumber(static_cast<int32_t>((base * 10 + digit) % 100'000'000));
  m_restartEntry = false;
}

// A path of this machine is used as given; a stored Windows path resolves under the root.
std::optional<fs::path> MessageFiles::Locate(const std::string& path) const {
  if (Paths::IsNativeAbsolute(path)) return fs::path(path);
  return m_paths.Resolve(path);
}

// The error code overload keeps a failed lookup from throwing. Such a path, like one that does not
// resolve, counts as missing, so the number search takes its number as free.
bool MessageFiles::FileExists(const std::string& path) const {
  const auto file = Locate(path);
  std::error_code ec;
  return file && fs::exists(*file, ec);
}

bool MessageFiles::OnNextMessageNumber(const std::string& folder, int32_t runLength,
                                       const std::function<bool()>& escape) {
  if (!m_bar)
    return false;
  const std::string names = WithSeparator(folder);
  // A press made before the search must not stop it.
  if (escape)
    escape();
  const FreeRun run = FindFreeRun(
      m_number, runLength, [&](int32_t n) { return FileExists(KstName(names, n)); }, escape,
      [&](int32_t n) { m_bar->ShowNumber(n); });

  bool found = run.count > 0;
  if (found) {
    m_number = run.first;
    if (run.reached != m_number)
      m_bar->ShowNumber(m_number);
    m_ui.ShowStatus(folder + " - " + std::to_string(m_number) + " thru " +
                    std::to_string(m_number + run.count - 1) + " free");
  } else {
    // The search has shown a number past the maximum by now, so the bar goes back to the number
    // still held.
    if (run.reached > kMaxMessageNumber)
      m_bar->ShowNumber(m_number);
    m_ui.ShowMessage("Next message number not found");
  }
  m_doc.SetActiveSceneMessageNumber(m_number);
  m_restartEntry = true;
  return found;
}

// Returns false in every case so that a check can end with it. Empty text, passed when the user
// declines the overwrite, shows no message; digit entry restarts either way.
bool MessageFiles::Refuse(const std::string& text) {
  m_refusal = text;
  if (!text.empty())
    m_ui.ShowMessage(text);
  m_restartEntry = true;
  return false;
}

bool MessageFiles::ConfirmSaveTarget(const std::string& path, bool confirmOnOverwrite) {
  m_refusal.clear();
  const std::string folder =
      Paths::IsNativeAbsolute(path) ? fs::path(path).parent_path().string() : Paths::Directory(path);
  const auto dir = Locate(folder);
  std::error_code ec;
  if (!dir || !fs::is_directory(*dir, ec))
    return Refuse("Directory " + folder + " does not exist. Cannot save");
  const auto file = Locate(path);
  if (!file)
    return Refuse("Directory " + folder + " does not exist. Cannot save");
  if (fs::is_directory(*file, ec))
    return Refuse(path + " is a folder. Cannot save");
  // A new file is accepted here, because the permission and overwrite checks below need an
  // existing one.
  if (!fs::exists(*file, ec))
    return true;
  const auto perms = fs::status(*file, ec).permissions();
  // Tests the owner's write bit only, and refuses even when confirmOnOverwrite is false.
  if ((perms & fs::perms::owner_write) == fs::perms::none)
    return Refuse(path + " is read only. Cannot save");
  if (!confirmOnOverwrite)
    return true;

  const auto size = fs::file_size(*file, ec);
  const std::string text = "Overwrite existing file?\n" + path + "\nModified: " +
                           FormatTime(fs::last_write_time(*file, ec)) + ", Size: " +
                           std::to_string(ec ? 0 : size) + " bytes";
  const auto number = NameNumber(path);
  const std::string caption =
      number ? "Confirm Overwrite - " + std::to_string(*number) : std::string("Confirm Overwrite");
  if (!m_ui.ConfirmOverwrite(text, caption))
    return Refuse({});
  return true;
}

// A failed or interrupted write must never leave a truncated message in place of a good one, so the record
// goes to a sibling file that replaces the target only once it is complete and on the disk.
bool MessageFiles::WriteThroughTemporary(const fs::path& target, std::string& reason) {
  try {
    SafeSave save(target);
    // Leaves before Commit, so the target is not replaced. The reason stays empty, and the caller
    // then shows its message without a second line.
    if (!m_doc.WriteToFile(save.TemporaryPath())) return false;
    save.Commit();
    return true;
  } catch (const std::exception& e) {
    reason = e.what();
    return false;
  }
}

void MessageFiles::ReportSaved(const std::string& path) {
  const auto [stem, ext] = Paths::SplitExtension(Paths::FileName(path));
  // 00000042.kst is reported as 00000042, while a name with another extension is shown whole.
  const std::string name = ext == ".kst" ? stem : stem + ext;
  m_ui.ShowStatus("Saved " + name + " in " + Paths::Directory(path));
  m_lastSaved = path;
}

bool MessageFiles::WriteMessageFile(const std::string& path, bool skipCheck, bool confirmOnOverwrite) {
  if (path.empty())
    return false;
  if (!skipCheck && !ConfirmSaveTarget(path, confirmOnOverwrite))
    return false;
  // The flag is up only while the file is written, not during the checks and prompts above.
  m_saving = true;
  const auto file = Locate(path);
  std::string reason;
  const bool ok = file && WriteThroughTemporary(*file, reason);
  m_saving = false;
  if (!ok) {
    m_ui.ShowMessage("Cannot save document to " + path + (reason.empty() ? "" : "\n" + reason));
    return false;
  }
  ReportSaved(path);
  return true;
}

}  // namespace kesto::document
