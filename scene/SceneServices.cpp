#include "scene/SceneServices.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <vector>

namespace kesto {

namespace {
std::atomic<int32_t> g_defaultLength{151};
std::atomic<int32_t> g_defaultInterpolation{0};
std::atomic<bool> g_playout{false};
std::atomic<IMacroRecorder*> g_macro{nullptr};
std::atomic<IRenderHooks*> g_render{nullptr};
std::atomic<IApplicationHooks*> g_app{nullptr};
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
}  // namespace SceneSettings

void SetMacroRecorder(IMacroRecorder* recorder) { g_macro.store(recorder); }

bool IsMacroRecording() {
  IMacroRecorder* r = g_macro.load();
  return r && r->IsMacroRecording();
}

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

}  // namespace kesto
