// The modal suppressor. Entry points the program relies on:
//   int StartSuppressor()            starts it; the result (1) is the program's suppression flag
//   void StopSuppressor()            before the library is freed
//   void EnableSuppressor(int on)    1 on, 0 off
//   void SuppressClass(const char*)  a window class whose prompts are answered
// and its own question, asked for every prompt before it is shown:
//   int SuppressPrompt(const char* ownerClass, unsigned type, const char* text)
//     the prompt's default answer (the first button: OK, Abort, Yes or Retry) when it is suppressed,
//     0 when the prompt is shown. Without a class given, every class is suppressed.

#include <atomic>
#include <mutex>
#include <set>
#include <string>

#define SUPPRESSOR_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
std::mutex g_lock;
std::set<std::string> g_classes;
std::atomic<bool> g_started{false};
std::atomic<bool> g_enabled{false};

int DefaultButton(unsigned type) {
  switch (type & 0x0F) {
    case 2: return 3;          // Abort, Retry, Ignore
    case 3: case 4: return 6;  // Yes
    case 5: return 4;          // Retry
    default: return 1;         // OK
  }
}
}  // namespace

SUPPRESSOR_EXPORT int StartSuppressor() {
  g_started.store(true);
  g_enabled.store(true);
  return 1;
}

SUPPRESSOR_EXPORT void StopSuppressor() {
  g_enabled.store(false);
  g_started.store(false);
  std::lock_guard<std::mutex> lock(g_lock);
  g_classes.clear();
}

SUPPRESSOR_EXPORT void EnableSuppressor(int on) { g_enabled.store(on != 0 && g_started.load()); }

SUPPRESSOR_EXPORT void SuppressClass(const char* windowClass) {
  if (windowClass == nullptr) return;
  std::lock_guard<std::mutex> lock(g_lock);
  g_classes.insert(std::string(windowClass).substr(0, 1024));
}

SUPPRESSOR_EXPORT int SuppressPrompt(const char* ownerClass, unsigned type, const char* text) {
  (void)text;
  if (!g_enabled.load()) return 0;
  std::lock_guard<std::mutex> lock(g_lock);
  if (!g_classes.empty() && (ownerClass == nullptr || g_classes.count(ownerClass) == 0)) return 0;
  return DefaultButton(type);
}
