// What the operator sees on the memory output when a scene on air reacts on its own: a transition hot key
// pressed in the program's window, and a text window linked to a database field brought up to date.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/tests/OnAirProgram.h"
#include "app/MainFrame.h"
#include "canvas/MfcglView.h"
#include "elements/3DObjectPrimitive.h"
#include "elements/WavefrontModel.h"
#include "assets_db/DataSources.h"
#include "assets_db/odbc/Odbc.h"
#include "platform/MainFrameMessages.h"
#include "playout/FrameBuffer.h"
#include "scene/KeyboardHook.h"
#include "scene/NodeAnimation.h"
#include "control/ZltRequests.h"
#include "scene/SceneElements.h"
#include "scene/TransformEvent.h"

namespace kesto {
namespace {

constexpr uint16_t kF5ScanCode = 0x3F;
constexpr UINT kUpdateDBLinkFields = 33515;

class OnAirReactionsTest : public testing::OnAirProgramTest {
protected:
  void SetUp() override {
    // The data sources of the test stay in its folder.
    ::setenv("ODBCINI", (m_folder.Path() / "odbc.ini").c_str(), 1);
    StartProgram("kesto-on-air-reactions");
  }
  void TearDown() override {
    testing::OnAirProgramTest::TearDown();
    ::unsetenv("ODBCINI");
  }

  bool Inked(const OutputFrame& frame) { return testing::WhiteInk(frame) > 100; }
  // Lit pixels of any colour: text that a copy draws in its own default colour counts too.
  static int AnyInk(const OutputFrame& frame) {
    int ink = 0;
    for (int32_t y = 0; y < frame.height; ++y)
      for (int32_t x = 0; x < frame.width; ++x) {
        const uint32_t pixel = frame.PixelFromTop(x, y);
        if ((pixel & 0xFF) + ((pixel >> 8) & 0xFF) + ((pixel >> 16) & 0xFF) > 180) ++ink;
      }
    return ink;
  }
  bool Clear(const OutputFrame& frame) { return frame.width > 0 && testing::WhiteInk(frame) == 0; }

  // The channel plays the canvas scene on the memory output; false when the output showed no text.
  bool PlayOnAir() {
    const int64_t before = Output().FrameCount();
    auto request = std::make_unique<PlayRequest>();
    request->channel = Channel()->GetNumber();
    if (m_hub->Send(m_frame->GetReceiver(), msg::kChannelPlay, WPARAM(-1), 0, ParamBlock(std::move(request))) != 1)
      return false;
    return Inked(WaitForFrame(before, [this](const OutputFrame& f) { return Inked(f); }));
  }

};

TEST_F(OnAirReactionsTest, AHotKeyPressedInTheWindowFiresEveryTransitionSharingItInNameOrder) {
  ASSERT_TRUE(IsKeyboardHookInstalled()) << "the channel manager did not install the hot keys";
  // The scene plays for twenty seconds: the output draws it frame after frame.
  CWindow2D* text = AddWhiteText(CWindow2D::kText, u"HOT KEY", 500, 120, "Text", 600);
  ASSERT_NE(text, nullptr);
  CNode* node = text->GetNode();
  CSceneGraph* graph = Channel()->GetSceneGraph();
  // The text is a member of the default transition: its length is the scene's.
  graph->AddToTransition(graph->GetDefaultTransitionName(), node);
  // "Hide A" leaves the text where it is; "Hide B" moves it off the picture. Both answer F5.
  // Both start from where the text stands now.
  FrameValuesRef now = node->GetFrameValues(node->GetInFrame(), 0, false);
  ASSERT_TRUE(now);
  const FrameValues start = *now;
  for (const char* name : {"Hide A", "Hide B"}) {
    ASSERT_TRUE(node->AddTransition(name, true, &start, node->GetInFrame())) << name;
    CTransformEvent* event = graph->GetTransformEvent(name, false, true);
    ASSERT_NE(event, nullptr) << name;
    event->hotKey = kF5ScanCode;
  }
  ASSERT_TRUE(node->SetKey(XPosition, node->GetInFrame(), 5000.0, ModeDefault, true, node->FindTransition("Hide B")));
  ASSERT_TRUE(graph->ActivateTransition(graph->GetDefaultTransitionName(), false));
  ASSERT_EQ(node->GetActiveAnimation()->name, graph->GetDefaultTransitionName());
  ASSERT_TRUE(PlayOnAir()) << "the play showed nothing";

  // The operator presses F5 while the main window has the keyboard.
  FocusCanvas();
  const int64_t pressed = Output().FrameCount();
  QTest::keyClick(Window()->windowHandle(), Qt::Key_F5);
  const OutputFrame frame = WaitForFrame(pressed, [this](const OutputFrame& f) { return Clear(f); });
  EXPECT_TRUE(Clear(frame)) << "the text stayed on air (frame " << frame.number << ")";
  EXPECT_EQ(graph->GetActiveTransitionName(), "Hide B");
}

// The memory output also writes every frame that differs from the one before into a folder of the test.
class OnAirDBLinkTest : public OnAirReactionsTest {
protected:
  void SetUp() override {
    m_frames = m_folder.Path() / "frames";
    ::setenv("KESTO_QUON_FRAMES", m_frames.c_str(), 1);
    OnAirReactionsTest::SetUp();
  }
  void TearDown() override {
    OnAirReactionsTest::TearDown();
    ::unsetenv("KESTO_QUON_FRAMES");
  }
  // The frame files written so far, in their order.
  std::vector<std::filesystem::path> FrameFiles() const {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(m_frames, error))
      if (entry.path().extension() == ".png") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
  }
  using OnAirReactionsTest::AnyInk;
  static int AnyInk(const QImage& image) {
    int ink = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QRgb pixel = image.pixel(x, y);
        if (qRed(pixel) + qGreen(pixel) + qBlue(pixel) > 180) ++ink;
      }
    return ink;
  }
  // A text window linked to the second headline plays on air; the headline changes in the database and
  // the scene's playback event asks for an update.
  void UpdateOnAirWithoutABlankFrame(bool continuousUpdate);

