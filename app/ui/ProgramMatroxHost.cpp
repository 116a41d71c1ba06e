/*
 * Gives the clip device code its link to the program's splash text, file dialog and clip folder,
 * and switches the Matrox device on or off for the playout channels.
 */
#include "app/ui/ProgramMatroxHost.h"

#include <QApplication>
#include <QFileDialog>
#include <QString>

#include "app/KestoApp.h"
#include "devices/clip/ClipDevices.h"
#include "devices/clip/ClipDeviceHost.h"
#include "devices/clip/MatroxHardware.h"
#include "media/ClipHost.h"
#include "playout/ChannelHooks.h"

namespace kesto {
namespace {

class ProgramClipDeviceHost : public IClipDeviceHost {
public:
  void ShowSplashText(const std::string& text) override {
    if (CKestoApp* app = GetKestoApp()) app->ShowStatus(text);
  }
  bool BrowseFile(const std::string& title, const std::string& filters, const std::string& folder,
                  std::string& path) override {
    // "Name|pattern|Name|pattern" as Qt's "Name (pattern);;..."
    QStringList parts = QString::fromStdString(filters).split('|');
    QStringList qtFilters;
    // Takes the parts in pairs: "Clips|*.avi|All|*.*" becomes "Clips (*.avi);;All (*)". A name
    // that already has a parenthesis is used unchanged, and a last part without a partner is
    // ignored.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
      const QString pattern = parts[i + 1] == "*.*" ? "*" : parts[i + 1];
      qtFilters << (parts[i].contains('(') ? parts[i] : parts[i] + " (" + pattern + ")");
    }
    const QString chosen = QFileDialog::getOpenFileName(QApplication::activeWindow(), QString::fromStdString(title),
                                                        QString::fromStdString(folder), qtFilters.join(";;"));
    // Cancelling gives an empty name; path then keeps the caller's value.
    if (chosen.isEmpty()) return false;
    path = chosen.toStdString();
    return true;
  }
  std::string ClipFilesFolder() const override { return ClipHost().GetAssetDirectory("Clip Files"); }
};

// Static, so the pointer handed out on install stays valid while the program runs.
ProgramClipDeviceHost g_host;

}  // namespace

void InstallMatroxDevice(bool on) {
  SetClipDeviceHost(on ? &g_host : nullptr);
  // The cast gives null when the device is of another type, and the channels then get no clip
  // device even with `on` set.
  auto* matrox = dynamic_cast<CMatroxHardware*>(GetMatroxDevice());
  ChannelServices::SetClipDevice(on ? matrox : nullptr);
}

}  // namespace kesto
