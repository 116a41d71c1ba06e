// What the running program answers text windows besides their drawing: the scene camera's depth, the
// document's frame range, the keyboard layout kept per element, and the canvas camera that moves a
// full-raster window's position keys back along the view.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <QApplication>
#include <QDialog>

#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

#include "app/KeyRouting.h"
#include "app/tests/CanvasTextWindow.h"
#include "app/tests/OnAirProgram.h"
#include "app/tests/RunningProgram.h"
#include "canvas/MfcglView.h"
#include "app/ui/ProgramTextWindowHosts.h"
#include "document/TimelineDoc.h"
#include "elements/CameraPrimitive.h"
#include "interchange/MorventFontSet.h"
#include "interchange/MorventWindowFonts.h"
#include "outside/mvttrans/MvtTransExport.h"
#include "platform/testing/ArchiveBytes.h"
#include "scene/AnimParam.h"
#include "scene/Node.h"
#include "scene/PropertyBags.h"
#include "scene/SceneGraph.h"
#include "text2d/ElementNodes.h"
#include "text2d/Window2D.h"
#include "text2d/Window2DExtrasHost.h"

namespace kesto {
namespace {

class TextWindowHosts : public testing::OnAirProgramTest {
protected:
  void SetUp() override { StartProgram("kesto-text-window-hosts"); }
};

TEST_F(TextWindowHosts, AnswersComeFromTheSceneTheDocumentAndTheProgramsLayouts) {
  CWindow2D* window = AddWhiteText(CWindow2D::kText, u"I", 300, 120);
  ASSERT_NE(window, nullptr);
  ITextWindowExtrasHost& extras = CWindow2D::ExtrasHost();

  // The scene camera's distance offset puts the text's plane at -3.2.
  auto* camera = dynamic_cast<CCameraPrimitive*>(Channel()->GetSceneGraph()->GetCameraElement());
  ASSERT_NE(camera, nullptr) << "a new scene has its camera";
  camera->SetDistanceOffset(false);
  EXPECT_FALSE(extras.CameraUsesDeepScreenDepth(*window));
  camera->SetDistanceOffset(true);
  EXPECT_TRUE(extras.CameraUsesDeepScreenDepth(*window));
  camera->SetDistanceOffset(false);

  int width = 0, height = 0;
  ASSERT_TRUE(extras.CanvasResolution(width, height));
  EXPECT_GT(width, 0);
  EXPECT_GT(height, 0);

  // The element-node writer's frame range is the document's export range, its end inclusive.
  int32_t a = 0, b = 0;
  Document().SetExportRange(10, 51);
  ElementNodeHost().GetFrameRange(*window, a, b);
  EXPECT_EQ(a, 10);
  EXPECT_EQ(b, 50);
  Document().SetExportRange(-1, -1);
  ElementNodeHost().GetFrameRange(*window, a, b);
  EXPECT_EQ(a, -1);
  EXPECT_EQ(b, -1);

  // An element's layout is activated in the main window's layout state, which windows then type with.
  KeyboardLayouts* layouts = ProgramKeyboardLayouts();
  ASSERT_NE(layouts, nullptr);
  extras.ActivateKeyboardLayout(0x410);
  EXPECT_EQ(layouts->Current(), 0x410u);
  EXPECT_EQ(CWindow2D::Host().KeyboardLayout(), 0x410u);
  extras.ActivateKeyboardLayout(0x409);
  EXPECT_EQ(CWindow2D::Host().KeyboardLayout(), 0x409u);

  // Morvent text draws at its own pixel aspect for a draw; the raster gets its own back afterwards.
  SceneRaster raster;
  ASSERT_TRUE(window->GetVideoFormat(&raster));
  ASSERT_TRUE(extras.SetRasterPixelAspect(*window, 4, 3));
  SceneRaster changed;
  ASSERT_TRUE(window->GetVideoFormat(&changed));
  EXPECT_EQ(changed.aspectNum, 4);
  EXPECT_EQ(changed.aspectDen, 3);
  ASSERT_TRUE(extras.SetRasterPixelAspect(*window, raster.aspectNum, raster.aspectDen));
}

// A crawl runs the way the operator's keyboard writes: right to left for Arabic and Hebrew layouts; a
// new window starts the Morvent translator's row offset afresh.
TEST_F(TextWindowHosts, ANewWindowFollowsTheKeyboardsDirectionAndResetsTheMorventOffset) {
  KeyboardLayouts* layouts = ProgramKeyboardLayouts();
  ASSERT_NE(layouts, nullptr);
  const struct {
    unsigned layout;
    int crawlDirection;
  } cases[] = {{0x40D, 0}, {0x401, 0}, {0x409, 1}, {0x407, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.layout);
    CWindow2D::ExtrasHost().ActivateKeyboardLayout(c.layout);
    CWindow2D* window = AddWhiteText(CWindow2D::kCrawl, u"I", 300, 120);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->m_nCrawlDirection, c.crawlDirection);
  }
  CWindow2D::ExtrasHost().ActivateKeyboardLayout(0x409);

