#pragma once
// The icon grid of the asset browser: every record of a record list as a square cell (thumbnail,
// caption, optional second caption line) in rows that fill the window width. CBrowserIconList holds the
// grid's layout and state (cells, rows, the current record and the selection, key navigation, the size
// pass that decides which rows to repaint); the per-kind lists supply records, captions and thumbnails;
// the widget in browser/ui/ paints what the list lays out.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "browser/BrowserDoc.h"
#include "browser/TaviskThumbnails.h"

namespace kesto {

class CMvtFont;
class CMorventFontSet;
class CBrowserPopupMenu;

struct IconRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool operator==(const IconRect&) const = default;
};

// The cell sizes of the three icon-size commands, and their hints.
constexpr int kLargeCell = 100, kMediumCell = 84, kSmallCell = 68;
enum IconSizeHint : int { kHintLargeIcons = 2026, kHintMediumIcons = 2027, kHintSmallIcons = 2028 };
constexpr UINT kCmdLargeIcons = 32996, kCmdMediumIcons = 32995, kCmdSmallIcons = 32994;
// The cell size an icon-size hint gives (0 for another hint).
int CellSizeForHint(int hint);

// Virtual-key codes the grid navigates by.
enum IconKey : int { kKeyPageUp = 33, kKeyPageDown = 34, kKeyEnd = 35, kKeyHome = 36, kKeyLeft = 37, kKeyUp = 38,
                     kKeyRight = 39, kKeyDown = 40 };

class CBrowserIconList {
public:
  virtual ~CBrowserIconList() = default;

  // ---- what the per-kind lists provide ----
  virtual int RecordCount() const = 0;
  virtual std::string GetCaption(int index) const = 0;
  virtual int GetItemKey(int index) const = 0;
  // The record's thumbnail, or none.
  virtual const CDib* GetThumbnail(int index) const = 0;
  virtual std::string GetSecondLine(int) const { return {}; }
  virtual bool IsItemAvailable(int) const { return true; }
  // Told the record range now visible (lists that fetch thumbnails lazily use it).
  virtual void LoadVisible(int /*first*/, int /*last*/) {}
  // Selects the next record whose caption starts with the character; -1 when none.
  virtual int SelectByInitial(char ch);
  // A left click on `index` (-1 beside the records) with the mouse-key flags (1 plain, 5 Shift, 9
  // Ctrl): the current record and the selection as the font, message and picture views keep them.
  // False when a Ctrl click only took a record out of the selection (the document's selected indexes
  // then stay as they were).
  bool ClickSelect(int index, int flags);
  int Anchor() const { return m_anchor; }
  int ClickMode() const { return m_clickMode; }
  // The selection by a hint (2029, 2033): no anchor, no click mode.
  void ResetClickState() {
    m_anchor = -1;
    m_clickMode = 0;
  }
  // A command sent to the list (32998 "&Delete" from the Delete key); false when nobody takes it. The
  // kinds' record commands install their handler.
  bool OnCommand(UINT command) { return m_commandHandler && m_commandHandler(command); }
  void SetCommandHandler(std::function<bool(UINT command)> handler) { m_commandHandler = std::move(handler); }

  // ---- binding and layout ----
  // Binds the list (after the subclass stored its typed list): the current record is kept by its key.
  void BindRecords();
  bool Bound() const { return m_bound; }
  void SetCellSize(int size);
  int CellSize() const { return m_cell; }
  int Columns() const { return m_columns; }
  // The rows the grid holds (the list-box rows).
  int RowCount() const { return m_rows; }
  int TopRow() const { return m_top; }
  void SetTopRow(int row);
  // The cell of a record in client coordinates (relative to the first visible row).
  IconRect GetCellRect(int index) const;
  // The record under a client point, -1 for none.
  int HitTest(int x, int y) const;
  int ClientWidth() const { return m_width; }
  int ClientHeight() const { return m_height; }
  int VisibleRows() const;
  // The first and last record now visible (last < first when none).
  void VisibleRange(int& first, int& last) const;
  void LoadVisibleRange();
  // The same, only when the visible range is not the one the list was last told (after a paint).
  void LoadVisibleIfChanged();

