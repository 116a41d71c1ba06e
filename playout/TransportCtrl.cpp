#include "playout/TransportCtrl.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "playout/TransportMgr.h"

namespace kesto {

namespace {

std::atomic<ITransportTimeHost*> g_timeHost{nullptr};

constexpr UINT kGoToBeginning = 32910;
constexpr UINT kFastReverse = 32911;
constexpr UINT kPreviousFrame = 32912;
constexpr UINT kNextFrame = 32906;
constexpr UINT kFastForward = 32907;
constexpr UINT kGoToEnd = 32908;
constexpr int32_t kBarOverhead = 8;

}  // namespace

void SetTransportTimeHost(ITransportTimeHost* host) { g_timeHost.store(host); }
ITransportTimeHost* TransportTimeHost() { return g_timeHost.load(); }

CTransportCtrl::CTransportCtrl() : CControlBar(kBarId) {
  const UINT commands[] = {kGoToBeginning, kFastReverse, kPreviousFrame, kNextFrame, kFastForward, kGoToEnd};
  int32_t image = 0;
  for (UINT command : commands) buttons.push_back(BarButton{command, image++, false, false, false});
  width = int32_t(buttons.size()) * buttonSize.cx + kBarOverhead;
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

void CTransportCtrl::SetPlayButtonState(int32_t state) {
  if (state < 0 || state > 2 || state == m_playState) return;
  m_playState = state;
  ++m_redraws;
}

}  // namespace kesto
