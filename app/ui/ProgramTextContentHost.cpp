#include "app/ui/ProgramTextContentHost.h"

#include "app/KestoApp.h"
#include "app/Logger.h"
#include "app/MainFrame.h"

namespace kesto {

std::vector<std::string> ProgramTextContentHost::RtfFileFolders() const {
  CKestoApp* app = GetKestoApp();
  CMainFrame* frame = app ? app->GetMainFrame() : nullptr;
  if (!frame) return {};
  std::vector<std::string> folders;
  for (const std::string& folder : {frame->GetMessagesDirectory(), frame->GetImagesDirectory(), frame->GetMoviesDirectory()})
    if (!folder.empty()) folders.push_back(folder);
  return folders;
}

void ProgramTextContentHost::Report(const std::string& text) {
  if (CKestoApp* app = GetKestoApp(); app != nullptr && app->IsLogging()) app->GetLogger().WriteLog(text, "Text", 1);
}

}  // namespace kesto
