// 3D text as the operator types it on the running program's canvas with no text window selected: a
// click places the caret, each key makes an extruded character at it, a space moves the caret on, and
// the characters go to air where they were typed.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QAction>
#include <QMouseEvent>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/MainFrameMessages.h"
#include "app/tests/RunningProgram.h"
#include "app/ui/MainWindow.h"
#include "app/ui/MemoryOutput.h"
#include "canvas/MfcglView.h"
#include "canvas/ui/CanvasWidget.h"
#include "elements/3DTemplate.h"
#include "elements/CharacterPrimitive.h"
#include "scene/AnimParam.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"

namespace kesto {
namespace {

constexpr int kFrameWaitMs = 30000;

// The columns of a frame holding ink (opaque pixels) between two rows from the top, left to right, as
// runs [first, last].
std::vector<std::pair<int, int>> InkRuns(const OutputFrame& frame, int32_t top = 0, int32_t bottom = -1) {
  if (bottom < 0) bottom = frame.height - 1;
  std::vector<std::pair<int, int>> runs;
  for (int32_t x = 0; x < frame.width; ++x) {
    bool ink = false;
    for (int32_t y = top; y <= bottom && !ink; ++y) ink = (frame.PixelFromTop(x, y) >> 24) > 128;
    if (!ink) continue;
    if (!runs.empty() && runs.back().second == x - 1) runs.back().second = x;
    else runs.emplace_back(x, x);
  }
  return runs;
}

// The rows of a frame between two rows holding ink, as [first, last] from the top; {-1, -1} for none.
std::pair<int, int> InkRows(const OutputFrame& frame, int32_t top = 0, int32_t bottom = -1) {
  if (bottom < 0) bottom = frame.height - 1;
  std::pair<int, int> rows{-1, -1};
  for (int32_t y = top; y <= bottom; ++y)
    for (int32_t x = 0; x < frame.width; ++x)
      if ((frame.PixelFromTop(x, y) >> 24) > 128) {
        if (rows.first < 0) rows.first = y;
        rows.second = y;
        break;
      }
  return rows;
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

  // Tools > Template with no text window selected: a 3D template at the caret, selected.
  C3DTemplate* InsertTemplate() {
    EXPECT_TRUE(m_session->Canvas()->OnCmdMsg(CMfcglView::kCmdInsertTemplate, CN_COMMAND, nullptr));
    return C3DTemplate::FromNode(Document().GetCurrentNode());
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

  // A character without an outline (a no-break space) is a character of its own: an advance, no mesh.
  Type(QString(QChar(0x00A0)));
  for (const auto& asked : m_prompt.Asked()) ADD_FAILURE() << "a box came up: " << asked.text;
  const std::vector<CNode*> withBlank = Characters();
  ASSERT_EQ(withBlank.size(), 11u);
  double blankWidth = 0, blankHeight = 0;
  withBlank.back()->GetPrimitive()->GetExtent(&blankWidth, &blankHeight);
  EXPECT_GT(blankWidth, 0.0) << "the blank has no advance";
  int32_t triangles = -1;
  EXPECT_TRUE(withBlank.back()->GetPrimitive()->GetIntValue(25, 0, &triangles));
  EXPECT_EQ(triangles, 0) << "the blank has a mesh";

  // On air: two words, each a run of ink, with the space between them.
  const OutputFrame frame = TakeToAir();
  const std::vector<std::pair<int, int>> runs = InkRuns(frame);
  ASSERT_FALSE(runs.empty()) << "nothing on air";
  EXPECT_LT(runs.back().second, frame.width - 1) << "the text runs off the frame";
  int widest = 0;
  for (size_t i = 1; i < runs.size(); ++i) widest = std::max(widest, runs[i].first - runs[i - 1].second);
  EXPECT_GT(widest, frame.width / 100) << "no space between the words";
}

// A title typed into a 3D template stands where the caret was put, as the same letters typed on their
// own do: in the output the template's "Hel" below the loose one has the same columns and height.
TEST_F(Typed3DTextProgramTest, ATemplateTakesTheTypedTitleAtTheCaret) {
  Click(0.1, 0.25);
  Type("Hel");
  Click(0.1, 0.75);
  C3DTemplate* templ = InsertTemplate();
  ASSERT_NE(templ, nullptr);
  Type("Hel");
  for (const auto& asked : m_prompt.Asked()) ADD_FAILURE() << "a box came up: " << asked.text;
  ASSERT_EQ(templ->Characters().size(), 3u);

  const OutputFrame frame = TakeToAir();
  const int32_t half = frame.height / 2;
  const std::vector<std::pair<int, int>> loose = InkRuns(frame, 0, half - 1);
  const std::pair<int, int> looseRows = InkRows(frame, 0, half - 1);
  ASSERT_EQ(loose.size(), 3u) << "the loose letters are not on air";
  EXPECT_EQ(InkRuns(frame, half), loose) << "the template's letters stand elsewhere or are of another size";
  const std::pair<int, int> rows = InkRows(frame, half);
  ASSERT_GE(rows.first, 0) << "the template's letters are not in the lower half, where the caret was";
  EXPECT_NEAR(rows.first - looseRows.first, half, 2);
  EXPECT_NEAR(rows.second - looseRows.second, half, 2);
}

// A title given to a template from outside (automation, remote control, a data link) on a canvas that
// has typed nothing yet: the letters stand side by side on one baseline, and every read of the
// recorded message puts them in the same place.
TEST_F(Typed3DTextProgramTest, ATitleSetFromOutsideIsLaidOutAndReadBackInPlace) {
  constexpr int32_t kMessage = 3101;
  Click(0.1, 0.7);
  C3DTemplate* templ = InsertTemplate();
  ASSERT_NE(templ, nullptr);
  ASSERT_TRUE(templ->SetText(u"KESTO NEWS", false));
  std::vector<CCharacterPrimitive*> letters = templ->Characters();
  ASSERT_EQ(letters.size(), 9u);
  for (size_t i = 0; i < letters.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_NE(letters[i]->GetFontData(), nullptr) << "a letter without a font";
    double width = 0, height = 0;
    letters[i]->GetExtent(&width, &height);
    EXPECT_GT(width, 0.0);
    if (i == 0) continue;
    CNode* before = letters[i - 1]->GetNode();
    CNode* node = letters[i]->GetNode();
    EXPECT_GT(Value(node, XPosition), Value(before, XPosition)) << "letters on top of one another";
    EXPECT_DOUBLE_EQ(Value(node, YPosition), Value(before, YPosition)) << "letters off the baseline";
  }
  // Recorded first: the take hands the scene over to the output.
  ASSERT_TRUE(Document().OnSaveDocument(MessagePath(kMessage)));
  const OutputFrame typed = TakeToAir();
  const std::vector<std::pair<int, int>> runs = InkRuns(typed);
  ASSERT_GE(runs.size(), 9u) << "fewer letters on air than the title has";
  EXPECT_NEAR(runs.front().first, typed.width / 10, typed.width / 20) << "the title does not start at the caret";
  const std::pair<int, int> rows = InkRows(typed);
  EXPECT_LT(rows.first, typed.height * 7 / 10);
  EXPECT_GT(rows.second, typed.height * 6 / 10) << "the title is not at the caret's height";

  for (int read = 1; read <= 2; ++read) {
    SCOPED_TRACE(read);
    Channel()->PrepareNewScene(20);
    ASSERT_EQ(SendToFrame(msg::kReadMessage, WPARAM(kMessage), 0), 1);
    const OutputFrame again = TakeToAir();
    EXPECT_EQ(InkRuns(again), runs);
    EXPECT_EQ(InkRows(again), rows);
  }
}

// The canvas's row shifts, which Edit > Rows and their keys give (Shift Row Up and Down: Alt and the
// arrows), move the template's row by 0.01, Super Shift Row Left (Alt+Shift+Left) by ten times that:
// each character of the row keeps its place in it.
TEST_F(Typed3DTextProgramTest, TheRowShiftCommandsNudgeTheTemplatesRow) {
  C3DTemplate* templ = InsertTemplate();
  ASSERT_NE(templ, nullptr);
  Type("Row");
  const std::vector<CNode*> row = Characters();
  ASSERT_EQ(row.size(), 3u);
  // The commands go to the canvas the operator works on.
  QApplication::setActiveWindow(m_shell->GetMainWindow());
  Canvas()->setFocus();
  QApplication::processEvents();
  struct Case {
    UINT command;
    const char* keys;
    int32_t param;
    double step;
  };
  for (const Case& c : {Case{CMfcglView::kCmdShiftRowUp, "Alt+Up", YPosition, 0.01},
                        Case{CMfcglView::kCmdShiftRowDown, "Alt+Down", YPosition, -0.01},
                        Case{CMfcglView::kCmdSuperShiftRowLeft, "Alt+Shift+Left", XPosition, -0.1}}) {
    SCOPED_TRACE(c.keys);
    QAction* action = m_shell->GetMainWindow()->CommandAction(c.command);
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->shortcut(), QKeySequence(c.keys));
    std::vector<double> before;
    for (CNode* n : row) before.push_back(Value(n, c.param));
    ASSERT_TRUE(m_session->Canvas()->OnCmdMsg(c.command, CN_COMMAND, nullptr));
    for (size_t i = 0; i < row.size(); ++i) EXPECT_NEAR(Value(row[i], c.param), before[i] + c.step, 1e-6);
  }
}

}  // namespace
}  // namespace kesto
