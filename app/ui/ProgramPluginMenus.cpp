/*
 * Keeps the menu items that plug-ins register in one list, m_items, and calls the plug-ins back by
 * method name through their dispatch interface. Registration checks an item and stores it under
 * its plug-in's ProgID; the popup filter then merges stored items into a Qt menu, and a command
 * number leads back to the item and its method. An item counts only while a plug-in with its
 * ProgID is in the plug-in list. Mouse input takes a separate path that doesn't use the items:
 * plug-ins are asked in list order until one claims the event.
 */
#include "app/ui/ProgramPluginMenus.h"

#include <QAction>
#include <QMenu>

#include <strings.h>

#include "app/KestoApp.h"
#include "platform/Dispatch.h"
#include "platform/Prompt.h"
#include "scripting/KestoPlugin.h"

namespace kesto {

namespace {

std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  // Text of blanks only must leave here, as substr would throw with npos as its start.
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

void LogPlugin(const std::string& text, int level) {
  CKestoApp* app = GetKestoApp();
  if (app != nullptr && app->IsLogging()) app->GetLogger().WriteLog(text, "Plugin", level);
}

bool StartsWithNoCase(const std::string& text, const std::string& start) {
  return text.size() >= start.size() && strncasecmp(text.c_str(), start.c_str(), start.size()) == 0;
}

bool EqualNoCase(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

// A direct call on the user-interface thread; a failure raises DispatchException.
void Invoke(CKestoPlugin& plugin, const std::string& method, std::vector<Variant> args) {
  IDispatch* object = plugin.GetPluginInterface();
  DISPID id = DISPID_UNKNOWN;
  if (object == nullptr || FAILED(object->GetIDsOfNames(method, id))) throw DispatchException(0, "no method " + method);
  ExcepInfo info;
  const HRESULT hr = object->Invoke(id, DISPATCH_METHOD, args, nullptr, &info, nullptr);
  // DISP_E_EXCEPTION is itself a failure code, so it is tested before FAILED; the other way round
  // the plug-in's own code and description would be lost.
  if (hr == DISP_E_EXCEPTION) throw DispatchException(info.code, info.description, info.helpContext);
  if (FAILED(hr)) throw DispatchException(0, method + " failed");
}

}  // namespace

std::string ProgramPluginMenus::StripMenuText(const std::string& text) {
  std::string stripped = text;
  // Only the first ampersand goes, so "&Open" and "Open" compare equal.
  if (const size_t amp = stripped.find('&'); amp != std::string::npos) stripped.erase(amp, 1);
  return Trim(stripped);
}

bool ProgramPluginMenus::RegisterMenuItem(CKestoPlugin& plugin, const std::string& path, const std::string& text,
                                          const std::string& method, UINT command) {
  const std::string what = "\"" + plugin.GetName() + "\" menu item \"" + text + "\" at \"" + path + "\", method " + method;
  DISPID id = DISPID_UNKNOWN;
  // The ID only proves that the method exists and isn't stored; Invoke looks it up again by name
  // at each call.
  if (!plugin.GetDispatchID(method, id)) {
    LogPlugin(what + " NOT REGISTERED, no dispatch ID!", kLogError);
    return false;
  }
  if (StartsWithNoCase(path, "Help")) {
    LogPlugin(what + " NOT REGISTERED, invalid menu!", kLogError);
    return false;
  }
  std::string placed = path;
  // Only a whole path is replaced, in any case: "tools|video mixer" is stored as "Tools|Video
  // Capture". The log line keeps the path as the plug-in gave it.
  if (EqualNoCase(placed, "Tools|Video Mixer")) placed = "Tools|Video Capture";
  else if (EqualNoCase(placed, "File|Summary Info...")) placed = "File|Message Info...";
  m_items.push_back({plugin.GetProgID(), plugin.GetName(), placed, text, method, command});
  LogPlugin(what + " registered", kLogRoutine);
  return true;
}

bool ProgramPluginMenus::RunMenuCommand(UINT command) {
  // The snapshot's shared pointers keep each plug-in alive while its method runs.
  for (const std::shared_ptr<CKestoPlugin>& plugin : GetPluginList() ? GetPluginList()->Snapshot()
                                                                     : std::vector<std::shared_ptr<CKestoPlugin>>{}) {
    for (const PluginMenuItem& item : m_items) {
      if (item.command != command || item.progId != plugin->GetProgID()) continue;
      try {
        Invoke(*plugin, item.method, {Variant(item.text)});
      } catch (const std::exception&) {
        AskUser("Exception in plugin " + plugin->GetName() + " on " + item.text, "Kesto", unsigned(MB_OK) | MB_ICONERROR);
      }
      // The command counts as handled even if the plug-in threw, and no further item is tried.
      return true;
    }
  }
  return false;
}

// Places one item if its path fits the entry at position, whose key is "popup|entry". A full path
// such as "Tools|Options" fits that entry alone; a path ending in a bar, such as "Tools|", fits
// whichever entry is last in that popup.
void ProgramPluginMenus::Merge(const PluginMenuItem& item, QMenu& menu, int position, const std::string& key, bool last) {
  const bool exact = EqualNoCase(item.path, key);
  const bool atEnd = !item.path.empty() && item.path.back() == '|' && last && key.size() > item.path.size() &&
                     StartsWithNoCase(key, item.path);
  if (!exact && !atEnd) return;
  const QList<QAction*> actions = menu.actions();
  for (QAction* action : actions) {
    // An entry with the same text is enabled instead of added twice. The filter's loop relies on
    // this, since it meets the same key again after an insertion has pushed the entry down.
    if (StripMenuText(action->text().toStdString()) == StripMenuText(item.text)) {
      action->setEnabled(true);
      return;
    }
  }
  auto* action = new QAction(QString::fromStdString(item.text), &menu);
  action->setData(uint(item.command));
  const UINT command = item.command;
  // The number is captured by value because the item reference ends with this call, while the
  // action lives as long as the menu.
  QObject::connect(action, &QAction::triggered, &menu, [command] {
    if (CKestoApp* app = GetKestoApp()) app->OnPluginCommand(command);
  });
  if (exact) {
    // The new action goes above the entry its path names.
    menu.insertAction(actions.value(position, nullptr), action);
    return;
  }
  if (EqualNoCase(item.path, "File|")) {
    // Above the second separator counted upward from here.
    int separators = 0;
    // With New, Open, separator, Recent, separator, Exit and position 5, the count reaches two at
    // index 2, so the item lands right below Open. With fewer than two separators it goes to the
    // end of the menu.
    for (int i = position; i >= 0; --i) {
      if (i < actions.size() && actions[i]->isSeparator() && ++separators == 2) {
        menu.insertAction(actions[i], action);
        return;
      }
    }
  }
  menu.addAction(action);
}

bool ProgramPluginMenus::FilterMenuPopup(const std::string& title, QMenu& menu) {
  CPluginList* list = GetPluginList();
  if (list == nullptr || list->Count() == 0) return false;
  const std::string popup = StripMenuText(title);
  // The size is read anew each round because Merge can lengthen the menu. Appended entries are
  // visited too, and become the last entry for plug-ins that had no turn at the end before.
  for (int position = 0; position < menu.actions().size(); ++position) {
    const std::string text = StripMenuText(menu.actions()[position]->text().toStdString());
    if (text.empty()) continue;
    const std::string key = popup + "|" + text;
    for (const std::shared_ptr<CKestoPlugin>& plugin : list->Snapshot()) {
      // Taken once per plug-in, so its items with a trailing bar all still count as at the end
      // after the first of them has been added.
      const bool last = position == menu.actions().size() - 1;
      for (const PluginMenuItem& item : m_items) {
        if (item.progId == plugin->GetProgID()) Merge(item, menu, position, key, last);
      }
    }
  }
  return false;
}

std::vector<PluginMenuItem> ProgramPluginMenus::ItemsForObject(
    const std::function<bool(const std::string& menu)>& matches) const {
  std::vector<PluginMenuItem> found;
  CPluginList* list = GetPluginList();
  if (list == nullptr) return found;
  for (const std::shared_ptr<CKestoPlugin>& plugin : list->Snapshot()) {
    for (const PluginMenuItem& item : m_items) {
      if (item.progId != plugin->GetProgID()) continue;
      // The part before the first bar is the menu name, so "&Layer|Rotate" gives "Layer"; a path
      // without a bar is used whole.
      const std::string menu = StripMenuText(item.path.substr(0, item.path.find('|')));
      if (!menu.empty() && matches(menu)) found.push_back(item);
    }
  }
  return found;
}

bool ProgramPluginMenus::OfferInput(UINT message, UINT flags, POINT point) {
  const char* method = nullptr;
  int button = 0;
  switch (message) {
    case 512: method = "OnMouseMove"; break;
    case 513: method = "OnMouseDown"; button = 1; break;
    case 514: method = "OnMouseUp"; button = 1; break;
    case 516: method = "OnMouseDown"; button = 2; break;
    case 517: method = "OnMouseUp"; button = 2; break;
    default: return false;
  }
  CPluginList* list = GetPluginList();
  if (list == nullptr) return false;
  const PluginMethod kind = message == 512 ? kOnMouseMove : (message == 513 || message == 516) ? kOnMouseDown : kOnMouseUp;
  for (const std::shared_ptr<CKestoPlugin>& plugin : list->Snapshot()) {
    // Plug-ins without a handler are passed over here; otherwise each event would cost a failed
    // lookup and an exception.
    if (!plugin->HasMethod(kind)) continue;
    int16_t handled = 0;  // a BOOL the plug-in sets
    try {
      Invoke(*plugin, method,
             {Variant(), Variant(int32_t(button)), Variant(int32_t(flags)), Variant(int32_t(point.x)),
              Variant(int32_t(point.y)), Variant::ByRef(VT_BOOL, &handled)});
    } catch (const std::exception&) {
      continue;  // a failing plug-in takes nothing; the canvas goes on with its own handling
    }
    // The first plug-in to set the flag ends the round, and those after it don't see the event.
    if (handled != 0) return true;
  }
  return false;
}

}  // namespace kesto
