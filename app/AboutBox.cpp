/*
 * Builds the texts and state the About box shows and turns a click in its grid into a call on the
 * plug-in behind the row. OnInitDialog has to supply the KEIFlets first, because the row count,
 * cell texts and clicks all read that list. The title and the numeric version come from free
 * functions that use nothing of the dialog.
 */
#include "app/AboutBox.h"

#include <cstdlib>

#include "app/KestoApp.h"
#include "automation/VersionStrings.h"

namespace kesto {

std::string GetAboutTitle(bool serverMode, int hardwareModel) {
  std::string title = std::string(kApplicationTitle) + " " + kEditionWord;
  if (serverMode) title += " Server";
  if (hardwareModel == kOfflineModel) return title + " (OFFLINE)";
  return title + " on " + CurrentModelName();
}

// Parsing starts at the first digit and strtod stops where the number ends, so "Version 6.5.2"
// gives 6.5.
double ParseProductVersion(const std::string& fileVersion) {
  const size_t digit = fileVersion.find_first_of("0123456789");
  if (digit == std::string::npos) return 0.0;
  return std::strtod(fileVersion.c_str() + digit, nullptr);
}

CAboutDlg::CAboutDlg(std::string title, const std::string& programFolder) : m_title(std::move(title)) {
  m_folder = programFolder;
  // back() needs a character, so the empty check comes first.
  if (!m_folder.empty() && (m_folder.back() == '/' || m_folder.back() == '\\')) m_folder.pop_back();
}

void CAboutDlg::OnInitDialog(const std::string& fileVersion, const std::string& comments,
                             std::vector<AboutKeiFlet> keiflets) {
  m_version = fileVersion + " (" + comments + ")";
  m_keiflets = std::move(keiflets);
  // Shown collapsed, and the flag says so: the first press of the button grows it.
  m_expanded = false;
}

std::string CAboutDlg::CellText(int row, int column) const {
  if (column < 0 || column >= kColumns || row < 0 || row >= RowCount()) return {};
  if (row == 0) return kHeaders[column];
  // Row 0 is the header, so grid row 1 is KEIFlet 0.
  const AboutKeiFlet& k = m_keiflets[size_t(row - 1)];
  return column == 0 ? k.vendor : column == 1 ? k.title : kButtonText;
}

bool CAboutDlg::IsButtonCell(int row, int column) const { return row > 0 && row < RowCount() && column == 2; }

// The middle column takes what the fixed 160 and 40 leave, which keeps the total: 100, 200 and 60
// give 160, 160 and 40.
std::vector<int> CAboutDlg::ColumnWidths(int automatic0, int automatic1, int automatic2) {
  return {160, automatic0 + automatic1 + automatic2 - 200, 40};
}

bool CAboutDlg::OnGridClick(int row, int column) {
  if (!IsButtonCell(row, column)) return false;
  const AboutKeiFlet& k = m_keiflets[size_t(row - 1)];
  // A KEIFlet without the method does nothing.
  if (!k.aboutBox) return false;
  k.aboutBox();
  return true;
}

}  // namespace kesto
