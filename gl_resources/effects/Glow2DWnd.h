#pragma once
// The text-window edge border (kind 10, text windows only): the window draws itself into an off-screen
// buffer, a copy of it is blurred into a soft border coloured by a four-corner gradient and shifted, the
// sharp text is laid over (or under) it with the face tint, and the result goes back where the window is,
// with the window's transparency. It has no key frames.

#include <cstdint>
#include <mutex>

#include "gl_resources/effects/ObjectEffects.h"
#include "scene/ObjectEffect.h"

class CFrameBufferObject;

namespace kesto::gl {

class CGlow2DWnd : public CObjectEffect {
public:
  static constexpr int32_t kKind = 10;
  static constexpr int32_t kRecordVersion = 1;
  static constexpr int kMaxBlurSteps = 100;
  static constexpr double kMaxSide = 8192.0;
  // The corners of m_clrEdge.
  enum Corner { BottomLeft = 0, TopLeft = 1, TopRight = 2, BottomRight = 3 };

  explicit CGlow2DWnd(CPrimitive* owner);
  ~CGlow2DWnd() override;

  bool Initialize() override;
  void BeginRender() override;
  void EndRender() override;
  void RenderPass() override;
  void Serialize(Archive& ar) override;
  void UpdateKeyFrames(bool) override {}

  // The settings panel edits the colours, strength, steps and offsets while a play thread may be
  // drawing with them: its edits run under the settings lock, and each drawn frame copies them under it.
  template <class Edit>
  auto EditSettings(Edit&& edit) {
    std::lock_guard lock(m_settingsLock);
    return edit();
  }

  // Sizes the blur buffers and the text texture to the window area, the window buffer to the view.
  void Resize(double width, double height);

  // How many blur passes edge borders have drawn in this process (for tests).
  static int BlurPassCount();

  float m_clrEdge[4][4] = {{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}};
  float m_clrFace[4] = {1, 1, 1, 1};
  uint8_t m_bSolidEdge = 1;
  float m_fStrength = 1.05f;
  int32_t m_nBlurSteps = 8;
  float m_fOffsetX = 0.0f;
  float m_fOffsetY = 0.0f;
  CFrameBufferObject* m_pBlurA = nullptr;
  CFrameBufferObject* m_pBlurB = nullptr;
  CFrameBufferObject* m_pWindowTarget = nullptr;
  unsigned m_nTextTexture = 0;
  double m_dWidth = 0.0;
  double m_dHeight = 0.0;

private:
  bool AreaOf(float* left, float* bottom, double* width, double* height) const;

  EffectResourceUse m_use;
  mutable std::mutex m_settingsLock;
  // Set between a BeginRender that redirected the window and its EndRender.
  bool m_redirected = false;
  // The window's 3D placement as BeginRender found it.
  bool m_placed3D = false;
  int m_savedFramebuffer = 0;
  // The matrices and viewport of the pass the window was drawn in (the viewport record).
  bool m_redirectedOnce = false;
  double m_recordProjection[16] = {};
  double m_recordModelview[16] = {};
  int m_recordViewport[4] = {0, 0, 0, 0};
};

void RegisterEdgeBorderKind();

}  // namespace kesto::gl
