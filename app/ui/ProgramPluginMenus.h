#pragma once
// The plug-ins' share of the user interface: the menu items each registers while it is initialised
// (run as the commands 33338 upward, merged into the popup menus as they open) and the canvas input
// they may take over. All of it runs on the user-interface thread.

#include <functional>
#include <string>
#include <vector>

#include "platform/WinTypes.h"

class QMenu;

namespace kesto {

class CKestoPlugin;

struct PluginMenuItem {
  std::string progId;  // the plug-in that registered it
  std::string pluginName;
  std::string path;  // "Menu|Item" or "Menu|"
  std::string text;
  std::string method;
  UINT command = 0;
};

class ProgramPluginMenus {
public:
  // The item for the plug-in being initialised; false (logged) when its method is missing or the path
  // lies in the Help menu. Old paths are renamed.
  bool RegisterMenuItem(CKestoPlugin& plugin, const std::string& path, const std::string& text,
                        const std::string& method, UINT command);
  // The plug-in that owns the command runs the item with its text; false when none owns it.
  bool RunMenuCommand(UINT command);
  // The items of every loaded plug-in merged into a popup menu before it opens (false: nothing done).
  bool FilterMenuPopup(const std::string& title, QMenu& menu);
  // A canvas mouse message offered to the plug-ins in list order; true once one takes it.
  static bool OfferInput(UINT message, UINT flags, POINT point);
  const std::vector<PluginMenuItem>& Items() const { return m_items; }
  // The loaded plug-ins' items of an object's menu: those registered under a path whose menu is the
  // object type's registered name ("KestoWindow2DObject|"), in load order. `matches` tells whether a
  // menu name stands for the object.
  std::vector<PluginMenuItem> ItemsForObject(const std::function<bool(const std::string& menu)>& matches) const;
  // The path with its first "&" gone and blanks trimmed.
  static std::string StripMenuText(const std::string& text);

private:
  void Merge(const PluginMenuItem& item, QMenu& menu, int position, const std::string& key, bool last);
  std::vector<PluginMenuItem> m_items;
};

}  // namespace kesto
