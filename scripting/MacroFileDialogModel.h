#pragma once
// The rules of the "Save Macros To" dialog without its window: the two filters (a plain macro file
// has no auto-execute statement and no reset), the extension of the typed name following the filter,
// and when replacing an existing file is asked.

#include <string>
#include <vector>

#include "scripting/MacroShotBox.h"

namespace kesto {

class CMacroFileDialogModel {
public:
  static constexpr const char* kFilter = "Kesto Macro Files (*.kst)|*.kst|Kesto Macro Files (*.kmx)|*.kmx|";

  // noQuestion: files replaced without asking (the default macro file); the initial file is not
  // questioned unless asked.
  CMacroFileDialogModel(const MacroSaveRequest& request, std::vector<std::string> noQuestion,
                        bool questionInitial = false);

  // The filters as (description, pattern) pairs.
  const std::vector<std::pair<std::string, std::string>>& Filters() const { return m_filters; }
  int FilterIndex() const { return m_filter; }
  void SelectFilter(int index);
  bool AutoExecuteEnabled() const { return m_filter != 1; }
  bool ResetEnabled() const { return m_filter != 1; }
  const std::string& DefaultExtension() const { return m_extension; }
  const std::string& FileName() const { return m_fileName; }
  void SetFileName(const std::string& name) { m_fileName = name; }
  // The question to ask before replacing the chosen file; empty when none is asked.
  std::string OverwriteQuestion(const std::string& path, bool exists) const;

private:
  std::vector<std::pair<std::string, std::string>> m_filters;
  std::vector<std::string> m_noQuestion;
  std::string m_initial;
  bool m_questionInitial;
  int m_filter = 0;
  std::string m_extension = "kst";
  std::string m_fileName;
};

}  // namespace kesto
