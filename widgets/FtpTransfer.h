#pragma once
// The two one-file FTP transfers of the file-name controls' module, over an FtpSession.

#include <string>

namespace kesto {

class FtpSession;

// False (nothing sent) when the local path names no folder. Otherwise the file goes to folder + "/" +
// name on the server.
bool FtpPutFileToFolder(FtpSession& session, const std::string& folder, const std::string& localPath, const std::string& name);
// False (nothing received) when the local path names no folder; an existing local file is replaced.
bool FtpGetFile(FtpSession& session, const std::string& localPath, const std::string& remoteName);

}  // namespace kesto
