/*
 * Supplies the fallback answers of a clip device, which a derived device such as CAudioHardware
 * overrides where it can do more. Actions without support answer false or E_NOTIMPL, and queries
 * give fixed values. The frame rate is the exception: it comes from a source shared by the
 * process, and a device falls back on its own stored rate when that source gives none.
 */
#include <cmath>
#include <cstring>
#include <mutex>

#include "devices/clip/ClipControl.h"

namespace kesto {
namespace {
std::mutex g_rateLock;
ClipFrameRateSource g_rateSource;

std::optional<float> MainFrameRate() {
  ClipFrameRateSource source;
  {
    // The source is copied under the lock and called after its release, so a slow source does not
    // hold up SetClipFrameRateSource, and one that calls it does not deadlock.
    std::lock_guard<std::mutex> lock(g_rateLock);
    source = g_rateSource;
  }
  return source ? source() : std::nullopt;
}
}  // namespace

int MakeClipLoadFlags(bool audio, bool video, bool loop) {
  return (audio ? kClipLoadAudio : 0) | (video ? kClipLoadVideo : 0) | (loop ? kClipLoadLoop : 0);
}

void SetClipFrameRateSource(ClipFrameRateSource source) {
  std::lock_guard<std::mutex> lock(g_rateLock);
  g_rateSource = std::move(source);
}

bool CAllHardware::Clear(int) { return false; }
bool CAllHardware::Browse(std::string&) { return false; }
void CAllHardware::GetClipTitle(std::string& title) { title = "A&VI File"; }
int CAllHardware::GetDuration() { return 0; }
int CAllHardware::GetTrimIn() { return 0; }
// The last frame counted from 0, through the virtual GetDuration: a device reporting 100 frames
// gets 99, and the default duration of 0 gives -1.
int CAllHardware::GetTrimOut() { return GetDuration() - 1; }
bool CAllHardware::GetLoop() { return false; }
bool CAllHardware::SetLoopIn(int) { return false; }
int CAllHardware::GetPortCount(int) { return 1; }
int CAllHardware::GetActivePort(int) { return 1; }
bool CAllHardware::SelectPort(int, int) { return false; }
bool CAllHardware::CanBrowse() { return false; }
// True by default, like CanPlayToEnd, so a device without these abilities has to override both.
bool CAllHardware::HasTimeCode() { return true; }
bool CAllHardware::CanPlayToEnd() { return true; }
bool CAllHardware::CanLoop() { return false; }
bool CAllHardware::CanClear() { return false; }
bool CAllHardware::CanConfigure() { return false; }
HRESULT CAllHardware::TimelineAdd() { return E_NOTIMPL; }
HRESULT CAllHardware::GetClipData(CClipData*) { return E_NOTIMPL; }
HRESULT CAllHardware::SetClipData(CClipData*) { return E_NOTIMPL; }

int CAllHardware::GetDeviceNumber(const std::string&) { return 0; }
int CAllHardware::GetDeviceState(int) { return kClipDeviceNotConfigured; }
bool CAllHardware::QueryDeviceStatus(int, int) { return true; }
int CAllHardware::ParsePortText(const std::string&, int& board, int& port) {
  board = 99;
  port = 99;
  return 0;
}
int CAllHardware::GetLastError(char* buffer, int size) {
  if (buffer != nullptr && size > 0) buffer[0] = '\0';
  return 0;
}
bool CAllHardware::VerifyFile(const std::string&) { return true; }
bool CAllHardware::Shutdown(uint32_t) { return true; }
bool CAllHardware::Start(uint32_t) { return true; }
bool CAllHardware::EnableScrubbing() { return false; }
bool CAllHardware::DisableScrubbing() { return false; }
bool CAllHardware::IsScrubbing() { return false; }
int CAllHardware::GetScrubPosition() { return 0; }
bool CAllHardware::SwitchNextClip() { return false; }
bool CAllHardware::IsPlaying() { return false; }
bool CAllHardware::ClearPrevClips() { return false; }
bool CAllHardware::HardwareIsServer() { return false; }
int CAllHardware::GetSwitcherDelay() { return 0; }
bool CAllHardware::ShowBlack(bool) { return false; }
bool CAllHardware::WaitForTimecode(int, int) { return true; }

int CAllHardware::GetFrameRate() {
  if (std::optional<float> rate = MainFrameRate()) {
    m_frameRate.store(*rate);
    // Adding a half before the cut rounds to the nearest whole rate: 29.97 gives 30.47 and so 30.
    // m_pal is set only when the result is 25.
    int rounded = static_cast<int>(*rate + 0.5f);
    m_pal.store(rounded == 25 ? 1 : 0);
    return rounded;
  }
  // Without a rate from the source the last stored one is used, and m_pal stays as it was.
  return static_cast<int>(m_frameRate.load() + 0.5f);
}

}  // namespace kesto
