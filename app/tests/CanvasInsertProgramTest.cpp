// The Insert menu of the running program: each text-window kind lands on the canvas under its kind's
// name (clocks and timers as the animation layer's clocks), a picture chosen in the graphic file dialog
// becomes an image object, and the main frame's element call fills a window's text. A Quantel still
// comes from a real FTP store on loopback through a temporary file that is gone once it is loaded.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QFileDialog>
#include <QImage>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "animation/ClockTimer.h"
#include "app/tests/RunningProgram.h"
#include "app/ui/QtShell.h"
#include "canvas/CanvasInsertHost.h"
#include "canvas/MfcglView.h"
#include "elements/2DObjectPrimitive.h"
#include "interchange/QuantelFTPFile.h"
#include "platform/testing/FtpServer.h"
#include "platform/testing/WaitUntil.h"
#include "document/TimelineDoc.h"
#include "document/UndoList.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "scripting/ScriptSite.h"
#include "text2d/Window2D.h"

namespace kesto {
namespace {

namespace fs = std::filesystem;

class CanvasInsertProgramTest : public testing::RunningProgramTest {
protected:
  void TearDown() override {
    CQuantelFTPFile::SetDefaultLogin("", "", "");
    if (m_oldTemp) ::setenv("TEMP", m_oldTemp->c_str(), 1);
    else ::unsetenv("TEMP");
    testing::RunningProgramTest::TearDown();
  }

  CSceneGraph* Scene() { return Channel() != nullptr ? Channel()->GetSceneGraph() : nullptr; }
  // Runs the program's events until the scene holds a node of that name (or the bound runs out).
  CNode* AwaitNode(const std::string& name) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
      CSceneGraph* scene = Scene();
      if (CNode* node = scene != nullptr ? scene->FindNodeByName(name.c_str()) : nullptr) return node;
      if (std::chrono::steady_clock::now() > until) return nullptr;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
  }
  void Trigger(UINT id) {
    QAction* action = m_shell->GetMainWindow()->CommandAction(id);
    ASSERT_NE(action, nullptr) << "no menu command " << id;
    action->trigger();
  }
  // The next graphic file dialog picks `path`.
  static void ChooseWhenDialogOpens(const std::string& path) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, path] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr) return;
      timer->stop();
      timer->deleteLater();
      dialog->selectFile(QString::fromStdString(path));
      static_cast<QDialog*>(dialog)->accept();  // public there
    });
    timer->start();
  }
  static std::string MakePicture(const fs::path& path) {
    QImage image(32, 24, QImage::Format_ARGB32);
    image.fill(Qt::red);
    image.save(QString::fromStdString(path.string()), "PNG");
    return path.string();
  }
  void UseTemporaryFolder(const fs::path& folder) {
    if (const char* old = std::getenv("TEMP")) m_oldTemp = old;
    ::setenv("TEMP", folder.c_str(), 1);
  }

  std::optional<std::string> m_oldTemp;
};

TEST_F(CanvasInsertProgramTest, TheInsertMenuPutsEveryKindOnTheCanvas) {
  StartProgram("kesto_insert_menu");
  const struct {
    UINT command;
    const char* name;
    bool clock;
  } kinds[] = {{32947, "2D Text 1", false}, {32946, "2D Crawl 1", false}, {32945, "2D Roll 1", false},
               {33248, "2D TypeOn 1", false}, {33152, "Clock 1", true}, {32878, "Timer 1", true},
               {32947, "2D Text 2", false}};
  for (const auto& kind : kinds) {
    Trigger(kind.command);
    CNode* node = AwaitNode(kind.name);
    ASSERT_NE(node, nullptr) << kind.name << " did not appear";
    EXPECT_EQ(dynamic_cast<CClockTimer*>(node->GetPrimitive()) != nullptr, kind.clock) << kind.name;
  }

  // The element call reaches the new window through the main frame.
  CNode* text = Scene()->FindNodeByName("2D Text 1");
  const ElementCallRecord call{0, 1, 1, u"Kesto"};
  EXPECT_GE(SendToFrame(CMfcglView::kMsgCustomElementCall, WPARAM(text), LPARAM(&call)), 0);
  EXPECT_EQ(dynamic_cast<CWindow2D*>(text->GetPrimitive())->Engine().DLObject().GetWideText(), u"Kesto");

  const std::string picture = MakePicture(m_folder.Path() / "logo.png");
  ChooseWhenDialogOpens(picture);
  // The new text window is selected: the picture goes to the scene, not into the window.
  m_prompt.Answer(IDNO);
  Trigger(CMfcglView::kCmdImportGraphic);
  CNode* image = AwaitNode("logo");
  ASSERT_NE(image, nullptr) << "the chosen picture did not become an object";
  EXPECT_NE(dynamic_cast<C2DObjectPrimitive*>(image->GetPrimitive()), nullptr);
  ASSERT_FALSE(m_prompt.Asked().empty());
  EXPECT_EQ(m_prompt.Asked().back().text.rfind("Embed image in \"2D Text 2\"?", 0), 0u) << m_prompt.Asked().back().text;
}