  std::filesystem::path m_frames;
};

void OnAirDBLinkTest::UpdateOnAirWithoutABlankFrame(bool continuousUpdate) {
  // A SQLite data source with the headlines.
  const std::string file = (m_folder.Path() / "headlines.db").string();
  {
    odbc::Connection db;
    db.Open(ConnectTextForFile(file));
    db.Execute("CREATE TABLE \"News\" (\"Title\" VARCHAR(40))");
    for (const char* title : {"FIRST", "SECOND"})
      db.Execute("INSERT INTO \"News\" VALUES (?)", {odbc::Param::OfText(title)});
  }
  std::string error;
  ASSERT_TRUE(RegisterDataSource("Headlines", file, &error)) << error;

  CWindow2D* text = AddWhiteText(CWindow2D::kText, u"", 500, 120, "Text", 600);
  ASSERT_NE(text, nullptr);
  // A window with continuous update streams its text while it plays.
  text->m_bContinuousUpdate = continuousUpdate;
  CSceneGraph* graph = Channel()->GetSceneGraph();
  graph->AddToTransition(graph->GetDefaultTransitionName(), text->GetNode());
  CLegacyRowBased::DBLink& link = text->Engine().DLObject().Elements().GetTextRegionPtr(0)->m_DBLink;
  link.dataSource = "Headlines";
  link.table = "News";
  link.field = "Title";
  link.recordNumber = 2;
  link.settings = 1;  // enabled, shown as text
  // The canvas's command brings the canvas scene up to date.
  ASSERT_TRUE(Window()->Commands().Execute(kUpdateDBLinkFields));
  EXPECT_EQ(text->Engine().DLObject().GetWideText(), u"SECOND");
  ASSERT_TRUE(graph->ActivateTransition(graph->GetDefaultTransitionName(), false));
  // The text drifts a little, so the scene plays rather than standing as a still (every frame differs
  // from the one before and is written), and loops: the output goes on drawing it.
  CNode* node = text->GetNode();
  ASSERT_TRUE(node->SetKey(YPosition, node->GetOutFrame(), 2.0, ModeDefault, true));
  node->GetActiveAnimation()->SetLoop(true);
  ASSERT_TRUE(PlayOnAir());

  // While it plays, the field changes in the database and the playback event's message names the scene:
  // the output goes from the old text to the new one with no blank frame between.
  {
    odbc::Connection db;
    db.Open(ConnectTextForFile(file));
    db.Execute("UPDATE \"News\" SET \"Title\" = 'I' WHERE \"Title\" = 'SECOND'");
  }
  const int inkBefore = AnyInk(Output().LatestFrame());
  ASSERT_GT(inkBefore, 2000) << "SECOND is not on air";
  // The frame on air may still be the take's; the play's frames follow it into the folder.
  ASSERT_TRUE(testing::WaitUntil([&] { return !FrameFiles().empty(); }, kFrameWait))
      << "the output wrote no frames into " << m_frames;
  const size_t filesBefore = FrameFiles().size();
  ASSERT_NE(m_hub->Post(m_frame->GetReceiver(), msg::kDatabaseLinkUpdate, WPARAM(graph), 0), 0);
  // The narrow I has far less ink than SECOND.
  const auto shownI = [&](const OutputFrame& f) {
    const int ink = AnyInk(f);
    return ink > 100 && ink < inkBefore / 3;
  };
  OutputFrame frame = WaitForFrame(Output().FrameCount(), shownI);
  ASSERT_TRUE(shownI(frame)) << "the new text did not reach the output (ink " << AnyInk(frame) << ")";
  EXPECT_EQ(text->Engine().DLObject().GetWideText(), u"I");
  int frames = 0;
  frame = WaitForFrame(Output().FrameCount(), [&](const OutputFrame&) { return ++frames >= 3; });
  const std::vector<std::filesystem::path> files = FrameFiles();
  ASSERT_GT(files.size(), filesBefore);
  for (size_t i = filesBefore; i < files.size(); ++i) {
    const QImage image(QString::fromStdString(files[i].string()));
    ASSERT_FALSE(image.isNull()) << files[i];
    EXPECT_GT(AnyInk(image), 100) << "a frame without the text on air: " << files[i];
  }
  // The frames on each side of the change, on black, for a look.
  if (const char* keep = std::getenv("KESTO_TEST_KEEP_FRAMES"))
    for (size_t i : {filesBefore - 1, files.size() - 1}) {
      QImage shown(QString::fromStdString(files[i].string()));
      QImage flat(shown.size(), QImage::Format_RGB32);
      flat.fill(Qt::black);
      QPainter(&flat).drawImage(0, 0, shown);
      flat.save(QString(keep) + "/db-link-" + QString::number(continuousUpdate) + "-" + QString::number(i) + ".png");
    }

  // A scene that has gone is left alone.
  ASSERT_NE(m_hub->Post(m_frame->GetReceiver(), msg::kDatabaseLinkUpdate, WPARAM(0x10), 0), 0);
  QApplication::processEvents();
}

