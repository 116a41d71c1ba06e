// The pause points of a board play: delays counted down frame by frame, key pauses released by the
// operator, GPI pauses released by a GPI input, and GPI outputs fired on the way.
#include <cstdio>
#include <string>

#include "playout/ChannelHooks.h"
#include "playout/FrameBuffer.h"
#include "scene/GpiManager.h"
#include "scene/SceneServices.h"

namespace kesto {

namespace {

constexpr int32_t kPauseKey = 1;
constexpr int32_t kPauseDelay = 2;
constexpr int32_t kPauseGpiInput = 3;
constexpr int32_t kPauseHold = 4;
constexpr int32_t kPauseGpiOutput = 5;
constexpr DWORD kPauseWaitStepMs = 3;

std::string DelayRemaining(int32_t frames) {
  char text[64];
  std::snprintf(text, sizeof text, "Paused for Delay. %d Frames Remain", frames);
  return text;
}

}  // namespace

bool CFrameBuffer::ReleaseHeldPause() {
  if (!m_pauseWaiting.load()) return false;
  m_pauseReleased.store(true);
  SetEvent(m_pauseReleaseEvent);
  return true;
}

HANDLE CFrameBuffer::BeginGPIPause(const PAUSETABLE* entry) {
  IChannelMainFrame* frame = GetChannelMainFrame();
  IGpiManager* gpi = frame ? frame->GetGpiManager() : nullptr;
  if (!entry || !gpi) return nullptr;
  if (entry->kind == kPauseGpiOutput) {
    gpi->FireGPIOutput(entry->value, 0);
    return nullptr;
  }
  if (entry->kind != kPauseGpiInput) return nullptr;
  m_pauseCountdown.store(-1);
  CGpiPin* pin = gpi->FindGPI(entry->value);
  m_pausePin.store(pin);
  HANDLE event = pin ? static_cast<HANDLE>(gpi->GetPauseEvent(pin)) : nullptr;
  SetPauseHold(true);
  ShowStatusText("Paused for GPI " + std::to_string(entry->value));
  return event;
}

bool CFrameBuffer::HandlePause(const PAUSETABLE* entry) {
  if (!entry) return true;
  const bool pending = entry == m_pendingPause.load();
  const bool held = pending && m_pauseHeld.load();
  IChannelMainFrame* frame = GetChannelMainFrame();
  IGpiManager* gpi = frame ? frame->GetGpiManager() : nullptr;
  bool over = false;
  bool waits = false;  // a direct call waits for a release
  HANDLE gpiEvent = nullptr;
  switch (entry->kind) {
    case kPauseDelay: {
      const int32_t countdown = m_pauseCountdown.load();
      if (countdown > 0) {
        if (countdown % 5 == 0) ShowStatusText(DelayRemaining(countdown));
        m_pauseCountdown.store(countdown - 1);
      } else {
        m_pauseCountdown.store(entry->value > 0 ? entry->value : 0);
        if (pending) m_pauseHeld.store(true);
        ShowStatusText("Paused for Delay");
      }
      over = m_pauseCountdown.load() == 0;
      break;
    }
    case kPauseHold:
      break;  // holds until the play is stopped or continued by other means
    case kPauseGpiInput:
      if (held && gpi) {
        over = gpi->IsPauseReleased(m_pausePin.load()) || m_pauseReleased.exchange(false);
        break;
      }
      if (held) {
        over = m_pauseReleased.exchange(false);  // without GPI: continue or abort
        break;
      }
      m_pauseWaiting.store(true);  // before anything shows the pause, so a release is never lost
      gpiEvent = BeginGPIPause(entry);
      if (!gpi) {
        // Without a GPI manager the pause waits for a continue or an abort.
        m_pauseCountdown.store(-1);
        SetPauseHold(true);
        ShowStatusText("Paused for GPI " + std::to_string(entry->value));
      }
      if (pending) m_pauseHeld.store(true);
      waits = !pending;
      break;
    case kPauseGpiOutput:
      if (held) break;
      BeginGPIPause(entry);
      over = true;
      break;
    default:  // a key
      if (held) {
        over = m_pauseReleased.exchange(false);
        break;
      }
      m_pauseWaiting.store(true);
      m_pauseCountdown.store(-1);
      SetPauseHold(true);
      if (pending) m_pauseHeld.store(true);
      ShowStatusText("Paused for Keypress");
      waits = !pending;
      break;
  }
  if (pending) {
    if (!over && !IsAborted()) return false;
    m_pauseHeld.store(false);
    m_pendingPause.store(nullptr);
  } else if (!over && !waits) {
    return false;
  } else if (!over) {
    // The direct wait: on the GPI's pause event, or on the release event, in short steps that let the
    // abort flag and the continue request through.
    const bool keyReleasesGpi = gpiEvent && SceneSettings::KeyReleasesGpiPause();
    while (!IsAborted()) {
      if (gpiEvent) {
        if (WaitForSingleObject(gpiEvent, kPauseWaitStepMs) == WAIT_OBJECT_0) break;
        if (keyReleasesGpi && m_pauseReleased.exchange(false)) break;
        continue;
      }
      if (m_pauseReleased.exchange(false) || IsContinueRequested()) break;
      WaitForSingleObject(m_pauseReleaseEvent, kPauseWaitStepMs);
    }
    if (gpiEvent && gpi) gpi->ReleasePauseEvent(m_pausePin.load());
  }
  m_pauseWaiting.store(false);
  m_pauseReleased.store(false);
  m_pausePin.store(nullptr);
  SetPauseHold(false);
  ShowStatusText("");
  m_pauseCountdown.store(0);
  if (!IsAborted() && entry->frame == 0 && !pending) PlayPendingClip(false, -1);
  return true;
}

bool CFrameBuffer::PauseCallback(const PAUSETABLE* entry, CFrameBuffer* channel) {
  if (!channel) return true;
  const bool over = channel->HandlePause(entry);
  if (channel->IsAborted()) channel->SignalBoardAbort();
  return over;
}

bool CFrameBuffer::ResumePause(const PAUSETABLE* entry) {
  if (entry) m_pendingPause.store(entry);
  if (const PAUSETABLE* pending = m_pendingPause.load()) return HandlePause(pending);
  ShowStatusText("");
  m_pauseHeld.store(false);
  return true;
}

}  // namespace kesto
