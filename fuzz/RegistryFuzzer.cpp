// A REGEDIT4 settings import, with a filter that skips part of it, into a settings folder of its own.
#include <string_view>

#include "fuzz/FuzzInputs.h"
#include "platform/Registry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kesto;
  static const bool folder = [] {
    Registry::SetFolder(fuzz::ScratchFolder() / "settings");
    return true;
  }();
  (void)folder;
  RegImportFilter filter;
  filter.allowedPrefixes = {"HKEY_CURRENT_USER\\Software\\Velmar"};
  Registry::Import(std::string_view(reinterpret_cast<const char*>(data), size), filter);
  // Every import starts from empty settings, so one input's keys do not slow the next.
  RegDeleteTree(HKEY_CURRENT_USER, "");
  RegDeleteTree(HKEY_LOCAL_MACHINE, "");
  return 0;
}
