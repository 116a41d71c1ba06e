#pragma once
// `CFolderDlg`: the folder chooser. The operator browses to a folder and presses OK; a folder on a
// read-only or optical mount (found from the mount table) is refused with "Can't write to a CDROM" and
// the operator chooses again.

#include <string>
#include <vector>

class QWidget;

namespace kesto {

struct MountEntry {
  std::string device, mountPoint, type, options;
};

// The mount table ("/proc/self/mounts" form, octal escapes decoded); empty when it cannot be read.
std::vector<MountEntry> ReadMountTable(const std::string& path = "/proc/self/mounts");
// The folder lies on a mount that is read-only or optical (iso9660, udf, a /dev/sr or /dev/cdrom device).
bool IsUnwritableFolder(const std::string& folder, const std::vector<MountEntry>& mounts);
constexpr const char* kFolderRefusedText = "Can't write to a CDROM";

class CFolderDlg {
public:
  // `purpose` none: a root folder is chosen.
  CFolderDlg(std::string* result, const std::string* purpose, QWidget* parent);
  // The chooser's caption and the label of its folder box.
  std::string Caption() const;
  std::string FolderLabel() const;
  // OK on a candidate: true (the folder without its trailing separator stored) unless it is refused.
  bool Choose(const std::string& candidate, const std::vector<MountEntry>& mounts);
  // IDOK (1) when a folder was chosen, IDCANCEL (2) otherwise.
  int DoModal();

private:
  std::string* m_result;
  const std::string* m_purpose;
  QWidget* m_parent;
};

}  // namespace kesto
