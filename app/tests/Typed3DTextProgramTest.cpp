// 3D text as the operator types it on the running program's canvas with no text window selected: a
// click places the caret, each key makes an extruded character at it, a space moves the caret on, and
// the characters go to air where they were typed.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>
#include <string>
#include <vector>

#include "app/MainFrameMessages.h"
#include "app/tests/RunningProgram.h"
#include "app/ui/MainWindow.h"
#include "app/ui/MemoryOutput.h"
#include "canvas/MfcglView.h"
#include "canvas/ui/CanvasWidget.h"
#include "elements/CharacterPrimitive.h"
#include "scene/AnimParam.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"

namespace kesto {
namespace {

constexpr int kFrameWaitMs = 30000;

// The columns of a frame holding ink (opaque pixels), left to right, as runs [first, last].
std::vector<std::pair<int, int>> InkRuns(const OutputFrame& frame) {
  std::vector<std::pair<int, int>> runs;
  for (int32_t x = 0; x < frame.width; ++x) {
    bool ink = false;
    for (int32_t y = 0; y < frame.height && !ink; ++y) ink = (frame.PixelFromTop(x, y) >> 24) > 128;
    if (!ink) continue;
    if (!runs.empty() && runs.back().second == x - 1) runs.back().second = x;
    else runs.emplace_back(x, x);
  }
  return runs;
}

class Typed3DTextProgramTest : public testing::RunningProgramTest {
protected:
  void SetUp() override { StartProgram("kesto_typed_3d_text"); }

  CanvasWidget* Canvas() { return m_shell->GetMainWindow()->CanvasWindow(); }

  // A left click on the canvas at a share of its width and height: the 3D caret goes there.
  void Click(double x, double y) {
    const QPoint at(int(Canvas()->width() * x), int(Canvas()->height() * y));
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QMouseEvent event(type, at, Canvas()->mapToGlobal(at), Qt::LeftButton,
                        type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(Canvas(), &event);
    }
  }

  void Type(const QString& text) {
    for (QChar c : text) {
      const int key = c == ' ' ? int(Qt::Key_Space) : int(c.toUpper().unicode());
      QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
      QApplication::sendEvent(Canvas(), &press);
      QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
      QApplication::sendEvent(Canvas(), &release);
    }
  }

  std::vector<CNode*> Characters() {
    std::vector<CNode*> out;
    CSceneGraph* graph = Channel()->GetSceneGraph();
    for (CNode* n = graph ? graph->GetNextNode(nullptr) : nullptr; n; n = graph->GetNextNode(n))
      if (n->GetPrimitive() && n->GetPrimitive()->GetTypeId() == TypeCharacter3D) out.push_back(n);
    return out;
  }

  std::string Names(const std::vector<CNode*>& nodes) {
    std::string names;
    for (CNode* n : nodes) names += n->GetName();
    return names;
  }

  double Value(CNode* node, int32_t param) {
    FrameValuesRef values = node->GetFrameValues(Channel()->GetCurrentFrame(), 0, false);
    return values ? values[param] : 0.0;
  }

  // The scene on air, and an output frame rendered after the take.
  OutputFrame TakeToAir() {
    const int64_t before = m_session->Output()->FrameCount();
    EXPECT_EQ(SendToFrame(msg::kTransferToAir, WPARAM(-1), 1), 1);
    EXPECT_TRUE(m_session->Output()->WaitForFrames(before, kFrameWaitMs)) << "no output frame after the take";
    return m_session->Output()->LatestFrame();
  }
};

// Every typed key becomes a character with the canvas's font, without a box on the way; the space is
// a gap in the text and no character of its own.
TEST_F(Typed3DTextProgramTest, TypedWordsBecomeCharactersAndTheSpaceAGap) {
  Click(0.1, 0.5);
  Type("Hello Kesto");
  for (const auto& asked : m_prompt.Asked()) ADD_FAILURE() << "a box came up: " << asked.text;
  const std::vector<CNode*> characters = Characters();
  ASSERT_EQ(Names(characters), "HelloKesto");
  for (CNode* n : characters) {
    auto* character = static_cast<CCharacterPrimitive*>(n->GetPrimitive());
    EXPECT_NE(character->GetFontData(), nullptr) << n->GetName();
    EXPECT_STREQ(character->GetFontData()->GetEnumLogFont()->elfLogFont.lfFaceName, "Arial") << n->GetName();
  }
  EXPECT_EQ(m_session->Canvas()->GetFontDataCount(), 1u) << "the characters share one font";

  // The space: the K starts further from the o than the o is wide.
  double oWidth = 0, oHeight = 0;
  characters[4]->GetPrimitive()->GetExtent(&oWidth, &oHeight);
  const double gap = Value(characters[5], XPosition) - Value(characters[4], XPosition) - oWidth;
  EXPECT_GT(gap, oWidth / 4) << "no room for the space";

  // On air: two words, each a run of ink, with the space between them.
  const OutputFrame frame = TakeToAir();
  const std::vector<std::pair<int, int>> runs = InkRuns(frame);
  ASSERT_FALSE(runs.empty()) << "nothing on air";
  EXPECT_LT(runs.back().second, frame.width - 1) << "the text runs off the frame";
  int widest = 0;
  for (size_t i = 1; i < runs.size(); ++i) widest = std::max(widest, runs[i].first - runs[i - 1].second);
  EXPECT_GT(widest, frame.width / 100) << "no space between the words";
}

}  // namespace
}  // namespace kesto