TEST_F(OnAirDBLinkTest, APlayingTextWindowTakesTheLinkedFieldWithoutABlankFrame) {
  UpdateOnAirWithoutABlankFrame(false);
}

TEST_F(OnAirDBLinkTest, AWindowStreamingItsTextTakesTheLinkedFieldWithoutABlankFrame) {
  UpdateOnAirWithoutABlankFrame(true);
}

TEST_F(OnAirReactionsTest, UpdateDBLinkFieldsGivesALinkedModelLayerItsPicture) {
  // A picture under the program's root, and a data source naming it and a file that does not exist.
  const std::filesystem::path root = m_frame->GetPaths().Root();
  const std::string picture = (root / "linked-green.png").string();
  QImage green(8, 8, QImage::Format_RGB32);
  green.fill(Qt::green);
  std::error_code made;
  std::filesystem::create_directories(root, made);
  ASSERT_TRUE(green.save(QString::fromStdString(picture), "PNG")) << picture;
  const std::string file = (m_folder.Path() / "looks.db").string();
  {
    odbc::Connection db;
    db.Open(ConnectTextForFile(file));
    db.Execute("CREATE TABLE \"Looks\" (\"File\" VARCHAR(200))");
    for (const std::string& name : {picture, (root / "missing.png").string()})
      db.Execute("INSERT INTO \"Looks\" VALUES (?)", {odbc::Param::OfText(name)});
  }
  std::string error;
  ASSERT_TRUE(RegisterDataSource("Looks", file, &error)) << error;

  // A square model on the canvas scene whose first layer is linked to the first record.
  const std::string obj = (m_folder.Path() / "square.obj").string();
  std::ofstream(obj) << "v -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nf 1/1 2/2 3/3 4/4\n";
  CMfcglView* canvas = m_session->Canvas();
  const bool wasCurrent = canvas->GetWindowContext() != nullptr && canvas->GetWindowContext()->IsCurrent();
  ASSERT_TRUE(canvas->MakeCurrent());
  auto* model = static_cast<C3DObjectPrimitive*>(Create3DObjectPrimitive(obj, false, false));
  ASSERT_NE(model, nullptr);
  CSceneGraph* graph = Channel()->GetSceneGraph();
  auto* node = new CNode(model, graph, true);
  node->SetName("Square");
  graph->AddNode(node, nullptr, -1, false);
  canvas->ReleaseCurrent(wasCurrent);
  SurfaceLayer* layer = model->GetLayer(0, 0);
  ASSERT_NE(layer, nullptr);
  layer->auxTexts = {"Looks", "Looks", "File"};  // source, table, column
  layer->auxInts[0] = 1;                         // the record
  layer->auxInts[1] = 1;                         // enabled, shown as text

  ASSERT_TRUE(Window()->Commands().Execute(kUpdateDBLinkFields));
  EXPECT_EQ(layer->textureFile, picture);
  EXPECT_EQ(layer->textureKind, 1);
  EXPECT_TRUE(layer->textureEnabled);

  // A record naming a file that is not there leaves the layer with the picture it has.
  layer->auxInts[0] = 2;
  ASSERT_TRUE(Window()->Commands().Execute(kUpdateDBLinkFields));
  EXPECT_EQ(layer->textureFile, picture);
  // A link that is switched off is not read.
  layer->auxInts[0] = 1;
  layer->auxInts[1] = 0;
  layer->textureFile = "kept.png";
  ASSERT_TRUE(Window()->Commands().Execute(kUpdateDBLinkFields));
  EXPECT_EQ(layer->textureFile, "kept.png");
  layer->textureFile = picture;
  std::filesystem::remove(picture, made);
}

}  // namespace
}  // namespace kesto
