/*
 * Runs the copy dialog from opening to closing, with its drive boxes, copy button and status
 * window. OpenDialog takes a lock file and runs the window modally; choosing a source drive opens
 * it in g_volume, while a target drive is a host folder. Both fill their tree and list.
 * CopySelection passes the two path texts to CopyCommand between creating and closing the status
 * window. The window pointer may be null, so calls through it are checked first.
 */
#include "disk_copy/CopyDlg.h"

#include "disk_copy/Fenwa.h"
#include "platform/Prompt.h"
#include "platform/Registry.h"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <unistd.h>

namespace kesto::fenwa {

namespace {

// May stay null; OpenDialog then shows no window unless one is already attached, yet still returns
// true.
CopyDialogWindowFactory g_windowFactory = nullptr;

std::string TrimCopyDlgText(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r\n\f\v");
  // Blank text has to leave here, because substr with npos as its start would throw.
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n\f\v") - first + 1);
}

// Locks the guard file; -1 when another holder has it or the file cannot be made.
int LockGuardFile(const std::string& path) {
  std::error_code error;
  // The error is not looked at, since a missing folder makes the open below fail anyway.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
  // O_CLOEXEC matters for the lock: a started program inheriting the descriptor would keep it held
  // after this process closes its own. O_NOFOLLOW makes the open fail if the name is a symbolic
  // link.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return -1;
  // LOCK_NB makes a second holder fail at once instead of waiting for the first dialog to end.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

void SetCopyDialogWindowFactory(CopyDialogWindowFactory factory) { g_windowFactory = factory; }

// These globals outlive a dialog, so leftovers from an earlier one are reset here.
CCopyDlg::CCopyDlg(void* parentWindow) : m_pParentWindow(parentWindow) {
  g_strOpenFileName.clear();
  g_bCopiedSomething = false;
  g_hDragSourceItem = kNoItem;
  g_hDragTargetItem = kNoItem;
  g_bSourceTreeClicked = false;
  g_bSourceTreeKey = false;
  g_bInteractive = true;
}

CCopyDlg::~CCopyDlg() {
  if (m_hInstanceGuard >= 0) ::close(m_hInstanceGuard);  // closing the descriptor releases the lock
  m_hInstanceGuard = -1;
}

std::string CCopyDlg::GuardPath() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // An empty variable counts as unset. Processes exclude each other only if they arrive at the
  // same folder.
  const std::filesystem::path folder = runtime && *runtime ? std::filesystem::path(runtime) : Registry::Folder();
  return (folder / "FENWA_COPYDIALOG.lock").string();
}

// Returns false if the guard is already held. The guard stays until the destructor, so one object
// opens its dialog once, even after the window has closed.
bool CCopyDlg::OpenDialog(void (*callback)(char*)) {
  if (m_hInstanceGuard >= 0) return false;
  const int guard = LockGuardFile(GuardPath());
  if (guard < 0) return false;
  m_hInstanceGuard = guard;
  m_pfnCallback = callback;
  CopyDialogWindow* window = m_pWindow;
  CopyDialogWindow* made = nullptr;
  // A window already attached is used and left to its owner; one made here is deleted below.
  if (!window && g_windowFactory) window = made = g_windowFactory(*this);
  if (window) {
    m_pWindow = window;
    window->RunModal();
    // Detached before the delete, so that nothing reaches the window through m_pWindow while it is
    // being destroyed.
    m_pWindow = made ? nullptr : window;
  }
  delete made;
  return true;
}

std::string CCopyDlg::GetOpenFileNameA() {
  // The trimmed text is also written back to the global, not just returned.
  g_strOpenFileName = TrimCopyDlgText(g_strOpenFileName);
  return g_strOpenFileName;
}

void CCopyDlg::Changed() {
  if (m_pWindow) m_pWindow->ControlsChanged();
}

void CCopyDlg::ShowVolumeError(int code) {
  std::string text;
  CPhileVolume::GetErrorText(code, text);
  AskUser(text, "Error", MB_OK | MB_ICONERROR);
}

void CCopyDlg::SetFileNameText(const std::string& text) {
  m_fileNameEdit.text = text;
  Changed();
}

void CCopyDlg::SetTargetPathText(const std::string& text) {
  m_targetPathEdit.text = text;
  Changed();
}

void CCopyDlg::OnInitDialog(const std::vector<std::string>& targetDrives) {
  // -1 means no drive was chosen yet; a failed first choice puts the box back to that.
  m_nPrevSourceDrive = -1;
  m_nPrevTargetDrive = -1;
  m_sourceDrives = DriveCombo{CPhileDevice::TableDrives(), -1, true};
  m_targetDrives = DriveCombo{targetDrives, -1, true};
  std::sort(m_targetDrives.items.begin(), m_targetDrives.items.end());
  m_sourceTree.DeleteAll();
  m_targetTree.DeleteAll();
  m_sourceList.DeleteAllItems();
  m_targetList.DeleteAllItems();
  m_fileNameEdit.text.clear();
  m_targetPathEdit.text.clear();
  Changed();
}

void CCopyDlg::OnSelchangeSourceDrive(int selection) {
  if (selection < 0 || size_t(selection) >= m_sourceDrives.items.size()) return;
  m_sourceDrives.selection = selection;
  const std::string chosen = m_sourceDrives.SelectedText();
  // Cleared so that selection changes during the rebuild are not taken for the user's.
  g_bSourceTreeKey = false;
  g_bSourceTreeClicked = false;
  const TreeItem driveItem = m_sourceTree.Root();
  // The top item names the loaded drive, so choosing it again does not reread the disk.
  if (driveItem != kNoItem && m_sourceTree.Text(driveItem) == chosen) return;
  if (m_pWindow) m_pWindow->SetWaitCursor(true);
  // Its destructor ends the wait cursor on each of the returns below.
  struct WaitEnd {
    CopyDialogWindow* window;
    ~WaitEnd() {
      if (window) window->SetWaitCursor(false);
    }
  } waitEnd{m_pWindow};

  if (int code = g_volume.CloseVolume(); code != 0) {
    ShowVolumeError(code);
    Changed();
    return;
  }
  if (int code = g_volume.OpenVolume(chosen); code != 0) {
    ShowVolumeError(code);
    // The former volume is closed by now, so the box goes back to that drive and the volume is
    // opened again; if that fails too, no drive stays selected.
    m_sourceDrives.selection = m_nPrevSourceDrive;
    if (driveItem != kNoItem) {
      if (int again = g_volume.OpenVolume(m_sourceTree.Text(driveItem)); again != 0) {
        m_sourceDrives.selection = -1;
        ShowVolumeError(again);
      }
    }
    Changed();
    return;
  }
  m_nPrevSourceDrive = int16_t(m_sourceDrives.selection);
  g_dirList.clear();
  if (int code = g_volume.ListRoot(g_dirList); code != 0) {
    ShowVolumeError(code);
    g_dirList.clear();
    Changed();
    return;
  }
  // Has to be set before BuildSourceTree, which looks up the drive by this name.
  m_strSourceDrive = chosen;
  m_sourceDrives.selection = DriveIndexFromName(m_strSourceDrive);
  m_sourceTree.DeleteAll();
  m_sourceList.DeleteAllItems();
  m_strFileName = m_strSourceDrive;
  m_fileNameEdit.text = m_strSourceDrive + "\\*";
  BuildSourceTree();
  FillSourceList(m_sourceList, g_dirList);
  Changed();
}

bool CCopyDlg::ChangeDrive(const std::string& drive) {
  // A host volume is usable when its root is a folder this process may enter and read.
  std::error_code error;
  return std::filesystem::is_directory(drive, error) && ::access(drive.c_str(), R_OK | X_OK) == 0;
}

void CCopyDlg::OnSelchangeTargetDrive(int selection) {
  if (selection < 0 || size_t(selection) >= m_targetDrives.items.size()) return;
  m_targetDrives.selection = selection;
  const std::string chosen = m_targetDrives.SelectedText();
  const TreeItem driveItem = m_targetTree.Root();
  if (driveItem != kNoItem && m_targetTree.Text(driveItem) == chosen) return;
  // Checked before anything is cleared, so after a failure the former tree and list are still in
  // place.
  if (!ChangeDrive(chosen)) {
    AskUser("An error occured while changing the drive.\nDrive not found\nor there is no disk in drive:" + chosen +
                "\nor the disk is not formatted",
            "Error", MB_OK | MB_ICONERROR);
    m_targetDrives.selection = m_nPrevTargetDrive;
    Changed();
    return;
  }
  if (m_pWindow) m_pWindow->SetWaitCursor(true);
  m_strTargetPath = chosen;
  m_targetPathEdit.text = chosen;
  m_targetTree.DeleteAll();
  const TreeItem item = m_targetTree.Insert(chosen, kIconHardDisk, kIconHardDisk, kNoItem);
  AddHostFolderLevel(m_targetTree, item, chosen);
  FillTargetList(m_targetList, chosen);
  m_nPrevTargetDrive = int16_t(m_targetDrives.selection);
  if (m_pWindow) m_pWindow->SetWaitCursor(false);
  Changed();
}

void CCopyDlg::OnOK() {
  CopySelection();
  // CopySelection clears the flag before copying, so it stands for this run alone. The source is
  // not changed by a copy, so just the target pane is rebuilt.
  if (g_bCopiedSomething) RefreshPanes(false, true, false);
  g_bCopiedSomething = false;
}

void CCopyDlg::CreateStatusWindow() {
  g_statusDlg.Create(m_pWindow ? m_pWindow->CreateStatusWindow() : nullptr);
  // Keeps the user from changing paths or starting another copy while this one runs;
  // CloseStatusWindow has to follow.
  EnableControls(false);
  g_bCancel = false;
}

void CCopyDlg::CloseStatusWindow() {
  if (g_statusDlg.HasWindow() && g_statusDlg.IsActive()) g_statusDlg.OnStop();
  g_bCancel = false;
  EnableControls(true);
  // Remembered first, because DestroyWindow gives up the window that HasWindow reports.
  const bool had = g_statusDlg.HasWindow();
  g_statusDlg.DestroyWindow();
  if (had && m_pWindow) m_pWindow->DestroyStatusWindow();
}

void CCopyDlg::CopySelection() {
  CreateStatusWindow();
  std::string file = m_fileNameEdit.text;
  const std::string target = m_targetPathEdit.text;
  if (target.empty()) {
    AskUser("Select a valid target path and then copy files", "Invalid Path", MB_OK | MB_ICONERROR);
    CloseStatusWindow();
    return;
  }
  file = TrimCopyDlgText(file);
  g_bCopiedSomething = false;
  g_bCopyErrors = false;
  g_statusDlg.PlayAnimation();
  const int ran = CopyCommand(file, target);
  // Shown when the command ran but some items failed; a command that returned 0 gets no message
  // here.
  if (ran && g_bCopyErrors) AskUser("Unable to finish operation on all files and directories", "", MB_OK);
  CloseStatusWindow();
}

void CCopyDlg::EnableControls(bool enable) {
  m_sourceTree.m_bEnabled = enable;
  m_targetTree.m_bEnabled = enable;
  m_sourceList.m_bEnabled = enable;
  m_targetList.m_bEnabled = enable;
  m_sourceDrives.enabled = enable;
  m_targetDrives.enabled = enable;
  m_fileNameEdit.enabled = enable;
  m_targetPathEdit.enabled = enable;
  m_bCopyEnabled = enable;
  m_bCancelEnabled = enable;
  Changed();
}

}  // namespace kesto::fenwa