// A picture or a flipbook embedded in a text window that animates its elements gets a node of its own,
// which Undo takes away again; the flipbook's node becomes the current node, the picture's leaves the
// window current for typing.
struct EmbedCase {
  const char* name;
  UINT command;
  int kind;  // the engine element's kind
  bool becomesCurrent;
};

class CanvasEmbedNodeProgramTest : public CanvasInsertProgramTest, public ::testing::WithParamInterface<EmbedCase> {};

TEST_P(CanvasEmbedNodeProgramTest, AnEmbeddedPictureGetsANodeOfItsOwn) {
  const EmbedCase& c = GetParam();
  StartProgram("kesto_embed_node");
  Trigger(32947);
  CNode* windowNode = AwaitNode("2D Text 1");
  ASSERT_NE(windowNode, nullptr);
  auto* window = dynamic_cast<CWindow2D*>(windowNode->GetPrimitive());
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(m_session->Canvas()->OnCmdMsg(CMfcglView::kCmdAnimateElements, CN_COMMAND, nullptr));
  ASSERT_TRUE(window->m_bAnimatedElements) << "Animate Elements did not take";

  const std::string first = MakePicture(m_folder.Path() / "frame001.png");
  MakePicture(m_folder.Path() / "frame002.png");
  const std::string last = MakePicture(m_folder.Path() / "frame003.png");
  if (c.command == CMfcglView::kCmdImportGraphic) {
    ChooseWhenDialogOpens(first);
  } else {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, first, last] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr || dialog->windowTitle() != "Flipbook Region") return;
      timer->stop();
      timer->deleteLater();
      dialog->findChild<QLineEdit*>("first")->setText(QString::fromStdString(first));
      dialog->findChild<QLineEdit*>("last")->setText(QString::fromStdString(last));
      dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    timer->start();
  }
  m_prompt.Answer(IDYES);  // "Embed ... in \"2D Text 1\"?"
  Trigger(c.command);
  CNode* node = nullptr;
  testing::WaitUntil([&] {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    for (const auto& [element, state] : window->m_ElementNodes)
      if (element != nullptr && element->GetKind() == c.kind && state.node != nullptr) node = state.node;
    return node != nullptr;
  });
  ASSERT_NE(node, nullptr) << "the embedded picture has no node of its own";
  ASSERT_FALSE(m_prompt.Asked().empty());
  EXPECT_EQ(m_prompt.Asked().back().text.rfind("Embed", 0), 0u) << m_prompt.Asked().back().text;
  EXPECT_TRUE(Scene()->ContainsNode(node));
  EXPECT_EQ(Document().GetCurrentNode() == node, c.becomesCurrent);
  ASSERT_TRUE(Document().GetUndoList()->Undo());
  EXPECT_FALSE(Scene()->ContainsNode(node)) << "Undo leaves the picture's node in the scene";
}

INSTANTIATE_TEST_SUITE_P(Media, CanvasEmbedNodeProgramTest,
                         ::testing::Values(EmbedCase{"Image", CMfcglView::kCmdImportGraphic, 1, false},
                                           EmbedCase{"Flipbook", CMfcglView::kCmdInsertFlipbook, 9, true}),
                         [](const ::testing::TestParamInfo<EmbedCase>& info) { return info.param.name; });

// A picture embedded in a text window and moved within its row by a script stands where it was moved
// when the message is opened again.
TEST_F(CanvasInsertProgramTest, AMovedEmbeddedPictureKeepsItsPlaceInTheSavedMessage) {
  StartProgram("kesto_embed_moved");
  Trigger(32947);
  CNode* windowNode = AwaitNode("2D Text 1");
  ASSERT_NE(windowNode, nullptr);
  auto* window = dynamic_cast<CWindow2D*>(windowNode->GetPrimitive());
  ASSERT_NE(window, nullptr);
  const auto offsetOf = [](CWindow2D& w) -> std::optional<std::pair<int, int>> {
    for (const Paragraph& p : w.Engine().DLObject().Elements().GetTextRegionPtr(0)->Paragraphs())
      for (const CLegacyRowEntry& entry : p.entries)
        if (auto* picture = dynamic_cast<const CLegacy2DElement*>(entry.m_Element.get()))
          return std::pair{picture->GetOffsetX(), picture->GetOffsetY()};
    return std::nullopt;
  };
  ChooseWhenDialogOpens(MakePicture(m_folder.Path() / "badge.png"));
  m_prompt.Answer(IDYES);  // "Embed ... in \"2D Text 1\"?"
  Trigger(CMfcglView::kCmdImportGraphic);
  ASSERT_TRUE(testing::WaitUntil([&] {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return offsetOf(*window).has_value();
  })) << "the picture did not go into the window";

  ASSERT_EQ(RunMacroScript("Set p = ActiveCanvas.Scene.Element(\"2D Text 1\").Element(0)\r\n"
                           "If Not p.Move(30, 12, 0, True) Then Err.Raise 1\r\n"),
            0)
      << GetMacroEngineErrorText();
  const std::optional<std::pair<int, int>> moved = offsetOf(*window);
  ASSERT_TRUE(moved.has_value());
  ASSERT_NE(*moved, (std::pair{0, 0})) << "the script did not move the picture";

  const std::string saved = (m_folder.Path() / "badge.kst").string();
  ASSERT_TRUE(Document().OnSaveDocument(saved));
  ASSERT_TRUE(m_shell->OpenDocumentFile(saved));
  CNode* reopened = Scene()->FindNodeByName("2D Text 1");
  ASSERT_NE(reopened, nullptr);
  auto* again = dynamic_cast<CWindow2D*>(reopened->GetPrimitive());
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(offsetOf(*again), moved);
}

