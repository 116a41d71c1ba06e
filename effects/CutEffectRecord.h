#pragma once
// What a playlist line does with cut transitions beyond the channel's own: a transition made from
// another parameter record, the stored record of a transition (a word with the primary flag, the name
// and the parameters), and a transition's parameters under a value name of a registry key ("IN",
// "OUT" under "CutEffects\Playlist").

#include <cstdint>
#include <memory>
#include <string>

#include "effects/CutEffect.h"

namespace kesto {

class Archive;

// A new transition of that name (none for another name). With a source its parameters are a copy of
// the source's; without one a default record with the frame count and the primary flag. The caller
// holds the transition's first use.
CCutEffect* CreateCutEffect(const std::string& name, int32_t frames, bool primary, const CCutEffectParams* source);

// The parameter record as a transition stores it: eight 32-bit values.
void SerializeCutEffectParams(Archive& ar, CCutEffectParams& params);

// Storing writes (primary * 65536 + 1), the name as a counted string and the parameters; nothing when
// there are no parameters or no name. The parameters are the effect's when none are given.
void StoreCutEffectRecord(Archive& ar, const CCutEffect* effect, const CCutEffectParams* params, const std::string& name);
// Loading reads the same into `params`; the word's high half 1 sets the primary flag. A name that is no
// transition's, or a record cut short, is the archive's bad-format error. The name read is returned.
std::string LoadCutEffectRecord(Archive& ar, CCutEffectParams& params);

// Loads (true) or saves the transition's parameters as the named value of an open key.
bool SerializeCutEffectValue(CCutEffect& effect, bool load, HKEY key, const std::string& valueName);

}  // namespace kesto
