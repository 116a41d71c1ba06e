/*
 * Defines the single shared objects and flags through which the copy engine, status window and
 * copy dialog cooperate; every flag starts out false.
 */
#include "disk_copy/Fenwa.h"

namespace kesto::fenwa {

bool g_bInteractive = false;
bool g_bCancel = false;
bool g_bCopiedSomething = false;
bool g_bCopyErrors = false;
std::string g_strOpenFileName;
bool g_bSourceTreeClicked = false;
bool g_bSourceTreeKey = false;
TreeItem g_hDragSourceItem = kNoItem;
TreeItem g_hDragTargetItem = kNoItem;

CPhileVolume g_volume;
CCopyStatusDlg g_statusDlg;
CConfirmReplaceDlg g_replaceDlg;
std::vector<PhileDirEntry> g_dirList;

}  // namespace kesto::fenwa
