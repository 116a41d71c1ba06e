#pragma once
// "Copy Morvent Files", the one public class of the library: an outside program constructs a CCopyDlg,
// calls OpenDialog once (modal; it returns when the user leaves with Cancel or the close box), may call
// GetOpenFileNameA, and destroys the object. Only one copy dialog runs at a time on the user's session,
// across processes.
//
// This is the dialog's state and behaviour without Qt: its controls (DialogControls.h), the drive
// choices, the panes, refresh and sorting, the Copy button and the drag onto the target tree. A
// CopyDialogWindow (the Qt widget in ui/) shows the controls and forwards the user's input; it is made
// by the window factory that the user-interface library installs.

#include "disk_copy/DialogControls.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kesto::fenwa {

class CCopyDlg;
class CopyStatusWindow;
struct PhileDirEntry;

class CopyDialogWindow {
public:
  virtual ~CopyDialogWindow() = default;
  // Shows the dialog and returns when the user leaves it.
  virtual void RunModal() = 0;
  // The dialog's controls changed: show them again.
  virtual void ControlsChanged() = 0;
  // The modeless "Copying..." window over the dialog for one copy; destroyed after it.
  virtual CopyStatusWindow* CreateStatusWindow() = 0;
  virtual void DestroyStatusWindow() = 0;
  virtual void SetWaitCursor(bool /*wait*/) {}
};

using CopyDialogWindowFactory = CopyDialogWindow* (*)(CCopyDlg& dialog);
// The user-interface library installs its factory; without one OpenDialog shows nothing.
void SetCopyDialogWindowFactory(CopyDialogWindowFactory factory);

// Control ids of the two lists, as the sort and column-click handlers take them.
constexpr unsigned kSourceListId = 28644;
constexpr unsigned kTargetListId = 28643;

// Compares two cells of a list column: Name and Type as bytes, Size as numbers ("12K" is 12000), Date
// and Time as date and time (the difference in seconds); 99999999 when they cannot be compared.
int CompareCells(const std::string& a, const std::string& b, int column);

// Where a drag ended.
enum class DropPlace { kTargetTree, kSourceTree, kElsewhere };

class CCopyDlg {
public:
  // `parentWindow` is the caller's window (a QWidget*) or none; the dialog is shown over it.
  explicit CCopyDlg(void* parentWindow = nullptr);
  virtual ~CCopyDlg();
  CCopyDlg(const CCopyDlg&) = delete;
  CCopyDlg& operator=(const CCopyDlg&) = delete;

  // Runs the dialog modally; false at once, showing nothing, while another copy dialog (in this or any
  // process of the session) holds the guard, and also when this object already held it.
  virtual bool OpenDialog(void (*callback)(char*));
  std::string GetOpenFileNameA();

  // The one-instance guard: a lock on a file in $XDG_RUNTIME_DIR (else the settings folder), which the
  // kernel releases when the holder dies.
  static std::string GuardPath();
  bool HoldsGuard() const { return m_hInstanceGuard >= 0; }
  void* ParentWindow() const { return m_pParentWindow; }

  // ---- Copy command (CopyCommand.cpp) ----
  // 1 when the batch ran (also when single files failed or the user cancelled); 0 when the request was
  // refused with a message.
  int CopyCommand(const std::string& source, const std::string& targetFolder);
  // One batch under the status window (may be null): clears the batch flags, shows the window, runs
  // CopyCommand, closes the window and reports failed files in one message.
  int RunCopyBatch(const std::string& source, const std::string& targetFolder, CopyStatusWindow* window);

  static bool IsRange(const std::string& token);
  static void ExpandRange(const std::string& token, const std::vector<std::string>& names,
                          std::vector<std::string>& selection);
  static void SplitNameList(bool* leading, bool* trailing, const std::string& text, std::vector<std::string>& pieces,
                            char separator);
  static void FindAllOccurrences(const std::string& sought, const std::string& text, std::vector<int32_t>& offsets);
  static void MatchNamePattern(const std::string& pattern, const std::vector<std::string>& names,
                               std::vector<std::string>& matches);

  // ---- The window (CopyDlgWindow.cpp) ----
  // Sets up the controls: the source drives of the drive table, the host volumes as target drives.
  void OnInitDialog(const std::vector<std::string>& targetDrives);
  void OnDropdownSourceDrive() { m_nPrevSourceDrive = int16_t(m_sourceDrives.selection); }
  void OnDropdownTargetDrive() { m_nPrevTargetDrive = int16_t(m_targetDrives.selection); }
  void OnSelchangeSourceDrive(int selection);
  void OnSelchangeTargetDrive(int selection);
  void OnOK();
  void OnF5() { RefreshPanes(true, true, false); }
  void OnColumnClick(unsigned listId, int column) { SortList(listId, column, true); }
  void CopySelection();
  void EnableControls(bool enable);
  bool ChangeDrive(const std::string& drive);
  void SetFileNameText(const std::string& text);
  void SetTargetPathText(const std::string& text);

