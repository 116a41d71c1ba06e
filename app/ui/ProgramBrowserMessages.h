#pragma once
// The program's side of "&Save to database" for messages: the active scene document is saved when it
// needs to be, its canvas drawn into the record's thumbnail and the record stored in the browser.

namespace kesto {

struct BrowserFrameHost;

void InstallProgramBrowserMessages(BrowserFrameHost& host);

}  // namespace kesto
