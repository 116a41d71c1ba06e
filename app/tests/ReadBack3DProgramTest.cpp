// A 3D character made deep on the Bevel page and an imported 3D model, recorded as a message and read
// back where the driver offers no vertex buffers (the drawing path of a context without buffer
// objects): the canvas and the output channel draw both as they were, the character as deep as it was.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "app/tests/OnAirProgram.h"
#include "app/ui/PropertiesWindow.h"
#include "canvas/MfcglView.h"
#include "canvas/ui/CanvasWidget.h"
#include "control/ZltRequests.h"
#include "elements/CharacterPrimitive.h"
#include "gl_resources/contexts/GLExtensions.h"
#include "platform/MainFrameMessages.h"
#include "properties/ObjectPages.h"
#include "properties/StyleView.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"

namespace kesto {
namespace {

constexpr double kDepth = 0.4;
constexpr int32_t kMessage = 22;

// Lit grey to white, as the scene's lights show the default materials on black.
bool Grey(uint32_t rgba) {
  const int r = int(rgba & 0xFF), g = int((rgba >> 8) & 0xFF), b = int((rgba >> 16) & 0xFF);
  return r > 8 && std::abs(r - g) < 10 && std::abs(g - b) < 10;
}
bool Grey(QColor c) { return Grey(uint32_t(c.red()) | uint32_t(c.green()) << 8 | uint32_t(c.blue()) << 16); }

int GreyIn(const QImage& image, int left, int right) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = std::max(left, 0); x < std::min(right, image.width()); ++x) n += Grey(image.pixelColor(x, y)) ? 1 : 0;
  return n;
}
int GreyIn(const OutputFrame& frame, int left, int right) {
  int n = 0;
  for (int32_t y = 0; y < frame.height; ++y)
    for (int32_t x = std::max(left, 0); x < std::min(right, frame.width); ++x) n += Grey(frame.PixelFromTop(x, y)) ? 1 : 0;
  return n;
}

struct ReadBackCase {
  const char* name;
  bool buffersWhenMade;  // the driver offered vertex buffers while the scene was made and recorded
  bool bevelled = false;  // the character has bevelled corners
};

class ReadBack3DProgramTest : public testing::OnAirProgramTest, public ::testing::WithParamInterface<ReadBackCase> {
protected:
  void SetUp() override {
    StartProgram("kesto-read-back-3d");
    m_vertexBuffers = GLExtensions().vertexBuffer;  // as the program found the driver
  }
  void TearDown() override {
    GLExtensions().vertexBuffer = m_vertexBuffers;
    OnAirProgramTest::TearDown();
  }

  CanvasWidget* Canvas() { return Window()->CanvasWindow(); }
  QImage Shown(const std::string& name) {
    Document().ClearSelection(nullptr);
    m_session->Canvas()->Invalidate();
    QApplication::processEvents();
    QImage image = Canvas()->grab().toImage();
    if (const char* keep = std::getenv("KESTO_TEST_KEEP_FRAMES")) image.save(QString(keep) + "/" + name.c_str() + ".png");
    return image;
  }

  void Click(double across) {
    const QPoint at(int(Canvas()->width() * across), int(Canvas()->height() * 0.5));
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QMouseEvent event(type, at, Canvas()->mapToGlobal(at), Qt::LeftButton,
                        type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(Canvas(), &event);
    }
  }

  // A click on the canvas places the 3D caret; the key makes a 3D character there.
  CNode* TypeCharacter(double across, Qt::Key key, const QString& text) {
    Click(across);
    for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
      QKeyEvent event(type, key, Qt::NoModifier, text);
      QApplication::sendEvent(Canvas(), &event);
    }
    CNode* node = Document().GetCurrentNode();
    return node && node->GetPrimitive() && node->GetPrimitive()->GetTypeId() == TypeCharacter3D ? node : nullptr;
  }

  // File > Import 3D Object with a square's file chosen; the model then keyed small, mirrored across the
  // middle from the character.
  CNode* ImportSquare(CNode* character) {
    const std::string file = (m_folder.Path() / "square.obj").string();
    std::ofstream(file) << "v -0.2 -0.2 0\nv 0.2 -0.2 0\nv 0.2 0.2 0\nv -0.2 0.2 0\nf 1 2 3 4\n";
    if (!m_session->Canvas()->Import3DObject(file, 0)) return nullptr;
    CNode* model = Document().GetCurrentNode();
    if (!model || model == character) return nullptr;
    const int32_t in = model->GetInFrame();
    FrameValuesRef at = character->GetFrameValues(character->GetInFrame(), 0, false);
    if (!at) return nullptr;
    for (AnimParam p : {XScale, YScale, ZScale}) model->SetKey(p, in, 0.2, ModeDefault, true);
    model->SetKey(XPosition, in, -at[XPosition], ModeDefault, true);
    model->SetKey(YPosition, in, at[YPosition], ModeDefault, true);
    return model;
  }

  // The Bevel page of the properties window, one of its settings edited for the node alone (1 bevel
  // depth, 2 bevel type, 3 character depth).
  void EditOnTheBevelPage(CNode* node, int code, double value) {
    Window()->OpenProperties();
    ASSERT_NE(Window()->Properties(), nullptr);
    auto* bevel = dynamic_cast<CBevelPropPage*>(Window()->Properties()->View()->GetPage(StylePage::Bevel));
    ASSERT_NE(bevel, nullptr);
    Document().ClearSelection(nullptr);
    Document().AddToSelection(node, nullptr);
    Document().SetCurrentNode(node, nullptr);
    if (code == 1) bevel->bevelDepth = value;
    if (code == 2) bevel->bevelType = int32_t(value);
    if (code == 3) bevel->characterDepth = value;
    bevel->Edit(code);
  }
  void SetDepthOnTheBevelPage(CNode* node, double depth) { EditOnTheBevelPage(node, 3, depth); }

  // File > Record Message under the number, then the message read back onto the canvas.
  bool RecordAndReadBack() {
    Document().SetMessageNumber(kMessage);
    QAction* record = nullptr;
    for (QAction* action : Window()->findChildren<QAction*>())
      if (action->text() == "&Record Message") record = action;
    if (!record) return false;
    record->trigger();
    return SendToFrame(msg::kReadMessage, WPARAM(kMessage), 0) != 0;
  }

  CNode* FindOfType(int32_t type) {
    CSceneGraph* graph = Channel()->GetSceneGraph();
    for (CNode* n = graph ? graph->GetNextNode(nullptr) : nullptr; n; n = graph->GetNextNode(n))
      if (n->GetPrimitive() && n->GetPrimitive()->GetTypeId() == type) return n;
    return nullptr;
  }

  bool m_vertexBuffers = false;
};