  // ---- Trees and lists (CopyDlgPanes.cpp) ----
  std::string GetTreeItemPath(const FolderTree& tree, TreeItem item) const { return tree.Path(item); }
  int DriveIndexFromName(const std::string& drive) const;
  void BuildSourceTree();
  void AddPhileRootFolders(FolderTree& tree, TreeItem parent, const std::vector<PhileDirEntry>& listing);
  void AddPhileFolderLevel(FolderTree& tree, TreeItem parent, const std::vector<PhileDirEntry>& listing);
  void AddPhileSubfolders(FolderTree& tree, TreeItem parent, const std::string& path);
  void AddHostFolderLevel(FolderTree& tree, TreeItem parent, const std::string& path);
  void AddHostSubfolders(FolderTree& tree, TreeItem parent, const std::string& path);
  void FillSourceList(CFileListCtrl& list, const std::vector<PhileDirEntry>& listing);
  void FillTargetList(CFileListCtrl& list, const std::string& path);
  static void FormatPhileEntryColumns(const PhileDirEntry& entry, std::array<std::string, 5>& texts);
  static void FormatHostFileColumns(const std::string& path, std::array<std::string, 5>& texts);
  static std::string SizeText(uint32_t size, bool directory);

  // The user expanded or collapsed an item: the handler, then the new state.
  void ExpandSourceItem(TreeItem item, bool expand);
  void ExpandTargetItem(TreeItem item, bool expand);
  void OnItemexpandingSourceTree(TreeItem item, bool expand);
  void OnItemexpandingTargetTree(TreeItem item, bool expand);
  // A selection that the user (or the dialog) made: the tree's selection, then its handler.
  void SelectSourceItem(TreeItem item);
  void SelectTargetItem(TreeItem item);
  void OnSelchangedSourceTree();
  void OnSelchangedTargetTree();
  void OnClickSourceTree();
  void OnKeydownSourceTree();
  // The rows selected in the source list changed (or a click there).
  void OnItemchangedSourceList();

  // ---- Refresh and sorting (CopyDlgSort.cpp) ----
  void RefreshPanes(bool source, bool target, bool keepTrees);
  TreeItem FindTreeItemByPath(const FolderTree& tree, const std::string& path) const;
  TreeItem FindTreeChild(const FolderTree& tree, TreeItem start, const std::string& name) const;
  void SortList(unsigned listId, int column, bool fromClick);
  static void SplitRows(const CFileListCtrl& list, std::vector<ListRow>& folders, std::vector<ListRow>& files);
  static void SortRows(std::vector<ListRow>& rows, int column, bool ascending);
  void RefillList(CFileListCtrl& list, const std::vector<ListRow>& folders, const std::vector<ListRow>& files,
                  bool ascending);
  static void SortRowsFoldersFirst(std::vector<ListRow>& rows);

  // ---- Drag and drop (CopyDlgDrag.cpp) ----
  void OnBegindragSourceTree(TreeItem item);
  void OnBegindragSourceList();
  // The cursor is over an item of one of the trees (kNoItem over neither): drop-highlight it.
  void OnDragOver(DropPlace place, TreeItem item);
  // The button was released: over the target tree (on `item`, kNoItem on its empty area), back over the
  // source tree, or anywhere else. Then the target pane is refreshed when something arrived.
  void OnLButtonUp(DropPlace place, TreeItem item);
  void OnDrop(DropPlace place, TreeItem item);
  bool IsDragging() const { return m_bDragging; }

  // ---- State ----
  bool m_bCopyEnabled = true;
  bool m_bCancelEnabled = true;
  std::string m_strFileName;
  std::string m_strTargetPath;
  bool m_bDragging = false;
  bool m_bListDrag = false;
  TreeItem m_hDragItem = kNoItem;
  int16_t m_nPrevSourceDrive = -1;
  int16_t m_nPrevTargetDrive = -1;
  FolderTree m_sourceTree{'\\'};
  FolderTree m_targetTree{'/'};
  DriveCombo m_sourceDrives;
  DriveCombo m_targetDrives;
  DialogEdit m_fileNameEdit;
  DialogEdit m_targetPathEdit{{}, true, true};
  CFileListCtrl m_sourceList;
  CFileListCtrl m_targetList;
  int m_hInstanceGuard = -1;  // descriptor of the locked guard file
  std::string m_strSourceDrive;
  int m_nSourceSortColumn = 0;
  int m_nTargetSortColumn = 0;
  void (*m_pfnCallback)(char*) = nullptr;

  // The window while OpenDialog runs (tests may set one of their own).
  CopyDialogWindow* m_pWindow = nullptr;

private:
  void* m_pParentWindow;
  void Changed();
  void ShowVolumeError(int code);
  void CreateStatusWindow();
  void CloseStatusWindow();
  void RestoreSelections(bool source, bool target);
  void RefreshSourcePane(bool keepTrees);
  void RefreshTargetPane(bool keepTrees);
  void RebuildBranch(FolderTree& tree, TreeItem selected, bool isSource);
};

}  // namespace kesto::fenwa
