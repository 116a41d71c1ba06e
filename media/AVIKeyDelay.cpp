/*
 * Holds the clip property values between the dialog's controls, the clip panel and the registry.
 * Delays and the loop frame go to the panel as they change, while latency and codec wait for OnOK.
 * For a server player OnInitDialog must come before OnOK, because it loads the StoredCodec that
 * OnOK compares with.
 */
#include "media/AVIKeyDelay.h"

#include "media/ClipDevices.h"
#include "media/ClipFileView.h"
#include "media/ClipHost.h"
#include "platform/Registry.h"

namespace kesto {

CAVIKeyDelay::CAVIKeyDelay(int32_t keyDelay, int32_t audioDelay, int32_t loopFrame, CClipFileView* panel)
    : KeyDelay(keyDelay), AudioDelay(audioDelay), LoopFrame(loopFrame), InitialKeyDelay(keyDelay),
      InitialAudioDelay(audioDelay), InitialLoopFrame(loopFrame), Panel(panel) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  // When the key or its "Delay" value cannot be read, the switcher's own delay is used; a newly
  // created key starts at 0 instead.
  if (RegCreateKeyEx(HKEY_CURRENT_USER, kMatroxKey, &key, &disposition) != LONG(ERROR_SUCCESS)) {
    Latency = clipdev::SwitcherDelay();
    return;
  }
  if (disposition == REG_CREATED_NEW_KEY) {
    RegSetDword(key, "Delay", 0);
    Latency = 0;
  } else {
    DWORD delay = 0;
    Latency = RegGetDword(key, "Delay", &delay) == LONG(ERROR_SUCCESS) ? int32_t(delay) : clipdev::SwitcherDelay();
  }
  RegCloseKey(key);
}

bool CAVIKeyDelay::IsServerPlayer() const { return Panel != nullptr && Panel->IsServerPlayer(); }

void CAVIKeyDelay::OnInitDialog() {
  const double rate = ClipHost().HasMainFrame() ? ClipHost().GetFramesPerSecond() : 0.0;
  m_frameRate = rate > 0 ? rate : 30.0;
  // The device of the panel's selected entry.
  IClipControl* device = Panel != nullptr ? Panel->GetDevice() : nullptr;
  if (clipdev::IsPlugin(device)) {
    m_codecShown = m_codecEnabled = false;
    m_latencyShown = false;
    m_caption = "Clip Properties";
    return;
  }
  if (IsServerPlayer()) {
    HKEY key = nullptr;
    DWORD disposition = 0;
    StoredCodec = 0;
    if (RegCreateKeyEx(HKEY_CURRENT_USER, kFormatKey, &key, &disposition) == LONG(ERROR_SUCCESS)) {
      if (disposition == REG_CREATED_NEW_KEY) RegSetDword(key, "Type", 0);
      DWORD type = 0;
      if (RegGetDword(key, "Type", &type) == LONG(ERROR_SUCCESS)) StoredCodec = int(type);
      RegCloseKey(key);
    }
    // Any nonzero type selects DV and is then folded to 1, the form OnOK tests for: a stored 7
    // becomes 1.
    SetCodec(StoredCodec != 0);
    StoredCodec = StoredCodec != 0 ? 1 : 0;
  } else {
    m_codecEnabled = false;
  }
}

void CAVIKeyDelay::SetCodec(bool dv) {
  Mpeg2Checked = dv ? 0 : 1;
  DvChecked = dv ? 1 : 0;
}

void CAVIKeyDelay::PushDelays() {
  if (Panel != nullptr) Panel->SetDelays(KeyDelay, AudioDelay, LoopFrame);
}

void CAVIKeyDelay::OnFieldChanged(int control, double value) {
  const int32_t v = int32_t(value);
  switch (control) {
    case IdKeyDelay:
      KeyDelay = v;
      PushDelays();
      break;
    case IdAudioDelay:
      AudioDelay = v;
      PushDelays();
      break;
    case IdLoopFrame:
      LoopFrame = v;
      PushDelays();
      break;
    case IdLatency: Latency = v; break;
    default: break;
  }
}

void CAVIKeyDelay::OnOK() {
  if (IsServerPlayer()) {
    const bool toDv = StoredCodec == 0 && DvChecked;
    const bool toMpeg2 = StoredCodec == 1 && Mpeg2Checked;
    // The codec is written and the player restarted only on a real change; choosing the stored
    // codec again does neither.
    if (toDv || toMpeg2) {
      HKEY key = nullptr;
      if (RegOpenKeyEx(HKEY_CURRENT_USER, kFormatKey, &key) == LONG(ERROR_SUCCESS)) {
        RegSetDword(key, "Type", toDv ? 1 : 0);
        RegCloseKey(key);
      }
      if (Panel != nullptr) Panel->RestartPlayer();
    }
  }
  HKEY key = nullptr;
  // Opens without creating, as the constructor has normally made the key; if it cannot be opened,
  // the latency is not stored.
  if (RegOpenKeyEx(HKEY_CURRENT_USER, kMatroxKey, &key) == LONG(ERROR_SUCCESS)) {
    RegSetDword(key, "Delay", DWORD(Latency));
    RegCloseKey(key);
  }
}

void CAVIKeyDelay::OnCancel() {
  // Undoes the pushes made while editing. Latency needs no undoing, since only OnOK stores it.
  if (Panel != nullptr) Panel->SetDelays(InitialKeyDelay, InitialAudioDelay, InitialLoopFrame);
}

}  // namespace kesto
