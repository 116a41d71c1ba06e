/*
 * Keeps the process-wide settings and hook pointers through which the scene core reaches the
 * subsystems above it. Other code installs a hook with a setter, and the functions here forward to
 * it or give a neutral result while it is null. Single values and hook pointers are atomics, so
 * they can be read from several threads without a lock, while the version and build strings share
 * a mutex. Log and macro text is formatted here before it is handed on as a finished string.
 * Element values go to the installed property system, or to a list inside the object when there is
 * none.
 */
#include "scene/SceneServices.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <vector>

namespace kesto {

namespace {
std::atomic<int32_t> g_defaultLength{151};
std::atomic<int32_t> g_defaultInterpolation{0};
std::atomic<bool> g_playout{false};
std::atomic<IMacroRecorder*> g_macro{nullptr};
std::atomic<IRenderHooks*> g_render{nullptr};
std::atomic<IApplicationHooks*> g_app{nullptr};
std::atomic<bool> g_keyReleasesGpi{false};
std::atomic<int32_t> g_renderingMode{-1};
std::atomic<IApplicationEvents*> g_events{nullptr};
std::atomic<ISceneLog*> g_log{nullptr};
std::atomic<IElementProperties*> g_properties{nullptr};
std::mutex g_versionLock;
std::string g_version, g_build;

// Formats in two passes: the first only measures, the second writes. For "%d" with 151 the
// measured length is 3, the buffer takes 4 bytes for the terminator, and the string keeps 3.
std::string FormatV(const char* format, va_list args) {
  va_list copy;
  // Measuring uses up a va_list, so it runs on a copy and leaves args fresh for the second pass.
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  // Zero means empty text and a negative count a formatting error; both give an empty string.
  if (n <= 0) return {};
  std::vector<char> buf(size_t(n) + 1);
  std::vsnprintf(buf.data(), buf.size(), format, args);
  return std::string(buf.data(), size_t(n));
}
}  // namespace

namespace SceneSettings {
int32_t DefaultAnimLength() { return g_defaultLength.load(); }
void SetDefaultAnimLength(int32_t frames) {
  if (frames >= 0 && frames < 1000000) g_defaultLength.store(frames);
}
int32_t DefaultInterpolation() { return g_defaultInterpolation.load(); }
void SetDefaultInterpolation(int32_t mode) { g_defaultInterpolation.store(mode); }
bool IsPlayoutMode() { return g_playout.load(); }
void SetPlayoutMode(bool on) { g_playout.store(on); }
bool KeyReleasesGpiPause() { return g_keyReleasesGpi.load(); }
void SetKeyReleasesGpiPause(bool on) { g_keyReleasesGpi.store(on); }
int32_t DefaultRenderingMode() {
  const int32_t mode = g_renderingMode.load();
  // The replacement is made on reading only, so g_renderingMode itself still holds 3.
  return mode == 3 ? 0 : mode;
}
void SetDefaultRenderingMode(int32_t mode) { g_renderingMode.store(mode); }
std::string VersionText() {
  // The returned copy is made before the lock is released, so a concurrent SetVersionAndBuild
  // cannot change the string midway.
  std::lock_guard lock(g_versionLock);
  return g_version;
}
std::string BuildText() {
  std::lock_guard lock(g_versionLock);
  return g_build;
}
void SetVersionAndBuild(const std::string& version, const std::string& build) {
  std::lock_guard lock(g_versionLock);
  g_version = version;
  g_build = build;
}
}  // namespace SceneSettings

void SetMacroRecorder(IMacroRecorder* recorder) { g_macro.store(recorder); }

bool IsMacroRecording() {
  IMacroRecorder* r = g_macro.load();
  return r && r->IsMacroRecording();
}

// Sends the line whenever a recorder is installed, without asking IsMacroRecording. No line ending
// is added, so the caller's format must supply the CR LF.
void RecordMacroLine(const char* format, ...) {
  IMacroRecorder* r = g_macro.load();
  if (!r) return;
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string line;
  if (n > 0) {
    std::vector<char> buf(size_t(n) + 1);
    std::vsnprintf(buf.data(), buf.size(), format, args);
    line.assign(buf.data(), size_t(n));
  }
  va_end(args);
  r->RecordMacroLine(line);
}

void SetRenderHooks(IRenderHooks* hooks) { g_render.store(hooks); }
IRenderHooks* GetRenderHooks() { return g_render.load(); }
void SetApplicationHooks(IApplicationHooks* hooks) { g_app.store(hooks); }
IApplicationHooks* GetApplicationHooks() { return g_app.load(); }

void SetApplicationEvents(IApplicationEvents* events) { g_events.store(events); }

namespace {
std::atomic<IGlobalGpiTable*> g_globalGpis{nullptr};
}  // namespace
void SetGlobalGpiTable(IGlobalGpiTable* table) { g_globalGpis.store(table); }
IGlobalGpiTable* GetGlobalGpiTable() { return g_globalGpis.load(); }
void FireKestoEventEx(int32_t event, const Variant& argument) {
  // One load into a local makes the null test and the call use the same pointer, even if the sink
  // is replaced in between.
  if (IApplicationEvents* e = g_events.load()) e->FireKestoEventEx(event, argument);
}
void FireKestoSceneEvent(int32_t event, CSceneElements* record) {
  if (IApplicationEvents* e = g_events.load()) e->FireKestoEvent(event, record);
}
void FireTransitionNotice(int32_t channel, int32_t serial, const std::string& name, int32_t kind) {
  if (IApplicationEvents* e = g_events.load()) e->FireKestoTransition(channel, serial, name, kind);
}

void SetSceneLog(ISceneLog* log) { g_log.store(log); }

namespace {
std::atomic<ISceneLogTiming*> g_logTiming{nullptr};
}  // namespace
void SetSceneLogTiming(ISceneLogTiming* timing) { g_logTiming.store(timing); }
std::unique_ptr<IScenePassTimer> StartScenePassTimer() {
  ISceneLogTiming* timing = g_logTiming.load();
  return timing ? timing->StartPass() : nullptr;
}
void SceneLog(const char* category, const char* format, ...) {
  ISceneLog* log = g_log.load();
  // Leaving before FormatV spares the formatting cost when no sink is set.
  if (!log) return;
  va_list args;
  va_start(args, format);
  std::string text = FormatV(format, args);
  va_end(args);
  log->Log(category, text);
}

void SetElementProperties(IElementProperties* properties) { g_properties.store(properties); }
IElementProperties* GetElementProperties() { return g_properties.load(); }

bool CElementPropertyValues::Get(CPrimitive* element, const std::string& name, Variant& out) const {
  // An installed property system has the final word: if it answers false, m_values is not
  // searched.
  if (IElementProperties* p = GetElementProperties()) return p->GetProperty(element, name, out);
  for (const auto& [key, value] : m_values)
    if (key == name) {
      out = value;
      return true;
    }
  return false;
}

void CElementPropertyValues::Set(CPrimitive* element, const std::string& name, const Variant& value) {
  if (IElementProperties* p = GetElementProperties()) {
    p->SetProperty(element, name, value);
    return;
  }
  // Overwriting a value already held keeps names unique, so the first match in Get is the only
  // one.
  for (auto& [key, v] : m_values)
    if (key == name) {
      v = value;
      return;
    }
  m_values.emplace_back(name, value);
}

}  // namespace kesto
