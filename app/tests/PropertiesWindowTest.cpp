// The properties window in the program, on the off-screen platform: it opens beside the canvas frame
// with the fourteen tabs, closing hides it, opening it again shows the same pages, its placement goes
// to "Property Sheet" and comes back from there, and it follows the scene document it is bound to.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>

#include <memory>
#include <thread>

#include "app/tests/OffscreenApplication.h"
#include "app/PanePlacement.h"
#include "app/tests/TestSupport.h"
#include "app/ui/MainWindow.h"
#include "app/ui/PropertiesWindow.h"
#include "app/ui/QtMessageHub.h"
#include "document/TimelineDoc.h"
#include "outside/velmar2dcg/CALColorGradient.h"
#include "platform/Profile.h"
#include "properties/ColorDlg.h"
#include "properties/ColorReturns.h"
#include "properties/PaletteStore.h"
#include "properties/ui/ColorDlgWidget.h"
#include "properties/ui/StyleFrameWidget.h"
#include "properties/ui/StyleViewWidget.h"
#include "properties/ui/XYZParamWidget.h"
#include "properties/XYZParamPage.h"
#include "document/UndoList.h"
#include "scene/AnimParam.h"
#include "scene/Node.h"
#include "scene/NodeAnimation.h"
#include "scene/Primitive.h"
#include "scene/SceneGraph.h"
#include "widgets/SpinEdit.h"

namespace kesto {
namespace {

using testing::Application;

// Runs a PropertiesWindow against a real CTimelineDoc inside a QMdiArea, and in some cases against
// a whole MainWindow. The window reaches the scene and the canvas frame through two callbacks that
// read the fixture's members when called, so a case can drop the window and build another one over
// the same scene. Cases drive it through its widgets, through scene hints or through hub messages,
// then check the widgets and the model behind them. Settings written by one window are read back
// by the next one, which is how the saved state is tested.
class PropertiesWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    Application();
    // The cases run on the thread that calls SetUp, so that thread is named as the user-interface
    // thread before the scene document is created.
    CTimelineDoc::SetUIThreadId(std::this_thread::get_id());
    area = std::make_unique<QMdiArea>();
    // With an area 1600 wide and a canvas frame over the left 1200, about 400 pixels stay free on
    // the right for the window to open in.
    area->resize(1600, 900);
    area->show();
    // The area owns the frame returned here, so canvas is a borrowed pointer that dies with area.
    canvas = area->addSubWindow(new QWidget);
    canvas->setGeometry(0, 0, 1200, 600);
    canvas->show();
    scene = std::make_unique<CTimelineDoc>();
    properties = std::make_unique<PropertiesWindow>(
        *area, [this] { return scene.get(); }, [this]() -> QWidget* { return canvas; });
  }
  void TearDown() override {
    // The window goes first: it holds a reference to the area, and its callbacks read scene and
    // canvas.
    properties.reset();
    scene.reset();
    area.reset();
  }

  // Declared first, so it is constructed before SetUp runs and destroyed after the other members.
  kesto::testing::ConfigFolder config;
  std::unique_ptr<QMdiArea> area;
  QMdiSubWindow* canvas = nullptr;
  std::unique_ptr<CTimelineDoc> scene;
  std::unique_ptr<PropertiesWindow> properties;
};

TEST_F(PropertiesWindowTest, OpensBesideTheCanvasAndClosingOnlyHides) {
  EXPECT_TRUE(properties->OnWindowCommand(kPropertiesWindowCommand));
  StyleFrameWidget* frame = properties->Frame();
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(frame->isVisible());
  EXPECT_EQ(frame->windowTitle(), "Properties");
  // QRect::right() is left + width - 1, so a canvas at 0 with width 1200 ends at 1199 and the
  // window may start there or further right.
  EXPECT_GE(frame->geometry().left(), canvas->geometry().right());
  EXPECT_LE(frame->geometry().right(), area->viewport()->width());
  QTabWidget* tabs = properties->ViewWidget()->Tabs();
  ASSERT_EQ(tabs->count(), 14);
  EXPECT_EQ(tabs->tabText(0), "Font");
  EXPECT_EQ(tabs->tabText(13), "Clock/Timer");
  // The binding goes both ways: the window's document names the scene as its source, and the scene
  // names that document as its style view.
  EXPECT_EQ(properties->Document().GetStyleSource(), scene.get());
  EXPECT_EQ(scene->GetStyleView(), &properties->Document());

  // Kept to compare addresses after reopening; pages built anew would show up as a different
  // widget.
  QWidget* firstPage = tabs->widget(5);
  tabs->setCurrentIndex(6);
  // Changing the tab in the widget must also move the active index of the sheet behind it.
  EXPECT_EQ(properties->View()->GetSheet()->GetActiveIndex(), 6);
  frame->close();
  EXPECT_FALSE(frame->isVisible());
  EXPECT_EQ(properties->Frame(), frame);
  properties->Open();
  EXPECT_TRUE(frame->isVisible());
  EXPECT_EQ(properties->ViewWidget()->Tabs()->widget(5), firstPage);
  EXPECT_EQ(tabs->currentIndex(), 6);
}

