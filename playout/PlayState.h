#pragma once
// The bits of a scene record's play-state words as the play engine names them. The scene core keeps
// the words and applies requests (CSceneElements::SetState); these are the same values.

#include <cstdint>

#include "scene/SceneElements.h"

namespace kesto {

using PlayState = uint32_t;

constexpr PlayState PS_IDLE = StateIdle;                           // rests on the canvas / goes back there
constexpr PlayState PS_HOLD = StateCued;                           // shown, not animating
constexpr PlayState PS_PLAY = StatePlaying;                        // shown and animating
constexpr PlayState PS_STOPPED = StateStopped;                     // stopped by the operator
constexpr PlayState PS_PREVIEW = StateBoardPlay;                   // plays in the channel's preview
constexpr PlayState PS_EFFECT_OUT = StateEffectOut;                // "Effect Out" runs before it leaves
constexpr PlayState PS_UPDATE_IN = StateUpdateIn;                  // replaces an on-air copy ("Update In")
constexpr PlayState PS_UPDATE_OUT = StateUpdateOut;                // being replaced ("Update Out")
constexpr PlayState PS_CUT_OUT = StateCutOut;                      // the channel's cut-out runs
constexpr PlayState PS_CUT_IN = StateCutInCue;                     // the channel's cut-in runs, then holds
constexpr PlayState PS_TAKE_OUT = StateOwnCutOut;                  // leaves through a take's cut-out
constexpr PlayState PS_OWN_CUT_IN = StateOwnCutIn;                 // its own cut-in runs, then plays
constexpr PlayState PS_TAKE_CUT_IN = StateCutIn;                   // the channel's cut-in runs, then plays
constexpr PlayState PS_DEFAULT_TRANSITION = StateActivateDefault;  // one-shot: default transition and "Effect In"
constexpr PlayState PS_RESET_MEDIA = StateReset;                   // one-shot: media back to frame 0
constexpr PlayState PS_NONE = StateNone;                           // no request

}  // namespace kesto
