#pragma once
// The program's side of "&Save to database" for messages: the active scene document is saved when it
// needs to be, its canvas drawn into the record's thumbnail and the record stored in the browser.

#include <string>

namespace kesto {

class CBrowserDoc;
struct BrowserFrameHost;

void InstallProgramBrowserMessages(BrowserFrameHost& host);
// A message file just saved joins the browser document's messages (or refreshes its record).
void AddSavedMessageToBrowser(CBrowserDoc& doc, const std::string& path);

}  // namespace kesto
