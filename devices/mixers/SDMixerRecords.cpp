/*
 * Moves the mixer records through archives one 32-bit word at a time, converts percentages to
 * mixer levels and carries out one send of an effect.
 */
#include "devices/mixers/SDMixerRecords.h"

#include <algorithm>
#include <cmath>

#include "devices/mixers/SDMixerLib.h"
#include "platform/Archive.h"

namespace kesto {

// The member defaults are not zero (level 100, duration 60), so the 38 words are cleared by hand.
SDMixState SDMixState::Zero() {
  SDMixState state;
  for (size_t i = 0; i < sizeof(SDMixState) / 4; ++i) state.Word(i) = 0;
  return state;
}

void StoreWords(Archive& ar, const int32_t* words, size_t count) {
  for (size_t i = 0; i < count; ++i) ar << LONG(words[i]);
}

void LoadWords(Archive& ar, int32_t* words, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    LONG v = 0;
    ar >> v;
    words[i] = v;
  }
}

void StoreRecord(Archive& ar, const SDMixState& state) {
  SDMixState copy = state;
  copy.fieldsRef = 0;
  StoreWords(ar, &copy.Word(0), sizeof(SDMixState) / 4);
}

void LoadRecord(Archive& ar, SDMixState& state) {
  LoadWords(ar, &state.Word(0), sizeof(SDMixState) / 4);
  state.fieldsRef = 0;
}

int32_t PercentToLevel(double percent) {
  // 25 gives 63.75 and so 64; 110 gives 280.5 and is cut to 255.
  const long level = std::lround(percent * 2.55);
  return int32_t(std::clamp<long>(level, 0, 255));
}

std::string SendMixerEffect(CSDMixerLib& mixer, const SDMixerEffect& effect, const SDMixerField* fields,
                            int32_t count) {
  // A copy, so the caller keeps the high flag bits, from which the element and the panel read the
  // board settings.
  SDMixerEffect created = effect;
  created.Flags() &= SDMixerEffect::kCreateMask;
  uint32_t handle = 0;
  if (mixer.CreateEffects(&handle, created.words.data()) != 0) return "Failure Creating SDMixer Effects";
  if (mixer.AddEffect(handle, -1) != 0) return "Failure Adding SDMixer Effect";
  // Records lie end to end as ten words each, which lets the list go over as plain words. An empty
  // list is skipped and the effect still sent.
  static_assert(sizeof(SDMixerField) == 10 * sizeof(uint32_t));
  if (count > 0 && fields != nullptr &&
      mixer.AddFields(handle, 0, count, reinterpret_cast<const uint32_t*>(fields->words.data())) != 0)
    return "Failure Adding SDMixer Field";
  if (mixer.SendEffects(handle) != 0) return "Failure Sending SDMixer Effects";
  if (mixer.DeleteEffects(handle) != 0) return "Failure Deleting SDMixer Effects";
  return {};
}

}  // namespace kesto
