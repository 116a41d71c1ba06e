#pragma once
// A canvas after its first update whose memory channel shows a scene of squares built in the test: each
// square is drawn at its node's position in the scene's projection, so a pick pass finds it where the
// canvas shows it. The document's views are watched for the hints the canvas announces.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "canvas/tests/CanvasFixture.h"
#include "canvas/tests/DrawFakes.h"
#include "platform/InputState.h"
#include "playout/SceneManager.h"
#include "render_device/GL.h"
#include "scene/Node.h"
#include "scene/SceneElements.h"
#include "scene/SceneGraph.h"
#include "text2d/Window2D.h"

namespace kesto::canvas_testing {

// A square of scene units around the node's position, in the projection of the pass.
class PickSquare : public CPrimitive {
public:
  PickSquare(double width, double height) : width(width), height(height) {
    typeId = TypeGroup;
    kind = Kind3DObject;
  }
  int32_t RenderAt(const FrameValues* values, int32_t, int32_t) override {
    if (!values) return 0;
    CGL* gl = GL(-1);
    const float x = float((*values)[XPosition]), y = float((*values)[YPosition]), z = float((*values)[ZPosition]);
    const float w = float(width * (*values)[XScale] / 2.0), h = float(height * (*values)[YScale] / 2.0);
    gl->Color4f(1.0f, 1.0f, 1.0f, 1.0f);
    gl->Begin(GL_QUADS);
    gl->Vertex3f(x - w, y - h, z);
    gl->Vertex3f(x + w, y - h, z);
    gl->Vertex3f(x + w, y + h, z);
    gl->Vertex3f(x - w, y + h, z);
    gl->End();
    return 1;
  }
  void GetExtent(double* w, double* h) override {
    *w = width;
    *h = height;
  }
  double width;
  double height;
};

// Keeps the hints the document announces.
class HintLog : public ITimelineView {
public:
  TimelineViewKind GetViewKind() const override { return TimelineViewKind::Other; }
  void OnUpdate(ITimelineView*, uint32_t hint, void*) override { hints.push_back(hint); }
  bool Has(uint32_t hint) const { return std::find(hints.begin(), hints.end(), hint) != hints.end(); }
  std::vector<uint32_t> hints;
};

class CanvasEditFixture : public CanvasFixture {
protected:
  static constexpr double kDepth = -2.0;

  void SetUp() override {
    CanvasFixture::SetUp();
    if (HasFatalFailure()) return;
    CMfcglView::SetOutputHost(&output);
    SetInputState(&keys);
    InitialUpdate();
    ASSERT_EQ(document->GetCurrentChannel(), memory);
    // The mouse acts only with a main frame.
    host.mainFrame = true;
    graph = ShowScene(new CSceneGraph(false, nullptr), "edit");
    ASSERT_EQ(document->GetSceneGraph(), graph);
    document->AddView(&hints);
  }

  void TearDown() override {
    if (document) document->RemoveView(&hints);
    SetInputState(nullptr);
    CMfcglView::SetOutputHost(nullptr);
    CanvasFixture::TearDown();
  }

  // Puts a scene of the memory channel's raster on the canvas under a record that owns it.
  CSceneGraph* ShowScene(CSceneGraph* scene, const std::string& name) {
    scene->SetName(name);
    const SceneRaster raster{kWidth, kHeight, 1, 1, 0, 0, 30.0f};
    auto* record = new CSceneElements(scene, raster, raster);
    record->SetName(name);
    scene->SetRecord(record);
    scene->SetChannel(memory->GetNodeChannel());
    record->SetFrameBuffer(memory->GetNodeChannel());
    memory->PutSceneOnCanvas(record, "", false);
    return scene;
  }

  // A square at scene (x, y) at the canvas depth, optionally inside a parent.
  CNode* AddSquare(const std::string& name, double x, double y, double size = 0.4, CNode* parent = nullptr) {
    auto* element = new PickSquare(size, size);
    auto* node = new CNode(element, graph, true);
    node->SetName(name);
    graph->AddNode(node, parent, -1, true);
    node->SetKey(XPosition, 0, x, ModeDefault, true);
    node->SetKey(YPosition, 0, y, ModeDefault, true);
    node->SetKey(ZPosition, 0, kDepth, ModeDefault, true);
    for (int32_t scale : {XScale, YScale, ZScale}) node->SetKey(scale, 0, 1.0, ModeDefault, true);
    return node;
  }

