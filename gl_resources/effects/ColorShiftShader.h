#pragma once
// Colour shift (kind 9), for 2D image and movie elements: while the element draws, the "Color Shift"
// program recolours it towards the element's own colour, given to the shader as hue, saturation and
// lightness on the 0-240 scale and a 256-entry tone curve in a 1D texture.

#include <array>
#include <cstdint>
#include <mutex>

#include "gl_resources/effects/ObjectEffects.h"
#include "scene/ObjectEffect.h"

namespace kesto::gl {

// How the effect reads an image element's colour (red, green, blue, 0-1): the program installs the
// lookup, which answers for 2D images and, for movie elements, with their embedded 2D image's colour.
using ImageColourLookup = bool (*)(CPrimitive* element, float rgb[3]);
void SetImageColourLookup(ImageColourLookup lookup);

// Hue, saturation and lightness (each 0-240) of a colour of bytes.
struct HueSatLum {
  int hue = 0, saturation = 0, lightness = 0;
};
HueSatLum ColourToHsl(int red, int green, int blue);

class CColorShiftShader : public CObjectEffect {
public:
  static constexpr int32_t kKind = 9;
  static constexpr int32_t kRecordVersion = 1;
  static constexpr int kCurveSize = 256;

  explicit CColorShiftShader(CPrimitive* owner);
  ~CColorShiftShader() override;

  bool Initialize() override;
  void BeginRender() override;
  void EndRender() override;
  void Serialize(Archive& ar) override;
  void UpdateKeyFrames(bool) override {}

  // Builds the tone curve for a colour and uploads it to the effect's 1D texture (when it has one).
  void BuildCurve(float red, float green, float blue);
  // The entries of the last curve built.
  const std::array<float, kCurveSize>& Curve() const { return m_curve; }
  // The biases under the effect's lock (the colour shift page writes them while a play thread draws).
  void SetBiases(int32_t saturation, int32_t luminance);
  void GetBiases(int32_t* saturation, int32_t* luminance) const;
  // The uniforms the last BeginRender set (Sat, Hue, Lum), for tests.
  HueSatLum LastUniforms() const { return m_lastUniforms; }

  int32_t m_nSaturationBias = 0;
  int32_t m_nLuminanceBias = 0;
  float m_fCurveColor[3] = {-1.0f, -1.0f, -1.0f};
  unsigned m_nCurveTexture = 0;

private:
  mutable std::mutex m_biasLock;
  std::array<float, kCurveSize> m_curve{};
  HueSatLum m_lastUniforms;
  EffectResourceUse m_use;
  bool m_installed = false;
};

void RegisterColorShiftKind();

}  // namespace kesto::gl