TEST_P(ReadBack3DProgramTest, TheCharacterAndTheModelAreDrawnAsTheyWereRecorded) {
  const ReadBackCase& c = GetParam();
  GLExtensions().vertexBuffer = c.buffersWhenMade && m_vertexBuffers;
  const QImage empty = Shown(std::string(c.name) + "-empty");
  const int half = empty.width() / 2;
  CNode* character = TypeCharacter(0.3, Qt::Key_H, "H");
  ASSERT_NE(character, nullptr) << "no character was typed";
  ASSERT_NO_FATAL_FAILURE(SetDepthOnTheBevelPage(character, kDepth));
  if (c.bevelled) {
    ASSERT_NO_FATAL_FAILURE(EditOnTheBevelPage(character, 2, 1));
    ASSERT_NO_FATAL_FAILURE(EditOnTheBevelPage(character, 1, 0.05));
  }
  ASSERT_NE(ImportSquare(character), nullptr) << "no model was imported";
  const QImage made = Shown(std::string(c.name) + "-made");
  const int madeCharacter = GreyIn(made, 0, half), madeModel = GreyIn(made, half, made.width());
  ASSERT_GT(madeCharacter, 50) << "the character is not drawn as made";
  ASSERT_GT(madeModel, 50) << "the model is not drawn as made";

  GLExtensions().vertexBuffer = false;
  ASSERT_TRUE(RecordAndReadBack());
  for (const auto& asked : m_prompt.Asked())
    if (asked.text.find("VBO rendering disabled") == std::string::npos) ADD_FAILURE() << "a box came up: " << asked.text;
  CNode* readCharacter = FindOfType(TypeCharacter3D);
  ASSERT_NE(readCharacter, nullptr) << "the character was not read back";
  ASSERT_NE(FindOfType(TypeWavefront), nullptr) << "the model was not read back";
  const float* b = readCharacter->GetPrimitive()->localBounds;
  EXPECT_NEAR(b[5] - b[4], kDepth, 1e-3) << "the character came back " << b[5] - b[4] << " deep";

  // The canvas draws them where they were, about as large.
  const QImage read = Shown(std::string(c.name) + "-read");
  const int readCharacterInk = GreyIn(read, 0, half), readModelInk = GreyIn(read, half, read.width());
  EXPECT_GT(readCharacterInk, madeCharacter / 2) << "the read character is not drawn on the canvas as it was";
  EXPECT_GT(readModelInk, madeModel / 2) << "the read model is not drawn on the canvas as it was";

  // The read character's depth is the Bevel page's to change, as the made one's was.
  ASSERT_NO_FATAL_FAILURE(SetDepthOnTheBevelPage(readCharacter, kDepth / 2));
  b = readCharacter->GetPrimitive()->localBounds;
  EXPECT_NEAR(b[5] - b[4], kDepth / 2, 1e-3) << "the Bevel page left the read character " << b[5] - b[4] << " deep";

  // Played on the output channel: both on air.
  auto request = std::make_unique<PlayRequest>();
  request->channel = Channel()->GetNumber();
  const int64_t before = Output().FrameCount();
  ASSERT_EQ(m_hub->Send(m_frame->GetReceiver(), msg::kChannelPlay, WPARAM(-1), 0, ParamBlock(std::move(request))), 1);
  ASSERT_TRUE(Output().WaitForFrames(before, 30000)) << "no output frame after the play";
  const OutputFrame frame = Output().LatestFrame();
  if (const char* keep = std::getenv("KESTO_TEST_KEEP_FRAMES")) {
    QImage image(frame.width, frame.height, QImage::Format_RGB32);
    for (int32_t y = 0; y < frame.height; ++y)
      for (int32_t x = 0; x < frame.width; ++x) {
        const uint32_t p = frame.PixelFromTop(x, y);
        image.setPixel(x, y, qRgb(int(p & 0xFF), int((p >> 8) & 0xFF), int((p >> 16) & 0xFF)));
      }
    image.save(QString(keep) + "/" + c.name + "-on-air.png");
  }
  const int outHalf = frame.width / 2;
  EXPECT_GT(GreyIn(frame, 0, outHalf), 50) << "the read character is not on air";
  EXPECT_GT(GreyIn(frame, outHalf, frame.width), 50) << "the read model is not on air";
}

INSTANTIATE_TEST_SUITE_P(Elements, ReadBack3DProgramTest,
                         ::testing::Values(ReadBackCase{"MadeWithBuffers", true},
                                           ReadBackCase{"MadeWithoutBuffers", false},
                                           ReadBackCase{"BevelledWithoutBuffers", false, true}),
                         [](const ::testing::TestParamInfo<ReadBackCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kesto
