/*
 * Holds the process-wide slots through which channels reach the services around them. Setters
 * store a raw pointer or function, getters hand back the current one, and null means nothing is
 * installed. Each slot is a separate atomic, so a change to one is not synchronised with the
 * others. Log and DebugOutput call their target themselves instead of handing it out.
 */
#include "playout/ChannelHooks.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "gl_resources/contexts/QuonGLContext.h"

namespace kesto::ChannelServices {
namespace {

// The atomics cover the pointers only: storing null does not wait for a caller that already loaded
// the old object.
std::atomic<IChannelMainFrame*> g_mainFrame{nullptr};
std::atomic<IChannelEvents*> g_events{nullptr};
std::atomic<ILog*> g_log{nullptr};
std::atomic<IBoardContextMaker*> g_boardMaker{nullptr};
std::atomic<IClipDevice*> g_clipDevice{nullptr};
std::atomic<IClipElements*> g_clipElements{nullptr};
std::atomic<SceneImageMaker> g_sceneImageMaker{nullptr};
std::atomic<ClockManagerMaker> g_clockMaker{nullptr};
std::atomic<TransportMaker> g_transportMaker{nullptr};
std::atomic<CutTransitionsMaker> g_cutsMaker{nullptr};
std::atomic<DebugWriter> g_debugWriter{nullptr};

}  // namespace

void SetApplicationMainFrame(IChannelMainFrame* frame) { g_mainFrame.store(frame); }
IChannelMainFrame* ApplicationMainFrame() { return g_mainFrame.load(); }
void SetChannelEvents(IChannelEvents* events) { g_events.store(events); }
IChannelEvents* ChannelEvents() { return g_events.load(); }
void SetLog(ILog* log) { g_log.store(log); }
// Only a snapshot, so Log tests the writer again.
bool IsLogging() { return g_log.load() != nullptr; }

void Log(const char* category, int32_t level, const char* format, ...) {
  // Loaded once, so a SetLog(nullptr) after the test cannot turn the later Write into a null call.
  ILog* log = g_log.load();
  if (!log) return;
  char text[1024];
  va_list args;
  va_start(args, format);
  // Bounded by the buffer: a 1500-character line reaches the writer as its first 1023 characters
  // plus the terminator.
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  log->Write(category, level, text);
}

void SetClipDevice(IClipDevice* device) { g_clipDevice.store(device); }
IClipDevice* ClipDevice() { return g_clipDevice.load(); }
void SetClipElements(IClipElements* clips) { g_clipElements.store(clips); }
IClipElements* ClipElements() { return g_clipElements.load(); }
void SetSceneImageMaker(SceneImageMaker maker) { g_sceneImageMaker.store(maker); }
SceneImageMaker GetSceneImageMaker() { return g_sceneImageMaker.load(); }
void SetDebugWriter(DebugWriter writer) { g_debugWriter.store(writer); }

void DebugOutput(const char* text) {
  if (DebugWriter writer = g_debugWriter.load()) {
    writer(text);
  } else {
    // fputs adds no newline, so callers supply their own.
    std::fputs(text, stderr);
  }
}

void SetBoardContextMaker(IBoardContextMaker* maker) { g_boardMaker.store(maker); }
IBoardContextMaker* BoardContextMaker() { return g_boardMaker.load(); }
void SetClockManagerMaker(ClockManagerMaker maker) { g_clockMaker.store(maker); }
ClockManagerMaker GetClockManagerMaker() { return g_clockMaker.load(); }
void SetTransportMaker(TransportMaker maker) { g_transportMaker.store(maker); }
void SetCutTransitionsMaker(CutTransitionsMaker maker) { g_cutsMaker.store(maker); }
CutTransitionsMaker GetCutTransitionsMaker() { return g_cutsMaker.load(); }
TransportMaker GetTransportMaker() { return g_transportMaker.load(); }

}  // namespace kesto::ChannelServices
