// The running program's canvas under the right mouse button: a selected text window opens its menu,
// whose rename item asks for the new name and renames the node; empty canvas opens the main menu bar
// as a pop-up; the Apps key opens the same menus; the colour code colours every selected node.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScreen>
#include <QSpinBox>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "app/tests/CanvasTextWindow.h"
#include "app/tests/RunningProgram.h"
#include "app/ui/MainWindow.h"
#include "elements/Background.h"
#include "properties/ColorDlg.h"
#include "properties/ui/ColorDlgWidget.h"
#include "canvas/MfcglView.h"
#include "canvas/ui/CanvasWidget.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "automation/CustProps.h"
#include "automation/CustomProperties.h"
#include "text2d/Window2D.h"

namespace kesto {
namespace {

// Runs `act` on the next pop-up menu once it is up.
void WhenMenuOpens(std::function<void(QMenu*)> act) {
  // Arm this before the step that opens the menu. The tests read the results right after that step
  // returns, so the menu has to be handled from a timer while it is still up. If no menu opens,
  // the timer keeps polling and would act on a later one. Whatever `act` captures by reference
  // must outlive the wait.
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr) return;
    // Stopped before `act` runs, because `act` may process events itself and a second tick would
    // run it again. The timer is inside its own signal here, so it is released with deleteLater
    // rather than delete.
    timer->stop();
    timer->deleteLater();
    act(menu);
  });
  timer->start();
}

QAction* ActionOf(QMenu* menu, UINT id) {
  // Looks at the menu's own items and not inside submenus, so a caller after a nested item passes
  // that submenu. An action without data reads as 0, so an id of 0 would match a separator.
  for (QAction* action : menu->actions())
    if (action->data().toUInt() == id) return action;
  return nullptr;
}

