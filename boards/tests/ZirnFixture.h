/*
 * Gives each board test surroundings of its own and takes them away again. SetUp makes three
 * scratch folders, points the configuration at the first before any registry value is written,
 * links the library into the second and installs the log and host. TearDown detaches log and host,
 * frees the library, and only then clears the environment and deletes the folders. Tests pick
 * their boards with SetBoards, which also resets the emulator, so emulator settings belong after
 * that call.
 */
#pragma once
// A Zirn installation of the test's own: the registry in a scratch folder, a library folder holding
// only the emulated board library (firmware is put where each test wants it), the emulated drivers
// and boards named in the environment, and a log that keeps its lines.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "boards/zirn/ZirnLibrary.h"
#include "outside/zirn/ZirnEmulator.h"
#include "platform/DynamicLibrary.h"
#include "platform/Registry.h"
#include "playout/ChannelHooks.h"

namespace kesto::testing {

namespace fs = std::filesystem;

inline fs::path MakeScratch(const std::string& stem) {
  // mkdtemp fills in the six X characters in place, so the pattern must be a writable string. On
  // failure the result is an empty path.
  std::string pattern = (fs::temp_directory_path() / (stem + "-XXXXXX")).string();
  return mkdtemp(pattern.data()) ? fs::path(pattern) : fs::path{};
}

class RecordingLog : public ChannelServices::ILog {
public:
  // Joins the three parts with bars, so category "ZIRNCmd" at level 7 is kept as "ZIRNCmd|7|text".
  void Write(const std::string& category, int32_t level, const std::string& text) override {
    std::lock_guard guard(lock);
    lines.push_back(category + "|" + std::to_string(level) + "|" + text);
  }
  // Compares whole lines, so an expected text must carry its category and level too.
  bool Has(const std::string& line) {
    std::lock_guard guard(lock);
    for (const std::string& l : lines)
      if (l == line) return true;
    return false;
  }
  std::mutex lock;
  std::vector<std::string> lines;
};

class RecordingZirnHost : public IZirnHost {
public:
  void ShowSplashStatus(const std::string& text) override {
    std::lock_guard guard(lock);
    splash.push_back(text);
  }
  std::string GetCommandLine() const override { return commandLine; }
  std::mutex lock;
  std::vector<std::string> splash;
  std::string commandLine = "kesto";
};

class ZirnFixture : public ::testing::Test {
protected:
  void SetUp() override {
    config = MakeScratch("kesto-zirn-config");
    libraryFolder = MakeScratch("kesto-zirn-lib");
    firmwareFolder = MakeScratch("kesto-zirn-fw");
    setenv("KESTO_CONFIG_DIR", config.c_str(), 1);
    // A link rather than a copy: a test may remove it to play a missing library without touching
    // the built one.
    fs::create_symlink(fs::path(KESTO_ZIRN_LIB_DIR) / "libDpcZirnDCAL.so", libraryFolder / "libDpcZirnDCAL.so");
    DynamicLibrary::SetLibraryFolder(libraryFolder);
    SetBoards("0x900");
    setenv("KESTO_ZIRN_DRIVERS", "tmman.sys,VelmarLMem.sys", 1);
    HKEY key = nullptr;
    RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Velmar\\Kesto\\QuonSabr Config", &key);
    RegSetString(key, "Firmware Folder", firmwareFolder.string());
    RegSetString(key, "Transfer Folder", (config / "transfer").string());
    RegCloseKey(key);
    ChannelServices::SetLog(&log);
    SetZirnHost(&host);
  }

  void TearDown() override {
    SetZirnHost(nullptr);
    ChannelServices::SetLog(nullptr);
    // The library stays while an interface is alive; the tests' boards are locals and are gone by
    // now.
    FreeZirnLibrary();
    DynamicLibrary::SetLibraryFolder({});
    unsetenv("KESTO_ZIRN_BOARDS");
    unsetenv("KESTO_ZIRN_DRIVERS");
    zirn_emulator::Reset();
    std::error_code error;
    // The error_code form keeps a folder that cannot be removed from throwing out of TearDown.
    for (const fs::path& folder : {config, libraryFolder, firmwareFolder}) fs::remove_all(folder, error);
    unsetenv("KESTO_CONFIG_DIR");
  }

  void SetBoards(const std::string& types) {
    setenv("KESTO_ZIRN_BOARDS", types.c_str(), 1);
    zirn_emulator::Reset();
    zirn_emulator::ManualFields(true);
  }

  static void PutFirmware(const fs::path& folder, const std::string& name) {
    std::ofstream(folder / name) << "firmware\n";
  }

  // The firmware of every type beside the library.
  void PutAllFirmware() {
    for (const char* name : {"QuonSabr.out", "QuonSabr64.out", "QuonSabr64a.out", "pcZIRNFsqSabr.out"})
      PutFirmware(libraryFolder, name);
  }

  bool SplashShown(const std::string& text) {
    std::lock_guard guard(host.lock);
    for (const std::string& s : host.splash)
      if (s == text) return true;
    return false;
  }

  fs::path config, libraryFolder, firmwareFolder;
  RecordingLog log;
  RecordingZirnHost host;
};

}  // namespace kesto::testing