TEST_F(CanvasInsertProgramTest, InsertsSeeTheMainFramesSafeTitleArea) {
  StartProgram("kesto_insert_safe_title");
  ICanvasInsertHost& host = canvas::InsertHost();
  CanvasSafeTitle area;
  // The canvas's overlay stores the 80 % area once it draws while the main frame has none.
  m_frame->SetSafeTitle({-1.0, -1.0, -1.0, -1.0});
  EXPECT_FALSE(host.GetSafeTitle(&area)) << "an area that was never set is none";
  int32_t raster = m_frame->GetCanvasSize().cx;
  if (raster <= 0) raster = m_frame->GetPreferences()->GetInt("VIDEORES CX");
  ASSERT_GT(raster, 0);
  m_frame->SetSafeTitle({raster * 0.25, 40.0, raster * 0.5, 100.0});
  ASSERT_TRUE(host.GetSafeTitle(&area));
  EXPECT_DOUBLE_EQ(area.x, raster * 0.25);
  EXPECT_DOUBLE_EQ(area.y, 40.0);
  EXPECT_DOUBLE_EQ(area.height, 100.0);
  EXPECT_DOUBLE_EQ(area.widthPercent, 50.0);

  // With the safe title shown a new window leaves the margins of the area's width: half the picture.
  ASSERT_TRUE(m_frame->GetPreferences()->SetInt("DISPLAYSAFETITLE", 1));
  Trigger(32947);
  CNode* node = AwaitNode("2D Text 1");
  ASSERT_NE(node, nullptr);
  auto* window = dynamic_cast<CWindow2D*>(node->GetPrimitive());
  ASSERT_NE(window, nullptr);
  const int32_t drawn = m_session->Canvas()->GetContext()->GetResolution().width;
  EXPECT_EQ(window->m_nWidth, CMfcglView::InsertWindowWidth(drawn, 0.25));
  EXPECT_LT(window->m_nWidth, drawn * 3 / 4);
}

TEST_F(CanvasInsertProgramTest, AQuantelStillComesFromTheStoreThroughATemporaryFile) {
  const fs::path store = m_folder.Path() / "store";
  const fs::path temporary = m_folder.Path() / "temp";
  fs::create_directories(store / "1 Sport");
  fs::create_directories(temporary);
  MakePicture(store / "1 Sport" / "1.1.0.png");
  testing::FtpServer server(store);
  if (server.Port() == 0) GTEST_SKIP() << "no FTP server (python3-pyftpdlib) to test against";
  StartProgram("kesto_insert_quantel");
  CQuantelFTPFile::SetDefaultLogin("127.0.0.1:" + std::to_string(server.Port()), server.User(), server.Password());
  UseTemporaryFolder(temporary);

  CMfcglView* canvas = m_session->Canvas();
  CPrimitive* still = canvas->ImportImageFile("1 Sport/1.1.0.png", "Goal", CMfcglView::kSourceQuantel, false);
  ASSERT_NE(still, nullptr);
  EXPECT_NE(AwaitNode("Goal"), nullptr);
  EXPECT_TRUE(fs::is_empty(temporary)) << "the fetched still was left behind";

  // A still the store does not hold: no object, the store's error shown, and no file left.
  const size_t asked = m_prompt.Asked().size();
  EXPECT_EQ(canvas->ImportImageFile("1 Sport/9.9.0.png", "Missing", CMfcglView::kSourceQuantel, false), nullptr);
  EXPECT_EQ(Scene()->FindNodeByName("Missing"), nullptr);
  ASSERT_GT(m_prompt.Asked().size(), asked);
  EXPECT_EQ(m_prompt.Asked().back().text.rfind(CMfcglView::kCreateFailedText, 0), 0u) << m_prompt.Asked().back().text;
  EXPECT_TRUE(fs::is_empty(temporary));
}

}  // namespace
}  // namespace kesto
