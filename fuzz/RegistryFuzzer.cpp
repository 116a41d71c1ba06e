// A REGEDIT4 settings import, with a filter that skips part of it, into a settings folder of its own.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/Registry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kesto;
  static const bool folder = [] {
    // Every import rewrites the hive file: memory-backed when the machine has it.
    const std::filesystem::path base =
        std::filesystem::exists("/dev/shm") ? std::filesystem::path("/dev/shm") : std::filesystem::temp_directory_path();
    const auto settings = base / ("kesto-fuzz-settings-" + std::to_string(::getpid()));
    Registry::SetFolder(settings);
    static const std::filesystem::path removed = settings;
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(removed, ec);
    });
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
