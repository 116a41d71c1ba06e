#pragma once
// The main window's answer to the translator's FTP request (0x4AF): browse a Morvent machine and pick
// message files, or fetch one file, the picked files, every file ("*") or a range of numbers into a
// local folder. File names from the machine are checked before they name a local file.
#include <string>

namespace kesto {

struct MvtFtpRequest;

constexpr const char* kSelectedFilesId = "SELECTED FILES";

// True when the FTP connection was made.
bool BrowseMorventFtp(MvtFtpRequest& request, bool passive);
// True when every step succeeded.
bool FetchMorventFiles(MvtFtpRequest& request, bool passive);
// The handler: checks the request, then browses or fetches with the settings of the send dialog.
bool OnMorventFtpRequest(MvtFtpRequest* request);

// A backslash when the path holds one and does not end with one, else a slash when it does not end
// with one; the empty path stays empty.
std::string EnsureTrailingSeparator(const std::string& path);
// ".%04d" (".%08d" for a number text of 8 characters or more) with ".TN" kept; empty for an invalid id.
std::string MorventFileName(const std::string& id);

}  // namespace kesto
