// The box the canvas of the running program draws round a selected 3D character or 3D model: it spans
// the element as the canvas draws it, also after the Bevel page made a character deep, and also on a
// driver without vertex buffers, where the element keeps no buffer to take its bounds from; a message
// read back shows the box where the recorded element's was.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include "app/tests/OnAirProgram.h"
#include "app/ui/PropertiesWindow.h"
#include "canvas/MfcglView.h"
#include "canvas/ui/CanvasWidget.h"
#include "gl_resources/contexts/GLExtensions.h"
#include "platform/MainFrameMessages.h"
#include "properties/ObjectPages.h"
#include "properties/StyleView.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"

namespace kesto {
namespace {

struct Rect {
  int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;
  bool Empty() const { return right < left || bottom < top; }
  void Add(int x, int y) {
    left = std::min(left, x), right = std::max(right, x);
    top = std::min(top, y), bottom = std::max(bottom, y);
  }
};

std::ostream& operator<<(std::ostream& out, const Rect& r) {
  return out << "(" << r.left << ", " << r.top << ")-(" << r.right << ", " << r.bottom << ")";
}

// Where a picture passes the test and the canvas's picture before the element did not (the canvas's own
// frame, axes and labels are left out).
Rect Where(const QImage& image, const QImage& before, const Rect& inside, const std::function<bool(QColor)>& test) {
  Rect found;
  for (int y = std::max(inside.top, 0); y <= std::min(inside.bottom, image.height() - 1); ++y)
    for (int x = std::max(inside.left, 0); x <= std::min(inside.right, image.width() - 1); ++x)
      if (test(image.pixelColor(x, y)) && !test(before.pixelColor(x, y))) found.Add(x, y);
  return found;
}

// The box of the element the canvas edits is drawn in full green.
bool BoxGreen(QColor c) { return c.green() > 200 && c.red() < 80 && c.blue() < 80; }
// The canvas draws the elements grey to white on its black (lit by the scene's lights).
bool Grey(QColor c) {
  return c.red() > 8 && std::abs(c.red() - c.green()) < 10 && std::abs(c.green() - c.blue()) < 10;
}

enum class Made { TypedCharacter, ImportedModel };

struct BoxCase {
  const char* name;
  Made made;
  bool vertexBuffers;  // the driver offers vertex buffer objects
  double depth;        // the character depth the Bevel page sets afterwards; 0: left as typed
  const char* box = nullptr;  // the message box the program shows on the way, if any
  bool readBack = false;      // recorded as a message and read back before it is selected
};

class SelectedElementBoundsProgramTest : public testing::OnAirProgramTest,
                                         public ::testing::WithParamInterface<BoxCase> {
protected:
  void SetUp() override {
    StartProgram("kesto-selected-bounds");
    m_vertexBuffers = GLExtensions().vertexBuffer;  // as the program found the driver
  }
  void TearDown() override {
    GLExtensions().vertexBuffer = m_vertexBuffers;
    OnAirProgramTest::TearDown();
  }

  CanvasWidget* Canvas() { return Window()->CanvasWindow(); }
  QImage Shown() {
    m_session->Canvas()->Invalidate();
    QApplication::processEvents();
    return Canvas()->grab().toImage();
  }

  // A click on the canvas places the 3D caret; a key makes a 3D character there, the one the canvas edits.
  CNode* TypeCharacter(Qt::Key key, const QString& text) {
    const QPoint at(int(Canvas()->width() * 0.3), int(Canvas()->height() * 0.5));
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QMouseEvent event(type, at, Canvas()->mapToGlobal(at), Qt::LeftButton,
                        type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(Canvas(), &event);
    }
    for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
      QKeyEvent event(type, key, Qt::NoModifier, text);
      QApplication::sendEvent(Canvas(), &event);
    }
    CNode* node = Document().GetCurrentNode();
    return node && node->GetPrimitive() && node->GetPrimitive()->GetTypeId() == TypeCharacter3D ? node : nullptr;
  }

  // File > Import 3D Object with a square's file chosen.
  CNode* ImportSquare() {
    const std::string file = (m_folder.Path() / "square.obj").string();
    std::ofstream(file) << "v -0.2 -0.2 0\nv 0.2 -0.2 0\nv 0.2 0.2 0\nv -0.2 0.2 0\nf 1 2 3 4\n";
    if (!m_session->Canvas()->Import3DObject(file, 0)) return nullptr;
    return Document().GetCurrentNode();
  }

  // The Bevel page of the properties window, its character depth edited for the selection.
  void SetDepthOnTheBevelPage(CNode* node, double depth) {
    Window()->OpenProperties();
    ASSERT_NE(Window()->Properties(), nullptr);
    auto* bevel = dynamic_cast<CBevelPropPage*>(Window()->Properties()->View()->GetPage(StylePage::Bevel));
    ASSERT_NE(bevel, nullptr);
    Document().ClearSelection(nullptr);
    Document().AddToSelection(node, nullptr);
    Document().SetCurrentNode(node, nullptr);
    bevel->characterDepth = depth;
    bevel->Edit(3);
  }

  // The node selected as the one the canvas edits; where the canvas picture shows the green box then.
  Rect BoxOf(CNode* node, const QImage& before, const std::string& name) {
    Document().SelectNode(node, true, false, false, nullptr);
    Document().NotifyViews(nullptr, kHintSelectNode, node);
    EXPECT_EQ(Document().GetCurrentNode(), node);
    m_shown = Shown();
    if (const char* keep = std::getenv("KESTO_TEST_KEEP_FRAMES"))
      m_shown.save(QString(keep) + "/box-" + QString::fromStdString(name) + ".png");
    return Where(m_shown, before, Rect{0, 0, m_shown.width() - 1, m_shown.height() - 1}, BoxGreen);
  }

