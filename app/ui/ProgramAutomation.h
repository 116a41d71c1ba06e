#pragma once
// The automation object model in the running program: the custom-property registry and the registered
// object types it keeps for the process, the program's side of the automation hooks (status bar, the
// first open scene document's canvas, modal windows), and the application object made creatable by
// name for outside clients.

#include <memory>

#include <QPointer>
#include <QWidget>

#include "automation/AutomationHost.h"

namespace kesto {

class CCustomProperties;
class CRegisteredObjectManager;
class ProgramHosts;
class ProgramPluginMenus;

class ProgramAutomation : public IAutomationHost {
public:
  explicit ProgramAutomation(ProgramHosts& hosts);
  ~ProgramAutomation() override;
  ProgramAutomation(const ProgramAutomation&) = delete;
  ProgramAutomation& operator=(const ProgramAutomation&) = delete;

  // The application's exit lets go of them in its own order.
  void DeleteCustomProperties();
  void DeleteRegisteredObjects();

  void SetStatusText(const std::string& text) override;
  std::optional<double> CanvasFrameRate() override;
  void WaitForInputIdle() override;
  void* TakeForegroundWindow() override;
  bool IsInModalLoop(void* window) override;
  std::string CurrentSceneOnReadMacro() override;
  CRegisteredObjectManager* RegisteredObjects() override { return m_registeredObjects.get(); }
  void* PluginBeingInitialised() override;
  int32_t RegisterPluginMenuItem(const std::string& menuPath, const std::string& itemText,
                                 const std::string& method) override;
  // The plug-ins' menu items and input.
  ProgramPluginMenus& PluginMenus() { return *m_menus; }
  bool SetStyleDocumentStyle(const LOGFONTA& font, const EFFPAR& effects, bool notify) override;
  // The faces of the properties window's font page, else of the font bar.
  std::vector<std::string> FontNames() override;
  std::vector<int32_t> ColourPaletteItems() override;
  // The full-screen preparation of a capture, on the canvas of the open scene document.
  bool PrepareFullScreenCapture(CNode& node, double& savedTransparency) override;
  void EndFullScreenCapture(CNode& node, double savedTransparency) override;

private:
  ProgramHosts& m_hosts;
  std::unique_ptr<CCustomProperties> m_customProperties;
  std::unique_ptr<CRegisteredObjectManager> m_registeredObjects;
  std::unique_ptr<ProgramPluginMenus> m_menus;
  void InstallPluginServices(bool install);
  QPointer<QWidget> m_foreground;
};

}  // namespace kesto
