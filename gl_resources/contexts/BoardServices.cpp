/*
 * Holds the board device pattern and the hooks that other parts install, and opens board devices
 * by number. One mutex guards all these settings. The make and notify functions copy their hook
 * under the lock and call the copy after releasing it; with no hook installed they return null or
 * do nothing.
 */
#include "gl_resources/contexts/BoardServices.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <mutex>
#include <utility>

namespace kesto::gl {
namespace {

std::mutex g_mutex;
std::string g_pattern = "/dev/obel%d";
BoardAnimationFactory g_animationFactory;
BoardMixerFactory g_mixerFactory;
std::function<void()> g_resetHandler;

}  // namespace

void SetBoardDevicePattern(const std::string& pattern) {
  std::lock_guard lock(g_mutex);
  g_pattern = pattern;
}

std::string BoardDevicePattern() {
  std::lock_guard lock(g_mutex);
  return g_pattern;
}

std::string BoardDevicePath(int boardNumber) {
  // The number is put in by hand: the pattern is a setting, never a format string.
  const std::string pattern = BoardDevicePattern();
  const size_t at = pattern.find("%d");
  // Refuses a pattern with no "%d" or with another percent sign before or after it. "/dev/obel%d"
  // with board 2 gives "/dev/obel2".
  if (at == std::string::npos || pattern.find('%', at + 2) != std::string::npos ||
      pattern.find('%') != at)
    return {};
  return pattern.substr(0, at) + std::to_string(boardNumber) + pattern.substr(at + 2);
}

int OpenBoardDevice(int boardNumber) {
  const std::string path = BoardDevicePath(boardNumber);
  if (path.empty()) return kInvalidBoardHandle;
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return kInvalidBoardHandle;
  // Fails at once instead of waiting when another opener holds the lock. The lock lasts until the
  // descriptor is closed, so the handle must stay open while the board is in use.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return kInvalidBoardHandle;
  }
  return fd;
}

void CloseBoardDevice(int handle) {
  if (handle >= 0) ::close(handle);
}

void SetBoardAnimationFactory(BoardAnimationFactory factory) {
  std::lock_guard lock(g_mutex);
  g_animationFactory = std::move(factory);
}

void SetBoardMixerFactory(BoardMixerFactory factory) {
  std::lock_guard lock(g_mutex);
  g_mixerFactory = std::move(factory);
}

std::unique_ptr<IBoardFieldAnimation> MakeBoardAnimation(int channels, int boardCount) {
  BoardAnimationFactory factory;
  {
    // Copied so the factory runs unlocked; the mutex is not recursive, and a factory that called a
    // setter here would otherwise deadlock.
    std::lock_guard lock(g_mutex);
    factory = g_animationFactory;
  }
  return factory ? factory(channels, boardCount) : nullptr;
}

std::unique_ptr<IBoardMixer> MakeBoardMixer(CQuonGLContext* context) {
  BoardMixerFactory factory;
  {
    std::lock_guard lock(g_mutex);
    factory = g_mixerFactory;
  }
  return factory ? factory(context) : nullptr;
}

void SetBoardResetHandler(std::function<void()> handler) {
  std::lock_guard lock(g_mutex);
  g_resetHandler = std::move(handler);
}

void NotifyBoardReset() {
  std::function<void()> handler;
  {
    std::lock_guard lock(g_mutex);
    handler = g_resetHandler;
  }
  if (handler) handler();
}

}  // namespace kesto::gl