TEST_F(PropertiesWindowTest, PlacementIsSavedAndRestoredInPropertySheet) {
  properties->Open();
  properties->Frame()->setGeometry(100, 120, 360, 500);
  properties->Frame()->close();  // hiding saves
  PanePlacement saved;
  ASSERT_TRUE(RestorePanePlacement("Property Sheet", saved));
  EXPECT_EQ(saved.rect.left, 100);
  EXPECT_EQ(saved.rect.top, 120);
  // The saved edges are exclusive: 100 + 360 = 460 and 120 + 500 = 620, while QRect::right() would
  // say 459.
  EXPECT_EQ(saved.rect.right, 460);
  EXPECT_EQ(saved.rect.bottom, 620);
  EXPECT_FALSE(saved.shown);

  // A new window in a later run opens where the last one was.
  properties.reset();
  properties = std::make_unique<PropertiesWindow>(
      *area, [this] { return scene.get(); }, [this]() -> QWidget* { return canvas; });
  properties->Open();
  // Left edge 100 lies over the canvas, so this rectangle cannot come from the default place
  // beside it.
  EXPECT_EQ(properties->Frame()->geometry(), QRect(100, 120, 360, 500));
  // The restore message answers whether a placement was there.
  EXPECT_EQ(properties->View()->OnRestorePlacement(0, 0), 1);
}

TEST_F(PropertiesWindowTest, FollowsTheSceneHintsAndLetsGoWhenTheSceneCloses) {
  properties->Open();
  CStylePropSheet* sheet = properties->View()->GetSheet();
  EXPECT_TRUE(sheet->IsTabEnabled(7));  // bound: the loop tab
  // Writing the field tells nobody; the window learns of the new colour from the hint sent next.
  scene->GetStyleEffects().m_FaceColor = 0x0000FF;
  scene->NotifyViews(nullptr, kHintStyleFont, nullptr);
  EXPECT_EQ(properties->Document().StyleEffects().m_FaceColor, 0x0000FFu);
  // Closing must clear both ends of the binding, or one side would keep a pointer to an object
  // that may be gone.
  scene->OnCloseDocument();
  EXPECT_EQ(properties->Document().GetStyleSource(), nullptr);
  EXPECT_EQ(scene->GetStyleView(), nullptr);
  properties->SetPlayoutMode(true);
  EXPECT_EQ(properties->ViewWidget()->Tabs()->currentIndex(), 12);
  EXPECT_FALSE(properties->ViewWidget()->Tabs()->isTabEnabled(0));
}

TEST_F(PropertiesWindowTest, WindowMessagesArriveOnTheHub) {
  QtMessageHub hub;
  SetMessageHub(&hub);
  // The window from SetUp was built before this hub was installed, so it is replaced by one that
  // registers here.
  properties.reset();
  properties = std::make_unique<PropertiesWindow>(
      *area, [this] { return scene.get(); }, [this]() -> QWidget* { return canvas; });
  properties->Open();
  const ReceiverId receiver = properties->Receiver();
  ASSERT_NE(receiver, 0u);
  const int32_t frame = properties->View()->GetCurrentFrame();
  // The new frame number travels in lParam; Send on the hub's own thread runs the handler
  // directly, so the result can be checked on the next line.
  hub.Send(receiver, kStyleFrameChangeMessage, 0, LPARAM(frame + 25));
  EXPECT_EQ(properties->View()->GetCurrentFrame(), frame + 25);
  // Nothing saved yet: the restore message answers 0; after a hide it restores.
  EXPECT_EQ(hub.Send(receiver, kRestorePlacementMessage, 0, 0), 0);
  properties->Frame()->close();
  EXPECT_EQ(hub.Send(receiver, kRestorePlacementMessage, 1, 0), 1);
  // A page edit names its page by tab; a tab that is not there is no page.
  EXPECT_EQ(hub.Send(receiver, kPageEditMessage, 99, 3), 0);
  // The window is destroyed while the hub still exists, so it can take its receiver back; the hub
  // is then uninstalled before this local goes out of scope.
  properties.reset();
  EXPECT_FALSE(hub.HasReceiver(receiver));
  SetMessageHub(nullptr);
}

TEST_F(PropertiesWindowTest, MainWindowOffersThePropertiesCommand) {
  MainWindow window;
  window.show();
  QAction* command = nullptr;
  // Menu bar entries without a menu yield an empty list; the command is recognised by the number
  // in the action's data, not by its text.
  for (QAction* menu : window.menuBar()->actions())
    for (QAction* item : menu->menu() ? menu->menu()->actions() : QList<QAction*>{})
      if (item->data().toInt() == kPropertiesWindowCommand) command = item;
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(command->text(), "&Properties");
  command->trigger();
  ASSERT_NE(window.Properties(), nullptr);
  EXPECT_TRUE(window.Properties()->IsShown());
  EXPECT_EQ(window.Properties()->Document().GetStyleSource(), nullptr);  // no scene open
}

