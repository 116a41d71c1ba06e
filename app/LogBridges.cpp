/*
 * Carries log lines from the channels, the scene core and the GL layers to one shared logger. The
 * bridges end in WriteLine, which looks the logger up anew for each line.
 */
#include "app/LogBridges.h"

#include <atomic>
#include <string>

#include "app/Logger.h"
#include "gl_resources/contexts/ContextServices.h"
#include "gl_resources/textures/PoolServices.h"
#include "playout/ChannelHooks.h"
#include "scene/SceneServices.h"

namespace kesto {
namespace {

// The logger the bridges write to; a play thread that took a bridge just before it went finds none.
std::atomic<CLogger*> g_logger{nullptr};

bool WriteLine(const std::string& text, const std::string& category, int level) {
  CLogger* logger = g_logger.load();
  return logger != nullptr && logger->WriteLog(text, category, level);
}

class ChannelLog : public ChannelServices::ILog {
public:
  // WriteLine takes the text first and the category second; both are strings, so the compiler
  // would not notice a swap.
  void Write(const std::string& category, int32_t level, const std::string& text) override {
    WriteLine(text, category, level);
  }
};

class SceneLogBridge : public ISceneLog {
public:
  void Log(const std::string& category, const std::string& text) override { WriteLine(text, category, kLogRoutine); }
};

ChannelLog g_channelLog;
SceneLogBridge g_sceneLog;

}  // namespace

void InstallLogBridges(CLogger* logger) {
  // The pointer goes in before the hooks, so a new bridge finds its logger at once; on removal it
  // is cleared first, and late lines are dropped.
  g_logger.store(logger);
  const bool on = logger != nullptr;
  ChannelServices::SetLog(on ? &g_channelLog : nullptr);
  SetSceneLog(on ? &g_sceneLog : nullptr);
  gl::SetLogWriter(on ? gl::LogWriter(&WriteLine) : gl::LogWriter());
  gl::SetTextureLogging(on);
}

}  // namespace kesto
