// The text-window edge border on a headless context with the shipped shader file: the window redirected,
// blurred, composed and put back where it is, and its record.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "GLResourceTestSupport.h"
#include "gl_resources/effects/Glow2DWnd.h"
#include "gl_resources/effects/ObjectEffects.h"
#include "platform/Archive.h"
#include "platform/Prompt.h"
#include "scene/DrawingServices.h"
#include "scene/Primitive.h"

namespace {

using kesto::CObjectEffect;
using kesto::gl::CGlow2DWnd;

// A text window over pixels 64..192 whose "text" is a white square over 112..144.
class SquareWindow : public kesto::CPrimitive, public kesto::ITextWindowDraw {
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
  void HideScrollBars() override {}
  void UpdateScrollBars() override {}
  void GetDisplaySwitches(bool* a, bool* b) const override { *a = *b = true; }
  void SetDisplaySwitches(bool, bool) override {}
  void GetScreenRect(float* left, float* right, float* top, float* bottom) const override {
    *left = 64;
    *right = 192;
    *top = 192;
    *bottom = 64;
  }
  bool filter = true;
};

class Glow2DWndTest : public kesto::testing::HostDeviceTest {
protected:
  int Width() const override { return 256; }
  int Height() const override { return 256; }
  void SetUp() override {
    HostDeviceTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(kesto::testing::LoadEglExtensions());
    kesto::SetPrompt(&prompt);
    window = std::make_unique<SquareWindow>();
    edge = new CGlow2DWnd(window.get());
    ASSERT_NE(kesto::gl::AddObjectEffect(window.get(), std::unique_ptr<CObjectEffect>(edge), true), nullptr);
  }
  void TearDown() override {
    window.reset();
    kesto::SetPrompt(nullptr);
    HostDeviceTest::TearDown();
  }
  // The frame as the element draws it with the effect around it, read back as one row through the square.
  std::vector<std::array<unsigned char, 4>> DrawRow() {
    glViewport(0, 0, 256, 256);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    edge->m_pTarget = window.get();
    edge->BeginRender();
    window->Draw(nullptr, nullptr, 0);
    edge->EndRender();
    std::vector<std::array<unsigned char, 4>> row(256);
    glReadPixels(0, 128, 256, 1, GL_RGBA, GL_UNSIGNED_BYTE, row.data());
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    return row;
  }
  kesto::ScriptedPrompt prompt;
  std::unique_ptr<SquareWindow> window;
  CGlow2DWnd* edge = nullptr;
};

TEST_F(Glow2DWndTest, TheBorderSpreadsAroundTheTextWithTheEdgeColour) {
  for (auto& corner : edge->m_clrEdge) corner[0] = 1, corner[1] = 0, corner[2] = 0, corner[3] = 1;
  const int passes = CGlow2DWnd::BlurPassCount();
  const auto row = DrawRow();
  EXPECT_EQ(CGlow2DWnd::BlurPassCount() - passes, 8);
  EXPECT_FALSE(window->filter == false) << "the window's filtering is given back";
  // Without a scene the border lies over the text (the alternative blend order): red over the square,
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
  CGlow2DWnd copy(window.get());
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
  CGlow2DWnd newer(window.get());
  EXPECT_THROW(newer.Serialize(ar), kesto::ArchiveException);
}

TEST_F(Glow2DWndTest, NothingHappensInTheSelectionPass) {
  GLuint names[64];
  glSelectBuffer(64, names);
  glRenderMode(GL_SELECT);
  const int passes = CGlow2DWnd::BlurPassCount();
  edge->m_pTarget = window.get();
  edge->BeginRender();
  edge->EndRender();
  glRenderMode(GL_RENDER);
  EXPECT_EQ(CGlow2DWnd::BlurPassCount(), passes);
  EXPECT_TRUE(window->filter);
}

}  // namespace
