// The main frame's table of basic-window flags.
#include "app/MainFrame.h"

namespace kesto {

// Builds a fresh set and replaces the cached one whole. Without preferences the defaults of
// BasicWindowKeeps are cached and still count as copied.
void CMainFrame::CopyBasicWindowFlags() {
  BasicWindowKeeps keep;
  if (CPreferences* prefs = GetPreferences()) {
    auto on = [prefs](const char* name) { return prefs->GetInt(name) != 0; };
    keep.browser = on("BROWSER");
    keep.clipControl = on("CLIPCONTROL");
    keep.keyFrameGraph = on("KEYFRAMEGRAPH");
    keep.playlist = on("PLAYLIST");
    keep.properties = on("PROPERTIES");
    keep.sceneGraph = on("SCENEGRAPH");
    keep.sceneTree = on("SCENETREE");
    keep.timeLine = on("TIMELINE");
    keep.macros = on("MACROS");
  }
  m_basicWindowFlags = keep;
  m_basicWindowFlagsCopied = true;
}

// The first call does the copy. A preference changed afterwards shows here only once
// CopyBasicWindowFlags has run again.
const BasicWindowKeeps& CMainFrame::GetBasicWindowFlags() {
  if (!m_basicWindowFlagsCopied) CopyBasicWindowFlags();
  return m_basicWindowFlags;
}

}  // namespace kesto
