/*
 * Adds, removes and looks up the per-user registry entries through which COM finds the automation
 * server. Every path goes through ClassesKey, so the helpers take paths relative to the classes
 * root. Registering and unregistering carry on after a failed step, report one combined result and
 * roll nothing back.
 */
#include "app/AutomationRegistration.h"

#include "platform/Registry.h"

namespace kesto {
namespace {

std::string ClassesKey(const std::string& sub) { return std::string(kClassesRoot) + "\\" + sub; }

// Creates the key when needed and writes one string under the given name, so it serves named
// values such as "AppID" too.
bool SetDefault(const std::string& path, const std::string& name, const std::string& value) {
  HKEY key = nullptr;
  if (RegCreateKeyEx(HKEY_CURRENT_USER, ClassesKey(path), &key) != ERROR_SUCCESS) return false;
  LONG status = RegSetString(key, name, value);
  RegCloseKey(key);
  return status == ERROR_SUCCESS;
}

// For a key whose presence alone carries the meaning, such as Programmable.
bool CreateKey(const std::string& path) {
  HKEY key = nullptr;
  if (RegCreateKeyEx(HKEY_CURRENT_USER, ClassesKey(path), &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

bool RemoveTree(const std::string& path) {
  LONG status = RegDeleteTree(HKEY_CURRENT_USER, ClassesKey(path));
  // A tree that is already gone counts as removed, so unregistering twice still succeeds.
  return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
}

}  // namespace

bool RegisterAutomationServer(const std::string& programPath) {
  const std::string clsid = std::string("CLSID\\") + kServerClsid;
  const std::string appId = std::string("AppID\\") + kServerAppId;
  bool ok = true;
  // The call stands to the left of && so that it runs even when ok is already false; with the
  // operands swapped, the first failure would skip all later writes.
  ok = SetDefault(appId, "", "Kesto") && ok;
  ok = SetDefault("AppID\\Kesto.EXE", "AppID", kServerAppId) && ok;
  ok = SetDefault("Kesto.KestoServer.1", "", "KestoServer Class") && ok;
  ok = SetDefault("Kesto.KestoServer.1\\CLSID", "", kServerClsid) && ok;
  ok = SetDefault("Kesto.KestoServer", "", "KestoServer Class") && ok;
  ok = SetDefault("Kesto.KestoServer\\CLSID", "", kServerClsid) && ok;
  ok = SetDefault("Kesto.KestoServer\\CurVer", "", "Kesto.KestoServer.1") && ok;
  ok = SetDefault(clsid, "", "KestoServer Class") && ok;
  ok = SetDefault(clsid, "AppID", kServerAppId) && ok;
  ok = SetDefault(clsid + "\\ProgID", "", "Kesto.KestoServer.1") && ok;
  ok = SetDefault(clsid + "\\VersionIndependentProgID", "", "Kesto.KestoServer") && ok;
  ok = CreateKey(clsid + "\\Programmable") && ok;
  ok = SetDefault(clsid + "\\LocalServer32", "", programPath) && ok;
  ok = SetDefault(clsid + "\\TypeLib", "", kServerTypeLib) && ok;
  return ok;
}

bool UnregisterAutomationServer() {
  bool ok = true;
  for (const std::string& path : {std::string("CLSID\\") + kServerClsid, std::string("AppID\\") + kServerAppId,
                                  std::string("AppID\\Kesto.EXE"), std::string("Kesto.KestoServer.1"),
                                  std::string("Kesto.KestoServer")}) {
    ok = RemoveTree(path) && ok;
  }
  return ok;
}

bool IsAutomationServerRegistered() {
  HKEY key = nullptr;
  // Only the class key is looked for; the other keys are not checked.
  if (RegOpenKeyEx(HKEY_CURRENT_USER, ClassesKey(std::string("CLSID\\") + kServerClsid), &key) != ERROR_SUCCESS) {
    return false;
  }
  RegCloseKey(key);
  return true;
}

}  // namespace kesto
