/*
 * Keeps the pointer to the installed playlist host and falls back to a default host while none is
 * set. The pointer is atomic, but callers go on using the returned reference after the load, so a
 * host must outlive its last use.
 */
#include "playlist/PlayListHost.h"

#include "playlist/PlayListDisplay.h"

#include <atomic>
#include <chrono>
#include <ctime>

#include "platform/Prompt.h"
#include "platform/WinTypes.h"
#include "playlist/PlayListWaits.h"

namespace kesto {
namespace {
IPlayListHost g_defaultPlayListHost;
std::atomic<IPlayListHost*> g_playListHost{nullptr};
}  // namespace

int IPlayListHost::GetPlaylistLineHeight() const { return GetLineHeight(false); }

PlayListClockTime IPlayListHost::LocalTime() const {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  const auto sinceEpoch = now.time_since_epoch();
  // Before the epoch the remainder is negative; adding 1000 brings it into 0 to 999, so -250
  // becomes 750.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count() % 1000;
  return PlayListClockTime{local.tm_hour, local.tm_min, local.tm_sec, int(ms < 0 ? ms + 1000 : ms)};
}

int IPlayListHost::ShowMessage(const std::string& text, const std::string& caption) {
  return AskUser(text, caption, MB_OK);
}

int IPlayListHost::RunWaitDialog(CPlayListWaitDialog& dialog) {
  dialog.OnClose();
  return dialog.Result();
}

IPlayListHost& PlayListHost() {
  IPlayListHost* host = g_playListHost.load();
  return host != nullptr ? *host : g_defaultPlayListHost;
}

void SetPlayListHost(IPlayListHost* host) { g_playListHost.store(host); }

}  // namespace kesto
