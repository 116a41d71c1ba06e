#include "text2d/Window2DEdgeBorder.h"

#include <GL/gl.h>

#include <algorithm>
#include <map>
#include <set>

#include "gl_resources/effects/EdgeBorderWindow.h"
#include "render_device/GL.h"
#include "text2d/Window2D.h"

namespace kesto {

namespace {

// The windows the drawing thread draws unrotated and the decorations switches it took away; each
// border sets and clears its own window's entries within one draw.
thread_local std::set<const CWindow2D*> t_unrotated;
thread_local std::map<const CWindow2D*, int> t_savedDecorations;
thread_local std::map<const CWindow2D*, bool> t_filter;

class WindowBorderSide : public gl::IEdgeBorderWindow {
public:
  CWindow2D* window = nullptr;

  void GetCanvasRect(double* left, double* lower, double* right, double* upper) const override {
    // The screen rectangle counts from the viewport's top; the border counts from the lower left.
    const RECT& rc = window->m_rcWindowScreen;
    const int* vp = window->m_Viewport;
    *left = vp[0] + rc.left;
    *right = vp[0] + rc.right;
    *upper = vp[1] + vp[3] - rc.top;
    *lower = vp[1] + vp[3] - rc.bottom;
  }
  bool IsTextureFilterEnabled() const override {
    auto it = t_filter.find(window);
    return it == t_filter.end() ? true : it->second;
  }
  // The window keeps its stored filter setting; the border's switch is the drawing thread's own.
  void SetTextureFilterEnabled(bool on) override { t_filter[window] = on; }
  bool Is3DPlacement() const override { return window->m_b3DTransform != 0; }
  void SetDrawUnrotated(bool on) override {
    if (on)
      t_unrotated.insert(window);
    else
      t_unrotated.erase(window);
  }
  // The frame switch comes back as it was (a window whose frame was hidden stays so).
  void SetDecorations(bool on) override {
    if (!on) {
      t_savedDecorations.emplace(window, window->m_bFrameShown);
      window->m_bFrameShown = 0;
      return;
    }
    auto it = t_savedDecorations.find(window);
    if (it == t_savedDecorations.end()) return;
    window->m_bFrameShown = it->second;
    t_savedDecorations.erase(it);
  }
  void ComputeRenderOffset(const FrameValues* values, int32_t frame) override {
    CGL* gl = GL(-1);
    if (!gl || !values) return;
    (void)frame;
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    double dx = 0, dy = 0;
    window->ComputeRenderOffset(values, gl, true, false, dx, dy);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
  }
  void GetCanvasRectFor(const FrameValues* values, int32_t frame, double* left, double* lower, double* right,
                        double* upper) override {
    const RECT screen = window->m_rcWindowScreen, frameRect = window->m_rcFrame;
    float drawn[4];
    std::copy(window->m_DrawnRect, window->m_DrawnRect + 4, drawn);
    int viewport[4];
    std::copy(window->m_Viewport, window->m_Viewport + 4, viewport);
    double scroll[2] = {window->m_ScrollOffset[0], window->m_ScrollOffset[1]};
    double saved[16];
    std::copy(window->modelview, window->modelview + 16, saved);
    ComputeRenderOffset(values, frame);
    GetCanvasRect(left, lower, right, upper);
    window->m_rcWindowScreen = screen;
    window->m_rcFrame = frameRect;
    std::copy(drawn, drawn + 4, window->m_DrawnRect);
    std::copy(viewport, viewport + 4, window->m_Viewport);
    window->m_ScrollOffset[0] = scroll[0];
    window->m_ScrollOffset[1] = scroll[1];
    std::copy(saved, saved + 16, window->modelview);
  }
  void DrawCanvasDecorations() override {
    CGL* gl = GL(-1);
    if (!gl || gl == GL(4)) return;  // nothing on the off-screen device
    window->DrawEditFrame(gl);
  }
  void ApplyFrameTransform(const FrameValues* values, int32_t frame, int32_t field) override {
    window->ApplyWindowTransform(values, frame, field);
  }
};

gl::IEdgeBorderWindow* BorderSideOf(CPrimitive* element) {
  auto* window = element && element->GetTypeId() == TypeWindow2D ? dynamic_cast<CWindow2D*>(element) : nullptr;
  if (!window) return nullptr;
  // One answer object per drawing thread, pointed at the window asked about.
  thread_local WindowBorderSide side;
  side.window = window;
  return &side;
}

}  // namespace

void InstallWindow2DEdgeBorder(bool install) { gl::SetEdgeBorderWindowLookup(install ? &BorderSideOf : nullptr); }

bool WindowDrawsUnrotated(const CWindow2D* window) { return !t_unrotated.empty() && t_unrotated.count(window) > 0; }

}  // namespace kesto
