#pragma once
// Metallic paint (kind 6): while an element under it draws, the "Metallic Paint" program replaces the
// fixed pipeline, fed with a paint-coat and speckle description and a 3D noise texture that every paint
// shares. NoiseVolume makes such noise textures (the shadow caster uses it too).

#include <cstdint>
#include <mutex>
#include <random>
#include <vector>

#include "gl_resources/effects/ObjectEffects.h"
#include "scene/ObjectEffect.h"

namespace kesto::gl {

// A repeating lattice of random values in [-1, 1] sampled by tricubic interpolation.
class NoiseVolume {
public:
  // Fills an nx x ny x nz lattice (each a power of two) from the generator, seeded with `seed`.
  void Init(int nx, int ny, int nz, uint32_t seed = 1);
  // The interpolated noise at a point, clamped to [-1, 1]; 0 without a lattice.
  float Sample(float x, float y, float z) const;
  // The lattice value at an integer point (the lattice repeats).
  float Lattice(int i, int j, int k) const;
  // Builds a w x h x d volume of three floats per texel and uploads it to the bound 3D texture target.
  // Modes: 0 noise, 1 its absolute value, 3 raw lattice values times the amplitude. False for another
  // mode (logged once) or without a lattice.
  bool Upload(int w, int h, int d, float scale, float amplitude, int mode);
  // The texels of the last Build (for tests).
  static std::vector<float> Build(const NoiseVolume& noise, int w, int h, int d, float scale, float amplitude, int mode);

private:
  int m_nx = 0, m_ny = 0, m_nz = 0;
  std::vector<float> m_lattice;
};

// The paint's settings as one value, for the dialog (main thread) and the drawing thread.
struct MetallicPaintSettings {
  float specular[3] = {1.0f, 1.0f, 1.0f};
  float speckleScale = 21.0f;
  float fleckLocality = 15.0f;
  float coatSmoothness = 95.0f;
  float coatShininess = 4.0f;
};

class CMetallicPaint : public CObjectEffect {
public:
  static constexpr int32_t kKind = 6;
  static constexpr int32_t kRecordVersion = 1;

  explicit CMetallicPaint(CPrimitive* owner);
  ~CMetallicPaint() override;

  bool Initialize() override;
  void BeginRender() override;
  void EndRender() override;
  void Serialize(Archive& ar) override;
  void UpdateKeyFrames(bool) override {}

  // The shared noise texture (0 while no paint has initialised) and how many paints use it.
  static unsigned NoiseTexture();
  static int NoiseUsers();

  // The settings under the effect's lock (the dialog writes them while a play thread draws).
  MetallicPaintSettings Settings() const;
  void SetSettings(const MetallicPaintSettings& settings);

  float m_fSpecular[3] = {1.0f, 1.0f, 1.0f};
  float m_fSpeckleScale = 21.0f;
  float m_fFleckLocality = 15.0f;
  float m_fCoatSmoothness = 95.0f;
  float m_fCoatShininess = 4.0f;

private:
  mutable std::mutex m_settingsLock;
  EffectResourceUse m_textureUse;
  EffectResourceUse m_programUse;
  bool m_installed = false;
};

void RegisterMetallicPaintKind();

}  // namespace kesto::gl
