/*
 * Turns a mouse drag from the source tree or source list into a copy onto the target tree. The
 * begin handlers record the dragged item and both selections in globals and set m_bDragging,
 * without which OnDragOver and the drop do nothing. OnLButtonUp runs OnDrop, which asks for
 * confirmation, calls CopyCommand and puts the selections back, and then rebuilds the target pane
 * if something was copied.
 */
#include "disk_copy/CopyDlg.h"

#include "disk_copy/CopyEngine.h"
#include "disk_copy/Fenwa.h"
#include "platform/Prompt.h"

namespace kesto::fenwa {

namespace {

constexpr const char* kDropErrorsText = "Unable to finish operation on all files and directories";

// Adds a slash only where the folder lacks one: "/" and "DIR" give "/DIR", "/mnt" and "DIR" give
// "/mnt/DIR".
std::string JoinDropTarget(const std::string& folder, const std::string& name) {
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

}  // namespace

void CCopyDlg::OnBegindragSourceTree(TreeItem item) {
  g_hDragSourceItem = item;
  g_hDragTargetItem = m_targetTree.Selected();
  // OnSelchangedSourceTree ignores a selection change unless this or the key flag is set, so
  // RestoreSelections could not reload the source list without it.
  g_bSourceTreeClicked = true;
  m_bDragging = true;
  m_hDragItem = item;
}

void CCopyDlg::OnBegindragSourceList() {
  // Rebuilds the file name text from the selected rows, because a list drop hands that text to
  // CopyCommand.
  OnItemchangedSourceList();
  g_hDragSourceItem = m_sourceTree.Selected();
  g_hDragTargetItem = m_targetTree.Selected();
  m_bDragging = true;
  m_bListDrag = true;
}

void CCopyDlg::OnDragOver(DropPlace place, TreeItem item) {
  if (!m_bDragging) return;
  if (place == DropPlace::kSourceTree && item != kNoItem) m_sourceTree.SetDropHighlight(item);
  else if (place == DropPlace::kTargetTree && item != kNoItem) m_targetTree.SetDropHighlight(item);
}

void CCopyDlg::OnLButtonUp(DropPlace place, TreeItem item) {
  if (m_bDragging) OnDrop(place, item);
  if (g_bCopiedSomething) {
    RefreshPanes(false, true, false);
    g_bCopiedSomething = false;
  }
}

void CCopyDlg::RestoreSelections(bool source, bool target) {
  if (source) {
    // The remembered item may have left the tree since the drag began; the top item then takes its
    // place.
    const TreeItem item = m_sourceTree.Exists(g_hDragSourceItem) ? g_hDragSourceItem : m_sourceTree.Root();
    m_sourceTree.SetDropHighlight(item);
    SelectSourceItem(item);
  }
  if (target) {
    const TreeItem item = m_targetTree.Exists(g_hDragTargetItem) ? g_hDragTargetItem : m_targetTree.Root();
    m_targetTree.SetDropHighlight(item);
    SelectTargetItem(item);
  }
}

void CCopyDlg::OnDrop(DropPlace place, TreeItem item) {
  // Disables the controls, so each return below has to go through CloseStatusWindow to enable them
  // again.
  CreateStatusWindow();
  // With no target drive loaded there is nowhere to copy to; both drag flags are cleared so that
  // the next button release starts no drop.
  if (m_targetTree.Root() == kNoItem) {
    m_bDragging = false;
    m_bListDrag = false;
    const TreeItem source = m_sourceTree.Exists(g_hDragSourceItem) ? g_hDragSourceItem : m_sourceTree.Root();
    m_sourceTree.SetDropHighlight(source);
    SelectSourceItem(source);
    CloseStatusWindow();
    return;
  }
  std::string question = "Are you sure you want to copy the selected files or directories\nTo: ";
  g_volume.m_bYesToAll = false;

  if (place == DropPlace::kTargetTree) {
    std::string source;
    std::string folderName;
    if (!m_bListDrag) {
      source = m_sourceTree.Path(m_hDragItem);
      folderName = m_sourceTree.Text(m_hDragItem);
      m_strFileName = source;
      m_fileNameEdit.text = m_hDragItem == m_sourceTree.Root() ? source + "\\*" : source;
    }
    // A drop on no valid item goes to the top of the target tree.
    std::string target = m_targetTree.Exists(item) ? m_targetTree.Path(item) : m_targetTree.Text(m_targetTree.Root());
    question += target + "?";
    // Cleared before the question appears, so another button release meanwhile cannot start a
    // second drop.
    m_bDragging = false;
    if (g_statusDlg.IsActive()) g_statusDlg.StopAnimation();
    Changed();
    if (AskUser(question, "Confirm Mouse Operation", MB_YESNO | MB_ICONQUESTION) != IDYES) {
      RestoreSelections(true, true);
      CloseStatusWindow();
      return;
    }
    if (g_statusDlg.HasWindow()) g_statusDlg.PlayAnimation();

    if (m_bListDrag) {
      m_bListDrag = false;
      const std::string file = m_fileNameEdit.text;
      g_bCopiedSomething = false;
      g_bCopyErrors = false;
      if (!CopyCommand(file, target)) {
        AskUser(kDropErrorsText, "", MB_OK);
        CloseStatusWindow();
        return;
      }
      if (g_bCopyErrors) AskUser(kDropErrorsText, "", MB_OK);
      const TreeItem back = m_targetTree.Exists(g_hDragTargetItem) ? g_hDragTargetItem : m_targetTree.Root();
      m_targetTree.SetDropHighlight(back);
      SelectTargetItem(back);
      CloseStatusWindow();
      return;
    }
    // Dragging the drive itself puts its contents straight into the target, with no folder of its
    // own in between.
    if (source == m_strSourceDrive) {
      g_bCopiedSomething = false;
      g_bCopyErrors = false;
      if (CopyCommand(source + "\\*", target) && g_bCopyErrors) AskUser(kDropErrorsText, "", MB_OK);
      RestoreSelections(false, true);
      CloseStatusWindow();
      return;
    }
    // A dragged folder keeps its name: "A:\DIR" dropped on "/mnt" is copied into "/mnt/DIR", which
    // has to exist before CopyCommand runs.
    target = JoinDropTarget(target, folderName);
    if (!EnsureHostPath(target)) {
      AskUser("Unable to create destination path:" + target, "Error", MB_OK | MB_ICONERROR);
      CloseStatusWindow();
      return;
    }
    g_bCopiedSomething = false;
    g_bCopyErrors = false;
    if (CopyCommand(source + "\\*", target) && g_bCopyErrors) AskUser(kDropErrorsText, "", MB_OK);
    RestoreSelections(true, true);
    CloseStatusWindow();
    return;
  }

  // From here on the drop was not on the target tree, so nothing is copied and just the selections
  // and the file name are put back.
  m_bDragging = false;
  RestoreSelections(true, false);
  if (m_bListDrag) {
    m_bListDrag = false;
    const TreeItem source = m_sourceTree.Exists(g_hDragSourceItem) ? g_hDragSourceItem : m_sourceTree.Root();
    m_strFileName = m_sourceTree.Path(source);
    CloseStatusWindow();
    return;
  }
  // Released on the item where the drag began: treated as a plain click, leaving the file name
  // text alone.
  if (place == DropPlace::kSourceTree && item != kNoItem && item == g_hDragSourceItem) {
    CloseStatusWindow();
    return;
  }
  if (place == DropPlace::kSourceTree) {
    const TreeItem source = m_sourceTree.Exists(g_hDragSourceItem) ? g_hDragSourceItem : m_sourceTree.Root();
    m_strFileName = m_sourceTree.Path(source);
    m_fileNameEdit.text = source == m_sourceTree.Root() ? m_strFileName + "\\*" : m_strFileName;
  }
  RestoreSelections(false, true);
  CloseStatusWindow();
}

}  // namespace kesto::fenwa
