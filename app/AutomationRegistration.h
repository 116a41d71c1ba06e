#pragma once
// The automation server's entry in the settings store: what "-REGISTER" adds and "-UNREGISTER" removes.
// Kept under HKEY_CURRENT_USER "Software\Classes", the per-user class registration.

#include <string>

namespace kesto {

constexpr const char* kServerClsid = "{244C2663-EA67-4F7A-8BAD-ABE5E03A44AA}";
constexpr const char* kServerAppId = "{D95B7E99-8191-4721-98F8-6E071939F2D8}";
constexpr const char* kServerTypeLib = "{EF50F2E6-455B-4005-8270-B7326CEF4BCA}";
constexpr const char* kClassesRoot = "Software\\Classes";

// Writes the AppID, the program key, both ProgIDs and the class key with its local server path.
bool RegisterAutomationServer(const std::string& programPath);
// Removes what registering wrote; true when nothing of it is left.
bool UnregisterAutomationServer();
bool IsAutomationServerRegistered();

}  // namespace kesto
