#pragma once
// The two one-file FTP transfers of the file-name controls' module, over an FtpSession. They have a
// namespace of their own: the Morvent exchange (interchange/FtpBrowse.h) has a FtpGetFile of its own too.

#include <string>

namespace kesto {

class FtpSession;

namespace file_controls {

// False (nothing sent) when the local path names no folder. Otherwise the file goes to folder + "/" +
// name on the server.
bool FtpPutFileToFolder(FtpSession& session, const std::string& folder, const std::string& localPath, const std::string& name);
// False (nothing received) when the local path names no folder; an existing local file is replaced.
bool FtpGetFile(FtpSession& session, const std::string& localPath, const std::string& remoteName);

}  // namespace file_controls
}  // namespace kesto
