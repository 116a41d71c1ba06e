#include "widgets/FolderDlg.h"

#include <QFileDialog>
#include <QMessageBox>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace kesto {
namespace {

std::string Unescape(const std::string& field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() + 0 && std::isdigit(static_cast<unsigned char>(field[i + 1]))) {
      out.push_back(char(std::stoi(field.substr(i + 1, 3), nullptr, 8)));
      i += 3;
    } else {
      out.push_back(field[i]);
    }
  }
  return out;
}

bool HasOption(const std::string& options, const std::string& wanted) {
  std::stringstream list(options);
  std::string option;
  while (std::getline(list, option, ','))
    if (option == wanted) return true;
  return false;
}

bool Within(const std::string& folder, const std::string& mountPoint) {
  if (mountPoint == "/") return true;
  return folder == mountPoint || (folder.size() > mountPoint.size() && folder.compare(0, mountPoint.size(), mountPoint) == 0 &&
                                  folder[mountPoint.size()] == '/');
}

}  // namespace

std::vector<MountEntry> ReadMountTable(const std::string& path) {
  std::vector<MountEntry> mounts;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line) && mounts.size() < 10000) {
    std::istringstream fields(line);
    MountEntry entry;
    if (!(fields >> entry.device >> entry.mountPoint >> entry.type >> entry.options)) continue;
    entry.device = Unescape(entry.device);
    entry.mountPoint = Unescape(entry.mountPoint);
    mounts.push_back(std::move(entry));
  }
  return mounts;
}

bool IsUnwritableFolder(const std::string& folder, const std::vector<MountEntry>& mounts) {
  std::error_code ec;
  std::string resolved = std::filesystem::weakly_canonical(folder, ec).string();
  if (ec || resolved.empty()) resolved = folder;
  const MountEntry* best = nullptr;
  for (const MountEntry& mount : mounts) {
    if (!Within(resolved, mount.mountPoint)) continue;
    // The last of equally long mount points is the one mounted over the others.
    if (!best || mount.mountPoint.size() >= best->mountPoint.size()) best = &mount;
  }
  if (!best) return false;
  return HasOption(best->options, "ro") || best->type == "iso9660" || best->type == "udf" ||
         best->device.rfind("/dev/sr", 0) == 0 || best->device.rfind("/dev/cdrom", 0) == 0;
}

CFolderDlg::CFolderDlg(std::string* result, const std::string* purpose, QWidget* parent)
    : m_result(result), m_purpose(purpose), m_parent(parent) {}

std::string CFolderDlg::Caption() const {
  return m_purpose ? "Choose a new directory for " + *m_purpose : "Select Root Directory";
}

std::string CFolderDlg::FolderLabel() const { return m_purpose ? "Dir.  " : "Root -->"; }

bool CFolderDlg::Choose(const std::string& candidate, const std::vector<MountEntry>& mounts) {
  if (candidate.empty() || IsUnwritableFolder(candidate, mounts)) return false;
  std::string folder = candidate;
  while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
  if (m_result) *m_result = folder;
  return true;
}

int CFolderDlg::DoModal() {
  QFileDialog dialog(m_parent, QString::fromStdString(Caption()));
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly, true);
  dialog.setLabelText(QFileDialog::LookIn, QString::fromStdString(FolderLabel()));
  dialog.setLabelText(QFileDialog::Accept, "Ok");
  if (m_result && !m_result->empty()) dialog.setDirectory(QString::fromStdString(*m_result));
  while (dialog.exec() == QDialog::Accepted) {
    const QStringList chosen = dialog.selectedFiles();
    const std::string candidate = chosen.isEmpty() ? dialog.directory().absolutePath().toStdString() : chosen.front().toStdString();
    if (Choose(candidate, ReadMountTable())) return 1;
    QMessageBox::warning(&dialog, QString(), kFolderRefusedText);
  }
  return 2;
}

}  // namespace kesto
