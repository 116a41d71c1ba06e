#pragma once
// Refraction (kind 8): an element under it is left out of the normal pass; after the rest of the scene
// has been drawn, the frame so far is copied into a screen-sized rectangle texture and the element is
// drawn once more with the "Refraction" program, which samples that copy, so it shows the scene behind
// it bent.

#include <cstdint>
#include <mutex>

#include "gl_resources/effects/ObjectEffects.h"
#include "scene/ObjectEffect.h"

namespace kesto::gl {

class CRefractionEffect : public CObjectEffect {
public:
  static constexpr int32_t kKind = 8;
  static constexpr int32_t kRecordVersion = 1;

  explicit CRefractionEffect(CPrimitive* owner);
  ~CRefractionEffect() override;

  bool Initialize() override;
  void PreRenderPass() override;
  void EndRender() override;
  void PostRenderPass() override;
  void Serialize(Archive& ar) override;
  void UpdateKeyFrames(bool) override {}

  // The correction under the effect's lock (the dialog writes it while a play thread draws).
  float Correction() const;
  void SetCorrection(float value);
  // The shared screen texture (0 while no refraction has initialised), and how many post passes copied
  // the frame into it.
  static unsigned ScreenTexture();
  static int CopyCount();

  float m_fCorrection = 0.0f;

private:
  mutable std::mutex m_lock;
  EffectResourceUse m_use;
};

// The refraction dialog without its window: the "Incident Vector Correction" spin field.
class CRefractDlg {
public:
  static constexpr int kDialogId = 10025;
  static constexpr const char* kGroup = "Incident Vector Correction";
  static constexpr double kMinimum = -10.0, kMaximum = 10.0, kStep = 0.01;

  explicit CRefractDlg(CRefractionEffect* effect) : m_effect(effect) {}
  void Fill();
  double Value() const { return m_value; }
  // Within the range; a value that is not a number keeps the field.
  void SetValue(double value);
  // Every message except focus loss and paint: the field goes into the effect (when it has an owner)
  // and the canvas is drawn again. True when it applied.
  bool OnMessage(bool focusLossOrPaint);
  CRefractionEffect* Effect() const { return m_effect; }

private:
  CRefractionEffect* m_effect;
  double m_value = 0.0;
};

void RegisterRefractionKind();

}  // namespace kesto::gl
