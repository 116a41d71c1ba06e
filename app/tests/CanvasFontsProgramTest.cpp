// Fonts as the canvas uses them: a recorded text window names the font files of the fonts it uses (the
// automation's list of a message's fonts reads them), and typing on the canvas with the style's RGB bitmap
// font puts each character's picture into the scene.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QStatusBar>

#include <filesystem>
#include <string>

#include "app/tests/OnAirProgram.h"
#include "automation/KestoObject.h"
#include "elements/2DObjectPrimitive.h"
#include "outside/velmar2dcg/BitmapFontRecord.h"
#include "outside/velmar2dcg/Effpar.h"
#include "platform/Dispatch.h"
#include "platform/FontFamilies.h"
#include "platform/Variant.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "text2d/Window2D.h"

namespace kesto {
namespace {

class CanvasFontsProgramTest : public testing::OnAirProgramTest {
protected:
  void SetUp() override { StartProgram("kesto-canvas-fonts"); }

  int CountNodes() {
    int count = 0;
    CSceneGraph* graph = Channel()->GetSceneGraph();
    for (CNode* n = graph->GetNextNode(nullptr); n; n = graph->GetNextNode(n)) ++count;
    return count;
  }
};

// The file that the installed fonts give a family's regular face, as the system's font table lists it.
std::string RegularFileOf(const std::string& family) {
  for (const auto& [display, file] : InstalledFontFiles())
    if (display == family + " (TrueType)") return file;
  return {};
}

TEST_F(CanvasFontsProgramTest, ARecordedTextWindowNamesTheFontFilesItUses) {
  FocusCanvas();
  ASSERT_TRUE(m_session->Canvas()->OnCmdMsg(CMfcglView::kCmdInsertText, CN_COMMAND, nullptr));
  CWindow2D* window = m_session->Canvas()->GetCurrentTextWindow();
  ASSERT_NE(window, nullptr);
  QTest::keyClicks(Window()->CanvasWindow(), "FONTS");
  const std::string family = InstalledFontFamily(window->Engine().m_DefaultFont.lfFaceName);
  const std::string file = RegularFileOf(family);
  ASSERT_FALSE(file.empty()) << "no font file for " << window->Engine().m_DefaultFont.lfFaceName;

  Document().SetMessageNumber(12);
  ASSERT_TRUE(Document().RecordMessage(0)) << Document().GetLastSaveError();
  Variant names;
  ASSERT_TRUE(window->GetProperty(CWindow2D::kFontNamesProperty, &names, CWindow2D::kInternalProperties));
  EXPECT_EQ(names.Str(), file + "\t") << "the window does not name its font's file";

  // Kesto.GetComponents(5): the fonts of the canvas scene's text windows.
  DispatchPtr kesto = DispatchPtr::Attach(new CKestoObject());
  Variant result;
  ExcepInfo error;
  ASSERT_EQ(InvokeByName(kesto.Get(), "GetComponents", DISPATCH_METHOD, {Variant(int32_t(5))}, &result, &error), S_OK)
      << error.description;
  EXPECT_NE(result.Str().find(file), std::string::npos) << result.Str();
}

TEST_F(CanvasFontsProgramTest, TypingWithTheStylesRgbFontImportsEachCharactersPicture) {
  // A picture for "A"; "B" has none.
  const std::filesystem::path picture = m_folder.Path() / "rgb-A.png";
  QImage cell(64, 64, QImage::Format_ARGB32);
  cell.fill(Qt::red);
  ASSERT_TRUE(cell.save(QString::fromStdString(picture.string())));
  auto* font = new BitmapFontRecord("RGB Test");
  font->SetMapping(uint32_t('A'), picture.string());
  Document().GetStyleEffects().SetBitmapFontPointer(font);  // the style links it by its key

  FocusCanvas();
  ASSERT_EQ(m_session->Canvas()->GetCurrentTextWindow(), nullptr) << "typing would go into a text window";
  const int before = CountNodes();
  QTest::keyClicks(Window()->CanvasWindow(), "A");
  QApplication::processEvents();
  ASSERT_EQ(CountNodes(), before + 1) << "the character made no element";
  CSceneGraph* graph = Channel()->GetSceneGraph();
  CNode* last = nullptr;
  for (CNode* n = graph->GetNextNode(nullptr); n; n = graph->GetNextNode(n)) last = n;
  ASSERT_NE(last, nullptr);
  auto* image = dynamic_cast<C2DObjectPrimitive*>(last->GetPrimitive());
  ASSERT_NE(image, nullptr) << "the character was typed as " << last->GetPrimitive()->GetTypeName();
  EXPECT_EQ(last->GetName(), "rgb-A");

  // A character without a picture says so and adds nothing.
  QTest::keyClicks(Window()->CanvasWindow(), "B");
  QApplication::processEvents();
  EXPECT_EQ(CountNodes(), before + 1);
  EXPECT_NE(Window()->statusBar()->currentMessage().toStdString().find("Cannot open file for RGB character \"B\" (66)"),
            std::string::npos)
      << Window()->statusBar()->currentMessage().toStdString();
  Document().GetStyleEffects().SetBitmapFontPointer(nullptr);
  font->Release();
}

}  // namespace
}  // namespace kesto
