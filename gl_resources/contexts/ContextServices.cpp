/*
 * Passes log lines to an installed writer, answering false without one, and computes texture
 * sizes. The writer is copied under the lock and called outside it, so it may itself log.
 */
#include "gl_resources/contexts/ContextServices.h"

#include <mutex>
#include <utility>

namespace kesto::gl {
namespace {

std::mutex g_logMutex;
LogWriter g_logWriter;

// Side 720 doubles up to 1024, and divisor 2 makes it 512; sides above 1024 stop at 2048 before
// the division.
int TextureSide(int side, int divisor) {
  int size = 1;
  while (size < side && size <= 1024) size *= 2;
  unsigned value = unsigned(size) / unsigned(divisor > 0 ? divisor : 1);
  return value < 32 ? 32 : int(value);
}

}  // namespace

void SetLogWriter(LogWriter writer) {
  std::lock_guard lock(g_logMutex);
  g_logWriter = std::move(writer);
}

bool WriteLog(const std::string& text, const std::string& category, int level) {
  LogWriter writer;
  {
    std::lock_guard lock(g_logMutex);
    writer = g_logWriter;
  }
  return writer ? writer(text, category, level) : false;
}

SIZE ComputeTextureSize(int width, int height, int divisor) {
  if (width < 0 || height < 0) return {};
  return {TextureSide(width, divisor), TextureSide(height, divisor)};
}

}  // namespace kesto::gl
