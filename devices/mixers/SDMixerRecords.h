#pragma once
// The records the SD video mixer's users share: the 56-byte effect parameters handed to the mixer
// library, the 40-byte field record (the levels of the four mixer inputs for one video field) and the
// 152-byte mix settings record that the mixer panel lays down and the scene's SD mixer element keeps.
// Every record is a run of little-endian 32-bit words; files and archives read and write them word by
// word. The settings record's word at offset 144 held an address in memory: it is always written 0.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kesto {

class Archive;
class CSDMixerLib;

struct SDMixerEffect {
  static constexpr uint32_t kKeySourceMixer = 1u << 0;
  static constexpr uint32_t kMixerKeyCaptureLow = 1u << 1;
  static constexpr uint32_t kMixerShapingLow = 1u << 2;
  static constexpr uint32_t kMixerKeyCapture = 1u << 19;
  static constexpr uint32_t kMixerShaping = 1u << 20;
  static constexpr uint32_t kBoardKeyCapture = 1u << 21;
  static constexpr uint32_t kBoardShaping = 1u << 22;
  static constexpr uint32_t kAlwaysSet = 1u << 23;
  static constexpr uint32_t kCreateMask = 0x0F;  // the flags the library sees while the effect is made

  std::array<uint32_t, 14> words{};
  uint32_t& Prepared() { return words[0]; }  // 1 prepared, 0 live; for the element: non-zero enables the transition
  uint32_t& Flags() { return words[1]; }
  uint32_t& Input(int i) { return words[size_t(8 + i)]; }  // 0-2 the layers, 3 the key (transition) input
};
static_assert(sizeof(SDMixerEffect) == 56);

struct SDMixerField {
  std::array<int32_t, 10> words{};
  int32_t& Live() { return words[0]; }
  int32_t Live() const { return words[0]; }
  int32_t& HasLevel(int input) { return words[size_t(input)]; }  // input 1-4
  int32_t HasLevel(int input) const { return words[size_t(input)]; }
  int32_t& MixPosition() { return words[5]; }
  int32_t MixPosition() const { return words[5]; }
  int32_t& Level(int input) { return words[size_t(5 + input)]; }  // input 1-4, 0-255
  int32_t Level(int input) const { return words[size_t(5 + input)]; }
  bool operator==(const SDMixerField&) const = default;
};
static_assert(sizeof(SDMixerField) == 40);

struct SDMixerLayer {
  int32_t source = 0;  // 0-2 output channel 1-3, 3 the video input
  int32_t level = 100;
  int32_t on = 1;
};
static_assert(sizeof(SDMixerLayer) == 12);

// The element reads the same words as channels A, B, P, modes 1 and 2, the current field, the
// transition switch and the extra word.
struct SDMixState {
  std::array<SDMixerLayer, 3> layers{};
  int32_t from = 0;  // 0-2 "Layer 1"-"Layer 3", 3 "Mix", 4 "Video In"
  int32_t to = 1;
  int32_t curve = 1;
  int32_t timePosition = 0;
  int32_t transitionMode = 0;
  int32_t duration = 60;  // fields
  std::array<std::array<int32_t, 2>, 3> startEnd{{{100, 100}, {100, 100}, {100, 100}}};
  int32_t keySource = 0;  // 0 the board's video I/O, 1 the SD mixer
  SDMixerEffect effect;
  int32_t fieldsRef = 0;  // an address in the original; never carries one here
  int32_t fieldCount = 0;

  // Word i of the record, 0 to 37.
  int32_t& Word(size_t i) { return reinterpret_cast<int32_t*>(this)[i]; }
  int32_t Word(size_t i) const { return reinterpret_cast<const int32_t*>(this)[i]; }
  static SDMixState Zero();
};
static_assert(sizeof(SDMixState) == 152);

// Word-by-word little-endian transfer of the records (the archive's own byte order).
void StoreWords(Archive& ar, const int32_t* words, size_t count);
void LoadWords(Archive& ar, int32_t* words, size_t count);
void StoreRecord(Archive& ar, const SDMixState& state);
void LoadRecord(Archive& ar, SDMixState& state);  // offset 144 is read and dropped (0)

// Percent to the mixer's 0-255 scale: nearest whole number, limited to 0-255.
int32_t PercentToLevel(double percent);

// One send of an effect: CreateEffects with the flags cut to their low four bits, AddEffect at -1,
// AddFields (first 0, `count` fields), SendEffects, DeleteEffects. Stops at the first failing call
// and answers its text ("Failure Creating SDMixer Effects", ...); empty on success.
std::string SendMixerEffect(CSDMixerLib& mixer, const SDMixerEffect& effect, const SDMixerField* fields,
                            int32_t count);

}  // namespace kesto
