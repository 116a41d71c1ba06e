/*
 * Holds the values of the cut transitions dialog and applies or checks them on OK. The constructor
 * used decides the form: with a channel, the slots are read from its default transitions, and OnOK
 * writes them back and calls the store function; without one, OnOK only validates lineIn and
 * lineOut. Nothing reaches the channel before OnOK.
 */
#include "effects/CutEffectDlg.h"

#include <algorithm>
#include <cctype>

#include "effects/ChannelCuts.h"
#include "playout/FrameBuffer.h"

namespace kesto {

namespace {
CChannelCutTransitions* DialogCuts(CFrameBuffer& channel) {
  return dynamic_cast<CChannelCutTransitions*>(channel.GetCutTransitions());
}

bool SameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

bool IsTransitionName(const std::string& name) {
  const auto& names = CutEffectNames();
  return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return SameName(n, name); });
}
}  // namespace

CCutEffectDlg::CCutEffectDlg(CFrameBuffer& channel, std::function<void()> store)
    : m_channel(&channel), m_store(std::move(store)) {
  CChannelCutTransitions* cuts = DialogCuts(channel);
  // Without cut transitions of this type both slots stay at "None" and 15 frames.
  if (!cuts) return;
  for (bool isOut : {false, true}) {
    Slot& slot = isOut ? out : in;
    if (CCutEffect* effect = cuts->GetDefault(isOut)) {
      slot.name = effect->GetName();
      slot.frames = effect->GetFrames();
    }
  }
}

CCutEffectDlg::CCutEffectDlg(LineSlot inSide, LineSlot outSide) : lineIn(std::move(inSide)), lineOut(std::move(outSide)) {
  in.name = lineIn.name;
  in.frames = lineIn.params.frames;
  out.name = lineOut.name;
  out.frames = lineOut.params.frames;
}

void CCutEffectDlg::SetLineEffect(bool outSide, const std::string& name) {
  LineSlot& slot = outSide ? lineOut : lineIn;
  // Choosing the same name again, in whatever case, must not wipe parameters already edited.
  if (SameName(slot.name, name)) return;
  const int32_t frames = slot.params.frames;
  const bool primary = slot.params.primary;
  slot.name = name;
  if (auto defaults = CreateCutEffectParams(name)) slot.params = *defaults;
  else slot.params = CCutEffectParams{};
  slot.params.frames = frames;
  slot.params.primary = primary;
}

bool CCutEffectDlg::OnOK() {
  if (IsLineForm()) {
    for (const LineSlot* slot : {&lineIn, &lineOut}) {
      if (!IsTransitionName(slot->name)) return false;
      if (slot->params.frames < 0 || slot->params.frames >= 1000) return false;
      // The ease has to fit inside the length: with 10 frames an ease of 10 passes and 11 is
      // refused.
      if (slot->params.easeFrames < 0 || slot->params.easeFrames > slot->params.frames) return false;
      if (slot->params.direction < 0 || slot->params.direction > 3) return false;
    }
    return true;
  }
  // Both lengths are checked before the first change, so a refusal leaves the channel as it was.
  if (in.frames < 0 || in.frames >= 1000 || out.frames < 0 || out.frames >= 1000) return false;
  m_channel->SetCutEffectIn(in.name);
  m_channel->SetCutEffectOut(out.name);
  if (CChannelCutTransitions* cuts = DialogCuts(*m_channel)) {
    for (bool isOut : {false, true}) {
      // Fetched after both names are set, so the length goes to the transition now in the slot; an
      // empty slot is passed over.
      CCutEffect* effect = cuts->GetDefault(isOut);
      if (effect && effect->GetParams()) effect->GetParams()->frames = (isOut ? out : in).frames;
    }
  }
  if (m_store) m_store();
  return true;
}

}  // namespace kesto
