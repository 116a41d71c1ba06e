// The text-window edge border on a headless context with the shipped shader file: the window redirected,
// blurred, composed and put back where it is, and its record.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "GLResourceTestSupport.h"
#include "gl_resources/effects/EdgeBorderWindow.h"
#include "gl_resources/effects/Glow2DWnd.h"
#include "gl_resources/effects/ObjectEffects.h"
#include "platform/Archive.h"
#include "platform/Prompt.h"
#include "scene/DrawingServices.h"
#include "scene/AnimParam.h"
#include "scene/Node.h"
#include "scene/Primitive.h"
#include "scene/SceneGraph.h"

namespace {

using kesto::CObjectEffect;
using kesto::gl::CGlow2DWnd;

// A text window over pixels 64..192 whose "text" is a white square over 112..144.
class SquareWindow : public kesto::CPrimitive, public kesto::gl::IEdgeBorderWindow {
public:
  SquareWindow() {
    typeId = kesto::TypeWindow2D;
    kind = kesto::KindTextWindow;
  }
  void Draw(const kesto::FrameValues*, void*, int32_t) override {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 256, 0, 256, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_BLEND);
    glColor4f(1, 1, 1, 1);
    glRectf(112, 112, 144, 144);
  }
  bool IsTextureFilterEnabled() const override { return filter; }
  void SetTextureFilterEnabled(bool on) override { filter = on; }
  void GetCanvasRect(double* left, double* lower, double* right, double* upper) const override {
    *left = 64;
    *lower = 64;
    *right = 192;
    *upper = 192;
  }
  void SetDecorations(bool on) override {
    decorations = on;
    if (!on) ++decorationsCleared;
  }
  int32_t GetCurrentFrame() override { return 0; }
  int32_t GetCurrentField() override { return 0; }
  bool filter = true;
  bool decorations = true;
  int decorationsCleared = 0;
};

class Glow2DWndTest : public kesto::testing::HostDeviceTest {
protected:
  kesto::testing::EglExtensionsReset extensionsReset;
  int Width() const override { return 256; }
  int Height() const override { return 256; }
  void SetUp() override {
    HostDeviceTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(kesto::testing::LoadEglExtensions());
    kesto::SetPrompt(&prompt);
    // The window lives in a scene whose rendering mode draws the border over the text.
    scene = std::make_unique<kesto::CSceneGraph>(false, nullptr);
    scene->SetRenderingMode(1);
    scene->IsAltBlendMode(true);
    window = new SquareWindow;
    node = new kesto::CNode(window, nullptr, true);
    scene->AddNode(node, nullptr, -1, false);
    edge = new CGlow2DWnd(window);
    ASSERT_NE(kesto::gl::AddObjectEffect(window, std::unique_ptr<CObjectEffect>(edge), true), nullptr);
  }
  void TearDown() override {
    scene.reset();
    kesto::SetPrompt(nullptr);
    HostDeviceTest::TearDown();
  }
  // The frame as the element draws it with the effect around it, read back as one row through the square.
  std::vector<std::array<unsigned char, 4>> DrawRow() {
    glViewport(0, 0, 256, 256);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    edge->m_pTarget = window;
    edge->BeginRender();
    window->Draw(nullptr, nullptr, 0);
    edge->EndRender();
    std::vector<std::array<unsigned char, 4>> row(256);
    glReadPixels(0, 128, 256, 1, GL_RGBA, GL_UNSIGNED_BYTE, row.data());
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    return row;
  }
  kesto::ScriptedPrompt prompt;
  std::unique_ptr<kesto::CSceneGraph> scene;
  SquareWindow* window = nullptr;
  kesto::CNode* node = nullptr;
  CGlow2DWnd* edge = nullptr;
};

TEST_F(Glow2DWndTest, TheBorderSpreadsAroundTheTextWithTheEdgeColour) {
  for (auto& corner : edge->m_clrEdge) corner[0] = 1, corner[1] = 0, corner[2] = 0, corner[3] = 1;
  const int passes = CGlow2DWnd::BlurPassCount();
  const auto row = DrawRow();
  EXPECT_EQ(CGlow2DWnd::BlurPassCount() - passes, 8);
  // A flat window is left unfiltered, with its decorations back.
  EXPECT_FALSE(window->filter);
  EXPECT_TRUE(window->decorations);
  EXPECT_EQ(window->decorationsCleared, 1);
  // In the alternative blend order the border lies over the text: red over the square,
  // a fading red border just outside it, and nothing outside the window.
  EXPECT_EQ(row[128][0], 255);
  EXPECT_EQ(row[128][1], 0);
  EXPECT_GT(row[115][0], 0);
  EXPECT_GT(row[110][0], 0);
  EXPECT_LT(row[110][0], row[115][0]);
  EXPECT_EQ(row[20][0], 0);
}