  // The size pass: lays the grid out for a new client size; true when every row is to be repainted
  // (the columns, the rows or the scroll bar changed), else only DirtyRows() are.
  bool Resize(int width, int height, bool dockBarsChanged = false);
  const std::vector<int>& DirtyRows() const { return m_dirtyRows; }
  bool HasVerticalScroll() const { return m_hasVScroll; }
  // After a paint: every row counts as drawn.
  void Painted();

  // ---- current record and selection ----
  int CurrentIndex() const { return m_current; }
  int CurrentKey() const { return m_currentKey; }
  void SetCurrentIndex(int index);
  const std::vector<int>& Selection() const { return m_selection; }
  void SetSelection(std::vector<int> indexes);
  // Selected: in the selection, or the current record when the selection is empty.
  bool IsSelected(int index) const;
  // Grid navigation by a key code or a typed character; true when the grid took the key.
  bool HandleKey(int key);
  bool HandleChar(char ch);

  // ---- drawing ----
  // The drawn size of a thumbnail of w x h pixels in a cell of that size (the factor by cell size,
  // rounded, less 4).
  static void ThumbnailDrawSize(int cell, int width, int height, int& drawWidth, int& drawHeight);
  // Where a drawn thumbnail's top-left corner goes in a cell.
  static void ThumbnailOrigin(const IconRect& cell, int drawWidth, int drawHeight, int& x, int& y);
  // The caption rectangle of a cell: its bottom raised by 13 with a second line, by 4 without.
  static IconRect CaptionRect(const IconRect& cell, bool secondLine);

protected:
  // Type-ahead on the captions: the next record (after the current one, wrapping once) whose caption
  // starts with the character, ignoring case, becomes the only one selected; -1 when none does.
  int SelectByCaptionInitial(char ch);

  int m_anchor = -1;
  int m_clickMode = 0;

private:
  std::function<bool(UINT)> m_commandHandler;
  void MakeOnlySelected(int index);
  int RowsWanted() const;

  bool m_bound = false;
  int m_boundCount = 0;
  int m_cell = kLargeCell;
  int m_columns = 1;
  int m_rows = 0;
  int m_top = 0;
  int m_width = 0, m_height = 0;
  int m_lastVisibleHeight = -1;
  int m_lastDrawWidth = -1;
  bool m_hasVScroll = false;
  bool m_fullRedraw = true;
  bool m_drawn = false;
  int m_current = -1;
  int m_currentKey = -1;
  int m_toldFirst = -1, m_toldLast = -2;
  std::vector<int> m_selection;
  std::vector<int> m_dirtyRows;
};

// The grid over the document's font styles, messages and pictures.
class CBrowserFontIconList : public CBrowserIconList {
public:
  void SetRecordList(const CFontStyleList* list) { m_list = list; BindRecords(); }
  int RecordCount() const override { return m_list ? m_list->GetSize() : 0; }
  std::string GetCaption(int index) const override;
  int GetItemKey(int index) const override;
  const CDib* GetThumbnail(int index) const override;
  bool IsItemAvailable(int index) const override;
  // Type-ahead on the style names: the next style (after the current one, wrapping once) whose name
  // starts with the character, ignoring case, becomes the only one selected; -1 when none does.
  int SelectByInitial(char ch) override;
  const FontStyleRecord* Record(int index) const { return m_list ? m_list->GetAt(index) : nullptr; }

private:
  const CFontStyleList* m_list = nullptr;
};

