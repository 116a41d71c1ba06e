#pragma once
// The two one-file FTP transfers of the file-name controls' module, over an FtpSession.

#include <string>

#include "platform/FtpSession.h"  // FtpGetFile, the other one

namespace kesto {

// False (nothing sent) when the local path names no folder. Otherwise the file goes to folder + "/" +
// name on the server.
bool FtpPutFileToFolder(FtpSession& session, const std::string& folder, const std::string& localPath, const std::string& name);

}  // namespace kesto