TEST_F(Glow2DWndTest, OddAndEvenStepCountsTakeTheLastPassesResult) {
  // Each further step widens the border: a count that composed from the wrong buffer would not.
  int previous = -1;
  for (int steps : {0, 1, 2, 3, 4}) {
    edge->m_nBlurSteps = steps;
    const auto row = DrawRow();
    int lit = 0;
    for (int x = 64; x < 112; ++x) lit += row[x][0] > 0 ? 1 : 0;
    EXPECT_GE(lit, previous) << steps << " steps";
    if (steps > 0) EXPECT_GT(lit, 0) << steps << " steps";
    previous = lit;
  }
}

TEST_F(Glow2DWndTest, TheRecordKeepsItsCornerOrder) {
  for (int c = 0; c < 4; ++c)
    for (int k = 0; k < 4; ++k) edge->m_clrEdge[c][k] = float(c * 4 + k) / 16.0f;
  edge->m_bSolidEdge = 0;
  edge->m_nBlurSteps = 5;
  edge->m_fOffsetX = 2.5f;
  edge->m_dWidth = 128;
  edge->m_dHeight = 64;
  kesto::MemoryStream stream;
  {
    kesto::Archive ar(stream, kesto::Archive::store);
    edge->Serialize(ar);
  }
  std::vector<uint8_t> bytes = stream.Bytes();
  ASSERT_EQ(bytes.size(), 4u + 4u + 5u * 16u + 4u + 4u + 8u + 16u);
  // The third stored colour is the bottom-right one.
  float third = 0;
  std::memcpy(&third, bytes.data() + 8 + 2 * 16, 4);
  EXPECT_FLOAT_EQ(third, edge->m_clrEdge[CGlow2DWnd::BottomRight][0]);
  CGlow2DWnd copy(window);
  {
    kesto::MemoryStream in(bytes);
    kesto::Archive ar(in, kesto::Archive::load);
    copy.Serialize(ar);
  }
  for (int c = 0; c < 4; ++c)
    for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(copy.m_clrEdge[c][k], edge->m_clrEdge[c][k]) << c << "," << k;
  EXPECT_EQ(copy.m_bSolidEdge, 0);
  EXPECT_EQ(copy.m_nBlurSteps, 5);
  EXPECT_FLOAT_EQ(copy.m_fOffsetX, 2.5f);
  EXPECT_DOUBLE_EQ(copy.m_dWidth, 128);
  ASSERT_NE(copy.m_pBlurA, nullptr);
  EXPECT_EQ(copy.m_pBlurA->GetWidth(), 128);
  EXPECT_EQ(copy.m_pBlurA->GetHeight(), 64);

  bytes[0] = 2;
  kesto::MemoryStream in(bytes);
  kesto::Archive ar(in, kesto::Archive::load);
  CGlow2DWnd newer(window);
  EXPECT_THROW(newer.Serialize(ar), kesto::ArchiveException);
}

TEST_F(Glow2DWndTest, NothingHappensInTheSelectionPass) {
  GLuint names[64];
  glSelectBuffer(64, names);
  glRenderMode(GL_SELECT);
  const int passes = CGlow2DWnd::BlurPassCount();
  edge->m_pTarget = window;
  edge->BeginRender();
  edge->EndRender();
  glRenderMode(GL_RENDER);
  EXPECT_EQ(CGlow2DWnd::BlurPassCount(), passes);
  EXPECT_TRUE(window->filter);
}

TEST_F(Glow2DWndTest, TheWindowsTransparencySetsTheAlphaAndTheNormalOrderPutsTheTextOnTop) {
  scene->SetRenderingMode(0);
  scene->IsAltBlendMode(true);
  for (auto& corner : edge->m_clrEdge) corner[0] = 1, corner[1] = 0, corner[2] = 0, corner[3] = 1;
  node->SetKey(kesto::Transparency, 0, 40.0, kesto::ModeLinear, true);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  const auto row = DrawRow();
  // The white text over its border, at 60 per cent over black.
  EXPECT_NEAR(row[128][0], 153, 2);
  EXPECT_NEAR(row[128][1], 153, 2);
  EXPECT_GT(row[110][0], 0);
  EXPECT_EQ(row[110][1], 0);
}

TEST_F(Glow2DWndTest, AWindowOutsideASceneGraphIsNotRedirected) {
  auto* loose = new SquareWindow;
  kesto::CNode* looseNode = new kesto::CNode(loose, nullptr, true);
  looseNode->AddRef();
  {
    CGlow2DWnd looseEdge(loose);
    ASSERT_TRUE(looseEdge.Initialize());
    EXPECT_NE(loose->shaderProgram, nullptr);
    const int passes = CGlow2DWnd::BlurPassCount();
    looseEdge.m_pTarget = loose;
    looseEdge.BeginRender();
    looseEdge.EndRender();
    EXPECT_EQ(CGlow2DWnd::BlurPassCount(), passes);
    EXPECT_EQ(loose->decorationsCleared, 0);
  }
  EXPECT_EQ(loose->shaderProgram, nullptr);
  kesto::CNode::Release(looseNode);
}

}  // namespace
