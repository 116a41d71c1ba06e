/*
 * Lists the font files of one folder, sorts them by a clicked column and sends the chosen file's
 * path to the owner. AddFolder refills the report and keeps the folder list most recent first.
 * Open loads that list from the registry; Close writes it back only if a row was chosen after a
 * folder had been browsed. A file counts as a font by its header bytes, not by its extension.
 */
#include "browser/MorventFontBrowse.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <strings.h>

#include "platform/Registry.h"

namespace fs = std::filesystem;

namespace kesto {
namespace {

constexpr size_t kFontHeaderSize = 136;
constexpr uint32_t kMorventFontKindNumber = 500;

std::string ZeroPadded(const char* field, size_t size) {
  // Without a zero byte, find returns the field's end, so a name that fills its field is kept
  // whole and nothing past it is read.
  return std::string(field, std::find(field, field + size, '\0'));
}

bool LessNoCase(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) < 0; }

const std::string& ColumnText(const CMorventFontListCtrl::Row& row, int column) {
  return column == 1 ? row.name1 : column == 2 ? row.name2 : row.fileName;
}

}  // namespace

bool ReadMorventFontNames(const std::string& path, std::string* name1, std::string* name2) {
  std::ifstream in(path, std::ios::binary);
  char header[kFontHeaderSize] = {};
  if (!in.read(header, sizeof header)) return false;
  const auto* b = reinterpret_cast<const uint8_t*>(header);
  // Put together byte by byte, so the result does not depend on the machine's byte order: 00 00 01
  // F4 gives 256 + 244 = 500.
  const uint32_t kind = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
  if (kind != kMorventFontKindNumber) return false;
  if (name1) *name1 = ZeroPadded(header + 8, 60);
  if (name2) *name2 = ZeroPadded(header + 68, 60);
  return true;
}

void CMorventFontListCtrl::Fill(const std::string& folder) {
  m_rows.clear();
  std::error_code ec;
  // Given the error code, a folder that cannot be opened yields no entries instead of an
  // exception, and the report stays empty.
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
    if (!entry.is_regular_file(ec)) continue;
    Row row;
    if (!ReadMorventFontNames(entry.path().string(), &row.name1, &row.name2)) continue;
    row.fileName = entry.path().filename().string();
    m_rows.push_back(std::move(row));
  }
  std::sort(m_rows.begin(), m_rows.end(), [](const Row& a, const Row& b) { return LessNoCase(a.fileName, b.fileName); });
}

void CMorventFontListCtrl::OnColumnClick(int column) {
  if (column < 0 || column > 2) return;
  const uint32_t packed = m_header.OnPressed(column);
  const bool descending = SortDescending(packed);
  // Descending swaps the arguments, so rows with equal texts keep their earlier order in both
  // directions. After InitSortMarks, a first click on column 0 takes its state from 2 to 1,
  // descending; one on column 1 goes from 0 to 2, ascending.
  std::stable_sort(m_rows.begin(), m_rows.end(), [&](const Row& a, const Row& b) {
    return descending ? LessNoCase(ColumnText(b, column), ColumnText(a, column))
                      : LessNoCase(ColumnText(a, column), ColumnText(b, column));
  });
}

std::string CMorventFontBrowseDialog::HistoryKey() { return "Software\\Velmar\\Kesto\\MvtTrans\\FontDir"; }

std::string CMorventFontBrowseDialog::HistoryValueName(int index) { return "FontDir " + std::to_string(index); }

std::string CMorventFontBrowseDialog::ParentOf(const std::string& file) {
  return fs::path(file).parent_path().string();
}

void CMorventFontBrowseDialog::Open() {
  m_folders.clear();
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, HistoryKey(), &key) == ERROR_SUCCESS) {
    for (int i = 0; i < kMorventFontHistory; ++i) {
      std::string folder;
      if (RegGetString(key, HistoryValueName(i), &folder) == ERROR_SUCCESS && !folder.empty())
        m_folders.push_back(folder);
    }
    RegCloseKey(key);
  }
  m_selected = m_folders.empty() ? std::string() : m_folders.front();
  if (!m_selected.empty()) m_report.Fill(m_selected);
}

std::string CMorventFontBrowseDialog::AddFolder(std::string folder, bool browsed) {
  if (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
  std::error_code ec;
  if (folder.empty() || !fs::is_directory(folder, ec)) return folder + "is not a directory!";
  // Erasing first keeps the folder from being listed twice. The parameter is a copy, so an element
  // of Folders() may be passed in although the list is rearranged here.
  m_folders.erase(std::remove(m_folders.begin(), m_folders.end(), folder), m_folders.end());
  m_folders.insert(m_folders.begin(), folder);
  m_selected = folder;
  m_folderBrowsed = m_folderBrowsed || browsed;
  m_report.Fill(folder);
  return {};
}

bool CMorventFontBrowseDialog::ChooseRow(int row) {
  const std::vector<CMorventFontListCtrl::Row>& rows = m_report.Rows();
  if (row < 0 || row >= int(rows.size()) || m_selected.empty()) return false;
  const std::string path = (fs::path(m_selected) / rows[size_t(row)].fileName).string();
  SendMessage(m_owner, kMsgMorventFontFileChosen, 0, 0, ParamBlock::Make<std::string>(path));
  if (m_folderBrowsed) m_historyChanged = true;
  return true;
}

void CMorventFontBrowseDialog::Close() {
  if (!m_historyChanged) return;
  HKEY key = nullptr;
  if (RegCreateKeyEx(HKEY_CURRENT_USER, HistoryKey(), &key) != ERROR_SUCCESS) return;
  // The list can outgrow the limit while the dialog is open: of 12 folders the 10 most recent are
  // saved, under indexes 0 to 9.
  const int count = std::min(int(m_folders.size()), kMorventFontHistory);
  for (int i = 0; i < count; ++i) RegSetString(key, HistoryValueName(i), m_folders[size_t(i)]);
  RegCloseKey(key);
  m_historyChanged = false;
}

LRESULT CMorventFontBrowseDialog::OnGetFolder(std::string* text) const {
  if (text) *text = m_selected;
  return 1;
}

void CMorventFontBrowseDialog::ReportSize(int clientWidth, int clientHeight, int& width, int& height) {
  // A 400 x 300 client area gives a 385 x 238 report; a smaller one than the margins gives 0, not
  // a negative size.
  width = std::max(clientWidth - kReportNarrower, 0);
  height = std::max(clientHeight - kReportLower, 0);
}

}  // namespace kesto
