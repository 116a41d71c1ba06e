// A field drawn at half height: boxes given in the frame's lines land on the field's own rows, and the
// device answers in the frame's lines.
#include <gtest/gtest.h>

#include <vector>

#include "render_device/FieldRaster.h"
#include "render_device/testing/HostDeviceTest.h"

namespace {

using kesto::render::BeginHalfHeightField;
using kesto::render::EndHalfHeightField;
using kesto::render::FieldRows;

struct RowsCase {
  int32_t line, y, height;
  int32_t firstRow, rows;
};

class FieldRowsOf : public ::testing::TestWithParam<RowsCase> {};

TEST_P(FieldRowsOf, AFrameBoxKeepsExactlyTheFieldsLinesInsideIt) {
  const RowsCase& c = GetParam();
  int32_t first = -99, rows = -99;
  FieldRows(c.line, c.y, c.height, first, rows);
  EXPECT_EQ(rows, c.rows);
  if (c.rows > 0) EXPECT_EQ(first, c.firstRow);
}

INSTANTIATE_TEST_SUITE_P(Boxes, FieldRowsOf,
                         ::testing::Values(RowsCase{0, 0, 1080, 0, 540}, RowsCase{1, 0, 1080, 0, 540},
                                           RowsCase{0, 0, 487, 0, 244}, RowsCase{1, 0, 487, 0, 243},
                                           RowsCase{0, 1, 1, 0, 0},        // line 1 only: not the even field's
                                           RowsCase{1, 1, 1, 0, 1},        // its own row 0
                                           RowsCase{0, 3, 4, 2, 2},        // lines 4 and 6
                                           RowsCase{1, 3, 4, 1, 2},        // lines 3 and 5
                                           RowsCase{0, -3, 4, -1, 2},      // lines -2 and 0
                                           RowsCase{1, 5, 0, 0, 0}));

class HalfHeightField : public kesto::testing::HostDeviceTest {
protected:
  void SetUp() override {
    HostDeviceTest::SetUp();
    if (HasFatalFailure()) return;
    ClearInPixelCoordinates();
  }
  void TearDown() override {
    EndHalfHeightField();
    HostDeviceTest::TearDown();
  }
  // A red band over the frame's lines [from, to), drawn in the frame's coordinates.
  void Band(float from, float to) {
    host->Color4f(1, 0, 0, 1);
    host->Begin(GL_QUADS);
    host->Vertex2f(0, from);
    host->Vertex2f(float(Width()), from);
    host->Vertex2f(float(Width()), to);
    host->Vertex2f(0, to);
    host->End();
  }
  // The rows (from the bottom) whose middle pixel is red.
  std::vector<int> RedRows() {
    host->Finish();
    std::vector<int> rows;
    for (int y = 0; y < Height(); ++y)
      if ((Gl().ReadPixel(Width() / 2, y) >> 24) == 0xFF) rows.push_back(y);
    return rows;
  }
  std::vector<GLint> Query(GLenum pname) {
    std::vector<GLint> box(4);
    host->GetIntegerv(pname, box.data());
    return box;
  }
};

TEST_F(HalfHeightField, EachFieldDrawsItsOwnLinesOneUnderTheOther) {
  ASSERT_GE(Height(), 16);
  for (const int32_t line : {0, 1}) {
    host->Clear(GL_COLOR_BUFFER_BIT);
    ASSERT_TRUE(BeginHalfHeightField(line));
    // Lines 3 to 6: the even field keeps 4 and 6 (its rows 2 and 3), the odd one 3 and 5 (rows 1, 2).
    Band(3, 7);
    EXPECT_EQ(RedRows(), line == 0 ? std::vector<int>({2, 3}) : std::vector<int>({1, 2})) << "field " << line;
    EndHalfHeightField();
  }
}

TEST_F(HalfHeightField, BoxesAreAnsweredInTheFramesLinesAndComeBackWhole) {
  const std::vector<GLint> full = {0, 0, Width(), Height()};
  ASSERT_TRUE(BeginHalfHeightField(1));
  EXPECT_EQ(Query(GL_VIEWPORT), full);
  host->Viewport(4, 6, Width() - 8, Height() - 10);
  EXPECT_EQ(Query(GL_VIEWPORT), std::vector<GLint>({4, 6, Width() - 8, Height() - 10}));
  host->Viewport(0, 0, Width(), Height());

  // The scissor keeps the field's lines of its box only: 3 and 5 of lines 3 to 6.
  host->Scissor(0, 3, Width(), 4);
  EXPECT_EQ(Query(GL_SCISSOR_BOX), std::vector<GLint>({0, 3, Width(), 4}));
  host->Enable(GL_SCISSOR_TEST, nullptr);
  host->PushAttrib(GL_SCISSOR_BIT);
  host->Scissor(0, 0, 1, 1);
  host->PopAttrib();
  EXPECT_EQ(Query(GL_SCISSOR_BOX), std::vector<GLint>({0, 3, Width(), 4})) << "a box brought back by a pop";
  host->ClearColor(1, 0, 0, 1);
  host->Clear(GL_COLOR_BUFFER_BIT);
  host->ClearColor(0, 0, 0, 0);
  host->Disable(GL_SCISSOR_TEST, nullptr);
  EXPECT_EQ(RedRows(), std::vector<int>({1, 2}));

  host->Scissor(0, 0, Width(), Height());
  EndHalfHeightField();
  GLint viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), full) << "the driver's viewport after the field";
  EXPECT_EQ(Query(GL_VIEWPORT), full);
}

}  // namespace
