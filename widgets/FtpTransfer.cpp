#include "widgets/FtpTransfer.h"

#include "platform/FtpSession.h"

namespace kesto {
namespace {
bool NamesFolder(const std::string& path) { return path.find_first_of("/\\") != std::string::npos; }
}  // namespace

bool FtpPutFileToFolder(FtpSession& session, const std::string& folder, const std::string& localPath, const std::string& name) {
  if (!NamesFolder(localPath)) return false;
  return session.PutFile(localPath, folder + "/" + name);
}

}  // namespace kesto