  // A text window of a kind in DejaVu Sans on a new node of the scene, its engine window made.
  CWindow2D* AddTextWindow(const std::string& name, int width = 300, int height = 120, int kind = CWindow2D::kText) {
    EXPECT_TRUE(view->MakeCurrent());
    auto* window = new CWindow2D(kind);
    LOGFONTA font{};
    font.lfHeight = -20;
    std::strcpy(font.lfFaceName, "DejaVu Sans");
    window->Engine().m_DefaultFont = font;
    EXPECT_TRUE(window->CreateEngineWindow(nullptr, width, height));
    auto* node = new CNode(window, graph, true);
    node->SetName(name);
    graph->AddNode(node, nullptr, -1, true);
    window->ResetTransformKeys();
    view->ReleaseCurrent(false);
    return window;
  }

  // The window point (y down) where the canvas shows a scene point at the canvas depth.
  POINT WindowPointOf(double x, double y, double* depth = nullptr) {
    const bool wasCurrent = view->IsContextCurrent();
    EXPECT_TRUE(view->MakeCurrent());
    CGL* gl = GL(-1);
    gl->MatrixMode(GL_PROJECTION);
    gl->PushMatrix();
    SetDefaultProjectionFor(gl);
    GLdouble projection[16];
    gl->GetDoublev(GL_PROJECTION_MATRIX, projection);
    gl->MatrixMode(GL_PROJECTION);
    gl->PopMatrix();
    gl->MatrixMode(GL_MODELVIEW);
    view->ReleaseCurrent(wasCurrent);
    const GLdouble identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const GLint viewport[4] = {0, 0, kWidth, kHeight};
    GLdouble wx = 0, wy = 0, wz = 0;
    gl->Project(x, y, kDepth, identity, projection, viewport, &wx, &wy, &wz);
    if (depth) *depth = wz;
    return POINT{LONG(std::lround(wx)), LONG(std::lround(double(kHeight) - wy))};
  }
  static void SetDefaultProjectionFor(CGL* gl) {
    gl->LoadIdentity();
    gl->Perspective(45.0, 1.0, 0.001, 100.0);
  }

  // How far a window x lies from the nearest line of a grid.
  static double GridOffset(double x, double spacing) { return std::fabs(x - std::round(x / spacing) * spacing); }

  double Value(CNode* node, int32_t param, int32_t frame = 0) {
    FrameValuesRef values = node->GetFrameValues(frame, 0, false);
    return values ? values[param] : std::nan("");
  }

  void Select(CNode* node) { document->NotifyViews(nullptr, kHintSelectNode, node); }
  // Runs a command of the canvas; the update rule of a command: enabled and checked.
  bool Run(UINT id) { return view->OnCmdMsg(id, CN_COMMAND, nullptr); }
  std::pair<bool, bool> State(UINT id) {
    CCmdUI cmd;
    cmd.id = id;
    EXPECT_TRUE(view->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &cmd));
    return {cmd.enabled, cmd.check != 0};
  }
  CNode* Current() { return document->GetCurrentNode(); }

  void Click(POINT at, UINT flags = 0) {
    view->OnLButtonDown(CMfcglView::kMouseLeft | flags, at);
    view->OnLButtonUp(flags, at);
  }
  void Drag(POINT from, POINT to, UINT flags = 0) {
    view->OnLButtonDown(CMfcglView::kMouseLeft | flags, from);
    view->OnMouseMove(CMfcglView::kMouseLeft | flags, to);
    view->OnLButtonUp(flags, to);
  }

  RecordingOutputHost output;
  FixedInputState keys;
  CSceneGraph* graph = nullptr;  // owned by its record on the channel's canvas side
  HintLog hints;
};

}  // namespace kesto::canvas_testing
