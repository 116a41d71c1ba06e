/*
 * Models the transport bar: builds its buttons, tracks the shown frame and rate, and turns button
 * commands into time changes. Frames and rates arrive as hub messages and reach the change
 * listener through SetTime and SetFrameRate. A button handler sets the bar's own time first, then
 * tells the time host, then the play actions. Hub, host and actions may each be absent, and the
 * bar then skips that step.
 */
#include "playout/TransportCtrl.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "playout/TransportMgr.h"

namespace kesto {

namespace {

std::atomic<ITransportTimeHost*> g_timeHost{nullptr};

// Tool bar 201, in order; 0 is a separator.
constexpr UINT kToolBar201[] = {32910, 32911, 32912, 32914, 32909, 32905, 32913, 32906, 32907, 32908,
                                0,     32916, 32917, 32918, 32919, 0,     32920};
constexpr int32_t kBarOverhead = 8;
constexpr int32_t kSeparatorWidth = 8;

}  // namespace

void SetTransportTimeHost(ITransportTimeHost* host) { g_timeHost.store(host); }
ITransportTimeHost* TransportTimeHost() { return g_timeHost.load(); }

// Lays out the buttons, then connects: the handlers are on the hub before the host and the
// transports learn the receiver id. Without a hub the id stays 0 and neither is told.
CTransportCtrl::CTransportCtrl() : CControlBar(kBarId) {
  int32_t image = 0;
  int32_t timeCodeIndex = -1;
  for (UINT command : kToolBar201) {
    BarButton button;
    button.command = command;
    // Separators take no image, so the 17 entries use images 0 to 14, one full set, and the first
    // ten buttons have an image equal to their index.
    if (command != 0) button.image = image++;
    if (command == kFirstTimeCodeButton) timeCodeIndex = int32_t(buttons.size());
    buttons.push_back(button);
  }
  // The time code lies over the buttons from 32916 on, which are disabled; the last one is hidden.
  m_buttonsBeforeTimeCode = timeCodeIndex - 1;
  for (size_t i = size_t(timeCodeIndex); i < buttons.size(); ++i) buttons[i].indeterminate = buttons[i].command != 0;
  buttons.back().hidden = true;
  for (BarButton& button : buttons) button.check = button.command == kPlayButton;
  for (int32_t i = 0; i < kImagesPerSet; ++i) bitmaps.push_back(kToolBarId);
  // The time code is as wide as the item of 32916 widened by half its width and four widths.
  const int32_t timeCodeWidth = buttonSize.cx + buttonSize.cx / 2 + 4 * buttonSize.cx;
  // With 23-pixel buttons the time code takes 23 + 11 + 92 = 126 pixels and the bar 10 * 23 + 8 +
  // 126 + 8 = 372.
  width = m_buttonsBeforeTimeCode * buttonSize.cx + kSeparatorWidth + timeCodeWidth + kBarOverhead;
  text = "Transport Control";
  if (MessageHub* hub = GetMessageHub()) {
    m_receiver = hub->AddReceiver("Transport Control");
    hub->SetHandler(m_receiver, kMsgTransportFrame, [this](Message& m) {
      SetTime(int32_t(m.lParam));
      return LRESULT(1);
    });
    hub->SetHandler(m_receiver, kMsgTransportFrameRate, [this](Message& m) {
      if (const float* rate = m.block.Get<float>()) SetFrameRate(*rate);
      return LRESULT(1);
    });
  }
  if (ITransportTimeHost* host = TransportTimeHost(); host && m_receiver) SetFrameRate(host->RegisterTimeWindow(m_receiver));
  if (m_receiver) SetTransportBar(m_receiver);
}

CTransportCtrl::~CTransportCtrl() {
  if (!m_receiver) return;
  if (ITransportTimeHost* host = TransportTimeHost()) host->UnregisterTimeWindow(m_receiver);
  // A bar made later may have taken the place already, so only this bar's own id is cleared.
  if (TransportBar() == m_receiver) SetTransportBar(0);
  if (MessageHub* hub = GetMessageHub()) hub->RemoveReceiver(m_receiver);
}

void CTransportCtrl::Changed() {
  if (m_listener) m_listener();
}

void CTransportCtrl::SetTime(int32_t frame) {
  if (frame == m_frame) return;
  m_frame = frame;
  Changed();
}

void CTransportCtrl::SetFrameRate(float rate) {
  // The negated test refuses NaN along with zero and negative rates.
  if (!(rate > 0.0f) || rate == m_frameRate) return;
  m_frameRate = rate;
  Changed();
}

LRESULT CTransportCtrl::OnTimeEntered(int32_t frame) {
  ITransportTimeHost* host = TransportTimeHost();
  return host ? host->UpdateTimeDisplay(m_receiver, frame) : 0;
}

void CTransportCtrl::TimeUpdate() {
  if (ITransportTimeHost* host = TransportTimeHost()) host->UpdateTimeDisplay(m_receiver, m_frame);
}

void CTransportCtrl::OnGoToBeginning() {
  SetTime(0);
  TimeUpdate();
  if (m_actions) m_actions->GoToBeginning();
}

void CTransportCtrl::OnGoToEnd() {
  ITransportTimeHost* host = TransportTimeHost();
  const int32_t last = host ? host->GetLastOutFrame() : -1;
  // Without a known last frame the time stays where it is, yet the play action still runs.
  if (last >= 0) {
    SetTime(last);
    TimeUpdate();
  }
  if (m_actions) m_actions->GoToEnd();
}

void CTransportCtrl::OnFastForward() {
  SetTime(m_frame + int32_t(std::lround(m_frameRate)));
  TimeUpdate();
  if (m_actions) m_actions->FastForward();
}

void CTransportCtrl::OnFastReverse() {
  // The step is about one second of frames: 29.97 rounds to 30, so frame 12 goes to 0 and not to
  // -18.
  SetTime(std::max(0, m_frame - int32_t(std::lround(m_frameRate))));
  TimeUpdate();
  if (m_actions) m_actions->FastReverse();
}

void CTransportCtrl::OnNextFrame() {
  SetTime(m_frame + 1);
  TimeUpdate();
  if (m_actions) m_actions->NextFrame();
}

void CTransportCtrl::OnPreviousFrame() {
  SetTime(std::max(0, m_frame - 1));
  TimeUpdate();
  if (m_actions) m_actions->PreviousFrame();
}

int32_t CTransportCtrl::AddImageSet(int32_t set) {
  if (set < 1 || set >= kImageSets) return -1;
  const int32_t first = int32_t(bitmaps.size());
  for (int32_t i = 0; i < kImagesPerSet; ++i) bitmaps.push_back(kImageSetBitmaps[set]);
  return first;
}

void CTransportCtrl::SetButtonImages(int32_t set) {
  if (set < 0 || set >= kImageSets) return;
  int32_t first = 0;
  if (set > 0) {
    int32_t& index = m_firstImage[set - 1];
    // The alternate set used first starts at image 15, after the bar's own; the other one then
    // starts at 30.
    if (index < 0) index = AddImageSet(set);
    if (index < 0) return;
    first = index;
  }
  if (set == m_activeSet) return;
  for (int32_t i = 0; i < m_buttonsBeforeTimeCode && size_t(i) < buttons.size(); ++i) {
    // With first at 15, button 3 gets image 18, which ImageSource resolves to position 3 of that
    // set's bitmap.
    if (buttons[size_t(i)].command != 0) buttons[size_t(i)].image = first + i;
  }
  m_activeSet = set;
  ++m_redraws;
  Changed();
}

bool CTransportCtrl::ImageSource(int32_t image, UINT* bitmap, int32_t* position) const {
  if (image < 0 || size_t(image) >= bitmaps.size()) return false;
  // Each set is 15 images of one bitmap, added whole.
  if (bitmap) *bitmap = bitmaps[size_t(image)];
  if (position) *position = image % kImagesPerSet;
  return true;
}

}  // namespace kesto
