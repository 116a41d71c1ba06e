// The scene tree, the scene graph, the message status bar and the message information in the running
// program: opened from their menus on the scene document.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <fstream>
#include <memory>

#include "app/tests/RunningProgram.h"
#include "app/ui/ProgramMessageStatus.h"
#include "app/ui/ProgramNodeTools.h"
#include "app/ui/ProgramObjectStrips.h"
#include "platform/Archive.h"
#include "app/ui/ProgramSceneTrees.h"
#include "app/MainFrame.h"
#include "canvas/MfcglView.h"
#include "canvas/MessageNumberPaint.h"
#include "canvas/ui/ChildFrameWidget.h"
#include "canvas/ui/MessageNumberWidget.h"
#include "document/ObjectStripsView.h"
#include "document/ui/MsgStatusBarWidget.h"
#include "document/ui/ObjectStrips.h"
#include "document/ui/TransitionListPopup.h"
#include "elements/3DObjectPrimitive.h"
#include "elements/3DTemplate.h"
#include "elements/WavefrontModel.h"
#include "document/ui/SceneTreeWindows.h"
#include "scene/Node.h"
#include "scene/Primitive.h"
#include "scene/SceneElements.h"
#include "scene/SceneGraph.h"
#include "scripting/ScriptSite.h"

