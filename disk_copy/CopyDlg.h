#pragma once
// The copy dialog's engine side: the source drive, the copy command with its selection language
// ("A:\DIR\*.TXT;B-D;NAME") and the name-list operations it rests on. No window here.

#include <cstdint>
#include <string>
#include <vector>

namespace kesto::fenwa {

class CopyStatusWindow;

class CCopyDlg {
public:
  // Constructing the dialog makes copies interactive: replace questions, progress, pumped events.
  CCopyDlg();

  // 1 when the batch ran (also when single files failed or the user cancelled); 0 when the request was
  // refused with a message.
  int CopyCommand(const std::string& source, const std::string& targetFolder);

  // One batch under the status window (may be null): clears the batch flags, shows the window, runs
  // CopyCommand, closes the window and reports failed files in one message.
  int RunCopyBatch(const std::string& source, const std::string& targetFolder, CopyStatusWindow* window);

  static bool IsRange(const std::string& token);
  static void ExpandRange(const std::string& token, const std::vector<std::string>& names,
                          std::vector<std::string>& selection);

  static void SplitNameList(bool* leading, bool* trailing, const std::string& text, std::vector<std::string>& pieces,
                            char separator);
  static void FindAllOccurrences(const std::string& sought, const std::string& text, std::vector<int32_t>& offsets);
  static void MatchNamePattern(const std::string& pattern, const std::vector<std::string>& names,
                               std::vector<std::string>& matches);

  std::string m_strSourceDrive;
};

}  // namespace kesto::fenwa
