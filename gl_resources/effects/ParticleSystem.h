#pragma once
// Particle systems (kind 2): an additively blended cloud of textured quads emitted from the element it
// is drawn with. Settings may be keyed per setting in key records; positions live in eye space, computed
// from the emitting element's transformation when a particle is (re)born.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "gl_resources/effects/KeyedObjectEffect.h"
#include "gl_resources/effects/ObjectEffects.h"

namespace kesto::gl {

// One key record: 68 bytes in the record (56 in version 1, without the forces). A float of exactly
// -999 is not keyed in this record.
struct ParticleKey {
  float size = -999.0f;
  float colour[3] = {-999.0f, -999.0f, -999.0f};
  float width = -999.0f, height = -999.0f;
  float velocity[3] = {-999.0f, -999.0f, -999.0f};
  float offset[3] = {-999.0f, -999.0f, -999.0f};
  int32_t enabled = 1;
  int32_t frame = 0;
  float force[3] = {-999.0f, -999.0f, -999.0f};
};

// The properties window's configuration of a new system.
struct ParticleConfig {
  float size = 0.03f;
  float colour[3] = {1.0f, 0.5f, 0.2f};
  float decay = 0.005f;
  float width = 0.0f, height = 0.0f;
  float velocity[3] = {1.0f, 1.0f, 0.0f};
  int32_t preset = 0;
  std::string source;
  int32_t count = 500;
  uint8_t bothSigns[3] = {1, 1, 1};
  uint8_t drawTarget = 1;
  int32_t enabled = 1;
  float force[3] = {0.0f, 0.0f, 0.0f};
};

// The configuration of a preset id (0 Fire, 2 Frost, 3 Smoke, 4 Glitter, 5 Magic Trail, 7 Snow,
// 8 Pixie Dust, 9 Burst; other ids keep the common values).
ParticleConfig ParticlePreset(int32_t preset);
// The display name of a preset id; "None" for ids without one.
const char* ParticlePresetName(int32_t preset);

class CParticleSystem : public CKeyedObjectEffect<ParticleKey>, public IParticleColour {
public:
  static constexpr int32_t kKind = 2;
  static constexpr int32_t kRecordVersion = 2;
  static constexpr int32_t kMaxCount = 5000;
  static constexpr int kTextureSide = 256;
  // The source that names the program's own picture (ParticleResourcePicture).
  static constexpr const char* kResourceSource = "resource";
  // The ids KeySetting takes (0 all).
  enum Setting {
    All = 0, Size = 1, Colour = 2, Width = 3, Height = 4, VelocityX = 5, VelocityY = 6, VelocityZ = 7,
    OffsetX = 8, OffsetY = 9, OffsetZ = 10, Enabled = 11, ForceX = 12, ForceY = 13, ForceZ = 14,
  };

  CParticleSystem(CPrimitive* owner, std::unique_ptr<ParticleConfig> config);
  explicit CParticleSystem(CPrimitive* owner) : CParticleSystem(owner, nullptr) {}
  ~CParticleSystem() override;

  bool Initialize() override { return true; }
  // With the automatic light colour on a light element, the particle colour becomes the light's
  // RGBADiffuse frame value (never in the off-screen pass).
  void BeginRender() override;
  void PostRenderPass() override { RenderPass(); }
  void RenderPass() override;
  void Serialize(Archive& ar) override;

  // Restarts the particles (and, unless particlesOnly, reloads the texture and sizes the arrays to the
  // count); false when the count is below 1.
  bool ResetParticles(bool particlesOnly);
  // The soft dot (empty source), the program's own sparkle ("resource"), or an image file checked by the
  // pool's rules; the canvas context is borrowed when the thread has none.
  bool LoadTexture(const std::string& source);
  void UpdateParticles();
  void ApplyKeyFrames();
  void KeySetting(int setting);
  // As a light reads the system: its auto light colour switch, the keyed colour.
  bool IsSwitchedOn() const override { return m_bAutoLightColor != 0; }
  void UpdateColour() override { ApplyKeyFrames(); }
  void GetColour(float* red, float* green, float* blue) const override {
    *red = m_fColor[0];
    *green = m_fColor[1];
    *blue = m_fColor[2];
  }
  // Runs `edit` while no draw or update is reading the settings (the dialog writes them from the
  // user-interface thread).
  template <class Edit>
  void EditSettings(Edit&& edit) {
    std::lock_guard lock(m_arrayLock);
    edit();
  }
  // The generator of the particle system's random numbers.
  void Seed(uint32_t seed) { m_random.seed(seed); }

  // The particles drawn by the last RenderPass and the positions of the particles (x, y, z each).
  int32_t LastDrawnCount() const { return m_lastDrawn; }
  std::vector<float> Positions() const;
  unsigned Texture() const { return m_texture; }

  int32_t m_nCount = 500;
  float m_fSize = 0.03f;
  float m_fColor[3] = {1.0f, 0.5f, 0.2f};
  float m_fWidth = 0.005f, m_fHeight = 0.005f;
  float m_fVelocity[3] = {0.3f, 3.9f, 0.7f};
  uint8_t m_bBothSigns[3] = {1, 0, 1};
  float m_fOffset[3] = {0.0f, 0.0f, 0.0f};
  int32_t m_nPreset = 0;
  float m_fDecay = 0.005f;
  float m_fForce[3] = {0.0f, 0.0f, 0.0f};
  std::string m_strSource;
  uint8_t m_bEnabled = 1;
  uint8_t m_bAutoLightColor = 0;

private:
  struct Particle {
    float life = 0, loss = 0, position[3] = {0, 0, 0}, velocity[3] = {0, 0, 0};
  };
  int Random(int modulus) { return modulus > 0 ? int(m_random() % uint32_t(modulus)) : 0; }

  // The arrays are swapped whole under this lock; a draw works on the set it took.
  mutable std::mutex m_arrayLock;
  std::vector<Particle> m_particles;
  std::vector<float> m_corners, m_texCoords, m_colours;
  unsigned m_texture = 0;
  bool m_needsReset = true;
  int32_t m_segmentStart = 0;
  int32_t m_lastFrame = -1;
  int32_t m_lastDrawn = 0;
  std::minstd_rand m_random{1};
};

void RegisterParticleKind();

}  // namespace kesto::gl