namespace kesto::testing {
namespace {

class SceneTreesProgram : public RunningProgramTest {
protected:
  void SetUp() override { StartProgram("kesto-scenetrees"); }
  void TearDown() override {
    CloseSceneTreeWindows();
    RunningProgramTest::TearDown();
  }
  QAction* MenuAction(const QString& menuText, const QString& text) {
    for (QMenu* menu : m_shell->GetMainWindow()->menuBar()->findChildren<QMenu*>())
      if (menu->title() == menuText)
        for (QAction* action : menu->actions())
          if (action->text() == text) return action;
    return nullptr;
  }
};

TEST_F(SceneTreesProgram, SceneTreeAndGraphOpenFromTheWindowMenu) {
  CSceneGraph* graph = Document().GetSceneGraph();
  ASSERT_NE(graph, nullptr);
  auto* node = new CNode(new CPrimitive(), graph, true);
  node->SetName("Lower Third");
  graph->AddNode(node, nullptr, -1, true);

  QAction* tree = MenuAction("&Window", "Scene &Tree");
  ASSERT_NE(tree, nullptr);
  tree->trigger();
  QApplication::processEvents();
  SceneTreeWindow* treeWindow = GetSceneTreeWindow();
  ASSERT_NE(treeWindow, nullptr);
  EXPECT_TRUE(treeWindow->isVisible());
  ASSERT_EQ(treeWindow->Tree()->topLevelItemCount(), 2);
  EXPECT_EQ(treeWindow->Tree()->topLevelItem(0)->childCount(), 1);

  QAction* sceneGraph = MenuAction("&Window", "Scene &Graph");
  ASSERT_NE(sceneGraph, nullptr);
  sceneGraph->trigger();
  QApplication::processEvents();
  SceneGraphWindow* graphWindow = GetSceneGraphWindow();
  ASSERT_NE(graphWindow, nullptr);
  bool found = false;
  for (QTreeWidgetItem* item : graphWindow->Tree()->findItems("Lower Third", Qt::MatchExactly | Qt::MatchRecursive))
    found = found || item != nullptr;
  EXPECT_TRUE(found);
  // A node added later reaches the graph through the document's hints.
  auto* later = new CNode(new CPrimitive(), graph, true);
  later->SetName("Bug");
  graph->AddNode(later, nullptr, -1, true);
  Document().NotifyViews(nullptr, 4, later);
  EXPECT_NE(graphWindow->View().FindNodeItem(later), nullptr);

  // The two windows dock: the graph follows the tree to its right edge, taking its height.
  treeWindow->setGeometry(40, 60, 220, 380);
  QApplication::processEvents();
  const QRect treeRect = treeWindow->frameGeometry();
  EXPECT_EQ(graphWindow->frameGeometry().left(), treeRect.left() + treeRect.width());
  EXPECT_EQ(graphWindow->frameGeometry().top(), treeRect.top());
  EXPECT_EQ(graphWindow->frameGeometry().height(), treeRect.height());
  // The graph moved: the tree goes to its left.
  graphWindow->move(600, 100);
  QApplication::processEvents();
  EXPECT_EQ(treeWindow->frameGeometry().left() + treeWindow->frameGeometry().width(), graphWindow->frameGeometry().left());
  EXPECT_EQ(treeWindow->frameGeometry().top(), graphWindow->frameGeometry().top());
}

TEST_F(SceneTreesProgram, MessageStatusBarTogglesAndShowsTheChannels) {
  MsgStatusBarWidget* bar = GetMessageStatusBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_FALSE(bar->isVisible());
  QAction* toggle = MenuAction("&Toolbars", "Message Status");
  ASSERT_NE(toggle, nullptr);
  toggle->trigger();
  EXPECT_TRUE(bar->isVisible());
  EXPECT_TRUE(toggle->isChecked());
  bar->RefreshFromProgram();
  EXPECT_GE(bar->List()->topLevelItemCount(), 1);
  toggle->trigger();
  EXPECT_FALSE(bar->isVisible());
  EXPECT_NE(m_shell->GetMainWindow()->findChild<QAction*>(), nullptr);
}

TEST_F(SceneTreesProgram, SelectedNodesExportToANodeObjectFile) {
  ASSERT_NE(MenuAction("&File", kExportNodesText), nullptr);
  CSceneGraph* graph = Document().GetSceneGraph();
  auto* node = new CNode(new CPrimitive(), graph, true);
  node->SetName("Sweep");
  graph->AddNode(node, nullptr, -1, true);
  node->SetKey(0, 0, 1.0, -1, true);
  ASSERT_TRUE(node->AddTransition("Out", true, nullptr, 0));
  node->SetKey(0, 5, 2.0, -1, true);
  const std::string one = (m_folder.Path() / "one.kqn").string();
  const std::string all = (m_folder.Path() / "all.kqn").string();
  std::string error;
  // Nothing selected: nothing written.
  Document().ClearSelection(nullptr);
  EXPECT_FALSE(ExportNodeObjectFile(Document(), one, false, &error));
  EXPECT_FALSE(std::filesystem::exists(one));
  Document().SelectNode(node, true, false, false, nullptr);
  ASSERT_TRUE(ExportNodeObjectFile(Document(), one, false, &error)) << error;
  ASSERT_TRUE(ExportNodeObjectFile(Document(), all, true, &error)) << error;
  // "Export all Transitions" writes the second transition too.
  EXPECT_GT(std::filesystem::file_size(all), std::filesystem::file_size(one));
  // The file: the byte 2, then the nodes' record, which the document reads back.
  FileStream stream(one, FileStream::read);
  Archive ar(stream, Archive::load);
  BYTE kind = 0;
  ar >> kind;
  EXPECT_EQ(kind, 2);
  const size_t before = graph->GetNodeCount();
  EXPECT_TRUE(Document().ReadNodes(ar, false, true));
  EXPECT_EQ(graph->GetNodeCount(), before + 1);
  // A folder that does not exist: the reason comes back.
  EXPECT_FALSE(ExportNodeObjectFile(Document(), (m_folder.Path() / "none" / "x.kqn").string(), false, &error));
  EXPECT_FALSE(error.empty());
}

// File > Export Selected Nodes through its dialog: the file is written, and while a macro is recorded the
// export goes into it as the scene object's call, with the dialog's "Export all Transitions" choice.
TEST_F(SceneTreesProgram, TheMenusNodeExportIsRecordedAsTheSceneObjectsCall) {
  QAction* action = MenuAction("&File", kExportNodesText);
  ASSERT_NE(action, nullptr);
  CSceneGraph* graph = Document().GetSceneGraph();
  auto* node = new CNode(new CPrimitive(), graph, true);
  node->SetName("Sweep");
  graph->AddNode(node, nullptr, -1, true);
  Document().SelectNode(node, true, false, false, nullptr);
  std::vector<std::string> recorded;
  m_frame->Messages().recordMacroLine = [&](const std::string& line) { recorded.push_back(line); };

  struct Case {
    const char* file;
    bool all;
    const char* line;
  };
  const Case cases[] = {
      {"one.kqn", false, "\", False\r\n"},
      {"all.kqn", true, "\", True\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    recorded.clear();
    const std::string path = (m_folder.Path() / c.file).string();
    bool shown = false;
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<GenericFileDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      shown = true;
      dialog->CheckBox()->setChecked(c.all);
      dialog->selectFile(QString::fromStdString(path));
      QMetaObject::invokeMethod(dialog, "accept");
    });
    action->trigger();
    ASSERT_TRUE(shown) << "the export opened no file dialog";
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(recorded, std::vector<std::string>{"ActiveCanvas.Scene.ExportNodes \"" + path + c.line});
  }
  // Cancelled: nothing written, nothing recorded.
  recorded.clear();
  QTimer::singleShot(0, [] {
    if (auto* dialog = qobject_cast<GenericFileDialog*>(QApplication::activeModalWidget())) dialog->reject();
  });
  action->trigger();
  EXPECT_TRUE(recorded.empty());
  m_frame->Messages().recordMacroLine = nullptr;
}

TEST_F(SceneTreesProgram, TheMessageNumberBarShowsTheDocumentsNumber) {
  ChildFrameWidget* frame = m_shell->GetMainWindow()->CanvasFrame();
  ASSERT_NE(frame, nullptr);
  QToolBar* bar = frame->BarWidget(CMessageNumber::kBarId);
  ASSERT_NE(bar, nullptr);
  auto* number = bar->findChild<MessageNumberWidget*>();
  ASSERT_NE(number, nullptr);
  EXPECT_EQ(bar->findChild<QLineEdit*>(), nullptr);
  Document().SetMessageNumber(42);
  EXPECT_EQ(number->CurrentPaint().text, "42");
  // Out of range: the document keeps 0, and so does the bar.
  Document().SetMessageNumber(-5);
  EXPECT_EQ(number->CurrentPaint().text, "0");
}

TEST_F(SceneTreesProgram, ObjectStripsFollowTheCanvasSelectionAndTheirCommands) {
  CMfcglView* canvas = m_session->Canvas();
  ObjectPropertiesStrip* strip = GetObjectStrip();
  TemplateBarStrip* bar = GetTemplateBarStrip();
  ASSERT_NE(strip, nullptr);
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(canvas->HasCommandHandler(C3DObjectDialog::kShowCommand));
  EXPECT_TRUE(canvas->HasCommandHandler(C3DTemplateBarDialog::kShowCommand));
  ASSERT_NE(MenuAction("&View", "Show &3D Object Properties"), nullptr);
  ASSERT_NE(MenuAction("&View", "3D Template Properties"), nullptr);
  m_frame->SetShow3DObjectDlg(0);

  const std::string file = (m_folder.Path() / "logo.obj").string();
  std::ofstream(file) << "v -1 -1 0\nv 1 -1 0\nv 0 1 0\nf 1 2 3\n";
  CSceneGraph* graph = Document().GetSceneGraph();
  auto* model = new CWavefrontPrimitive();
  model->TakeModel(ReadObjFile(file));
  model->modelPath = file;
  auto* modelNode = new CNode(model, graph, true);
  modelNode->SetName("Logo");
  graph->AddNode(modelNode, nullptr, -1, true);
  auto* plainNode = new CNode(new CPrimitive(), graph, true);
  plainNode->SetName("Plain");
  graph->AddNode(plainNode, nullptr, -1, true);
  auto* text = new C3DTemplate();
  auto* textNode = new CNode(text, graph, true);
  textNode->SetName("Headline");
  graph->AddNode(textNode, nullptr, -1, true);

  // The flag is off: the selected model reaches the strip, which stays hidden until its command.
  Document().SelectNode(modelNode, true, false, false, nullptr);
  Document().NotifyViews(nullptr, 1, modelNode);
  EXPECT_FALSE(strip->isVisible());
  EXPECT_EQ(strip->Model().GetElement(), model);
  ASSERT_TRUE(canvas->OnCmdMsg(C3DObjectDialog::kShowCommand, CN_COMMAND, nullptr));
  EXPECT_TRUE(strip->isVisible());
  EXPECT_EQ(m_frame->GetShow3DObjectDlg(), 1);
  EXPECT_EQ(strip->NameEdit()->text(), "Logo");
  EXPECT_TRUE(MenuAction("&View", "Show &3D Object Properties")->isChecked());
  // Another kind of element hides it; the model again shows it while the flag is on.
  Document().NotifyViews(nullptr, 1, plainNode);
  EXPECT_FALSE(strip->isVisible());
  Document().NotifyViews(nullptr, 1, modelNode);
  EXPECT_TRUE(strip->isVisible());
  // The close box hides it and switches the flag off.
  strip->close();
  EXPECT_FALSE(strip->isVisible());
  EXPECT_EQ(m_frame->GetShow3DObjectDlg(), 0);
  EXPECT_FALSE(MenuAction("&View", "Show &3D Object Properties")->isChecked());

  // The template bar: its command shows it over a template only.
  m_frame->SetShow3DTemplateDlg(0);
  Document().SelectNode(textNode, true, false, false, nullptr);
  Document().NotifyViews(nullptr, 1, textNode);
  EXPECT_FALSE(bar->isVisible());
  MenuAction("&View", "3D Template Properties")->trigger();
  EXPECT_TRUE(bar->isVisible());
  EXPECT_EQ(bar->Model().GetElement(), text);
  bar->ExternalUpdateBox()->click();
  EXPECT_EQ(text->externalUpdate, 1);
  EXPECT_EQ(text->remoteUpdate, 1);
  // Deleting the node lets the strips drop its element.
  Document().NotifyViews(nullptr, 5, textNode);
  EXPECT_EQ(bar->Model().GetElement(), nullptr);
  EXPECT_FALSE(bar->isVisible());
}

// A model's triangle strips are built with their progress on the main window's status line, which
// is cleared once the build ends.
TEST_F(SceneTreesProgram, AModelsPreparationShowsItsProgressOnTheStatusLine) {
  const std::string file = (m_folder.Path() / "steps.obj").string();
  std::ofstream(file) << "v -1 -1 0\nv 1 -1 0\nv 0 1 0\nv 1 1 0\ng top\nf 1 2 3\ng side\nf 2 4 3\n";
  auto model = std::make_unique<CWavefrontPrimitive>();
  model->TakeModel(ReadObjFile(file));
  model->strips = 1;
  std::vector<std::string> shown;
  QStatusBar* bar = m_shell->GetMainWindow()->statusBar();
  QObject::connect(bar, &QStatusBar::messageChanged, [&](const QString& text) { shown.push_back(text.toStdString()); });
  CMfcglView* canvas = m_session->Canvas();
  ASSERT_TRUE(canvas->MakeCurrent());
  ASSERT_TRUE(model->CreateVBO(false));
  canvas->ReleaseCurrent(false);
  QObject::disconnect(bar, &QStatusBar::messageChanged, nullptr, nullptr);
  ASSERT_FALSE(shown.empty());
  EXPECT_NE(std::find_if(shown.begin(), shown.end(),
                         [](const std::string& t) { return t.rfind("Generating Triangle strip for ", 0) == 0 && t.back() == '%'; }),
            shown.end());
  EXPECT_EQ(bar->currentMessage().toStdString(), "") << "the progress is closed";
}

// A macro picks a canvas scene by its object: the canvas shows it, with the scene tree closed and,
// once the tree is open, with the tree's selection on its item. Each scene has a text window, so that
// the next new scene does not discard it as untouched.
TEST_F(SceneTreesProgram, AMacroSelectsACanvasSceneWithTheTreeClosedAndOpen) {
  ASSERT_NE(GetScriptSite(), nullptr) << "the program did not start the macro engine";
  ASSERT_EQ(RunMacroScript("Set fb = Kesto.FrameBuffer(1)\r\n"
                           "Set first = fb.AddScene\r\n"
                           "first.Description = \"First\"\r\n"
                           "first.InsertObject 0\r\n"
                           "Set second = fb.AddScene\r\n"
                           "second.Description = \"Second\"\r\n"
                           "second.InsertObject 0\r\n"
                           "fb.SelectScene first\r\n"),
            0)
      << GetMacroEngineErrorText();
  ASSERT_NE(Document().GetSceneGraph(), nullptr);
  EXPECT_EQ(Document().GetSceneGraph()->GetDescription(), "First") << "the tree is closed";

  QAction* tree = MenuAction("&Window", "Scene &Tree");
  ASSERT_NE(tree, nullptr);
  tree->trigger();
  QApplication::processEvents();
  SceneTreeWindow* treeWindow = GetSceneTreeWindow();
  ASSERT_NE(treeWindow, nullptr);
  ASSERT_EQ(RunMacroScript("Set fb = Kesto.FrameBuffer(1)\r\n"
                           "fb.SelectScene fb.SceneByDescription(\"Second\")\r\n"),
            0)
      << GetMacroEngineErrorText();
  CSceneGraph* shown = Document().GetSceneGraph();
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->GetDescription(), "Second") << "the tree is open";
  CSceneElements* picked = treeWindow->View().GetSelectedScene();
  ASSERT_NE(picked, nullptr) << "the tree selects no scene";
  EXPECT_EQ(picked->GetSceneGraph(), shown);
}

}  // namespace
}  // namespace kesto::testing