  // File > Record Message as message 21, then the message read back onto the canvas; the read element of
  // that type.
  CNode* RecordAndReadBack(int32_t type) {
    Document().SetMessageNumber(21);
    QAction* record = nullptr;
    for (QAction* action : Window()->findChildren<QAction*>())
      if (action->text() == "&Record Message") record = action;
    if (!record) return nullptr;
    record->trigger();
    if (SendToFrame(msg::kReadMessage, WPARAM(21), 0) == 0) return nullptr;
    CSceneGraph* graph = Channel()->GetSceneGraph();
    for (CNode* n = graph ? graph->GetNextNode(nullptr) : nullptr; n; n = graph->GetNextNode(n))
      if (n->GetPrimitive() && n->GetPrimitive()->GetTypeId() == type) return n;
    return nullptr;
  }

  bool m_vertexBuffers = false;
  QImage m_shown;
};

TEST_P(SelectedElementBoundsProgramTest, TheBoxOfTheSelectedElementSpansItOnTheCanvas) {
  const BoxCase& c = GetParam();
  GLExtensions().vertexBuffer = c.vertexBuffers && m_vertexBuffers;
  const QImage before = Shown();
  CNode* node = c.made == Made::TypedCharacter ? TypeCharacter(Qt::Key_H, "H") : ImportSquare();
  ASSERT_NE(node, nullptr) << "nothing was made";
  if (c.depth > 0) ASSERT_NO_FATAL_FAILURE(SetDepthOnTheBevelPage(node, c.depth));
  Rect recorded;
  if (c.readBack) {
    recorded = BoxOf(node, before, "recorded");
    node = RecordAndReadBack(node->GetPrimitive()->GetTypeId());
    ASSERT_NE(node, nullptr) << "the message did not read back with the element";
  }
  for (const auto& asked : m_prompt.Asked())
    if (!c.box || asked.text.find(c.box) == std::string::npos) ADD_FAILURE() << "a box came up: " << asked.text;

  // The element's own bounds: a character is as deep as its depth says, centred on z 0.
  const float* b = node->GetPrimitive()->localBounds;
  EXPECT_LT(b[0], b[1]);
  EXPECT_LT(b[2], b[3]);
  if (c.made == Made::TypedCharacter && !c.readBack) {
    EXPECT_NEAR(b[4], -c.depth / 2, 1e-4);
    EXPECT_NEAR(b[5], c.depth / 2, 1e-4);
  }

  const Rect box = BoxOf(node, before, c.name);
  ASSERT_FALSE(box.Empty()) << "no box is drawn";
  EXPECT_GT(box.right - box.left, 10) << "the box has no width: " << box;
  EXPECT_GT(box.bottom - box.top, 10) << "the box has no height: " << box;
  if (c.readBack) {
    // The message read back shows its element's box where the recorded one's was.
    EXPECT_NEAR(box.left, recorded.left, 1) << box << " against " << recorded;
    EXPECT_NEAR(box.top, recorded.top, 1) << box << " against " << recorded;
    EXPECT_NEAR(box.right, recorded.right, 1) << box << " against " << recorded;
    EXPECT_NEAR(box.bottom, recorded.bottom, 1) << box << " against " << recorded;
    return;
  }
  // In the canvas picture the green box lies round the grey the element drew, a line's width from it.
  const Rect ink = Where(m_shown, before, Rect{box.left - 20, box.top - 20, box.right + 20, box.bottom + 20}, Grey);
  ASSERT_FALSE(ink.Empty()) << "the element is not drawn near its box " << box;
  SCOPED_TRACE(::testing::Message() << "box " << box << ", element " << ink);
  EXPECT_LE(box.left, ink.left + 1);
  EXPECT_LE(box.top, ink.top + 1);
  EXPECT_GE(box.right, ink.right - 1);
  EXPECT_GE(box.bottom, ink.bottom - 1);
  EXPECT_GE(box.left, ink.left - 3);
  EXPECT_GE(box.top, ink.top - 3);
  EXPECT_LE(box.right, ink.right + 3);
  EXPECT_LE(box.bottom, ink.bottom + 3);
}

INSTANTIATE_TEST_SUITE_P(
    Elements, SelectedElementBoundsProgramTest,
    ::testing::Values(BoxCase{"TypedCharacter", Made::TypedCharacter, true, 0.0},
                      BoxCase{"CharacterMadeDeep", Made::TypedCharacter, true, 0.4},
                      BoxCase{"CharacterWithoutVertexBuffers", Made::TypedCharacter, false, 0.0},
                      BoxCase{"CharacterWithoutVertexBuffersMadeDeep", Made::TypedCharacter, false, 0.4},
                      BoxCase{"ImportedModel", Made::ImportedModel, true, 0.0},
                      BoxCase{"ModelWithoutVertexBuffers", Made::ImportedModel, false, 0.0,
                              "VBO rendering disabled for this object."},
                      BoxCase{"CharacterReadBackWithoutVertexBuffers", Made::TypedCharacter, false, 0.0, nullptr, true},
                      BoxCase{"ModelReadBackWithoutVertexBuffers", Made::ImportedModel, false, 0.0,
                              "VBO rendering disabled for this object.", true}),
    [](const ::testing::TestParamInfo<BoxCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kesto
