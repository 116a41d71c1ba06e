#pragma once
// The channels' view of the clip elements of scene graphs: the first clip a channel plays itself (the
// Matrox player's), the clip chain built when a channel prepares a scene, and cueing and starting a
// clip at a frame. RegisterClipElements registers the clip element's maker and installs this for the
// channels.

#include "playout/ChannelHooks.h"

namespace kesto {

class CClipPrimitive;

class CClipElements : public ChannelServices::IClipElements {
public:
  // Links the scene's clip elements not on the Matrox player by node in-frame, prepares their cues and
  // gives the first Matrox clip by in-frame (the one the channel plays); none without one.
  CPrimitive* FirstClip(CSceneGraph& graph) override;
  bool BelongsTo(const CPrimitive* clip, const CSceneGraph& graph) override;
  bool IsRunning(CSceneGraph& graph) override;
  // Cues the clip at a scene frame: absolute on the Matrox player, from the node's in-frame elsewhere.
  void GoToFrame(CPrimitive* clip, int32_t frame) override;
  bool Play(CPrimitive* clip, int32_t frame, int32_t channel) override;
  // Every clip element of the graph stops what it must when the channel resets its scene state.
  void ResetClips(CSceneGraph& graph) override;

  // The head of the scene's clip chain (the clips not on the Matrox player, by node in-frame).
  static CClipPrimitive* BuildChain(CSceneGraph& graph);
  // Loads the scene's active clips on the internal clip player one after the other by node in-frame
  // (each starting where the one before ends). With the player's source switcher (the setting
  // "UseSourceSwitcher" of the "Matrox" section, on by default) the clips queue behind what the player
  // holds: its graph is rebuilt only when it is idle or scrubbing, and its earlier clips are cleared.
  // Without it the graph is rebuilt and the last clip gets its load state (first frame or black). A
  // looping last clip gets its loop frame. The last active clip of the player, none when its load
  // failed, when the player is not placed or the scene holds none.
  static CClipPrimitive* CueMatroxClips(CSceneGraph& graph);
  // The "UseSourceSwitcher" setting.
  static bool UseSourceSwitcher();
  static constexpr const char* kMatroxSection = "Software\\Velmar\\Kesto\\Matrox";
};

// The element factory's clip maker, the channels' clip elements and the record of the clips already
// cued on the internal clip player, which clip elements read from a message consult.
void RegisterClipElements();

}  // namespace kesto
