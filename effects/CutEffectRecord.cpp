/*
 * Makes transitions from copied parameters and moves parameter records in and out of an archive.
 * StoreCutEffectRecord and LoadCutEffectRecord handle a word and the name ahead of the parameters,
 * while SerializeCutEffectParams does the parameters in both directions, so its field order is the
 * stored format.
 */
#include "effects/CutEffectRecord.h"

#include "platform/Archive.h"

namespace kesto {
namespace {

constexpr size_t kCutRecordNameLimit = 64;

[[noreturn]] void BadCutRecord(const char* what) { throw ArchiveException(ArchiveException::badFormat, what); }

}  // namespace

CCutEffect* CreateCutEffect(const std::string& name, int32_t frames, bool primary, const CCutEffectParams* source) {
  CCutEffect* effect = CreateCutEffect(name, frames, primary);
  if (effect && source && effect->GetParams()) {
    effect->GetParams()->CopyFrom(*source);
    effect->GetParams()->frames = SaneCutFrames(effect->GetParams()->frames);
    // The constructor built its keys from the default interpolation, so they are built again from
    // the copied record.
    effect->BuildKeyframes(0, 100);
  }
  return effect;
}

void SerializeCutEffectParams(Archive& ar, CCutEffectParams& p) {
  if (ar.IsStoring()) {
    ar << LONG(p.frames) << LONG(p.primary ? 1 : 0) << LONG(p.interpolation) << LONG(p.easeFrames) << LONG(p.width)
       << LONG(p.height) << LONG(p.direction) << LONG(p.fade ? 1 : 0);
    return;
  }
  // Eight values of 4 bytes make 32. Checking first means a short record leaves p untouched.
  if (ar.Remaining() < 8 * 4) BadCutRecord("cut transition parameters cut short");
  LONG frames = 0, primary = 0, interpolation = 0, ease = 0, width = 0, height = 0, direction = 0, fade = 0;
  ar >> frames >> primary >> interpolation >> ease >> width >> height >> direction >> fade;
  p.frames = SaneCutFrames(frames);
  p.primary = primary != 0;
  p.interpolation = interpolation;
  p.easeFrames = ease;
  p.width = width;
  p.height = height;
  p.direction = direction;
  p.fade = fade != 0;
}

void StoreCutEffectRecord(Archive& ar, const CCutEffect* effect, const CCutEffectParams* params, const std::string& name) {
  if (!params && effect) params = effect->GetParams();
  if (!params || name.empty()) return;
  CCutEffectParams copy = *params;
  // 65537 for a primary transition, 1 otherwise; the loader shifts right by 16 and compares with
  // 1.
  ar << DWORD((copy.primary ? 65536u : 0u) + 1u);
  ar.WriteString(name);
  SerializeCutEffectParams(ar, copy);
}

std::string LoadCutEffectRecord(Archive& ar, CCutEffectParams& params) {
  if (ar.Remaining() < 4 + 1) BadCutRecord("cut transition record cut short");
  DWORD word = 0;
  ar >> word;
  std::string name;
  try {
    ar.ReadString(name);
  } catch (const ArchiveException&) {
    BadCutRecord("cut transition name cut short");
  }
  // "None" has no parameters, so it is refused like an unknown name.
  if (name.size() > kCutRecordNameLimit || !CreateCutEffectParams(name)) BadCutRecord("unknown cut transition");
  SerializeCutEffectParams(ar, params);
  // The word's flag wins over the one stored among the parameters, so it is applied after they are
  // read.
  params.primary = (word >> 16) == 1;
  return name;
}

bool SerializeCutEffectValue(CCutEffect& effect, bool load, HKEY key, const std::string& valueName) {
  return effect.Serialize(load, key, valueName);
}

}  // namespace kesto
