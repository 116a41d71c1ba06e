#pragma once
// The icon-and-text list of the asset browser: one record per 100-pixel row, a thumbnail cell with the
// caption on the left and six lines of record information on the right. CBrowserIconTextListBox keeps
// the rows' selection (plain, Shift and Ctrl clicks with an anchor, the parallel lists of selected
// indexes and keys), turns double clicks into "Load from database" and builds the record menu; the
// widget in browser/ui/ paints the rows and passes the mouse on. CBrowserPopupMenu is the record menu
// as a list of lines, with the disabled "label: value" lines of record fields.

#include <array>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "browser/BrowserDoc.h"

namespace kesto {

// Record commands of the browser's lists.
constexpr UINT kCmdEditRecord = 32814;     // "&Edit..."
constexpr UINT kCmdDeleteRecord = 32998;   // "&Delete"
constexpr UINT kCmdUpdateRecord = 32997;   // "Update"
constexpr UINT kCmdUpdateThumbnail = 41145;
constexpr UINT kCmdInfoLine = 100;

// The mouse-key flags of a left click.
enum ClickFlags : int { kClickPlain = 1, kClickShift = 5, kClickCtrl = 9 };

class CBrowserPopupMenu {
public:
  struct Item {
    UINT id = 0;
    std::string text;  // empty for a separator
    bool enabled = true;
    bool separator = false;
  };
  // The items of the menu in order.
  std::vector<Item> items;

  void AddCommand(UINT id, const std::string& text) { items.push_back({id, text, true, false}); }
  // "label: value", disabled.
  void AddInfoItem(const std::string& label, const std::string& value);
  void AddInfoItemInt(const std::string& label, int number);
  void AddSeparator();
  void EnableById(UINT id, bool enabled);
  void EnableByPosition(size_t position, bool enabled);
  const Item* Find(UINT id) const;
};

class CBrowserIconTextListBox {
public:
  static constexpr int kRowHeight = 100;
  static constexpr int kInfoLines = 6;

  virtual ~CBrowserIconTextListBox() = default;

  // ---- what the kinds provide ----
  virtual int RecordCount() const = 0;
  virtual std::string GetCaption(int index) const = 0;
  virtual std::array<std::string, kInfoLines> GetInfoLines(int index) const = 0;
  virtual int GetItemKey(int index) const = 0;
  virtual const CDib* GetThumbnail(int index) const = 0;
  // Message and picture thumbnails are framed pictures; font samples are not.
  virtual bool IsFramed(int) const { return true; }
  virtual bool IsItemAvailable(int) const { return true; }
  // The kind's commands and record lines of the record menu.
  virtual void AddMenuItems(int index, CBrowserPopupMenu& menu) const = 0;

  // ---- the list's state ----
  // After the record list changed (a reload): the selection is cleared, the top row kept when valid.
  void FillList();
  int TopIndex() const { return m_top; }
  void SetTopIndex(int index) { m_top = index; }
  // The row under a point of the list (rows from the top index), -1 below the last.
  int RowAt(int y) const;
  int CurrentKey() const { return m_currentKey; }
  int ClickMode() const { return m_clickMode; }
  int Anchor() const { return m_anchor; }
  int SelectionState() const { return m_state; }
  const std::vector<int>& SelectedIndexes() const { return m_selectedIndexes; }
  const std::vector<int>& SelectedKeys() const { return m_selectedKeys; }
  // Whether a row is drawn selected.
  bool IsRowSelected(int index) const;
  void ClearSelection();
  // The selection cleared by a hint (2033) in the message and picture rows: also no click mode, no
  // anchor and no current item.
  void ResetSelection() {
    ClearSelection();
    m_clickMode = 0;
    m_anchor = -1;
    m_currentKey = -1;
  }

  // ---- input ----
  // A left-button press on a row (-1 when below the last one), with the mouse-key flags.
  void OnLButtonDown(int flags, int row);
  // A double click; true when "Load from database" (32988) goes to the parent.
  bool OnDoubleClick(int row) const;
  // The Delete key: the kind's delete of the selection; true when it ran.
  bool OnDeleteKey();
  // The record menu of a row (none while one is open, for an empty list or no row); the row becomes
  // current and selected.
  bool BuildRecordMenu(int row, CBrowserPopupMenu& menu);
  void SetMenuActive(bool active) { m_menuActive = active; }
  bool MenuActive() const { return m_menuActive; }

