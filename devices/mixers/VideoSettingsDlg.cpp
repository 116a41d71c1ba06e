/*
 * Prepares a video settings dialog before it is shown and applies its values after OK. With a
 * channel whose board kind is not 1, the source is fixed to that channel and no setting is read or
 * written here. Otherwise SourceData turns the chosen source into 0 (the board's video I/O
 * register) or 1 (the SD mixer), and reading and writing both branch on it. OnInitDialog has to
 * run first, since it builds the source list the other calls look up.
 */
#include "devices/mixers/VideoSettingsDlg.h"

#include <cstdio>
#include <mutex>

#include "devices/mixers/SDMixerLib.h"
#include "playout/FrameBuffer.h"
#include "render_device/GL.h"

namespace kesto {
namespace {

std::mutex g_setterLock;
CVideoSettingsDlg::BoardVideoSetter g_setter;

std::string Format(const char* format, int value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

}  // namespace

const std::vector<std::string>& CVideoSettingsDlg::SizeItems() {
  static const std::vector<std::string> items = {"128 x 64", "256 x 128", "512 x 256"};
  return items;
}

void CVideoSettingsDlg::SetBoardVideoSetter(BoardVideoSetter setter) {
  std::lock_guard lock(g_setterLock);
  g_setter = std::move(setter);
}

bool CVideoSettingsDlg::OwnBoardChannel() const { return channel && channel->GetBoardKind() != 1; }

int32_t CVideoSettingsDlg::SourceData() const {
  // An index outside the list, such as the initial -1, counts as source 0, the board.
  if (sourceIndex < 0 || size_t(sourceIndex) >= sources.size()) return 0;
  return sources[size_t(sourceIndex)].data;
}

void CVideoSettingsDlg::OnInitDialog() {
  static const char* const kCaptions[] = {"Mixer Video Settings", "Video Region Settings", "Video Capture Settings",
                                          "Video Surface Settings"};
  caption = kind >= 0 && kind <= 3 ? kCaptions[kind] : "Video Input Settings";
  sources.clear();
  if (OwnBoardChannel()) {
    sources.push_back({Format("FB%d Vid In", channel->GetNumber()), channel->GetNumber()});
    sourceIndex = 0;
  } else {
    sources.push_back({"Video I/O", 0});
    if (IsSDMixerPresent()) sources.push_back({"SD Mixer", 1});
    // An index kept from an earlier showing may lie past the list: 1 without an SD mixer becomes
    // 0.
    if (sourceIndex >= int32_t(sources.size())) sourceIndex = int32_t(sources.size()) - 1;
  }
  const bool surface = kind == kVideoRegion || kind == kVideoSurface;
  transparencyEnabled = surface && transparencyAllowed;
  // Comes after the list is rebuilt, because SourceData looks the index up there.
  if (!OwnBoardChannel()) ReadSettings();
  if (surface && transparencyAllowed) {
    // -1 means no size was chosen yet and becomes "256 x 128"; a size set by the caller stays.
    if (sizeIndex == -1) sizeIndex = 1;
    sizeEnabled = true;
    sizeVisible = true;
  } else {
    sizeEnabled = false;
    sizeVisible = surface;
  }
}

void CVideoSettingsDlg::ReadSettings() {
  if (SourceData() == 0) {
    CGL* device = m_device ? m_device : GL(kQuonDevice);
    unsigned long value = 0;
    // When the register cannot be read, the caller's values stay as they were.
    if (device && device->VideoIOCSR(&value)) {
      keyCapture = (value & kKeyCaptureCsrBit) != 0;
      videoShaping = (value & kShapingCsrBit) != 0;
    }
    return;
  }
  CSDMixerLib* mixer = MainSDMixer();
  if (!IsSDMixerPresent() || !mixer) return;
  mixer->GetKeyCapture(&keyCapture);
  mixer->GetVideoShaping(&videoShaping);
}

void CVideoSettingsDlg::OnSourceChanged(int32_t index) {
  sourceIndex = index;
  if (OwnBoardChannel()) return;
  ReadSettings();
}

void CVideoSettingsDlg::OnOK() {
  if (OwnBoardChannel()) return;
  const int32_t source = SourceData();
  if (CSDMixerLib* mixer = MainSDMixer(); mixer && IsSDMixerPresent()) {
    // Done for source 0 as well, which switches these outputs off.
    const bool on = source != 0;
    if (kind == kMixer) {
      mixer->SetOutputEnable(2, on);
    } else {
      mixer->SetOutputEnable(0, on);
      mixer->SetOutputEnable(1, on);
    }
    if (source != 0) {
      mixer->SetKeyCapture(keyCapture);
      mixer->SetVideoShaping(videoShaping);
    }
  }
  if (source != 0) return;
  // Copied under the lock but called after its release, so a setter that itself calls
  // SetBoardVideoSetter does not deadlock.
  BoardVideoSetter setter;
  {
    std::lock_guard lock(g_setterLock);
    setter = g_setter;
  }
  if (setter) {
    setter(keyCapture, videoShaping);
    return;
  }
  CGL* device = m_device ? m_device : GL(kQuonDevice);
  unsigned long value = 0;
  if (!device || !device->VideoIOCSR(&value)) return;
  // Bit 11 alone carries key capture: 0x80 becomes 0x880 when it is on. Shaping goes through its
  // own call below.
  value = keyCapture ? (value | kKeyCaptureCsrBit) : (value & ~kKeyCaptureCsrBit);
  device->VideoIOCSR(value, vlmBitopSet);
  device->VideoIOShaperEnable(videoShaping);
}

}  // namespace kesto
