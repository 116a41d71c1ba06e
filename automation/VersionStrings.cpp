/*
 * Supplies the version texts compiled into the program, splits them into numbers and keeps one
 * process-wide model name. The texts come from macros that the build may define, with defaults
 * here. Parsing keeps no state, while the model name is shared between threads under one lock.
 */
#include "automation/VersionStrings.h"

#include <cctype>
#include <cstdlib>
#include <mutex>

#ifndef KESTO_FILE_VERSION
#define KESTO_FILE_VERSION "Version 0.1"
#endif
#ifndef KESTO_VERSION_COMMENTS
#define KESTO_VERSION_COMMENTS "Build 692"
#endif

namespace kesto {

namespace {

// The integer at the start of text, or fallback when there is none.
int LeadingInt(const std::string& text, int fallback) {
  size_t digits = 0;
  while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits]))) ++digits;
  // Only leading digits count: "5 beta" gives 5, while a sign or a space in front gives the
  // fallback.
  if (digits == 0) return fallback;
  return std::atoi(text.substr(0, digits).c_str());
}

std::mutex g_modelLock;
std::string g_modelName;
}  // namespace

std::string ProgramFileVersion() { return KESTO_FILE_VERSION; }
std::string ProgramVersionComments() { return KESTO_VERSION_COMMENTS; }

void ParseVersionNumbers(const std::string& fileVersion, const std::string& comments, int& major, int& minor,
                         int& build) {
  major = 0;
  minor = 0;
  build = 692;
  if (size_t space = comments.find(' '); space != std::string::npos) build = LeadingInt(comments.substr(space + 1), build);
  size_t point = fileVersion.find('.');
  if (point == std::string::npos) return;
  // Searches backwards from the point, so "Version 6.5 beta 2" is cut at the space before the 6
  // and gives major 6, minor 5.
  size_t space = fileVersion.rfind(' ', point);
  if (space == std::string::npos) return;
  major = LeadingInt(fileVersion.substr(space + 1, point - space - 1), 0);
  minor = LeadingInt(fileVersion.substr(point + 1), 0);
}

std::string GetModelName(int model) {
  // The model number is the index, so inserting a name would renumber those after it.
  static const char* const kNames[] = {"Pinnet", "Sorrel", "Tarq", "Sr200", "Dorn", "Pinnet HD/SD",
                                       "OEM", "Sr150", "Sorrel2", "Tarq2", "Vanta2"};
  std::lock_guard<std::mutex> lock(g_modelLock);
  if (model >= 0 && model < int(std::size(kNames))) g_modelName = kNames[model];
  else if (model == 99) g_modelName = "Offline";
  // The copy is made while the lock is still held.
  return g_modelName;
}

std::string CurrentModelName() {
  std::lock_guard<std::mutex> lock(g_modelLock);
  return g_modelName;
}

}  // namespace kesto
