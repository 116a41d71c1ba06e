// A picture named by a database field on a texture layer of a 3D model or 3D character, as the output
// shows it: the canvas's "Update DBLink Fields" gives the layer its picture before the take, and the
// scene's "Update DB Link" playback event, while the scene plays, puts the field's new picture on air
// from the next frame on, with no frame between that lacks the surface.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "animation/PlaybackEvents.h"
#include "app/MainFrame.h"
#include "app/tests/OnAirProgram.h"
#include "assets_db/DataSources.h"
#include "assets_db/odbc/Odbc.h"
#include "canvas/MfcglView.h"
#include "canvas/ui/CanvasWidget.h"
#include "control/ZltRequests.h"
#include "elements/3DObjectPrimitive.h"
#include "elements/CharacterPrimitive.h"
#include "elements/WavefrontModel.h"
#include "platform/MainFrameMessages.h"
#include "playout/FrameBuffer.h"
#include "scene/NodeAnimation.h"

namespace kesto {
namespace {

constexpr UINT kUpdateDBLinkFields = 33515;

// Pixels of a surface in one of the two hues of the test's pictures: green, or magenta.
struct SurfaceHues {
  int green = 0, magenta = 0;
  void Count(int r, int g, int b) {
    if (g > 40 && r < g / 2 && b < g / 2) ++green;
    if (r > 40 && b > 40 && g < std::min(r, b) / 2) ++magenta;
  }
  static SurfaceHues Of(const OutputFrame& frame) {
    SurfaceHues hues;
    for (int32_t y = 0; y < frame.height; ++y)
      for (int32_t x = 0; x < frame.width; ++x) {
        const uint32_t p = frame.PixelFromTop(x, y);  // 0xAABBGGRR
        hues.Count(int(p & 0xFF), int((p >> 8) & 0xFF), int((p >> 16) & 0xFF));
      }
    return hues;
  }
  static SurfaceHues Of(const QImage& image) {
    SurfaceHues hues;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QRgb p = image.pixel(x, y);
        hues.Count(qRed(p), qGreen(p), qBlue(p));
      }
    return hues;
  }
};

class OnAirLinkedLayersTest : public testing::OnAirProgramTest {
protected:
  void SetUp() override {
    // The data sources stay in the test's folder; the memory output writes each new frame there too.
    ::setenv("ODBCINI", (m_folder.Path() / "odbc.ini").c_str(), 1);
    m_frames = m_folder.Path() / "frames";
    ::setenv("KESTO_QUON_FRAMES", m_frames.c_str(), 1);
    StartProgram("kesto-on-air-linked-layers");
  }
  void TearDown() override {
    TearDownPictures();
    testing::OnAirProgramTest::TearDown();
    ::unsetenv("KESTO_QUON_FRAMES");
    ::unsetenv("ODBCINI");
  }

  std::vector<std::filesystem::path> FrameFiles() const {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(m_frames, error))
      if (entry.path().extension() == ".png") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
  }

  // A frame file on black under the keep folder, for a look.
  static void Keep(const std::filesystem::path& file, const std::string& name) {
    const char* keep = std::getenv("KESTO_TEST_KEEP_FRAMES");
    if (keep == nullptr) return;
    const QImage shown(QString::fromStdString(file.string()));
    QImage flat(shown.size(), QImage::Format_RGB32);
    flat.fill(Qt::black);
    QPainter(&flat).drawImage(0, 0, shown);
    flat.save(QString(keep) + "/" + QString::fromStdString(name) + ".png");
  }

  // Two one-colour pictures under the program's root (green, then magenta) and the data source "Looks"
  // whose table "Looks" names the green one in its first record.
  void MakePicturesAndSource() {
    const std::filesystem::path root = m_frame->GetPaths().Root();
    std::error_code made;
    std::filesystem::create_directories(root, made);
    const QColor colours[2] = {Qt::green, Qt::magenta};
    for (int i = 0; i < 2; ++i) {
      m_pictures[i] = (root / ("linked-look-" + std::to_string(i) + ".png")).string();
      QImage picture(16, 16, QImage::Format_RGB32);
      picture.fill(colours[i]);
      ASSERT_TRUE(picture.save(QString::fromStdString(m_pictures[i]), "PNG")) << m_pictures[i];
    }
    m_database = (m_folder.Path() / "looks.db").string();
    odbc::Connection db;
    db.Open(ConnectTextForFile(m_database));
    db.Execute("CREATE TABLE \"Looks\" (\"File\" VARCHAR(200))");
    db.Execute("INSERT INTO \"Looks\" VALUES (?)", {odbc::Param::OfText(m_pictures[0])});
    std::string error;
    ASSERT_TRUE(RegisterDataSource("Looks", m_database, &error)) << error;
  }

