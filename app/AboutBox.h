#pragma once
// The About box's model: the title with its run-mode and model suffixes, the program folder, the
// version line, and the KEIFlets (the plug-ins listed in the box) with the button that opens each
// one's own about box. The product version as a number for the rest of the system.

#include <functional>
#include <string>
#include <vector>

namespace kesto {

constexpr const char* kApplicationTitle = "Kesto";
constexpr unsigned kAboutCommand = 57664;
constexpr unsigned kAboutAlternateCommand = 32811;
constexpr unsigned kKeiFletsButton = 33500;

// "<title> <edition>[ Server]" then " (OFFLINE)" for the offline model, else " on " and the model
// name as GetModelName last set it.
std::string GetAboutTitle(bool serverMode, int hardwareModel);
// The number of a "Version 6.5 ..." text (6.5); 0 when it holds none.
double ParseProductVersion(const std::string& fileVersion);

struct AboutKeiFlet {
  std::string vendor;
  std::string title;
  std::function<void()> aboutBox;  // the KEIFlet's "AboutBox" method; empty when it has none
};

class CAboutDlg {
public:
  static constexpr int kColumns = 3;
  static constexpr const char* kHeaders[kColumns] = {"Vendor", "Title", "About"};
  static constexpr const char* kButtonText = "...";

  // `programFolder` loses a last slash or backslash.
  CAboutDlg(std::string title, const std::string& programFolder);

  const std::string& Title() const { return m_title; }
  const std::string& Folder() const { return m_folder; }
  // The file version, " (", the comments and ")".
  const std::string& VersionText() const { return m_version; }
  // The grid: one header row, then one row per KEIFlet.
  int RowCount() const { return int(m_keiflets.size()) + 1; }
  std::string CellText(int row, int column) const;
  bool IsButtonCell(int row, int column) const;
  // The column widths from the three automatic widths.
  static std::vector<int> ColumnWidths(int automatic0, int automatic1, int automatic2);

  void OnInitDialog(const std::string& fileVersion, const std::string& comments, std::vector<AboutKeiFlet> keiflets);
  // "&KEIFlets...": the full size when collapsed, the collapsed one when expanded.
  void OnKeiFletsButton() { m_expanded = !m_expanded; }
  bool IsExpanded() const { return m_expanded; }
  // A click on a cell: a data row's button cell calls its KEIFlet's about box; true when one was called.
  bool OnGridClick(int row, int column);

private:
  std::string m_title;
  std::string m_folder;
  std::string m_version;
  std::vector<AboutKeiFlet> m_keiflets;
  bool m_expanded = false;
};

}  // namespace kesto
