/*
 * Returns the version texts compiled in and keeps one process-wide model name under a lock.
 * GetModelName writes as well as reads, so asking about a known model changes what
 * CurrentModelName gives everyone.
 */
#include "app/VersionStrings.h"

#include <mutex>

#ifndef KESTO_FILE_VERSION
#define KESTO_FILE_VERSION "Version 0.1"
#endif
#ifndef KESTO_VERSION_COMMENTS
#define KESTO_VERSION_COMMENTS "Build 692"
#endif

namespace kesto {

std::string ProgramFileVersion() { return KESTO_FILE_VERSION; }
std::string ProgramVersionComments() { return KESTO_VERSION_COMMENTS; }

namespace {
std::mutex g_modelLock;
std::string g_modelName;
}  // namespace

std::string GetModelName(int model) {
  static const char* const kNames[] = {"Pinnet", "Sorrel", "Tarq", "Sr200", "Dorn", "Pinnet HD/SD",
                                       "OEM", "Sr150", "Sorrel2", "Tarq2", "Vanta2"};
  std::lock_guard<std::mutex> lock(g_modelLock);
  // Model 4 gives "Dorn"; asking for 50 next still gives "Dorn".
  if (model >= 0 && model < int(std::size(kNames))) g_modelName = kNames[model];
  else if (model == 99) g_modelName = "Offline";
  return g_modelName;
}

std::string CurrentModelName() {
  std::lock_guard<std::mutex> lock(g_modelLock);
  return g_modelName;
}

}  // namespace kesto
