/*
 * Cuts the filter string into pairs and holds the dialog's choices: selecting a filter sets the
 * extension and rewrites the typed name to it, and the overwrite question compares resolved paths
 * with the files that may be replaced silently.
 */
#include "scripting/MacroFileDialogModel.h"

#include <filesystem>

namespace kesto {
namespace {

bool SameFilePath(const std::string& a, const std::string& b) {
  std::error_code error;
  // weakly_canonical also takes paths whose last parts do not exist yet, so the name of a new file
  // can be compared.
  const std::filesystem::path left = std::filesystem::weakly_canonical(a, error);
  const std::filesystem::path right = std::filesystem::weakly_canonical(b, error);
  return left == right;
}

}  // namespace

CMacroFileDialogModel::CMacroFileDialogModel(const MacroSaveRequest& request, std::vector<std::string> noQuestion,
                                             bool questionInitial)
    : m_noQuestion(std::move(noQuestion)), m_initial(request.initialName), m_questionInitial(questionInitial),
      m_fileName(request.initialName) {
  const std::string filter = kFilter;
  size_t start = 0;
  while (start < filter.size()) {
    const size_t bar = filter.find('|', start);
    const size_t next = bar == std::string::npos ? std::string::npos : filter.find('|', bar + 1);
    if (next == std::string::npos) break;
    m_filters.emplace_back(filter.substr(start, bar - start), filter.substr(bar + 1, next - bar - 1));
    // Each pass consumes a description, a pattern and their two bars; the trailing bar is what
    // completes the last pair.
    start = next + 1;
  }
  SelectFilter(request.plain ? 1 : 0);
}

void CMacroFileDialogModel::SelectFilter(int index) {
  // An index out of range keeps the present choice.
  if (index < 0 || size_t(index) >= m_filters.size()) return;
  m_filter = index;
  const std::string& pattern = m_filters[size_t(index)].second;
  const size_t dot = pattern.find('.');
  m_extension = dot == std::string::npos ? std::string() : pattern.substr(dot + 1, 3);
  if (m_fileName.empty() || m_extension.empty()) return;
  std::filesystem::path name(m_fileName);
  // Replaces only the last extension: with *.kmx chosen, "a.b.kst" becomes "a.b.kmx".
  name.replace_extension("." + m_extension);
  m_fileName = name.string();
}

std::string CMacroFileDialogModel::OverwriteQuestion(const std::string& path, bool exists) const {
  if (!exists) return {};
  for (const std::string& free : m_noQuestion)
    if (SameFilePath(free, path)) return {};
  if (!m_questionInitial && !m_initial.empty() && SameFilePath(m_initial, path)) return {};
  return path + " already exists\nDo you want to replace it?";
}

}  // namespace kesto
