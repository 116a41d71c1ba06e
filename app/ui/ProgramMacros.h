#pragma once
// The macro engine in the running program: the script host's program side (Escape key, script boxes,
// splash and status bar), the scene's macro recorder, the canvas's macro services, the application
// object's way of running and posting macros, and the main frame's macro messages. Installed when the
// main frame is made; the application starts the engine at its macro step and shuts it down at exit.

#include <memory>

#include "automation/AutomationHost.h"
#include "scripting/CanvasMacros.h"
#include "scripting/MacroRecording.h"

namespace kesto {

class MainWindow;
class ProgramHosts;
class QtMacroEngineHost;

class ProgramMacros {
public:
  ProgramMacros(MainWindow& main, ProgramHosts& hosts);
  ~ProgramMacros();
  ProgramMacros(const ProgramMacros&) = delete;
  ProgramMacros& operator=(const ProgramMacros&) = delete;

  QtMacroEngineHost& EngineHost() { return *m_engineHost; }

private:
  void WireMainFrame();

  MainWindow& m_main;
  ProgramHosts& m_hosts;
  std::unique_ptr<QtMacroEngineHost> m_engineHost;
  SceneMacroRecorder m_sceneRecorder;
  CanvasMacros m_canvasMacros;
  std::unique_ptr<IMacroHost> m_macroHost;
};

// Posts a macro text to the main frame (message 1205), to run once the running macro has ended.
bool PostMacroTextToMainFrame(const std::string& text);
// Runs a macro text the main frame took off its queue; a refusal is shown as a warning.
int32_t RunPostedMacroText(const std::string& text);
// Adds a macro file's script to the engine: 0 or the engine's code, with its error text.
int32_t RunMacroFile(const std::string& path, std::string& errorText);

}  // namespace kesto