  void LinkNamesMagenta() {
    odbc::Connection db;
    db.Open(ConnectTextForFile(m_database));
    db.Execute("UPDATE \"Looks\" SET \"File\" = ?", {odbc::Param::OfText(m_pictures[1])});
  }

  void TearDownPictures() {
    std::error_code gone;
    for (const std::string& picture : m_pictures)
      if (!picture.empty()) std::filesystem::remove(picture, gone);
  }

  // A left click on the canvas at a share of its width and height, then the keys of the text: with no
  // text window selected each key makes a 3D character at the caret.
  void TypeOnCanvas(double x, double y, const QString& text) {
    CanvasWidget* canvas = Window()->CanvasWindow();
    const QPoint at(int(canvas->width() * x), int(canvas->height() * y));
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QMouseEvent event(type, at, canvas->mapToGlobal(at), Qt::LeftButton,
                        type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(canvas, &event);
    }
    for (QChar c : text) {
      const int key = int(c.toUpper().unicode());
      QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
      QApplication::sendEvent(canvas, &press);
      QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
      QApplication::sendEvent(canvas, &release);
    }
  }

  // The element on the canvas scene whose first surface layer is linked to the first record of the
  // table Looks (column File) of the data source Looks, drawn with the picture's own colours; its node.
  CNode* LinkedModel();
  CNode* LinkedCharacter();

  // The linked element shows the green picture on air; while the scene plays its "Update DB Link"
  // event comes round on every pass, and once the record names the magenta picture the output shows it.
  void TakesTheNewPictureOnAir(CNode* node, const std::string& name);

  std::filesystem::path m_frames;
  std::string m_pictures[2];
  std::string m_database;
};

CNode* OnAirLinkedLayersTest::LinkedModel() {
  // A square facing the camera, brought in as the canvas imports a model file.
  const std::string obj = (m_folder.Path() / "square.obj").string();
  std::ofstream(obj) << "v -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nf 1/1 2/2 3/3 4/4\n";
  if (!m_session->Canvas()->Import3DObject(obj, 0)) return nullptr;
  CNode* node = Document().GetCurrentNode();
  auto* model = node != nullptr ? dynamic_cast<C3DObjectPrimitive*>(node->GetPrimitive()) : nullptr;
  SurfaceLayer* layer = model != nullptr ? model->GetLayer(0, 0) : nullptr;
  if (layer == nullptr) return nullptr;
  layer->auxTexts = {"Looks", "Looks", "File"};  // source, table, column
  layer->auxInts[0] = 1;                         // the record
  layer->auxInts[1] = 1;                         // enabled, shown as text
  // A decal, not lit: the surface shows the picture's own colours.
  if (!model->SetLayerIntAttribute(AttrTextureMethod, 1, 0, 0, true)) return nullptr;
  return node;
}

CNode* OnAirLinkedLayersTest::LinkedCharacter() {
  TypeOnCanvas(0.3, 0.6, "M");
  CNode* node = Document().GetCurrentNode();
  auto* character = node != nullptr ? dynamic_cast<CCharacterPrimitive*>(node->GetPrimitive()) : nullptr;
  MaterialProperties* face = character != nullptr ? character->object.GetMaterialLayer(0, 0) : nullptr;
  if (face == nullptr) return nullptr;
  character->links[face] = {"Looks", "File", 1, "Looks", 1};  // source, column, record, table, enabled
  face->method = 0;                                           // the picture's own colours
  return node;
}

