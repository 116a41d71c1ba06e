#pragma once
// The controls of the copy dialog as plain state: a folder tree, a file list with its columns, a combo
// box and an edit. The dialog's handlers work on these; a window (the Qt widget in ui/, nothing in the
// engine tests) shows them and forwards the user's input. Items grow without limit.

#include <array>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace kesto::fenwa {

// Icons of the trees and lists, by index.
enum DialogIcon {
  kIconHardDisk = 0,
  kIconRemovable = 1,
  kIconDisc = 2,
  kIconFolderClosed = 3,
  kIconFolderOpen = 4,
  kIconDocument = 5,
  kIconUpOneLevel = 6,
};

using TreeItem = int;
constexpr TreeItem kNoItem = 0;

class FolderTree {
public:
  // `separator` joins an item's path: a backslash on the pHILE side, a slash on the host side.
  explicit FolderTree(char separator) : m_separator(separator) {}

  // Inserts in sorted position among the siblings; kNoItem as parent makes a top-level item.
  TreeItem Insert(const std::string& text, int image, int selectedImage, TreeItem parent);
  void DeleteAll();
  void DeleteChildren(TreeItem item);

  bool Exists(TreeItem item) const { return item != kNoItem && m_items.count(item) != 0; }
  TreeItem Root() const { return m_top.empty() ? kNoItem : m_top.front(); }
  TreeItem Parent(TreeItem item) const;
  const std::vector<TreeItem>& Children(TreeItem item) const;
  const std::string& Text(TreeItem item) const;
  int Image(TreeItem item) const;
  int SelectedImage(TreeItem item) const;
  void SetImages(TreeItem item, int image, int selectedImage);
  bool IsExpanded(TreeItem item) const;
  void SetExpanded(TreeItem item, bool expanded);
  size_t Count() const { return m_items.size(); }

  TreeItem Selected() const { return m_selected; }
  void SetSelected(TreeItem item) { m_selected = Exists(item) ? item : kNoItem; }
  TreeItem DropHighlight() const { return m_dropHighlight; }
  void SetDropHighlight(TreeItem item) { m_dropHighlight = Exists(item) ? item : kNoItem; }

  // The texts from the top item down to `item`, joined by the separator ("A:\DIR\SUB", "/mnt/disk/dir").
  std::string Path(TreeItem item) const;
  char Separator() const { return m_separator; }

  bool m_bEnabled = true;

private:
  struct Node {
    std::string text;
    int image = 0;
    int selectedImage = 0;
    bool expanded = false;
    TreeItem parent = kNoItem;
    std::vector<TreeItem> children;
  };
  void Erase(TreeItem item);

  char m_separator;
  std::map<TreeItem, Node> m_items;
  std::vector<TreeItem> m_top;
  TreeItem m_next = 1;
  TreeItem m_selected = kNoItem;
  TreeItem m_dropHighlight = kNoItem;
};

// One row of a file list: Name, Size, Date, Time, Type. An empty Size is a folder.
struct ListRow {
  std::array<std::string, 5> texts;
  int image = kIconDocument;
  bool selected = false;

  bool IsFolder() const { return texts[1].empty(); }
};

// A file list whose columns stay between 30 and 250 pixels wide while a border is dragged.
class CFileListCtrl {
public:
  static constexpr int kColumns = 5;
  static constexpr int kMinWidth = 30;
  static constexpr int kMaxWidth = 250;
  static const std::array<const char*, kColumns> kHeaders;

  // A border drag of `column` to `width`: the width applied, clamped to the bounds.
  int OnTrack(int column, int width);
  int ColumnWidth(int column) const { return m_widths.at(size_t(column)); }

  void DeleteAllItems() { m_rows.clear(); }
  void InsertRow(const ListRow& row) { m_rows.push_back(row); }
  std::vector<ListRow>& Rows() { return m_rows; }
  const std::vector<ListRow>& Rows() const { return m_rows; }
  void SelectOnly(const std::vector<size_t>& rows);
  size_t SelectedCount() const;

  bool m_bEnabled = true;
  int m_nTrackWidth = 100;
  int m_nTrackColumn = 0;

private:
  std::vector<ListRow> m_rows;
  std::array<int, kColumns> m_widths{100, 75, 75, 55, 48};
};

struct DriveCombo {
  std::vector<std::string> items;  // sorted
  int selection = -1;
  bool enabled = true;

  const std::string& SelectedText() const;
  int Find(const std::string& text) const;
};

struct DialogEdit {
  std::string text;
  bool enabled = true;
  bool readOnly = false;
};

}  // namespace kesto::fenwa
