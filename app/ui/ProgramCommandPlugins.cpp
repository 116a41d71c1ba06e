// The canvas offers a command's script text to the loaded plug-ins before it runs the command: each
// plug-in with OnCommand, in list order, as the canvas's command routing sees it.

#include <memory>
#include <vector>

#include "app/ui/ProgramHosts.h"
#include "scripting/KestoPlugin.h"
#include "scripting/PluginMessages.h"

namespace kesto {
namespace {

class CommandPlugin : public ICanvasCommandPlugin {
public:
  explicit CommandPlugin(CKestoPlugin* plugin) : m_plugin(plugin) {}
  bool HasOnCommand() const override { return m_plugin->HasMethod(kOnCommand); }
  int32_t OnCommand(const std::string& name, int32_t* handled) override {
    *handled = OfferCommand(*m_plugin, name) ? 1 : 0;
    return 0;
  }

private:
  CKestoPlugin* m_plugin;  // a record lives until the program exits; this wrapper never outlives a command
};

}  // namespace

std::vector<ICanvasCommandPlugin*> ProgramCanvasViewHost::GetCommandPlugins() {
  // The canvas asks on the user-interface thread and uses the list at once; the last list stays until
  // the next command.
  static std::vector<std::unique_ptr<CommandPlugin>> offered;
  offered.clear();
  std::vector<ICanvasCommandPlugin*> plugins;
  CPluginList* list = GetPluginList();
  if (list == nullptr) return plugins;
  for (const std::shared_ptr<CKestoPlugin>& plugin : list->Snapshot()) {
    if (!plugin->HasMethod(kOnCommand)) continue;
    offered.push_back(std::make_unique<CommandPlugin>(plugin.get()));
    plugins.push_back(offered.back().get());
  }
  return plugins;
}

}  // namespace kesto
