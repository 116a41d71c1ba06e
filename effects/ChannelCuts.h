#pragma once
// The cut transitions of one output channel: its default cut-in and cut-out, the transitions of the
// current take, and the cut frame buffer the play thread renders a scene into before a transition
// draws it. Made for every channel through ChannelServices::SetCutTransitionsMaker.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "effects/CutEffect.h"
#include "playout/FrameBufferMgrHooks.h"
#include "playout/FrameTarget.h"
#include "playout/PlayThread.h"

namespace kesto {

class CChannelCutTransitions : public ICutTransitions {
public:
  explicit CChannelCutTransitions(CFrameBuffer* channel) : m_channel(channel) {}
  ~CChannelCutTransitions() override;

  // ---- ICutTransitions: the play thread ----
  ICutEffect* GetCutIn() override;
  ICutEffect* GetCutOut() override;
  ICutEffect* GetTakeCutOut(CSceneElements& scene) override;
  int32_t GetFrameCount(ICutEffect& effect) override;
  bool IsSetUp(ICutEffect& effect) override;
  void Setup(ICutEffect& effect) override;
  void BindTarget(bool bind) override;
  void RenderFrame(ICutEffect& effect, int32_t n, int32_t fieldMode, bool outgoing) override;

  // ---- the channel ----
  void SetDefault(bool out, const std::string& name) override;
  std::string GetDefaultName(bool out) const override;
  bool HasDefault(bool out) const override;
  bool GetDefaultFrames(bool out, int32_t* frames) const override;
  void SetTake(bool out, ICutEffect* effect) override;
  ICutEffect* TakeNext(bool out) override;
  int32_t Prepare(ICutEffect* cutOut, ICutEffect* cutIn, const void* line = nullptr) override {
    return SetupCutEffect(dynamic_cast<CCutEffect*>(cutOut), dynamic_cast<CCutEffect*>(cutIn), line);
  }
  ICutEffect* GetTakeTransition(bool out) const override { return GetTake(out); }
  void ResetFrameCounter(ICutEffect* effect) override;
  std::vector<std::string> DefaultMacroLines(bool out) const override;
  bool EnsureTarget() override;
  int32_t PrepareDefaults(int32_t width, int32_t height, const uint8_t* outgoing, const uint8_t* incoming) override;
  bool RenderDefaults(int32_t n, uint8_t* pixels, const DefaultFieldPasses& passes) override;

  CCutEffect* GetDefault(bool out) const;
  CCutEffect* GetTake(bool out) const;
  // Sizes a transition for the output, builds its keys (0 to 100 out, 100 to 0 in) and resets it.
  void Prepare(CCutEffect& effect, bool out);
  // The longer of the two prepared lengths (the cut-out on a tie); 0 without transitions.
  // The line (for the log only) is the take line the transitions came from, none for the defaults.
  int32_t SetupCutEffect(CCutEffect* cutOut, CCutEffect* cutIn, const void* line = nullptr);
  CFrameTarget* GetCutFrameBuffer() { return m_target.get(); }

private:
  bool IsOutgoing(const ICutEffect& effect) const;

  CFrameBuffer* m_channel;
  mutable std::mutex m_lock;
  CCutEffect* m_default[2] = {nullptr, nullptr};  // [0] in, [1] out; one use each
  CCutEffect* m_take[2] = {nullptr, nullptr};     // shared: the channel is a registered user
  // The last length of each default slot, kept while the slot is empty.
  int32_t m_lastFrames[2] = {kDefaultCutEffectFrames, kDefaultCutEffectFrames};
  bool m_lastPrimary[2] = {false, true};
  std::unique_ptr<CFrameTarget> m_target;  // made on the rendering thread at first use
};

// The default transitions the channel manager loads and saves under "CutEffects".
class CCutEffectStore : public ICutEffectStore {
public:
  void SetCutEffect(CFrameBuffer& channel, bool out, const std::string& name) override;
  std::string GetCutEffectName(CFrameBuffer& channel, bool out) override;
  void ReadParameters(CFrameBuffer& channel, bool out, HKEY key, const std::string& prefix) override;
  void WriteParameters(CFrameBuffer& channel, bool out, HKEY key, const std::string& prefix) override;
};

// The maker the program hands to ChannelServices::SetCutTransitionsMaker.
std::unique_ptr<ICutTransitions> MakeChannelCutTransitions(CFrameBuffer* channel);

}  // namespace kesto
