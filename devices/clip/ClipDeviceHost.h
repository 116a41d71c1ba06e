#pragma once
// What the Matrox and audio devices need of the program: the splash screen's status line, the open-file
// dialog of their Browse and the "Clip Files" folder; and a settings program run and waited for.

#include <string>

namespace kesto {

class IClipDeviceHost {
public:
  virtual ~IClipDeviceHost() = default;
  virtual void ShowSplashText(const std::string& text) { (void)text; }
  // A modal open-file dialog with the title and filters ("AVI Files (*.avi)|*.avi|..."), starting in
  // `folder`; true with the chosen path.
  virtual bool BrowseFile(const std::string& title, const std::string& filters, const std::string& folder,
                          std::string& path) {
    (void)title, (void)filters, (void)folder, (void)path;
    return false;
  }
  // The main frame's "Clip Files" folder.
  virtual std::string ClipFilesFolder() const { return {}; }
};
void SetClipDeviceHost(IClipDeviceHost* host);  // not owned
IClipDeviceHost& ClipDeviceHost();              // a host that does nothing while none is set

// Runs a command line split at blanks (no shell, no quoting) and waits for it to end; false when it could
// not be started or the program was not found.
bool RunProgramAndWait(const std::string& commandLine);

}  // namespace kesto