void OnAirLinkedLayersTest::TakesTheNewPictureOnAir(CNode* node, const std::string& name) {
  ASSERT_NE(node, nullptr) << name;
  // At rest the canvas's command gives the layer its picture.
  ASSERT_TRUE(Window()->Commands().Execute(kUpdateDBLinkFields));

  // The element turns a little on its own transition, so every frame differs from the one before (and
  // is written), and loops: the output goes on drawing it. The transition's events ask for the update
  // on the fifth frame of every pass.
  CSceneGraph* graph = Channel()->GetSceneGraph();
  const std::string transition = graph->GetDefaultTransitionName();
  node->SetOutFrame(node->GetInFrame() + 59, false, true);
  graph->AddToTransition(transition, node);
  bool create = true;
  CNode* events = graph->GetEventsNode(&create, transition);
  ASSERT_NE(events, nullptr);
  CNodeAnimation* eventKeys = events->FindTransition(transition);
  ASSERT_NE(eventKeys, nullptr);
  ASSERT_NE(AddPlaybackEventIn(*eventKeys, kEventUpdateDBLink, node->GetInFrame() + 4), nullptr);
  ASSERT_TRUE(graph->ActivateTransition(transition, false));
  ASSERT_TRUE(node->SetKey(ZRotation, node->GetOutFrame(), 10.0, ModeDefault, true));
  node->GetActiveAnimation()->SetLoop(true);
  const int64_t before = Output().FrameCount();
  auto request = std::make_unique<PlayRequest>();
  request->channel = Channel()->GetNumber();
  ASSERT_EQ(m_hub->Send(m_frame->GetReceiver(), msg::kChannelPlay, WPARAM(-1), 0, ParamBlock(std::move(request))), 1);
  constexpr int kSurface = 300;
  OutputFrame frame = WaitForFrame(before, [](const OutputFrame& f) { return SurfaceHues::Of(f).green > kSurface; });
  ASSERT_GT(SurfaceHues::Of(frame).green, kSurface) << "the green " << name << " is not on air";
  ASSERT_TRUE(testing::WaitUntil([&] { return !FrameFiles().empty(); }, kFrameWait))
      << "the output wrote no frames into " << m_frames;

  // While it plays the record comes to name the magenta picture. An interlaced frame may show the old
  // picture in one field and the new one in the other; the frames after it show only the new one.
  const size_t filesBefore = FrameFiles().size();
  LinkNamesMagenta();
  frame = WaitForFrame(Output().FrameCount(), [](const OutputFrame& f) {
    const SurfaceHues hues = SurfaceHues::Of(f);
    return hues.magenta > kSurface && hues.green == 0;
  });
  const SurfaceHues after = SurfaceHues::Of(frame);
  ASSERT_GT(after.magenta, kSurface) << "the new picture of the " << name << " did not reach the output (green "
                                     << after.green << ")";
  EXPECT_EQ(after.green, 0);
  int frames = 0;
  WaitForFrame(Output().FrameCount(), [&](const OutputFrame&) { return ++frames >= 3; });
  const std::vector<std::filesystem::path> files = FrameFiles();
  ASSERT_GT(files.size(), filesBefore);
  for (size_t i = filesBefore; i < files.size(); ++i) {
    const QImage image(QString::fromStdString(files[i].string()));
    ASSERT_FALSE(image.isNull()) << files[i];
    const SurfaceHues hues = SurfaceHues::Of(image);
    EXPECT_GT(hues.green + hues.magenta, kSurface) << "a frame without the " << name << "'s picture: " << files[i];
  }
  Keep(files[filesBefore - 1], "linked-" + name + "-before");
  Keep(files.back(), "linked-" + name + "-after");
}

class OnAirLinkedElementTest : public OnAirLinkedLayersTest, public ::testing::WithParamInterface<bool> {};

TEST_P(OnAirLinkedElementTest, ThePlayingElementTakesTheNewPictureOnItsNextFrame) {
  const bool character = GetParam();
  MakePicturesAndSource();
  CNode* node = character ? LinkedCharacter() : LinkedModel();
  TakesTheNewPictureOnAir(node, character ? "character" : "model");
}

INSTANTIATE_TEST_SUITE_P(ModelsAndCharacters, OnAirLinkedElementTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Character" : "Model"; });

}  // namespace
}  // namespace kesto
