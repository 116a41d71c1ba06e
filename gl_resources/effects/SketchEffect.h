#pragma once
// The sketch effect (kind 4): the crease edges of every element drawn under it as lines in a keyed
// colour, with a keyed detail that decides which edges count as creases; the owner's lighting is off
// while it is attached. The stencil shadow caster (kind 5) shades its targets with the metal-paint
// program in fixed colours over a noise texture of its own.

#include <cstdint>

#include "gl_resources/effects/KeyedObjectEffect.h"
#include "gl_resources/effects/ObjectEffects.h"
#include "platform/WinTypes.h"

namespace kesto::gl {

// One key record; a channel at -999 has no key in this record.
struct SketchKey {
  float red = -999.0f;
  float green = -999.0f;
  float blue = -999.0f;
  float detail = -999.0f;
  int32_t frame = 0;
};

class CSketchEffect : public CKeyedObjectEffect<SketchKey> {
public:
  static constexpr int32_t kKind = 4;

  explicit CSketchEffect(CPrimitive* owner);
  ~CSketchEffect() override;

  bool Initialize() override { return true; }
  void EndRender() override { RenderPass(); }
  void RenderPass() override;
  void Serialize(Archive& ar) override;

  // Group 1 the detail, 2 the colour, anything else both.
  void SetKeyFrame(int group);
  void EvaluateKeyFrames();

  // How many lines sketches have drawn in this process (for tests).
  static int DrawnLines();

  float m_fDetail = 0.96f;
  float m_fRed = 0.2f;
  float m_fGreen = 0.2f;
  float m_fBlue = 0.2f;
  int32_t m_nLineWidth = 1;
  bool m_bSavedLighting = true;
  float m_fLastDetail = 0.96f;
  int32_t m_nLastEdgeCount = -1;
};

// The sketch dialog without its window: line width, detail and colour, applied on every message.
class CSketchEffectDlg {
public:
  static constexpr int kDialogId = 10015;
  explicit CSketchEffectDlg(CSketchEffect* effect) : m_effect(effect) {}

  // Fills the fields from the effect at its owner's frame; false (controls disabled) before its first key.
  bool UpdateControls();
  bool Enabled() const { return m_enabled; }
  double Detail() const { return m_detail; }
  int LineWidth() const { return m_lineWidth; }
  COLORREF Colour() const { return m_colour; }
  void SetDetail(double value);
  void SetLineWidth(int value);
  void SetColour(COLORREF colour) { m_colour = colour; }
  // The changed group: 1 the detail, 2 the colour (a colour change wins), 0 none.
  int DetectChange();
  // A message other than focus loss or paint: the fields go into the effect, the changed group is keyed
  // and the canvas drawn again. True when it applied.
  bool OnMessage(bool focusLossOrPaint);

private:
  CSketchEffect* m_effect;
  bool m_enabled = false;
  double m_detail = 0.96;
  int m_lineWidth = 1;
  COLORREF m_colour = 0;
};

class CStencilShadowCaster : public CObjectEffect {
public:
  static constexpr int32_t kKind = 5;
  static constexpr const char* kDialogText = "This node has been designated as a shadow caster";

  explicit CStencilShadowCaster(CPrimitive* owner);
  ~CStencilShadowCaster() override;

  bool Initialize() override;
  void BeginRender() override;
  void EndRender() override;
  void UpdateKeyFrames(bool) override {}

  unsigned NoiseTexture() const { return m_noiseTexture; }

private:
  ::CGLSLProgram* m_program = nullptr;
  unsigned m_noiseTexture = 0;
  bool m_installed = false;
};

void RegisterSketchKinds();

}  // namespace kesto::gl
