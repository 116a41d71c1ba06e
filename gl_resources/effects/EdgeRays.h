#pragma once
// Edge rays (kind 3): from the silhouette of the element as the first positional light of the scene sees
// it, translucent quads stream away from the light, fading from a keyed opacity at the edge to nothing.

#include <cstdint>

#include "gl_resources/effects/KeyedObjectEffect.h"

class CVBO;

namespace kesto::gl {

// One key record; a channel at -999 has no key in this record.
struct EdgeRaysKey {
  float red = -999.0f;
  float green = -999.0f;
  float blue = -999.0f;
  float alpha = -999.0f;
  int32_t frame = 0;
};

// How an effect reaches the vertex buffer of the element it draws on (installed by the program, whose
// 3D elements hold the buffers); null for elements without one.
using ElementVertexBufferLookup = CVBO* (*)(CPrimitive* element);
void SetElementVertexBufferLookup(ElementVertexBufferLookup lookup);
CVBO* ElementVertexBuffer(CPrimitive* element);

class CEdgeRays : public CKeyedObjectEffect<EdgeRaysKey> {
public:
  static constexpr int32_t kKind = 3;

  explicit CEdgeRays(CPrimitive* owner);
  ~CEdgeRays() override;

  void PostRenderPass() override { RenderPass(); }
  void RenderPass() override;
  void Serialize(Archive& ar) override;

  // Group 1 the colour, 2 the opacity, anything else both.
  void SetKeyFrame(int group);
  void EvaluateKeyFrames();

  // How many quads edge rays have drawn in this process (for tests).
  static int DrawnQuads();

  float m_fAlpha = 0.1f;
  float m_fRed = 1.0f;
  float m_fGreen = 1.0f;
  float m_fBlue = 1.0f;
  // The rays take the colour of the light they respond to ("Use Light Color"); stored with the effect.
  bool m_bUseLightColor = false;
};

void RegisterEdgeRaysKind();

}  // namespace kesto::gl
