// The properties window's "Rendering" page in the running program: a click on one of its buttons sets
// the selected element's render state and the canvas draws again at once, showing it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QRadioButton>

#include <atomic>

#include "app/tests/RunningProgram.h"
#include "app/ui/PropertiesWindow.h"
#include "canvas/MfcglView.h"
#include "canvas/ui/CanvasWidget.h"
#include "platform/testing/WaitUntil.h"
#include "properties/RenderPropPage.h"
#include "properties/StylePropSheet.h"
#include "properties/StyleView.h"
#include "properties/ui/RenderPropWidget.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "text2d/Window2D.h"

namespace kesto {
namespace {

class RenderPageProgram : public testing::RunningProgramTest {};

// Builds a selected text element, opens the properties window on its render page, clicks a button
// there, and then looks at both the element's state and the canvas's presented signal.
TEST_F(RenderPageProgram, AButtonRedrawsTheCanvas) {
  StartProgram("kesto-render-page");
  MainWindow* window = m_shell->GetMainWindow();
  CMfcglView* view = m_session->Canvas();
  CSceneGraph* graph = Channel()->GetSceneGraph();
  ASSERT_NE(graph, nullptr);
  // The view's context is current while the element's engine window is created and its keys are
  // reset, and is released before the user interface runs again.
  ASSERT_TRUE(view->MakeCurrent());
  auto* text = new CWindow2D(CWindow2D::kText);
  ASSERT_TRUE(text->CreateEngineWindow(view, 300, 120));
  auto* node = new CNode(text, graph, true);
  node->SetName("Caption");
  graph->AddNode(node, nullptr, -1, false);
  text->ResetTransformKeys();
  view->ReleaseCurrent(false);
  // The node becomes the only selected one and the current one before the window opens, so the
  // click has this element to act on.
  Document().ClearSelection(nullptr);
  Document().AddToSelection(node, nullptr);
  Document().SetCurrentNode(node, nullptr);

  window->OpenProperties();
  ASSERT_NE(window->Properties(), nullptr);
  CStyleView* properties = window->Properties()->View();
  IStylePage* page = properties->GetPage(StylePage::Render);
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(properties->GetSheet()->SetActivePage(page));
  window->Properties()->RedrawSheet();
  RenderPropWidget* widget = nullptr;
  // The page's widget may appear only after events have run, so each try processes them and
  // searches again, and the pointer found last stays in widget for the steps below.
  ASSERT_TRUE(testing::WaitUntil([&] {
    QApplication::processEvents();
    widget = window->findChild<RenderPropWidget*>();
    return widget != nullptr;
  })) << "the page has no widget";
  QRadioButton* wireframe = widget->Button(kRenderWireframe);
  ASSERT_NE(wireframe, nullptr);

  // Once the canvas has settled, the click alone makes it draw.
  CanvasWidget* canvas = window->CanvasWindow();
  // These turns let redraws left over from the setup finish before counting starts; otherwise one
  // of them could pass for the click's own.
  for (int turn = 0; turn < 20; ++turn) QApplication::processEvents();
  std::atomic<int> presented{0};
  // A direct connection runs the counter in whichever thread emits the signal, without waiting for
  // an event loop, hence the atomic.
  QObject::connect(canvas, &CanvasWidget::presented, canvas, [&] { ++presented; }, Qt::DirectConnection);
  wireframe->click();
  // No events run between the click and this check, so the state must be set within the click
  // itself.
  EXPECT_EQ(text->polygonMode, 0x1B01) << "the element did not take the state";
  EXPECT_TRUE(testing::WaitUntil([&] {
    QApplication::processEvents();
    return presented.load() > 0;
  })) << "the canvas did not redraw";
}

}  // namespace
}  // namespace kesto