  // What the list hands on: a record command (32814, 32997, 32998); a drag of an available row on a
  // plain press; a row to repaint.
  std::function<void(UINT command)> onCommand;
  std::function<void(int row)> onBeginDrag;
  std::function<void(int row)> onInvalidate;

private:
  // A press on a row: makes its key current and, on a plain press of an available row, starts a drag.
  void BeginItemDrag(int flags, int row);
  void MakeCurrent(int row);
  void InvalidateSelected();
  void Invalidate(int row) const {
    if (row >= 0 && onInvalidate) onInvalidate(row);
  }
  bool IsIndexSelected(int index) const;
  void SelectOnly(int row);

  int m_top = 0;
  int m_currentKey = -1;
  int m_clickMode = 0;
  int m_anchor = -1;
  int m_state = 0;  // 0 none, 3 one row, 4 several
  bool m_menuActive = false;
  std::vector<int> m_selectedIndexes;
  std::vector<int> m_selectedKeys;
};

// The lists over the document's font styles, messages and pictures.
class CBrowserFontIconTextList : public CBrowserIconTextListBox {
public:
  void SetRecordList(const CFontStyleList* list) { m_list = list; FillList(); }
  int RecordCount() const override { return m_list ? m_list->GetSize() : 0; }
  std::string GetCaption(int index) const override;
  std::array<std::string, kInfoLines> GetInfoLines(int index) const override;
  int GetItemKey(int index) const override;
  const CDib* GetThumbnail(int index) const override;
  bool IsFramed(int) const override { return false; }
  bool IsItemAvailable(int index) const override;
  void AddMenuItems(int index, CBrowserPopupMenu& menu) const override;
  FontStyleRecord* Record(int index) const { return m_list ? m_list->GetAt(index) : nullptr; }

private:
  const CFontStyleList* m_list = nullptr;
};

template <class List, class Record>
class CBrowserAssetIconTextList : public CBrowserIconTextListBox {
public:
  void SetRecordList(const List* list) { m_list = list; FillList(); }
  int RecordCount() const override { return m_list ? m_list->GetSize() : 0; }
  std::string GetCaption(int index) const override {
    const Record* r = Record_(index);
    return r ? r->title : std::string();
  }
  std::array<std::string, kInfoLines> GetInfoLines(int index) const override;
  int GetItemKey(int index) const override {
    const Record* r = Record_(index);
    return r ? r->id : -1;
  }
  const CDib* GetThumbnail(int index) const override {
    const Record* r = Record_(index);
    return r && r->largeThumbnail.IsValid() ? &r->largeThumbnail : nullptr;
  }
  bool IsItemAvailable(int index) const override {
    const Record* r = Record_(index);
    return !r || r->fileState == FileExists;
  }
  void AddMenuItems(int index, CBrowserPopupMenu& menu) const override;
  Record* Record_(int index) const { return m_list ? m_list->GetAt(index) : nullptr; }

private:
  const List* m_list = nullptr;
};
using CBrowserMessageIconTextList = CBrowserAssetIconTextList<CMessageList, MessageRecord>;
using CBrowserPictureIconTextList = CBrowserAssetIconTextList<CBitmapList, BitmapRecord>;

// The six information lines and the record lines of a message or picture.
std::array<std::string, 6> AssetInfoLines(const AssetFileRecord& record);
void AddAssetMenuLines(const AssetFileRecord& record, CBrowserPopupMenu& menu);

template <class List, class Record>
std::array<std::string, 6> CBrowserAssetIconTextList<List, Record>::GetInfoLines(int index) const {
  const Record* r = Record_(index);
  if (r == nullptr) return {};
  return AssetInfoLines(*r);
}

template <class List, class Record>
void CBrowserAssetIconTextList<List, Record>::AddMenuItems(int index, CBrowserPopupMenu& menu) const {
  const Record* r = Record_(index);
  if (r == nullptr) return;
  // A message's thumbnail is taken again from the canvas.
  if constexpr (std::is_same_v<Record, MessageRecord>) menu.AddCommand(kCmdUpdateThumbnail, "Update Thumbnail");
  AddAssetMenuLines(*r, menu);
}

}  // namespace kesto