class CanvasMenuProgramTest : public testing::RunningProgramTest {
protected:
  CNode* SelectNewTextWindow(const char* name) {
    CWindow2D* text = testing::SelectNewTextWindow(m_session->Canvas(), Document(), name);
    // Null when no window was made; callers assert on it before use.
    return text ? text->GetNode() : nullptr;
  }
  void RightClick() {
    CanvasWidget* canvas = m_shell->GetMainWindow()->CanvasWindow();
    // The press alone opens the menu, so no release is sent. sendEvent is synchronous: the menu
    // opens, is handled by the waiting timer and closes before this returns.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(30, 30), canvas->mapToGlobal(QPointF(30, 30)), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(canvas, &press);
  }
  // Lets the posted commands run until `done` holds (or the program has nothing more to do).
  static void RunPostedUntil(const std::function<bool()>& done) {
    // At most 200 rounds of about 10 ms, roughly two seconds. A round ends early when no events
    // are pending. Nothing is returned on giving up, so callers check the condition again
    // themselves.
    for (int round = 0; round < 200 && !done(); ++round) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
};

TEST_F(CanvasMenuProgramTest, TheTextWindowMenuRenamesTheSelectedNode) {
  StartProgram("kesto_canvas_menu_rename");
  CNode* node = SelectNewTextWindow("Headline");
  ASSERT_NE(node, nullptr);
  QString item;
  WhenMenuOpens([&item](QMenu* menu) {
    QAction* rename = ActionOf(menu, CMfcglView::kCmdRenameObject);
    if (rename) item = rename->text();
    // The text is read while the menu is up, and the menu is closed before the rename is
    // triggered, so the name dialog does not come up under an open pop-up.
    menu->close();
    if (rename) rename->trigger();
  });
  // Also armed before the click, since the dialog may appear as soon as the rename command runs.
  testing::WhenModalOpens("StringEntryDialog", [](QDialog* dialog) {
    dialog->findChild<QLineEdit*>("text")->setText("Top line");
    emit dialog->findChild<QDialogButtonBox*>()->accepted();
  });
  RightClick();
  // Still empty if no menu came up or it had no rename item, so this check covers those cases too.
  EXPECT_TRUE(item.startsWith("Headline (")) << item.toStdString();
  RunPostedUntil([node] { return node->GetName() == "Top line"; });
  EXPECT_EQ(node->GetName(), "Top line");
}

TEST_F(CanvasMenuProgramTest, EmptyCanvasAndTheAppsKeyOpenTheMainMenuBar) {
  StartProgram("kesto_canvas_menu_main");
  // The canvas keeps a remembered node besides the document's current one. Both are cleared so
  // that the click finds no text window to open a menu for.
  Document().SetCurrentNode(nullptr, nullptr);
  m_session->Canvas()->RememberCurrentNode(nullptr);
  QString opened;
  QStringList titles;
  auto takeTitles = [&opened, &titles](QMenu* menu) {
    opened = menu->objectName();
    for (QAction* action : menu->actions()) titles << action->text();
    menu->close();
  };
  WhenMenuOpens(takeTitles);
  RightClick();
  EXPECT_EQ(opened, "CanvasMainMenu");
  EXPECT_TRUE(titles.contains("&Edit")) << titles.join(",").toStdString();
  // The titles are appended, so without clearing, those from the right click could satisfy the
  // check for the Apps key.
  titles.clear();
  opened.clear();
  WhenMenuOpens(takeTitles);
  m_session->Canvas()->OnKeyDown(0x5D, 1, 0);  // the Apps key
  EXPECT_EQ(opened, "CanvasMainMenu");
  EXPECT_TRUE(titles.contains("&Tools")) << titles.join(",").toStdString();
}

TEST_F(CanvasMenuProgramTest, TheBackgroundMenuOpensUnderItsToolbarButton) {
  StartProgram("kesto_canvas_menu_background");
  POINT button{0, 0};
  ASSERT_TRUE(m_frame->GetBackgroundButtonPosition(button));
  // Stays at -1, -1 if no menu opens, which fails the position check below.
  QPoint at(-1, -1);
  int rightmost = 0;  // the menu stays on the screen
  QStringList titles;
  WhenMenuOpens([&](QMenu* menu) {
    at = menu->pos();
    // QRect::right() is the last pixel inside the rectangle, hence the + 1. On a screen 1920 wide
    // starting at 0, right() is 1919, and a menu 200 wide can start at 1720 at most. A button at
    // 1800 then expects the menu at 1720, one at 400 expects 400.
    rightmost = menu->screen()->availableGeometry().right() + 1 - menu->width();
    for (QAction* action : menu->actions()) titles << action->text();
    menu->close();
  });
  // The pointer is far from the button: the menu must not follow it.
  QCursor::setPos(QPoint(button.x + 300, button.y + 250));
  m_session->Canvas()->OnCmdMsg(CMfcglView::kCmdBackgroundMenu, CN_COMMAND, nullptr);
  EXPECT_EQ(at, QPoint(std::min(int(button.x), rightmost), int(button.y)));
  EXPECT_EQ(titles, (QStringList{"&Solid/Ramp Color", "&Graphic File", "&Delete"}));
}

TEST_F(CanvasMenuProgramTest, ColourCodeGivesEverySelectedNodeTheChosenColour) {
  StartProgram("kesto_canvas_menu_colour");
  CNode* first = SelectNewTextWindow("First");
  CNode* second = SelectNewTextWindow("Second");
  CNode* other = SelectNewTextWindow("Other");
  ASSERT_TRUE(first && second && other);
  // Leaves First and Second selected and Other out. Second is the current node, so First shows
  // whether the colour reaches beyond the current node.
  Document().SelectNode(first, true, false, false, nullptr);
  Document().SelectNode(second, false, true, false, nullptr);
  ASSERT_EQ(Document().GetCurrentNode(), second);
  testing::WhenModalOpens("ColourCodeDialog", [](QDialog* dialog) {
    auto* colour = static_cast<ColorDlgWidget*>(dialog);
    colour->Field(3)->setValue(10);  // red, green, blue
    colour->Field(4)->setValue(200);
    colour->Field(5)->setValue(30);
    dialog->accept();
  });
  m_session->Canvas()->OnCmdMsg(CMfcglView::kCmdColourCodeObject, CN_COMMAND, nullptr);
  // RGB puts red in the lowest byte: 10 + 200 * 256 + 30 * 65536 = 2017290. The cast matches the
  // signed value the node returns.
  const int32_t chosen = int32_t(RGB(10, 200, 30));
  EXPECT_EQ(first->GetUITextColor(), chosen);
  EXPECT_EQ(second->GetUITextColor(), chosen);
  EXPECT_NE(other->GetUITextColor(), chosen);
}

// Tools, Background, Solid/Ramp Color: the main frame's colour dialog opens on the scene's colour and
// its Apply makes the scene background, or the selected text window's, with the dialog's opacity.
TEST_F(CanvasMenuProgramTest, TheToolsBackgroundColourGoesToTheSceneOrTheSelectedWindow) {
  StartProgram("kesto_canvas_menu_background");
  MainWindow* main = m_shell->GetMainWindow();
  // Stays null if the Tools menu, its Background submenu or the item itself is absent.
  QAction* solid = nullptr;
  for (QAction* menu : main->menuBar()->actions()) {
    if (menu->text() != "&Tools" || !menu->menu()) continue;
    for (QAction* item : menu->menu()->actions())
      if (item->text() == "&Background" && item->menu()) solid = ActionOf(item->menu(), 33258);
  }
  ASSERT_NE(solid, nullptr);
  CColorDlg* state = main->ColorDialogState();
  ASSERT_NE(state, nullptr);
  // Set to false first, so that finding it true below shows the command set it.
  state->bStandalone = false;
  main->Commands().Execute(33258);  // what the menu item posts
  ASSERT_TRUE(main->ColorDialog()->isVisible());
  EXPECT_TRUE(state->bStandalone) << "the dialog applies to the background";
  EXPECT_TRUE(state->bSolidMode);
  state->SetColor(RGB(20, 40, 60), false);
  // Transparency is a percentage. Half of 255 is 127.5, and the alpha expected below is the
  // rounded 128 / 255, about 0.502, not exactly 0.5.
  state->transparency = 50;
  main->ColorDialog()->onApply();
  auto* scene = dynamic_cast<CBackground*>(Document().GetSceneGraph()->GetBackground());
  ASSERT_NE(scene, nullptr);
  EXPECT_EQ(scene->colour, COLORREF(RGB(20, 40, 60)));
  EXPECT_FLOAT_EQ(scene->alpha, 128.0f / 255.0f);

  CNode* node = SelectNewTextWindow("Boxed");
  ASSERT_NE(node, nullptr);
  auto* window = dynamic_cast<CWindow2D*>(node->GetPrimitive());
  // The same command with a text window selected: Apply now goes to the window's own background,
  // and transparency 0 gives alpha 1.
  main->Commands().Execute(33258);
  state->transparency = 0;
  main->ColorDialog()->onApply();
  auto* own = dynamic_cast<CBackground*>(window->GetBackgroundObject());
  ASSERT_NE(own, nullptr);
  EXPECT_FLOAT_EQ(own->alpha, 1.0f);
  EXPECT_TRUE(std::any_of(window->m_OwnedBackgrounds.begin(), window->m_OwnedBackgrounds.end(),
                          [own](const auto& held) { return held.get() == own; }))
      << "the window owns the background it shows, which goes with it";
  // The scene's background keeps the earlier alpha, so the second Apply did not reach it.
  EXPECT_FLOAT_EQ(dynamic_cast<CBackground*>(Document().GetSceneGraph()->GetBackground())->alpha, 128.0f / 255.0f);
  main->ColorDialog()->hide();
}

TEST_F(CanvasMenuProgramTest, TheItemUnderThePointerShowsItsPromptInTheStatusBar) {
  StartProgram("kesto_canvas_menu_prompt");
  CCustomProperties* registry = GetCustomProperties();
  ASSERT_NE(registry, nullptr);
  // Registered before the menu opens and before their command ids are looked up below. The prompts
  // expected name just the part after the last "::".
  for (const char* ns : {"Test.Props::Weather", "Test::Deep::Gusts"})
    ASSERT_EQ(registry->AddProperty(ns, "Speed", PropInteger, PropertyValue(Variant(int32_t(5))), {-1}, "", nullptr), 1);
  ASSERT_NE(SelectNewTextWindow("Headline"), nullptr);
  struct Case {
    UINT id;
    std::string prompt;
  };
  const Case cases[] = {
      {UINT(registry->GetNamespaceCommandId("Test.Props::Weather")), "Access plugin-based Weather"},
      {UINT(registry->GetNamespaceCommandId("Test::Deep::Gusts")), "Access plugin-based Gusts"},
      {CMfcglView::kCmdRenameObject, ""},  // a command without a prompt clears the bar
  };
  QStatusBar* bar = m_shell->GetMainWindow()->statusBar();
  std::vector<std::string> shown;
  WhenMenuOpens([&](QMenu* menu) {
    for (const Case& c : cases) {
      QAction* action = ActionOf(menu, c.id);
      if (action) action->hover();
      // Read while the menu is open, because the bar returns to "Ready" once it closes. A missing
      // item records a placeholder, which keeps `shown` in step with `cases`.
      shown.push_back(action ? bar->currentMessage().toStdString() : "<no item " + std::to_string(c.id) + ">");
    }
    menu->close();
  });
  RightClick();
  ASSERT_EQ(shown.size(), std::size(cases));
  for (size_t i = 0; i < shown.size(); ++i) EXPECT_EQ(shown[i], cases[i].prompt) << "item " << cases[i].id;
  EXPECT_EQ(bar->currentMessage().toStdString(), "Ready");
}

}  // namespace
}  // namespace kesto
