/*
 * Takes a typed source such as "D:\CLIPS\A;B-D" and copies the matching names from the volume to a
 * host folder. CopyCommand checks the path and drive, lists the directory once into the shared
 * g_dirList, turns each semicolon-separated token into names through a range or a pattern, then
 * copies the names one by one. RunCopyBatch wraps this in the status window; it clears the global
 * batch flags first and reads g_bCopyErrors at the end.
 */
#include "disk_copy/CopyDlg.h"

#include "disk_copy/Fenwa.h"
#include "platform/Prompt.h"

#include <cctype>
#include <cstdio>

namespace kesto::fenwa {

namespace {

void ShowError(const std::string& text) { AskUser(text, "Error", MB_OK | MB_ICONERROR); }

std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n\f\v") - first + 1);
}

// toupper is undefined for negative values other than EOF, so the char is made unsigned first.
char Upper(char c) { return char(std::toupper(static_cast<unsigned char>(c))); }

}  // namespace

// True for a token with exactly one dash, neither first nor last. If it also holds a '*', an error
// is shown and false returned, and CopyCommand then tries the token as a pattern.
bool CCopyDlg::IsRange(const std::string& token) {
  if (token.empty() || token.front() == '-' || token.back() == '-') return false;
  const size_t first = token.find('-');
  if (first == std::string::npos || token.find('-', first + 1) != std::string::npos) return false;
  if (token.find('*') != std::string::npos) {
    ShowError("Invalid range of files: " + token + "\nCannot perform batch mode copy");
    return false;
  }
  return true;
}

// Both bounds are inclusive and compared as bytes: "A-C" takes B2 and C but not C1, which sorts
// after C. Without a dash only the exact name matches.
void CCopyDlg::ExpandRange(const std::string& token, const std::vector<std::string>& names,
                           std::vector<std::string>& selection) {
  const size_t dash = token.find('-');
  const std::string low = Trim(token.substr(0, dash));
  const std::string high = dash == std::string::npos ? low : Trim(token.substr(dash + 1));
  for (const std::string& name : names)
    if (name.compare(low) >= 0 && name.compare(high) <= 0) selection.push_back(name);
}

int CCopyDlg::CopyCommand(const std::string& source, const std::string& targetFolder) {
  if (source.size() < 4 || source[1] != ':' || source[2] != '\\') {
    ShowError("Invalid source path/filename: " + source);
    return 0;
  }
  if (m_strSourceDrive.empty() || Upper(source[0]) != Upper(m_strSourceDrive[0])) {
    ShowError(std::string("Invalid source drive: ") + source[0] + ":");
    return 0;
  }
  // The check above guarantees a backslash at index 2, so rfind always finds one. "D:\A;B" splits
  // into the directory "D:" and the names "A;B".
  const size_t slash = source.rfind('\\');
  const std::string namesPart = source.substr(slash + 1);
  if (namesPart.empty()) {
    ShowError("No files are selected. Select or enter valid files/directories and then copy");
    return 0;
  }
  const std::string directory = source.substr(0, slash);

  g_dirList.clear();
  g_volume.ListDirectory(directory, g_dirList);
  std::vector<std::string> names;
  for (const PhileDirEntry& entry : g_dirList) names.push_back(entry.name);

  bool leading = true;
  bool trailing = true;
  std::vector<std::string> pieces;
  SplitNameList(&leading, &trailing, namesPart, pieces, ';');
  std::vector<std::string> selection;
  std::string missing;
  for (const std::string& piece : pieces) {
    const std::string token = Trim(piece);
    if (token.empty()) continue;
    const size_t before = selection.size();
    if (IsRange(token)) ExpandRange(token, names, selection);
    else MatchNamePattern(token, names, selection);
    if (selection.size() == before) missing += token + "\n";
  }
  if (selection.empty()) {
    ShowError("File(s) not found");
    return 0;
  }
  if (!missing.empty())
    ShowError("Cannot copy the following non-existent files/directories:\nAll other valid files will be copied\n\n" +
              missing);

  // A Yes to All given in an earlier batch must not carry over into this one.
  g_volume.m_bYesToAll = false;
  bool succeeded = false;
  for (const std::string& name : selection) {
    const PhileDirEntry* entry = nullptr;
    for (const PhileDirEntry& candidate : g_dirList)
      if (candidate.name == name) {
        entry = &candidate;
        break;
      }
    if (!entry) continue;
    g_bCopiedSomething = succeeded;
    // A directory is copied by its contents: CLIPS is read as "CLIPS\*" and gets its own CLIPS
    // folder under the target, while a file goes straight into targetFolder.
    const int result = entry->isDirectory
                           ? g_volume.CopyPath(directory + "\\" + name + "\\*",
                                               targetFolder + (targetFolder.ends_with('/') ? "" : "/") + name)
                           : g_volume.CopyPath(directory + "\\" + name, targetFolder);
    if (result == 0) {
      succeeded = true;
      g_bCopiedSomething = true;
    } else if (result == kCancelled) {
      return 1;
    } else if (result != kFileExists) {
      // A kFileExists result does not get here, so it does not lead to the closing error message.
      g_bCopyErrors = true;
    }
  }
  return 1;
}

int CCopyDlg::RunCopyBatch(const std::string& source, const std::string& targetFolder, CopyStatusWindow* window) {
  g_bCopyErrors = false;
  g_bCopiedSomething = false;
  g_bCancel = false;
  g_statusDlg.Create(window);
  const int result = CopyCommand(source, targetFolder);
  if (g_statusDlg.IsActive()) g_statusDlg.OnStop();
  g_bCancel = false;
  g_statusDlg.DestroyWindow();
  if (result != 0 && g_bCopyErrors) ShowError("Unable to finish operation on all files and directories");
  return result;
}

}  // namespace kesto::fenwa
