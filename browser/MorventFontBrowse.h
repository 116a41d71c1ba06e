#pragma once
// The "Browse For Morvent Fonts" dialog's model: a history of font folders kept in the settings, the
// report of the Morvent font files of the chosen folder (`CMorventFontListCtrl`, sorted by its header)
// and the file chosen by a double click, sent to the owning slot list as message 0x492.

#include <string>
#include <vector>

#include "browser/BrowserTextView.h"
#include "platform/MessageHub.h"

namespace kesto {

inline constexpr UINT kMsgMorventFontFileChosen = 0x492;  // block: the font file's path
inline constexpr UINT kMsgMorventFontFolder = 0x7F2;  // block: the text that receives the folder
inline constexpr int kMorventFontHistory = 10;

// A Morvent font file starts with the big-endian kind 500 and its two names at bytes 8 and 68.
bool ReadMorventFontNames(const std::string& path, std::string* name1, std::string* name2);

// The report of the dialog: one row per Morvent font file of a folder.
class CMorventFontListCtrl {
public:
  struct Row {
    std::string fileName, name1, name2;
  };
  static constexpr const char* kColumns[3] = {"File Name", "Name 1", "Name 2"};
  static constexpr int kColumnWidths[3] = {100, 200, 200};

  CMorventFontListCtrl() { m_header.InitSortMarks(3); }
  // Every file of the folder that is a Morvent font, in name order; folders and other files are skipped.
  void Fill(const std::string& folder);
  // A pressed column header: the rows sorted by that column without regard to case, as the header shows.
  void OnColumnClick(int column);
  const std::vector<Row>& Rows() const { return m_rows; }
  const CListViewHeader& Header() const { return m_header; }

private:
  std::vector<Row> m_rows;
  CListViewHeader m_header;
};

class CMorventFontBrowseDialog {
public:
  static constexpr const char* kCaption = "Browse For Morvent Fonts";
  static constexpr const char* kBrowseCaption = "Morvent Font Directory";

  // `owner` is the slot list that receives the chosen file.
  explicit CMorventFontBrowseDialog(ReceiverId owner) : m_owner(owner) {}

  // Opening: the history (most recent first) fills the folder list and the first folder the report.
  void Open();
  // A folder typed, browsed or refreshed: one trailing separator is dropped; an existing folder moves
  // to the top of the history and fills the report. Otherwise the error text (the folder followed by
  // "is not a directory!") is returned and nothing changes.
  std::string AddFolder(std::string folder, bool browsed);
  // The folder of a file picked in the browse box ("&Browse...").
  std::string AddFolderOfFile(const std::string& file) { return AddFolder(ParentOf(file), true); }
  // A double click on a report row: the owner gets the file's path; false for no such row.
  bool ChooseRow(int row);
  // Closing: the history is written when a browsed folder was chosen from.
  void Close();
  // Message 0x7F2: the selected folder copied into the text; 1.
  LRESULT OnGetFolder(std::string* text) const;
  // The report keeps 15 pixels narrower and 62 pixels lower than the dialog's client area.
  static constexpr int kReportNarrower = 15, kReportLower = 62;
  static void ReportSize(int clientWidth, int clientHeight, int& width, int& height);

  const std::vector<std::string>& Folders() const { return m_folders; }
  const std::string& SelectedFolder() const { return m_selected; }
  CMorventFontListCtrl& Report() { return m_report; }

  // The settings key of the history and the name of its value `index`.
  static std::string HistoryKey();
  static std::string HistoryValueName(int index);

private:
  static std::string ParentOf(const std::string& file);

  ReceiverId m_owner;
  std::vector<std::string> m_folders;
  std::string m_selected;
  CMorventFontListCtrl m_report;
  bool m_historyChanged = false;
  bool m_folderBrowsed = false;
};

}  // namespace kesto