template <class List>
class CBrowserAssetIconList : public CBrowserIconList {
public:
  void SetRecordList(const List* list) { m_list = list; BindRecords(); }
  int RecordCount() const override { return m_list ? m_list->GetSize() : 0; }
  std::string GetCaption(int index) const override {
    auto* r = m_list ? m_list->GetAt(index) : nullptr;
    return r ? r->title : std::string();
  }
  int GetItemKey(int index) const override {
    auto* r = m_list ? m_list->GetAt(index) : nullptr;
    return r ? r->id : -1;
  }
  const CDib* GetThumbnail(int index) const override {
    auto* r = m_list ? m_list->GetAt(index) : nullptr;
    return r && r->largeThumbnail.IsValid() ? &r->largeThumbnail : nullptr;
  }
  // A record whose file was not yet tested counts as there.
  bool IsItemAvailable(int index) const override {
    auto* r = m_list ? m_list->GetAt(index) : nullptr;
    return !r || r->fileState != FileMissing;
  }
  int SelectByInitial(char ch) override { return SelectByCaptionInitial(ch); }

private:
  const List* m_list = nullptr;
};
using CBrowserMessageIconList = CBrowserAssetIconList<CMessageList>;
using CBrowserPictureIconList = CBrowserAssetIconList<CBitmapList>;

// The grid over a Tavisk, Quantel or Morvent list: the entry's name (its second text) as the caption.
class CBrowserServerIconList : public CBrowserIconList {
public:
  void SetRecordList(const CTaviskList* list) { m_list = list; BindRecords(); }
  int RecordCount() const override { return m_list ? m_list->GetSize() : 0; }
  std::string GetCaption(int index) const override {
    const TaviskRecord* r = m_list ? m_list->GetAt(index) : nullptr;
    return r ? r->texts[1] : std::string();
  }
  int GetItemKey(int index) const override {
    const TaviskRecord* r = m_list ? m_list->GetAt(index) : nullptr;
    return r ? r->number : -1;
  }
  const CDib* GetThumbnail(int index) const override {
    const TaviskRecord* r = m_list ? m_list->GetAt(index) : nullptr;
    return r && r->largeThumbnail.IsValid() ? &r->largeThumbnail : nullptr;
  }

protected:
  const CTaviskList* m_list = nullptr;
};

// The grid of the Tavisk stills: the thumbnails of the records in view come from a worker thread with a
// server connection of its own; records out of view hand theirs to a cache.
class CBrowserTaviskIconList : public CBrowserServerIconList {
public:
  CBrowserTaviskIconList();
  ~CBrowserTaviskIconList() override;
  CBrowserTaviskIconList(const CBrowserTaviskIconList&) = delete;
  CBrowserTaviskIconList& operator=(const CBrowserTaviskIconList&) = delete;

  // Binds the list and asks for the thumbnails now visible.
  void SetRecordList(const CTaviskList* list);
  // The next record after the current one (wrapping) whose name starts with the character, any case.
  int SelectByInitial(char ch) override;
  bool IsItemAvailable(int index) const override {
    const TaviskRecord* r = m_list ? m_list->GetAt(index) : nullptr;
    return !r || r->state != 2;
  }
  // Cached bitmaps go back to the visible records; the missing ones are fetched by a new worker.
  void LoadVisible(int first, int last) override;
  // Ends the worker (thumbnails still on their way are then ignored).
  void StopThumbnailWorker();
  // A thumbnail posted by the worker (kMsgThumbnailReady): the record takes it; 0 when it is stale.
  LRESULT OnThumbnailReady(WPARAM image, LPARAM param);

  // Where the worker posts its thumbnails (from its own thread), and which cell to repaint.
  void SetPoster(std::function<void(UINT, WPARAM, LPARAM)> post) { m_post = std::move(post); }
  void SetInvalidate(std::function<void(int index)> invalidate) { m_invalidate = std::move(invalidate); }
  bool WorkerRunning() const;
  int Generation() const { return m_generation; }
  const CTaviskThumbnailCache& Cache() const { return m_cache; }

protected:
  // 0 the still store, 1 the recorder's clips.
  void SetServerKind(int kind, const char* stopEventName);

private:
  void Invalidate(int index) {
    if (m_invalidate) m_invalidate(index);
  }

  int m_serverKind = 0;
  HANDLE m_stopEvent = nullptr;
  HANDLE m_thread = nullptr;
  std::shared_ptr<TaviskThumbnailJob> m_job;
  int m_generation = 0;
  CTaviskThumbnailCache m_cache;
  std::function<void(UINT, WPARAM, LPARAM)> m_post;
  std::function<void(int)> m_invalidate;
};