  MvtYOffsetReset(7);
  auto window = std::make_unique<CWindow2D>();
  EXPECT_EQ(MvtYOffset(), 0);
}

// Row marks stay on the frames of animated text while the "Advanced Text Effects" dialog is in front.
TEST_F(TextWindowHosts, TheTextEffectsDialogInFrontIsSeenByTheWindows) {
  CMfcglView* canvas = m_session->Canvas();
  ASSERT_NE(testing::SelectNewTextWindow(canvas, Document(), "Title"), nullptr);
  EXPECT_FALSE(CWindow2D::Host().IsTextEffectsDialogForeground());
  bool opened = false, inFront = false;
  testing::WhenModalOpens(QString(), [&](QDialog* dialog) {
    opened = true;
    dialog->activateWindow();
    QCoreApplication::processEvents();
    inFront = CWindow2D::Host().IsTextEffectsDialogForeground();
    dialog->reject();
  });
  ASSERT_TRUE(canvas->OnCmdMsg(33513, CN_COMMAND, nullptr));
  ASSERT_TRUE(opened);
  EXPECT_TRUE(inFront);
  EXPECT_FALSE(CWindow2D::Host().IsTextEffectsDialogForeground());
}

// A window's texture filter is what its textures are drawn with.
TEST_F(TextWindowHosts, TheWindowsTextureFilterReachesItsBoundTexture) {
  CWindow2D* window = AddWhiteText(CWindow2D::kText, u"I", 300, 120);
  ASSERT_NE(window, nullptr);
  CMfcglView* canvas = m_session->Canvas();
  ASSERT_TRUE(canvas->MakeCurrent());
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  for (const GLint filter : {GL_NEAREST, GL_LINEAR}) {
    SCOPED_TRACE(filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_LINEAR);
    window->SetTextureFilter(PackTextureFilter(filter, 1.0f, 0));
    window->ApplyTextureFilter(0);
    GLint applied = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &applied);
    EXPECT_EQ(applied, filter);
  }
  glDeleteTextures(1, &texture);
  canvas->ReleaseCurrent(false);
}

