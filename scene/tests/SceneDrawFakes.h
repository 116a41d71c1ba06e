#pragma once
// Elements and neighbours for drawing tests: an element that draws a coloured rectangle through the
// element base's whole render pass, a camera with a view set-up, a canvas that selects and focuses, and
// a scene with its channel.

#include <GL/gl.h>

#include <string>
#include <vector>

#include "SceneGraphFakes.h"
#include "render_device/GL.h"
#include "scene/DrawingServices.h"
#include "scene/Node.h"
#include "scene/NodeAnimation.h"
#include "scene/SceneGraph.h"

namespace kesto::testing {

// Draws the rectangle x0..x1 by -1..1 (normalised device units with identity matrices) in its colour,
// with the alpha of its opacity through the node tree, and logs its tag when it draws.
class RectElement : public FakeElement {
public:
  RectElement(std::vector<int>* log, int tag, uint32_t rgb, int32_t type = TypeGroup, int32_t kindMask = Kind3DObject)
      : FakeElement(type, kindMask), log(log), tagNo(tag), rgb(rgb) {
    // Flat colour: no lights, no depth buffer.
    lighting = false;
    depthTest = false;
  }
  // The node's draw goes through the base's render pass, which calls Draw.
  int32_t RenderAt(const FrameValues* values, int32_t frame, int32_t field) override {
    FakeElement::RenderAt(values, frame, field);
    return CPrimitive::RenderAt(values, frame, field);
  }
  void Draw(const FrameValues*, void*, int32_t) override {
    if (log) log->push_back(tagNo);
    CGL* gl = GL(-1);
    gl->Color4f(float((rgb >> 16) & 0xFF) / 255.0f, float((rgb >> 8) & 0xFF) / 255.0f, float(rgb & 0xFF) / 255.0f,
                float(GetOpacity(node)));
    gl->Begin(GL_QUADS);
    gl->Vertex2f(x0, -1);
    gl->Vertex2f(x1, -1);
    gl->Vertex2f(x1, 1);
    gl->Vertex2f(x0, 1);
    gl->End();
  }
  void EndDraw() override { ++endDraws; }
  void SetFrameValues(const FrameValues* values) override { taken.push_back(values ? (*values)[XPosition] : -1.0); }
  void GetExtent(double* w, double* h) override {
    if (w) *w = extentW;
    if (h) *h = extentH;
  }
  bool DrawSelection(void* device) override {
    ++selectionCalls;
    return CPrimitive::DrawSelection(device);
  }
  std::vector<int>* log;
  int tagNo;
  uint32_t rgb;
  float x0 = -1.0f, x1 = 1.0f;
  double extentW = 0.0, extentH = 0.0;
  int endDraws = 0;
  int selectionCalls = 0;
  std::vector<double> taken;  // XPosition of every SetFrameValues
};

// A mask: writes stencil value `value` where it draws, and no colour.
class StencilMaskElement : public RectElement {
public:
  StencilMaskElement(std::vector<int>* log, int tag, uint8_t value) : RectElement(log, tag, 0), value(value) {
    SetFlagG(true);
    SetFlagI(true);
  }
  void ApplyStencil(bool enable) override {
    CGL* gl = GL(-1);
    if (!enable) {
      gl->PopAttrib();
      return;
    }
    gl->PushAttrib(GL_STENCIL_BUFFER_BIT | GL_COLOR_BUFFER_BIT);
    gl->StencilFunc(GL_ALWAYS, value, 0xFF);
    gl->StencilMask(0xFF);
    gl->StencilOp(GL_REPLACE, GL_REPLACE, GL_REPLACE);
    gl->ColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  }
  uint8_t value;
};

// A camera that records the values its view was set up from.
class ViewCamera : public FakeCamera, public ICameraView {
public:
  void ApplyView(const FrameValues& values) override { views.push_back(values[XPosition]); }
  void SetFrameValues(const FrameValues* values) override { taken.push_back(values ? (*values)[XPosition] : -1.0); }
  std::vector<double> views, taken;
};

class ViewFactory : public FakeFactory {
public:
  CPrimitive* CreateCamera(bool) override { return new ViewCamera(); }
};

// A canvas view that draws selections.
class DrawingView : public FakeView, public ICanvasDrawing {
public:
  bool IsSelectionDrawingOn() const override { return selectionOn; }
  CPrimitive* GetFocusedElement() const override { return focused; }
  bool IsNodeSelected(const CNode* node) const override {
    for (const CNode* n : selected)
      if (n == node) return true;
    return false;
  }
  void GetViewMatrix(double m[16]) const override {
    for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0 : 0.0;
  }
  uint32_t GetFontListBase() const override { return 1000; }
  bool IsChannelMultiView() const override { return multiView; }
  bool selectionOn = true;
  bool multiView = false;
  CPrimitive* focused = nullptr;
  std::vector<const CNode*> selected;
};

// Untracked parameters read 0: a node without scale keys would be scaled to nothing.
inline void KeyUnitScale(CNode* node) {
  for (int32_t p : {XScale, YScale, ZScale}) node->SetKey(p, 0, 1.0, ModeLinear, true);
}

// A text window that logs how a pass handles its switches.
class SwitchWindow : public RectElement, public ITextWindowDraw {
public:
  explicit SwitchWindow(std::vector<int>* log) : RectElement(log, 16, 0, TypeWindow2D, KindTextWindow) {}
  bool IsTextureFilterEnabled() const override { return filter; }
  void SetTextureFilterEnabled(bool on) override { filter = on; }
  void HideScrollBars() override { calls.push_back("hide"); }
  void UpdateScrollBars() override { calls.push_back("update"); }
  void GetDisplaySwitches(bool* a, bool* b) const override {
    *a = first;
    *b = second;
  }
  void SetDisplaySwitches(bool a, bool b) override {
    first = a;
    second = b;
  }
  void GetScreenRect(float* l, float* r, float* t, float* b) const override { *l = *r = *t = *b = 0; }
  void Draw(const FrameValues* v, void* c, int32_t f) override {
    filterWhileDrawn = filter;
    first = second = false;  // drawing may change them; the pass puts them back
    RectElement::Draw(v, c, f);
  }
  bool filter = false, first = true, second = true, filterWhileDrawn = false;
  std::vector<std::string> calls;
};

// A 3D template that may leave the drawing of its parts to the scene's template pass.
class TemplateElement : public RectElement, public ITemplateDraw {
public:
  TemplateElement(std::vector<int>* log, int tag, bool ownDrawing, bool gleam = false)
      : RectElement(log, tag, 0, Type3DTemplate, Kind3DTemplate), ownDrawing(ownDrawing), gleam(gleam) {}
  bool DrawsPartsItself() const override { return ownDrawing; }
  bool IsGleaming() const override { return gleam; }
  void AdvanceMovie() override { ++movieSteps; }
  int32_t RenderTemplate(const FrameValues*, int32_t, int32_t) override { return ++templatePasses; }
  bool ownDrawing, gleam;
  int templatePasses = 0, movieSteps = 0;
};

// A scene with a channel; with defaults it has its camera (a ViewCamera) and global light.
struct DrawScene {
  explicit DrawScene(bool defaults = false) : install(&factory), scene(defaults, nullptr) {
    scene.SetChannel(&channel);
  }
  struct Install {
    explicit Install(ViewFactory* f) { SetSceneObjectFactory(f); }
  };
  RectElement* Add(int tag, uint32_t rgb, CNode* parent = nullptr, int32_t type = TypeGroup) {
    auto* e = new RectElement(&log, tag, rgb, type);
    AddElement(e, tag, parent);
    return e;
  }
  CNode* AddElement(CPrimitive* e, int tag, CNode* parent = nullptr) {
    auto* node = new CNode(e, &scene, true);
    node->SetName("n" + std::to_string(tag));
    KeyUnitScale(node);
    scene.AddNode(node, parent, -1, false);
    if (parent) parent->AddChild(node);
    return node;
  }
  ViewCamera* Camera() { return static_cast<ViewCamera*>(scene.GetCameraElement()); }
  SceneServicesGuard services;
  ViewFactory factory;
  Install install;
  FakeSceneChannel channel;
  CSceneGraph scene;
  std::vector<int> log;
};

// The true-3D-ordering preference for one test.
struct True3D {
  True3D() { SceneDrawSettings::SetTrue3DOrdering(true); }
  ~True3D() { SceneDrawSettings::SetTrue3DOrdering(false); }
};

}  // namespace kesto::testing
