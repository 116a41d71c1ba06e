#pragma once
// The library-wide objects and flags of the disk copy: one volume, one status window, one replace
// question, the source listing, and the flags a copy batch leaves for the copy dialog.

#include "disk_copy/ConfirmReplaceDlg.h"
#include "disk_copy/CopyStatusDlg.h"
#include "disk_copy/DialogControls.h"
#include "disk_copy/PhileVolume.h"

#include <string>
#include <vector>

namespace kesto::fenwa {

extern CPhileVolume g_volume;
extern CCopyStatusDlg g_statusDlg;
extern CConfirmReplaceDlg g_replaceDlg;
extern std::vector<PhileDirEntry> g_dirList;

extern bool g_bInteractive;      // ask before replacing, show progress, pump events
extern bool g_bCancel;           // the user stopped the copy
extern bool g_bCopiedSomething;  // a file arrived: the target pane needs a refresh
extern bool g_bCopyErrors;       // some file of the last batch failed

// The copy dialog's shared state (one dialog at a time).
extern std::string g_strOpenFileName;
extern bool g_bSourceTreeClicked;  // the user clicked the source tree: its selection changes load the list
extern bool g_bSourceTreeKey;      // the same for a key on the source tree
extern TreeItem g_hDragSourceItem;  // source tree selection when a drag began
extern TreeItem g_hDragTargetItem;  // target tree selection when a drag began

}  // namespace kesto::fenwa
