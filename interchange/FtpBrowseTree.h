#pragma once
// The server's folders as trees filled one level at a time: an item is listed from the server each
// time it is expanded or collapsed, and a folder not opened yet carries one placeholder child ("1") so
// that it can be expanded. CFTPTreeCtrl picks one folder (a file item can never be selected);
// CTreeCtrlEx picks several items at once with Ctrl and Shift, by mouse and keyboard, like a list.
// Both are models without a screen; interchange/ui shows them.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kesto {

class FtpSession;

constexpr int kFtpFolderImage = 1, kFtpFileImage = 2;

struct FtpTreeItem {
  std::string text;
  int image = kFtpFolderImage;
  bool expanded = false;
  bool selected = false;  // the multi-selection state, apart from the caret
  bool bold = false;
  FtpTreeItem* parent = nullptr;
  std::vector<std::unique_ptr<FtpTreeItem>> children;

  bool HasChildren() const { return !children.empty(); }
  bool IsFile() const { return image == kFtpFileImage; }
};

// What the two trees share: the root, listing on expansion, the items in display order.
class FtpTreeBase {
public:
  virtual ~FtpTreeBase() = default;

  FtpTreeItem* Root() const { return m_root.get(); }
  void DeleteAllItems();
  // Lists the item afresh from the server and opens (or closes) it.
  void Expand(FtpTreeItem* item);
  void Collapse(FtpTreeItem* item);
  // The item's path on the server: its text after its ancestors', joined with "/", the root's in front.
  std::string ServerPath(const FtpTreeItem* item) const;
  // The root and every item below an open folder, in display order.
  std::vector<FtpTreeItem*> VisibleItems() const;
  bool IsVisible(const FtpTreeItem* item) const;
  // Whether the item still belongs to the tree (views keep raw pointers across refills).
  bool Contains(const FtpTreeItem* item) const;
  FtpTreeItem* Caret() const { return m_caret; }
  bool LinesAtRoot() const { return m_linesAtRoot; }
  bool ShowFiles() const { return m_showFiles; }
  // The listing of a folder failed the last time (it then has no children; nothing is shown).
  bool LastListFailed() const { return m_listFailed; }

  // Called when the tree's items changed, so that a view can show them again.
  std::function<void()> onChanged;

protected:
  // Builds the root and walks the start path; returns the last folder the walk opened.
  FtpTreeItem* FillAndWalk(FtpSession* connection, const std::string& startPath, bool showFiles, bool driveRoot);
  virtual void OnCollapsing(FtpTreeItem* /*item*/) {}
  // The start path's walk ended on a file.
  virtual void OnWalkReachedFile(FtpTreeItem* /*item*/) {}
  // The item's children were replaced: pointers into them are dropped.
  virtual void OnChildrenReplaced(FtpTreeItem* item);
  void Changed() {
    if (onChanged) onChanged();
  }

  std::unique_ptr<FtpTreeItem> m_root;
  FtpTreeItem* m_caret = nullptr;
  FtpSession* m_connection = nullptr;
  bool m_showFiles = false;
  bool m_linesAtRoot = false;
  bool m_listFailed = false;

private:
  void List(FtpTreeItem* item);
};

// The single-folder tree of CFTPBrowseDialog.
class CFTPTreeCtrl : public FtpTreeBase {
public:
  bool driveRoot = true;
  void Fill(FtpSession* connection, const std::string& startPath, bool showFiles);
  // Refused (false) for a file.
  bool SelectItem(FtpTreeItem* item);
  FtpTreeItem* GetSelectedItem() const { return m_caret; }
};

// The multi-selection tree of CFTPBrowseExDialog.
class CTreeCtrlEx : public FtpTreeBase {
public:
  enum class Key { Up, Down, PageUp, PageDown };
  struct Point {
    int x = 0, y = 0;
  };

  void InitFtpTree(FtpSession* connection, const std::string& startPath, bool showFiles,
                   const std::vector<std::string>& names);
  FtpTreeItem* GetFirstSelectedItem() const;
  FtpTreeItem* GetNextSelectedItem(const FtpTreeItem* item) const;
  // Selects every visible item from `from` to `to` (display order, both included), unselects the rest
  // and makes `to` the caret; false when neither is visible.
  bool SelectItems(FtpTreeItem* from, FtpTreeItem* to);
  FtpTreeItem* Anchor() const { return m_anchor; }
  int SelectedCount() const;

  // The mouse, with the keys held at the click.
  void LeftButtonDown(FtpTreeItem* item, Point point, bool shift, bool ctrl);
  void LeftButtonUp();
  // `dragDistance` is the system's least move that starts a drag.
  void MouseMove(Point point, int dragDistance);
  void RightButtonDown(FtpTreeItem* item);
  // `page` is how many items one page moves; false when the key is not one the tree handles.
  bool KeyDown(Key key, bool shift, int page = 10);

  // Notifications to the parent: before a Ctrl click toggles an item; after every selection change
  // (with the former caret); a drag off a pressed item; Shift with Up or Down.
  std::function<void(FtpTreeItem*)> onSelChanging;
  std::function<void(FtpTreeItem* item, FtpTreeItem* old)> onSelChanged;
  std::function<void(FtpTreeItem*, Point)> onBeginDrag;
  std::function<void(Key)> onKeyDown;

protected:
  void OnCollapsing(FtpTreeItem* item) override;
  void OnWalkReachedFile(FtpTreeItem* item) override;
  void OnChildrenReplaced(FtpTreeItem* item) override;

private:
  void ClickSelect(FtpTreeItem* item, bool shift, bool ctrl);
  void ClearSelection();
  void SetCaret(FtpTreeItem* item, bool select);
  FtpTreeItem* Neighbour(FtpTreeItem* item, int step) const;
  void NotifyChanged(FtpTreeItem* item, FtpTreeItem* old) {
    if (onSelChanged) onSelChanged(item, old);
  }

  FtpTreeItem* m_anchor = nullptr;
  FtpTreeItem* m_pressed = nullptr;
  Point m_pressPoint;
  bool m_deferredSelect = false;
  bool m_deferredShift = false, m_deferredCtrl = false;
};

}  // namespace kesto
