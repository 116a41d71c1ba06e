#pragma once
// The translator's request to the main window (0x4AF, lParam a pointer to this record, sent): browse
// a Morvent machine's folders and pick files (fetch clear), or fetch files into a local folder (fetch
// set). The main window writes the picked folder, names and id back into it.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/MessageHub.h"

namespace kesto {

struct MvtFtpRequest {
  std::string remoteFolder;  // start and result of browsing; source of fetching
  std::string address;       // "host" or "host:port"
  std::string userName;
  std::string password;
  std::string localFolder;  // target of fetching
  // What to fetch: "SELECTED FILES", "*", "N-M", or one file id ("42", ".0042", ".0042.TN").
  std::string messageId;
  uint8_t fetch = 0;
  bool overwrite = false, overwriteAll = false;  // either: existing local files are replaced unasked
  int selectedCount = 0;
  bool passive = false;
  std::vector<std::string> selectedNames;
};

// The window the translator's requests go to (the main window), and sending one: true when the main
// window did what was asked.
void SetMvtFtpRequestWindowFinder(std::function<ReceiverId()> finder);
bool SendMvtFtpRequest(MvtFtpRequest& request);

}  // namespace kesto
