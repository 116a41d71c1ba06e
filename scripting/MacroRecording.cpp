#include "scripting/MacroRecording.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "platform/Logger.h"
#include "scripting/ScriptSite.h"

namespace kesto {
namespace {

IMacroShotBox* g_shotBox = nullptr;
std::vector<CVirtualDispatchLink*> g_links;
bool g_switchingLinks = false;

constexpr uint32_t kGeneralFailure = 0x80004005;
constexpr uint32_t kAlreadyOrNotRegistered = 0xA001F200;

// The checks the library's functions share: host, macros on, shot box.
uint32_t CheckMacroEngine() {
  if (GetScriptSite() == nullptr) return kMacroErrNoEngine;
  if (!GetMacrosEnabled()) return kMacroErrDisabled;
  if (g_shotBox == nullptr) return kMacroErrNoShotBox;
  return 0;
}

}  // namespace

void SetMacroShotBox(IMacroShotBox* shotBox) { g_shotBox = shotBox; }
IMacroShotBox* GetMacroShotBox() { return g_shotBox; }

namespace macros {

bool IsMacroRecording() {
  return GetScriptSite() != nullptr && GetMacrosEnabled() && g_shotBox != nullptr && g_shotBox->IsRecording();
}

uint32_t RecordMacroLine(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  const int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string line;
  if (length > 0) {
    line.resize(size_t(length) + 1);
    std::vsnprintf(line.data(), line.size(), format, args);
    line.resize(size_t(length));
  }
  va_end(args);
  return RecordMacroText(std::move(line));
}

uint32_t RecordMacroText(std::string line) {
  uint32_t result = 0;
  if (GetScriptSite() == nullptr) {
    result = kMacroErrNoEngine;
  } else if (!GetMacrosEnabled()) {
    result = kMacroErrDisabled;
  } else if (g_shotBox == nullptr || !g_shotBox->IsRecording()) {
    result = kMacroErrNotRecording;
  }
  const bool recording = result == 0;
  IMacroEngineHost& host = GetMacroEngineHost();
  const bool logging = host.IsLogging();
  if (!logging && !recording) return result;
  if (logging) result = host.WriteLog("Macros", LOG_LEVEL_ROUTINE, line) ? 0 : kGeneralFailure;
  if (!recording) return result;
  // A line cut short would not replay, so lines are never cut; each ends with CR LF unless the text
  // already holds one (a block of several lines).
  if (!line.empty() && line.find("\r\n") == std::string::npos) line += "\r\n";
  if (IsMacroRunning()) return kMacroErrExecuting;  // a running macro's own actions are never recorded
  if (!g_shotBox->IsRecording()) return kMacroErrNotRecording;
  for (CVirtualDispatchLink* link : std::vector<CVirtualDispatchLink*>(g_links)) link->LineRecorded(line);
  g_shotBox->AppendRecordedLine(line);
  return 0;
}

uint32_t RegisterRecordingLink(CVirtualDispatchLink* link) {
  if (uint32_t check = CheckMacroEngine(); check != 0) return check;
  if (link == nullptr || std::find(g_links.begin(), g_links.end(), link) != g_links.end())
    return kAlreadyOrNotRegistered;
  g_links.push_back(link);
  return 0;
}

uint32_t UnregisterRecordingLink(CVirtualDispatchLink* link) {
  // A link goes from the list even after the engine has gone: nothing may keep a pointer to it.
  auto found = std::find(g_links.begin(), g_links.end(), link);
  const bool registered = found != g_links.end();
  if (registered) g_links.erase(found);
  if (uint32_t check = CheckMacroEngine(); check != 0) return check;
  return registered ? 0 : kAlreadyOrNotRegistered;
}

void SwitchRecordingLinks(bool on) {
  if (g_switchingLinks) return;
  g_switchingLinks = true;
  for (CVirtualDispatchLink* link : std::vector<CVirtualDispatchLink*>(g_links)) link->SetRecording(on);
  g_switchingLinks = false;
}

const std::vector<CVirtualDispatchLink*>& RecordingLinks() { return g_links; }

}  // namespace macros

SceneMacroRecorder::SceneMacroRecorder() { SetMacroRecorder(this); }
SceneMacroRecorder::~SceneMacroRecorder() { SetMacroRecorder(nullptr); }

}  // namespace kesto
