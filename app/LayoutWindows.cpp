/*
 * Builds the fixed table of layout windows and finds an entry in it by name. The table is made
 * afresh on each call and stores the flag pointers as given, so the flags have to outlive it.
 */
#include "app/LayoutWindows.h"

#include <strings.h>

namespace kesto {

// Rows and flags do not run in step: flags[6] belongs to the ninth row, the playlist.
std::vector<LayoutWindowDescriptor> MakeLayoutWindowDescriptors(bool* const (&flags)[7]) {
  return {
      {"Canvas", "CMfcglView", "", 32926, false, flags[0]},
      {"Key Frame", "CGraphView", "", 32915, false, flags[1]},
      {"Time Line", "CTimelineView", "", 32891, false, flags[2]},
      {"Scene Graph", "CSceneView", "", 32934, false, flags[3]},
      {"Scene Tree", "CAllScenesView", "", 32950, false, flags[4]},
      {"Property Sheet", "CStyleView", "", 32935, false, flags[5]},
      {"Template Update", "CTemplateUpdateView", "", 33249, true, nullptr},
      {"Clip File", "CClipFileView", "", 33160, false, nullptr},
      {"PlayList  1", "CPlayListView", "", 32886, true, flags[6]},
      {"Macros", "CMacroShotBox", "", 33300, false, nullptr},
      {"Template Properties", "CDialog", "2D Text Template", 232, true, nullptr},
      {"2D Object Properties", "CDialog", "2D Object Template", 299, true, nullptr},
  };
}

const LayoutWindowDescriptor* FindLayoutDescriptor(const std::vector<LayoutWindowDescriptor>& list, const std::string& name) {
  for (const LayoutWindowDescriptor& d : list) {
    // The result points into the caller's list and lasts as long as that list is unchanged.
    // Spacing counts: "PlayList  1" has two blanks.
    if (strcasecmp(d.name.c_str(), name.c_str()) == 0) return &d;
  }
  return nullptr;
}

}  // namespace kesto
