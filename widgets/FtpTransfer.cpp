#include "widgets/FtpTransfer.h"

#include "platform/FtpSession.h"

namespace kesto::file_controls {
namespace {
bool NamesFolder(const std::string& path) { return path.find_first_of("/\\") != std::string::npos; }
}  // namespace

bool FtpPutFileToFolder(FtpSession& session, const std::string& folder, const std::string& localPath, const std::string& name) {
  if (!NamesFolder(localPath)) return false;
  return session.PutFile(localPath, folder + "/" + name);
}

bool FtpGetFile(FtpSession& session, const std::string& localPath, const std::string& remoteName) {
  if (!NamesFolder(localPath)) return false;
  return session.GetFile(remoteName, localPath, false);
}

}  // namespace kesto::file_controls
