// The pages' views offscreen: the position page's spin edits and check boxes, the render page's radio
// buttons and the coordinate page's check box send their edits through the view to the scene, and
// the sheet shows the pages' own widgets.
#include <QCheckBox>
#include <QGroupBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include "app/tests/OffscreenApplication.h"
#include "playout/FrameBuffer.h"
#include "playout/FrameBufferMgr.h"
#include "properties/SystemCoordPrefsPg.h"
#include "properties/tests/PageFixture.h"
#include "properties/ui/LoopPropWidget.h"
#include "properties/ui/PropertyPageWidgets.h"
#include "properties/ui/RenderPropWidget.h"
#include "properties/ui/StyleViewWidget.h"
#include "properties/ui/SystemCoordPrefsWidget.h"
#include "properties/ui/XYZParamWidget.h"
#include "scene/SceneElements.h"
#include "widgets/CircularSlider.h"
#include "widgets/SpinEdit.h"

namespace kesto::page_testing {
namespace {

class PageWidgetsTest : public PageFixture {
protected:
  void SetUp() override {
    // Qt needs an application object before the first widget is made, so this precedes everything
    // else.
    testing::Application();
    PageFixture::SetUp();
  }
  void TearDown() override {
    // Widget makers outlive the test as page makers do; the sheet test installs them, and the next
    // test must start without them.
    for (const StylePageInfo& info : StylePageTable()) SetStylePageWidgetMaker(info.page, {});
    PageFixture::TearDown();
  }
};

// Drives the widget's controls from code and reads the node, so each check covers the whole way
// from control through page and view to the scene.
TEST_F(PageWidgetsTest, ThePositionPageKeysItsEditsThroughTheView) {
  CNode* node = Add("cube", new TestElement(TypeWavefront, Kind3DObject, 1));
  Select(node);
  doc->NotifyViews(nullptr, kHintSelectNode, node);
  XYZParamWidget widget(Position());
  auto* edit = qobject_cast<CSpinEdit*>(widget.Control(kPosXEdit));
  ASSERT_NE(edit, nullptr);
  EXPECT_DOUBLE_EQ(edit->GetValue(), 0.5) << "the page shows the node's values";
  edit->SetValue(2.0);
  EXPECT_DOUBLE_EQ(Value(node, XPosition), 2.0);
  // With the mouse button up, one edit is one undo step and one flush of the script echo.
  EXPECT_EQ(UndoCount(), 1u);
  EXPECT_EQ(g_echo.flushes, 1);

  auto* slider = qobject_cast<CCircularSlider*>(widget.Control(kRotZSlider));
  ASSERT_NE(slider, nullptr);
  // The slider's zero lies a quarter turn from the rotation's: 0 on the slider must be stored as
  // 90 degrees.
  slider->SetValue(0.0);
  EXPECT_DOUBLE_EQ(Value(node, ZRotation), 90.0);

  auto* lock = qobject_cast<QCheckBox*>(widget.Control(kLockAspectCheck));
  lock->click();
  // Compared with the box's own state after the click, so the check holds whichever way the lock
  // started.
  EXPECT_EQ(node->GetPrimitive()->lockAspect, lock->isChecked() ? 1 : 0);

  // A camera shows the camera captions and hides the scale group.
  auto* camera = new TestElement(TypePerspectiveCamera, KindCamera);
  CNode* cameraNode = Add("cam", camera);
  // The existing widget is kept while the selection changes, so the captions must be updated in
  // place.
  Select(cameraNode);
  doc->NotifyViews(nullptr, kHintSelectNode, cameraNode);
  EXPECT_EQ(qobject_cast<QGroupBox*>(widget.Control(kRotateGroup))->title(), "Camera Direction");
  EXPECT_TRUE(widget.Control(kScaleXEdit)->isHidden());
}

// While the host reports the button as held, edits change the value but are kept out of the undo
// list; the release closes them as a single step.
TEST_F(PageWidgetsTest, ADragOnASpinEditIsOneUndoStepWhenTheButtonIsLetGo) {
  CNode* node = Add("cube", new TestElement(TypeWavefront, Kind3DObject, 1));
  Select(node);
  doc->NotifyViews(nullptr, kHintSelectNode, node);
  XYZParamWidget widget(Position());
  auto* edit = qobject_cast<CSpinEdit*>(widget.Control(kPosYEdit));
  host.buttonDown = true;
  for (double y : {1.0, 1.5, 2.0}) edit->SetValue(y);
  EXPECT_EQ(UndoCount(), 0u);
  // Cleared before the event is sent, because the view learns the button state from the host and
  // not from the event.
  host.buttonDown = false;
  // In a release event the button let go is named first, and the set of buttons still held is
  // empty.
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(edit, &release);
  EXPECT_EQ(UndoCount(), 1u);
  EXPECT_EQ(g_echo.flushes, 1);
  EXPECT_DOUBLE_EQ(Value(node, YPosition), 2.0);
}

// Only the group is selected, but the click has to reach the child, whose polygon mode is then
// read directly.
TEST_F(PageWidgetsTest, TheRenderPageButtonsSetTheSelectionAndFollowTheElement) {
  CNode* group = Add("group", new TestElement(TypeGroup, Kind3DObject));
  CNode* child = Add("child", new TestElement(TypeWavefront, Kind3DObject), group);
  Select(group);
  doc->NotifyViews(nullptr, kHintSelectNode, group);
  RenderPropWidget widget(Render());
  EXPECT_TRUE(widget.Button(kRenderSolid)->isChecked());
  EXPECT_TRUE(widget.Button(kBackfacesFront)->isHidden());
  widget.Button(kRenderPoints)->click();
  EXPECT_EQ(child->GetPrimitive()->polygonMode, 0x1B00);
  // Both buttons are checked: the new one must come on and the former one go off.
  EXPECT_TRUE(widget.Button(kRenderPoints)->isChecked());
  EXPECT_FALSE(widget.Button(kRenderSolid)->isChecked());
}

TEST_F(PageWidgetsTest, TheCoordinatePageSwitchesTheCurrentScenesFlag) {
  CFrameBufferMgr* manager = doc->GetChannelManager();
  auto channel = manager->GetCurrentChannel();
  ASSERT_TRUE(channel);
  // The page gets a function that returns the manager, so it can ask for it when needed instead of
  // holding a pointer.
  SystemCoordPrefsWidget widget(std::make_unique<SystemCoordPrefsPg>([manager] { return manager; }));
  EXPECT_EQ(widget.windowTitle(), kCoordinatePageCaption);
  // The flag starts set, so a single click must clear it; from the other state the checks below
  // would mean the opposite.
  EXPECT_TRUE(widget.CheckBox()->isChecked());
  widget.CheckBox()->click();
  EXPECT_FALSE(channel->GetCurrentScene()->UsesStandardCoordinates());
  EXPECT_EQ(channel->GetViewport(0).kind, 4);
}

// No node is selected: the loop belongs to the scene's events node, which appears only when the
// loop is switched on.
TEST_F(PageWidgetsTest, TheLoopPageKeysTheEventsNodeAndEchoes) {
  LoopPropWidget widget(Loop());
  widget.startEdit->setValue(5);
  widget.endEdit->setValue(25);
  widget.countEdit->setValue(3);
  bool create = false;
  EXPECT_EQ(Scene().GetEventsNode(&create, std::string()), nullptr) << "a disabled loop makes no events node";
  // The three numbers entered before take effect together with this switch.
  widget.loopBox->setChecked(true);
  CNode* events = Scene().GetEventsNode(&create, std::string());
  ASSERT_NE(events, nullptr);
  EXPECT_DOUBLE_EQ(Value(events, LoopEnabled, 25), 1.0);
  // The keys sit at the loop's end, frame 25, and the length is the distance from its start: 25 -
  // 5 = 20.
  EXPECT_DOUBLE_EQ(Value(events, LoopFrames, 25), 20.0);
  EXPECT_DOUBLE_EQ(Value(events, LoopIterations, 25), 3.0);
  EXPECT_GE(g_echo.flushes, 1);
  EXPECT_GE(UndoCount(), 1u);
}

TEST_F(PageWidgetsTest, TheSheetShowsThePagesOwnWidgets) {
  // Must come before the tabs are built, since that is when the sheet needs the makers of the
  // pages' own widgets.
  InstallPropertyPageWidgets();
  StyleViewWidget sheet(*view);
  sheet.BuildTabs();
  // The page's index in the sheet model is also its tab index in the widget, which the lookups
  // below rely on.
  const int position = Sheet().GetPageIndex(view->GetPage(StylePage::Position));
  const int render = Sheet().GetPageIndex(view->GetPage(StylePage::Render));
  EXPECT_NE(qobject_cast<XYZParamWidget*>(sheet.Tabs()->widget(position)), nullptr);
  EXPECT_NE(qobject_cast<RenderPropWidget*>(sheet.Tabs()->widget(render)), nullptr);
  const int loop = Sheet().GetPageIndex(view->GetPage(StylePage::Loop));
  EXPECT_NE(qobject_cast<LoopPropWidget*>(sheet.Tabs()->widget(loop)), nullptr);
}

}  // namespace
}  // namespace kesto::page_testing
