#include "effects/CutEffectDlg.h"

#include "effects/ChannelCuts.h"
#include "playout/FrameBuffer.h"

namespace kesto {

namespace {
CChannelCutTransitions* DialogCuts(CFrameBuffer& channel) {
  return dynamic_cast<CChannelCutTransitions*>(channel.GetCutTransitions());
}
}  // namespace

CCutEffectDlg::CCutEffectDlg(CFrameBuffer& channel, std::function<void()> store)
    : m_channel(channel), m_store(std::move(store)) {
  CChannelCutTransitions* cuts = DialogCuts(channel);
  if (!cuts) return;
  for (bool isOut : {false, true}) {
    Slot& slot = isOut ? out : in;
    if (CCutEffect* effect = cuts->GetDefault(isOut)) {
      slot.name = effect->GetName();
      slot.frames = effect->GetFrames();
    }
  }
}

bool CCutEffectDlg::OnOK() {
  if (in.frames < 0 || in.frames >= 1000 || out.frames < 0 || out.frames >= 1000) return false;
  m_channel.SetCutEffectIn(in.name);
  m_channel.SetCutEffectOut(out.name);
  if (CChannelCutTransitions* cuts = DialogCuts(m_channel)) {
    for (bool isOut : {false, true}) {
      CCutEffect* effect = cuts->GetDefault(isOut);
      if (effect && effect->GetParams()) effect->GetParams()->frames = (isOut ? out : in).frames;
    }
  }
  if (m_store) m_store();
  return true;
}

}  // namespace kesto
