#pragma once
// The channel object: one output channel as scripts reach it (Kesto.FrameBuffer(n), a scene's
// FrameBuffer). It reads messages into the channel and plays them through the main frame, stops the
// channel, and walks, selects, adds and deletes its scenes. It holds its channel weakly: once the
// channel has gone every member gives its empty result.
//
// The cut-transition object: one of a channel's two transitions (incoming, outgoing) or a free one
// made by name, which a Play or a scene's SetEffects takes.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/Dispatch.h"

namespace kesto {

class CCutEffect;
class CFrameBuffer;
class CSceneGraph;

class CFrameBufferProxy : public DispatchObject {
public:
  // owner: the application object that led here, handed on to the scene objects made here.
  CFrameBufferProxy(const std::shared_ptr<CFrameBuffer>& channel, IDispatch* owner);

  std::shared_ptr<CFrameBuffer> GetChannel() const { return m_channel.lock(); }

  // How long Play waits at most for a scene to play out beyond its own length, and for the main
  // frame to take the request (milliseconds).
  static constexpr uint32_t kPlayGraceMs = 30000;

  Variant GetName(const DispatchArgs& args);
  Variant GetResolution(const DispatchArgs& args);
  Variant GetIsHD(const DispatchArgs& args);
  Variant GetPlaying(const DispatchArgs& args);
  Variant GetPlayingHw(const DispatchArgs& args);
  Variant GetCapturing(const DispatchArgs& args);
  Variant GetScene(const DispatchArgs& args);
  Variant GetBoardType(const DispatchArgs& args);
  Variant GetBoardNum(const DispatchArgs& args);
  Variant GetFBIndex(const DispatchArgs& args);
  Variant GetMessagePath(const DispatchArgs& args);
  Variant GetMessageNumber(const DispatchArgs& args);
  Variant GetMessageType(const DispatchArgs& args);
  Variant GetErrorMessage(const DispatchArgs& args);
  void SetErrorMessage(const DispatchArgs& args, const Variant& value);
  Variant CanLoadMessage(const DispatchArgs& args);
  Variant CanPlayMessage(const DispatchArgs& args);
  Variant Effect(const DispatchArgs& args);
  Variant Play(const DispatchArgs& args);
  Variant Load(const DispatchArgs& args);
  Variant Stop(const DispatchArgs& args);
  Variant ReleasePause(const DispatchArgs& args);
  Variant SceneByID(const DispatchArgs& args);
  Variant SceneByName(const DispatchArgs& args);
  Variant SceneByFilename(const DispatchArgs& args);
  Variant SceneByDescription(const DispatchArgs& args);
  Variant SelectScene(const DispatchArgs& args);
  Variant DeleteScene(const DispatchArgs& args);
  Variant AddScene(const DispatchArgs& args);
  Variant Scenes(const DispatchArgs& args);
  Variant GetUse1to1PixelAspect(const DispatchArgs& args);
  void SetUse1to1PixelAspect(const DispatchArgs& args, const Variant& value);
  Variant GetSerialNumber(const DispatchArgs& args);
  Variant GetState(const DispatchArgs& args);
  Variant SetState(const DispatchArgs& args);
  Variant ClearClip(const DispatchArgs& args);

protected:
  const DispatchTable& Table() const override;

private:
  // A new scene object over a graph with this object's owner; Nothing without a graph.
  Variant SceneObject(CSceneGraph* graph) const;
  // The scene a scene-object argument stands for when it is on this channel; null otherwise.
  CSceneGraph* SceneOfArgument(CFrameBuffer& channel, const Variant& value) const;

  std::weak_ptr<CFrameBuffer> m_channel;
  DispatchPtr m_owner;
};

class CFBEffectProxy : public DispatchObject {
public:
  // Takes over one use of the transition. It owns the transition unless it is one of the channel's
  // own two.
  CFBEffectProxy(CCutEffect* effect, const std::shared_ptr<CFrameBuffer>& channel);

  CCutEffect* GetEffect() const { return m_effect; }
  bool Owns() const { return m_owns; }
  // The frame rate durations are counted at: the channel's rounded, 30 without one.
  int32_t FrameRate() const;
  // SetEffects takes the transition over: one use for the taker, and the object no longer owns it.
  CCutEffect* TakeOver();

  Variant GetDirection(const DispatchArgs& args);
  void SetDirection(const DispatchArgs& args, const Variant& value);
  Variant GetType(const DispatchArgs& args);
  void SetType(const DispatchArgs& args, const Variant& value);
  Variant GetFade(const DispatchArgs& args);
  void SetFade(const DispatchArgs& args, const Variant& value);
  Variant GetDuration(const DispatchArgs& args);
  void SetDuration(const DispatchArgs& args, const Variant& value);

protected:
  ~CFBEffectProxy() override;
  const DispatchTable& Table() const override;

private:
  // Which of the channel's own transitions this object stands for: 0 none, 1 incoming, 2 outgoing.
  int ChannelSlot() const;
  // The channel's slot gets a new transition of that name with the object's frames; the object then
  // stands for it.
  void ReplaceChannelTransition(int slot, const std::string& name, int32_t frames);

  CCutEffect* m_effect;  // one use
  std::weak_ptr<CFrameBuffer> m_channel;
  bool m_hasChannel;
  bool m_owns;
};

// The direction texts of a cut transition's parameter, in its order.
const char* CutDirectionText(int32_t direction);
// A duration as scripts give it: an integer is frames, a text a timecode at the rate; none for other
// kinds or a text that is no timecode.
bool DurationFrames(const Variant& value, int32_t rate, int32_t* frames);

}  // namespace kesto