// The grid of the Tavisk clips: the recorder's thumbnails.
class CBrowserTaviskClipIconList : public CBrowserTaviskIconList {
public:
  CBrowserTaviskClipIconList() { SetServerKind(1, "StopTaviskClipThread"); }
};

// The grid over the 16 Morvent font slots: each slot's hot key as its second line (none for an empty
// slot); a slot in state 2 is drawn crossed out.
class CBrowserMorventIconList : public CBrowserServerIconList {
public:
  std::string GetSecondLine(int index) const override;
  bool IsItemAvailable(int index) const override {
    const TaviskRecord* r = m_list ? m_list->GetAt(index) : nullptr;
    return !r || r->state != 2;
  }
  // Makes current the first slot whose face in the font set starts with the name (compared over at most
  // 32 characters); true when the current slot changed.
  bool SelectByFaceName(const CMvtFont* fonts, const std::string& name);
  // The slot a hot key text names: "Alt + N" slot N - 1, the 15 characters "Alt + Shift + N" slot N + 7
  // (N from 1 to 8); -1 for any other text.
  static int SlotOfHotKey(const std::string& text);
  // The font set changed (0x491): each of the 16 entries follows its slot's name; a name without a
  // folder empties the entry, a new path drops the thumbnail.
  void OnFontSetChanged(const CMorventFontSet& set);
  // A font file chosen for the current slot (0x492): loaded into that slot of the set, which takes the
  // file's palette; the entry shows the file. False, changing nothing, beyond slot 15 or for a file that
  // is not a Morvent font.
  bool OnFontFileChosen(CMorventFontSet& set, const std::string& path);

  static constexpr UINT kCmdBrowseForFonts = 33284;     // "&Browse For Fonts..."
  static constexpr UINT kCmdDeleteMorventFont = 33470;  // "&Delete Morvent Font"
  // The popup menu over entry `index`: the three slot commands and, for an entry with a file, the
  // information items. False, with no menu, off the entries or without a font set.
  bool BuildMenu(int index, const CMorventFontSet* set, CBrowserPopupMenu& menu) const;
  // "&Delete Morvent Font" and "&Delete": the entry forgets its file and thumbnail; the set's slot
  // stays loaded (its next notice brings the entry back). False off the entries.
  bool ClearEntry(int index);
  // What a drag of the entry carries under "KestoMorvent": its font file, none for an empty slot.
  std::vector<std::string> DragNames(int index) const;
  // A thumbnail arrived (kMsgThumbnailReady, wParam the picture, lParam the entry in the high word and
  // the request generation in the low word): the entry takes it with its longer side 80 pixels. False
  // for a stale generation, an entry beyond the list or no picture.
  bool OnThumbnailReady(WPARAM image, LPARAM param);
  // Makes the thumbnail of every entry whose slot holds a font and that shows none yet, under a new
  // request generation, and hands each to `post` as kMsgThumbnailReady's wParam (the picture, owned by
  // the block) and lParam. How many were made.
  using ThumbnailPost = std::function<void(WPARAM image, LPARAM param, ParamBlock picture)>;
  int RequestThumbnails(const CMorventFontSet& set, const ThumbnailPost& post);
  // A new request generation: thumbnails still on their way for the old one are then ignored.
  int NextThumbnailGeneration() { return m_thumbnailGeneration = (m_thumbnailGeneration + 1) & 0xFFFF; }
  int ThumbnailGeneration() const { return m_thumbnailGeneration; }

private:
  int m_thumbnailGeneration = 0;
};

// The view side of the icon grid: the three icon-size commands tell every view of the document.
class CBrowserIconView {
public:
  explicit CBrowserIconView(CBrowserDoc* doc) : m_doc(doc) {}
  // Answers 32996, 32995 and 32994 with the hints 2026, 2027 and 2028; false for another command.
  bool OnCommand(UINT command);
  bool CommandEnabled(UINT command) const;
  bool iconSizesEnabled = true;
  // The size the frame stores (the last hint sent).
  int lastSizeHint = 0;

private:
  CBrowserDoc* m_doc;
};

}  // namespace kesto