TEST_F(TextWindowHosts, TheCanvasCameraMovesPointsBackAlongTheView) {
  CWindow2D* window = AddWhiteText(CWindow2D::kText, u"I", 300, 120);
  ASSERT_NE(window, nullptr);
  ITextWindowExtrasHost& extras = CWindow2D::ExtrasHost();
  const double point[3] = {0.25, -0.1, -2.0};
  double screen[3], back[3];
  ASSERT_TRUE(extras.ProjectPoint(*window, point, screen));
  ASSERT_TRUE(extras.UnprojectPoint(*window, screen, back));
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(back[i], point[i], 1e-6) << i;

  // 1.2 deeper along the view: the same canvas pixel, further away.
  double deeper[3] = {screen[0], screen[1], screen[2] + 1.2}, moved[3], again[3];
  ASSERT_TRUE(extras.UnprojectPoint(*window, deeper, moved));
  ASSERT_TRUE(extras.ProjectPoint(*window, moved, again));
  EXPECT_NEAR(again[0], screen[0], 1e-6);
  EXPECT_NEAR(again[1], screen[1], 1e-6);
  EXPECT_NEAR(again[2], screen[2] + 1.2, 1e-6);
  EXPECT_LT(moved[2], point[2]) << "further from the camera";

  // The window's own position keys move the same way.
  CNode* node = window->GetNode();
  ASSERT_NE(node, nullptr);
  const int32_t frame = node->GetInFrame();
  ASSERT_TRUE(node->SetKey(XPosition, frame, point[0], -1, true));
  ASSERT_TRUE(node->SetKey(YPosition, frame, point[1], -1, true));
  ASSERT_TRUE(node->SetKey(ZPosition, frame, point[2], -1, true));
  ASSERT_TRUE(window->ShiftPositionKeysInDepth());
  double keyed[3];
  for (int p = 0; p < 3; ++p) {
    int32_t mode = 0;
    ASSERT_TRUE(node->GetKeyAt(p, frame, &keyed[p], &mode)) << p;
    EXPECT_NEAR(keyed[p], moved[p], 1e-6) << p;
  }
}

void Be32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
}

// A Morvent font file with one 1 x 1 glyph, "A".
std::vector<uint8_t> MorventFontFile() {
  std::vector<uint8_t> f(136, 0);
  Be32(f, 0, 500);
  Be32(f, 4, 136);
  std::memcpy(&f[8], "Block", 5);
  Be32(f, 72, 20);
  Be32(f, 100, 1);
  Be32(f, 104, 1);
  Be32(f, 108, 1028);
  const uint8_t a[12] = {'A', 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0};
  f.insert(f.end(), a, a + 12);
  f.insert(f.end(), 1028, uint8_t(0));
  f.push_back(1);
  return f;
}

// A text window read with its Morvent block, through the program's own font set: a Morvent glyph with
// bitmap data is cached under the window's table and the loaded font's pixels.
TEST_F(TextWindowHosts, AReadMorventWindowKeysItsGlyphsByItsTableAndFont) {
  CMorventFontSet* set = GetMorventFontSet();
  if (set == nullptr) set = &CreateMorventFontSet();
  const std::filesystem::path file = m_folder.Path() / "block.000";
  const std::vector<uint8_t> bytes = MorventFontFile();
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  ProgramMorventWindowFonts().SetFontName(0, file.string());
  ASSERT_TRUE(set->SlotHoldsFont(0));

  CWindow2D written;
  written.m_pMvtFont = static_cast<IMvtFontObject*>(&ProgramMorventWindowFonts());
  for (int i = 0; i < 256; ++i) written.m_MvtTable[size_t(i)] = i;
  const std::vector<uint8_t> record = testing::Store([&](Archive& ar) { written.Serialize(ar); });
  CWindow2D read;
  testing::Load(record, [&](Archive& ar) { read.Serialize(ar); });
  ASSERT_EQ(read.m_bMvtBlock, 1);

  const StylePtr style = CTextStyle::Make(read.Engine().m_DefaultFont, read.Engine().m_DefaultEff);
  ASSERT_EQ(read.Engine().DLObject().Elements().FontCache().CALFontID(style) & 0xFF, 0);
  const CCacheChar key = read.GlyphTextures().KeyFor(CMyCharObj(u'A', 1, style, CMyElementObj::kMorvent));
  EXPECT_EQ(key.m_pMorventTable, read.m_MvtTable.data());
  EXPECT_EQ(key.m_pMorventFont, set->Fonts().Record(0).glyphData);
  const CCacheChar plain = read.GlyphTextures().KeyFor(CMyCharObj(u'B', 1, style, CMyElementObj::kMorvent));
  EXPECT_EQ(plain.m_pMorventTable, nullptr) << "a character without a bitmap keeps the plain key";
}

}  // namespace
}  // namespace kesto