TEST_F(PropertiesWindowTest, MainWindowKeepsOneModelessColorDialogAndItsPalettes) {
  {
    // The inner scope destroys this main window before the second one is built, so the palette has
    // to travel through the settings.
    MainWindow window;
    ColorDlgWidget* dialog = window.ColorDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(window.Palettes(), nullptr);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(dialog->isModal());
    EXPECT_EQ(dialog->State().Color(), RGB(125, 125, 125));
    window.ShowColorDialog();
    EXPECT_TRUE(dialog->isVisible());
    dialog->State().bSolidMode = true;
    // The colour starts as grey 125, 125, 125; only green changes, which gives the 125, 40, 125
    // expected at the end.
    dialog->Field(4)->setValue(40);  // green
    dialog->Button("Add To &Palette")->click();
    // Cancel hides the dialog but takes back neither the palette entry nor the field value, as the
    // 40 found below shows.
    dialog->Button("Cancel")->click();
    EXPECT_FALSE(dialog->isVisible());
    window.ShowColorDialog();
    EXPECT_EQ(window.ColorDialog(), dialog);
    EXPECT_EQ(dialog->Field(4)->value(), 40);
  }
  // The pages were kept in the settings and come back with the next main window.
  CCALColorGradient::Preset other;
  // Overwrites the shared slot, so the entry checked below cannot be a leftover from the first
  // window.
  CCALColorGradient::Palette().SetPreset(0, 0, other);
  MainWindow again;
  ColorPaletteEntry entry;
  ASSERT_TRUE(again.Palettes()->GetEntry(0, 0, entry));
  EXPECT_EQ(entry.RGBcolor, RGB(125, 40, 125));
}

TEST_F(PropertiesWindowTest, CheckerEditPreviewsTheCanvasBackgroundAndCancelRestoresIt) {
  MainWindow window;
  CColorDlg& state = window.ColorDialog()->State();
  state.SetColor(RGB(1, 2, 3), true);
  state.bCheckerMode = true;
  state.bSavedChecker = true;
  window.ShowColorDialog();
  state.bSolidMode = true;
  window.ColorDialog()->Field(3)->setValue(90);  // red, previewed at once
  // The default of -1 cannot be a colour, so a missing key fails the comparison.
  EXPECT_EQ(GetProfileInt("Preference", "BGCOLOR_COLOR", -1), int(RGB(90, 2, 3)));
  window.ColorDialog()->Button("Cancel")->click();
  EXPECT_EQ(GetProfileInt("Preference", "BGCOLOR_COLOR", -1), int(RGB(1, 2, 3)));
  EXPECT_EQ(GetProfileInt("Preference", "BGCOLOR_CHECKER", -1), 1);
  EXPECT_FALSE(window.ColorDialog()->isVisible());
  EXPECT_FALSE(state.bCheckerMode);
}

TEST_F(PropertiesWindowTest, SelectingANodeFillsThePositionPageAndItsEditsKeyTheNode) {
  properties->OnWindowCommand(kPropertiesWindowCommand);
  CSceneGraph* graph = scene->GetSceneGraph();
  ASSERT_NE(graph, nullptr);
  auto* node = new CNode(new CPrimitive(), graph, true);
  node->GetAnimation()->SetDuration(50);
  graph->AddNode(node, nullptr, -1, false);
  node->SetKey(XPosition, 0, 1.25, ModeDefault, true);
  // Selecting the node and making it current change the scene only; the hint that follows makes
  // the window fill its page.
  scene->SelectNode(node, true, false, false, nullptr);
  scene->SetCurrentNode(node, nullptr);
  scene->NotifyViews(nullptr, kHintSelectNode, node);
  QTabWidget* tabs = properties->ViewWidget()->Tabs();
  // The tab is looked up through the sheet, so the case does not depend on the order of the tabs.
  const int index = properties->View()->GetSheet()->GetPageIndex(properties->View()->GetPage(StylePage::Position));
  auto* page = qobject_cast<XYZParamWidget*>(tabs->widget(index));
  ASSERT_NE(page, nullptr) << "the position page shows its own widget";
  auto* edit = qobject_cast<CSpinEdit*>(page->Control(kPosXEdit));
  ASSERT_NE(edit, nullptr);
  EXPECT_DOUBLE_EQ(edit->GetValue(), 1.25);
  edit->SetValue(3.0);
  double value = 0.0;
  ASSERT_TRUE(node->GetParamValue(XPosition, &value, 0, 0));
  EXPECT_DOUBLE_EQ(value, 3.0);
  // The count covers the whole case: adding, keying and selecting the node directly left no undo
  // step, and the edit left exactly one.
  EXPECT_EQ(scene->GetUndoList()->UndoableCount(), 1u);
}

}  // namespace
}  // namespace kesto
