#pragma once
// The program's side of the application object's plug-in, window, mode and settings members: the
// plug-in objects, the HTML browser window, the main window's advanced mode, the canvas frame's size,
// the automated client's watch, the modal suppressor and the log file. Installed for the main
// window's life.

#include <memory>
#include <string>

#include "automation/ApplicationWindows.h"

namespace kesto {

class CCustomDocTemplate;
class MainWindow;
class ProgramITV;

class ProgramApplicationMembers : public IApplicationWindows {
public:
  ProgramApplicationMembers(MainWindow& main, ProgramITV* itv);
  ~ProgramApplicationMembers() override;
  ProgramApplicationMembers(const ProgramApplicationMembers&) = delete;
  ProgramApplicationMembers& operator=(const ProgramApplicationMembers&) = delete;

  IDispatch* MakePluginCollection() override;
  IDispatch* MakePluginObject(const std::string& key) override;
  std::optional<CPlayListDoc*> OpenPlaylistDocument(const std::string& path) override;
  void ShowInBrowser(const std::string& address) override;
  int32_t OpenPluginWindow(const std::string& name, int32_t x, int32_t y, int32_t width, int32_t height,
                           int32_t maxWidth, int32_t maxHeight, int32_t minWidth, int32_t minHeight,
                           const std::string& progId, const std::string& prefix) override;
  IDispatch* PluginWindowControl(int32_t handle, const std::string& prefix) override;
  void AddSavedMessageToBrowser(const std::string& path) override;
  std::string BrowserFontDataSource() override;
  void RefreshBrowserDatabases() override;
  bool OpenBrowserOn(const std::string& name) override;
  CCustomDocTemplate* PluginWindows() const { return m_pluginWindows.get(); }
  void ShowAdvancedMode() override;
  bool AdvancedModeSaveAnswer() override;
  void ResizeCanvasClient(int32_t width, int32_t height) override;
  void SetAutomatedClient(int32_t handle) override;
  bool IsModalSuppressorRunning() override;
  void SetModalSuppressor(bool on) override;
  std::string LogFileName(bool flag) override;
  void TextSwitchChanged(const std::string& name, bool on) override;

private:
  MainWindow& m_main;
  ProgramITV* m_itv;
  std::unique_ptr<CCustomDocTemplate> m_pluginWindows;  // the plug-in window template, made at start-up
};

}  // namespace kesto
