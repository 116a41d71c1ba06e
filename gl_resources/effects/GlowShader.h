#pragma once
// The glow object effect (kind 1): right after an element under the effect has drawn itself, the glow
// draws it again into a small off-screen buffer, blurs that by ping-pong passes between two buffers and
// adds the blurred picture, tinted and weighted, over the view. Colour, specular bias and strength follow
// key records of their own; the softness is never keyed.

#include <atomic>
#include <cstdint>
#include <mutex>

#include "gl_resources/effects/KeyedObjectEffect.h"
#include "gl_resources/effects/ObjectEffects.h"

namespace kesto::gl {

// One key record. A parameter the key does not set holds its unset value; the colour components are
// set or unset together.
struct GlowKey {
  static constexpr float kUnsetFloat = -999.0f;
  static constexpr double kUnsetSpecBias = -1000.0;
  float red = kUnsetFloat;
  float green = kUnsetFloat;
  float blue = kUnsetFloat;
  double specBias = kUnsetSpecBias;
  int32_t frame = 0;
  float strength = kUnsetFloat;

  static bool IsSet(double value) { return value > -999.0; }
};

class CGLGlowShader : public CKeyedObjectEffect<GlowKey> {
public:
  static constexpr int32_t kKind = 1;
  static constexpr int32_t kRecordVersion = 2;
  static constexpr int kBufferSide = 256;
  static constexpr int kMaxSoftness = 20;

  explicit CGLGlowShader(CPrimitive* owner);
  ~CGLGlowShader() override;

  bool Initialize() override;
  void BeginRender() override;
  void EndRender() override;
  void RenderPass() override;
  void Serialize(Archive& ar) override;

  // The colour, specular bias and strength at the owner's current frame.
  void EvaluateKeyFrames();
  // Group 1 colour, 2 specular bias, 3 strength, anything else all three.
  void SetKeyFrame(int group);

  // The settings panel edits the fields below while a play thread may be drawing with them: its edits
  // run under the settings lock, and each drawn frame evaluates its keys and copies the fields under it.
  template <class Edit>
  auto EditSettings(Edit&& edit) {
    std::lock_guard lock(m_settingsLock);
    return edit();
  }

  // How many blur passes and composites glows have drawn in this process (for tests and benchmarks).
  static int BlurPassCount() { return s_blurPasses.load(); }
  static int CompositeCount() { return s_composites.load(); }
  // Instances whose Initialize succeeded and that are still alive.
  static int SharedUsers();

  int32_t m_nSoftness = 4;
  float m_fRed = 1.0f;
  float m_fGreen = 1.0f;
  float m_fBlue = 1.0f;
  uint8_t m_bGleam = 0;
  uint8_t m_bSpecularPass = 0;
  double m_dSpecBias = 0.47;
  int32_t m_nStrength = 4;
  float m_fStrength = 1.0f;
  uint8_t m_bRendering = 0;

private:
  // A 3D template target takes the glow's gleam flag.
  void ShareGleamWithTemplate();

  // The modelview matrix the target's draw started from: its draw applies the target's own transform
  // on top, so the source pass redraws it from there to land where the view shows it.
  const CPrimitive* m_drawnTarget = nullptr;
  double m_drawStart[16] = {};

  mutable std::mutex m_settingsLock;
  static std::atomic<int> s_blurPasses;
  static std::atomic<int> s_composites;
  EffectResourceUse m_use;
};

// Registers kind 1 with the effect creator.
void RegisterGlowKind();

}  // namespace kesto::gl
