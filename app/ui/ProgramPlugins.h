#pragma once
// The plug-ins in the running program: the plug-in list the application loads its "Plugins" folder
// into at start-up and releases at exit, and the raisers that reach the plug-ins through it — the
// scene's application events, the channels' status texts and frame calls, the Zeltrin status lines
// (through the channel events), the message boxes (status kinds 1 to 4, before a box shows) and the
// main frame's status-bar texts.

#include <memory>
#include <string>

#include "platform/Prompt.h"
#include "playout/ChannelHooks.h"
#include "scene/SceneServices.h"
#include "scripting/KestoPlugin.h"

namespace kesto {

class MainWindow;

// Raises a message box's status for the plug-ins, then lets the program's own prompt show it.
class PluginStatusPrompt : public Prompt {
public:
  explicit PluginStatusPrompt(Prompt* inner) : m_inner(inner) {}
  int Ask(const std::string& text, const std::string& caption, unsigned type) override;
  void Notice(const std::string& text, const std::string& caption, unsigned type) override;
  Prompt* Inner() const { return m_inner; }

private:
  Prompt* m_inner;
};

class ProgramPlugins : public IPluginHost, public IApplicationEvents, public IChannelEvents {
public:
  explicit ProgramPlugins(MainWindow& window);
  ~ProgramPlugins() override;
  ProgramPlugins(const ProgramPlugins&) = delete;
  ProgramPlugins& operator=(const ProgramPlugins&) = delete;

  CPluginList& List() { return *m_list; }

  // The plug-in host.
  void ShowSplashStatus(const std::string& text) override;
  void ShowErrorBox(const std::string& text) override;
  bool IsLogging() const override;
  void WriteLog(const std::string& text, const char* category, int level) override;
  int32_t GetSetting(const std::string& name, int32_t fallback) override;
  void RunEmbeddedMacro(int32_t event, CSceneElements* record) override;
  // A plug-in's clip control becomes a plug-in clip device.
  std::unique_ptr<IPluginHardware> MakeClipDevice(IDispatch* clipControl) override;

  // The scene's application events.
  void FireKestoEventEx(int32_t event, const Variant& argument) override;
  void FireKestoEvent(int32_t event, CSceneElements* record) override;
  void FireKestoTransition(int32_t channel, int32_t serial, const std::string& name, int32_t kind) override;
  // The channels' status texts and frame calls.
  void FireKestoStatus(int32_t kind, const std::string& text) override;
  void FireKestoFrame(int32_t kind, int32_t channel, int32_t frame) override;

private:
  MainWindow& m_window;
  std::unique_ptr<CPluginList> m_list;
  std::unique_ptr<PluginStatusPrompt> m_prompt;
};

}  // namespace kesto
