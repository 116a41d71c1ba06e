#pragma once
// An AJA installation of the test's own: the registry in a scratch folder, a library folder holding
// only the emulated board kit, the emulated boards the test asks for, and the engine's debugger lines.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "boards/aja/Ntv2Kit.h"
#include "boards/aja/VideoEngine.h"
#include "boards/aja/XenaSink.h"
#include "boards/tests/ZirnFixture.h"
#include "outside/aja/Ntv2Emulator.h"
#include "platform/DynamicLibrary.h"

namespace kesto::testing {

class AjaFixture : public ::testing::Test {
protected:
  void SetUp() override {
    config = MakeScratch("kesto-aja-config");
    libraryFolder = MakeScratch("kesto-aja-lib");
    setenv("KESTO_CONFIG_DIR", config.c_str(), 1);
    fs::create_symlink(fs::path(KESTO_AJA_LIB_DIR) / "libntv2kit.so", libraryFolder / "libntv2kit.so");
    DynamicLibrary::SetLibraryFolder(libraryFolder);
    UnloadNtv2KitForTesting();
    VEXenaConfig::ResetForTesting();
    ntv2_emulator::Reset();
    SetVEDebugHook([this](const std::string& line) {
      std::lock_guard guard(debugLock);
      debugLines.push_back(line);
    });
  }
  void TearDown() override {
    SetVEDebugHook(nullptr);
    ntv2_emulator::Reset();
    ntv2_emulator::SetBoards(-1);
    VEXenaConfig::ResetForTesting();
    UnloadNtv2KitForTesting();
    DynamicLibrary::SetLibraryFolder({});
    std::error_code error;
    for (const fs::path& folder : {config, libraryFolder}) fs::remove_all(folder, error);
    unsetenv("KESTO_CONFIG_DIR");
  }
  // Boards from now on, ticking by hand unless `realTime`.
  void Boards(int count, int frameBuffers = 8, bool realTime = false) {
    ntv2_emulator::Reset();
    ntv2_emulator::SetBoards(count, frameBuffers);
    ntv2_emulator::ManualTicks(!realTime);
    VEXenaConfig::ResetForTesting();
  }
  bool HasDebugLine(const std::string& line) {
    std::lock_guard guard(debugLock);
    for (const std::string& l : debugLines)
      if (l == line) return true;
    return false;
  }

  fs::path config;
  fs::path libraryFolder;
  std::mutex debugLock;
  std::vector<std::string> debugLines;
};

}  // namespace kesto::testing
