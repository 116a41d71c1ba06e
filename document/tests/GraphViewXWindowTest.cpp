// The key-frame graph on a window surface: its own context draws into a native X window of a test Xvfb.

#include <thread>

#include "UndoEventFixture.h"
#include "document/GraphView.h"
#include "gl_resources/contexts/GLSurface.h"
#include "platform/Wgl.h"
#include "scene/AnimParam.h"

#include "platform/testing/XWindowFixture.h"

namespace kesto {
namespace {

class GraphViewXWindowTest : public testing::XWindowTest {
protected:
  void SetUp() override {
    XWindowTest::SetUp();
    if (IsSkipped()) return;
    CTimelineDoc::SetUIThreadId(std::this_thread::get_id());
    doc = std::make_unique<CTimelineDoc>(&host);
  }
  void TearDown() override {
    doc.reset();
    kesto::wglMakeCurrent(nullptr, nullptr);
    XWindowTest::TearDown();
  }
  undotest::UndoHost host;
  std::unique_ptr<CTimelineDoc> doc;
};

TEST_F(GraphViewXWindowTest, TheGraphDrawsItsBackgroundAndKeysIntoTheWindow) {
  CSceneGraph& scene = *doc->GetSceneGraph();
  auto* node = new CNode(new CPrimitive(), &scene, true);
  node->SetName("A");
  scene.AddNode(node, nullptr, -1, false);
  node->SetOutFrame(60, false, false);
  node->SetKey(XPosition, 30, 1.0, 0, true);
  doc->SelectNode(node, true, false, false, nullptr);
  doc->SelectGraphParam(XPosition);
  {
    CXWindowSurface surface(x, window);
    ASSERT_TRUE(surface.IsWindowSurface());
    CGraphView view(doc.get(), nullptr);
    ASSERT_EQ(view.OnCreate(&surface), 0);
    view.OnSize(64, 48);
    view.OnCommand(CGraphView::kShowGrid);  // off: the small window would be all grid
    view.SetDirty();
    view.UpdateProjection();
    view.OnDraw();
    XSync(x, False);
    // The background colour where nothing is drawn, the key colour on the key.
    const auto [bx, by] = view.GraphToPoint(8, -1.75);
    EXPECT_EQ(PixelAt(int(bx), int(by)), 0x3C3C3Cul);
    const auto [kx, ky] = view.GraphToPoint(30, 1.0);
    EXPECT_EQ(PixelAt(int(kx), int(ky)), 0xDC0000ul);
    view.OnDestroy();
  }
}

}  // namespace
}  // namespace kesto
