// The scene tree and scene graph windows over a real document: the widget items follow the models,
// check boxes and the Space key reach the model, and printing writes a PDF.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <memory>
#include <thread>

#include "document/TimelineDoc.h"
#include "document/ui/SceneTreeWindows.h"
#include "scene/Node.h"
#include "scene/Primitive.h"
#include "scene/SceneGraph.h"

namespace kesto {
namespace {

// Creates an application only when the process has none, so tests that share a binary can call
// this in any order. The object is never deleted, and its arguments are static because Qt keeps
// referring to them.
void EnsureApplication() {
  static int argc = 1;
  static char name[] = "scenetrees";
  static char* argv[] = {name, nullptr};
  if (!QApplication::instance()) new QApplication(argc, argv);
}

class SceneTreeWindowsTest : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureApplication();
    // The test's own thread is named as the UI thread before the document is built, because the
    // tests drive the document and its windows from here.
    CTimelineDoc::SetUIThreadId(std::this_thread::get_id());
    doc = std::make_unique<CTimelineDoc>();
  }
  // Puts a named node with a plain primitive at the top level of the scene. The primitive is made
  // active last, which is why its check box is expected to start checked. The window is built
  // after this call, so it finds the node already in place.
  CNode* Add(const std::string& name) {
    CSceneGraph* graph = doc->GetSceneGraph();
    auto* node = new CNode(new CPrimitive(), graph, true);
    node->SetName(name);
    graph->AddNode(node, nullptr, -1, false);
    node->GetPrimitive()->SetActive(true, false);
    return node;
  }
  std::unique_ptr<CTimelineDoc> doc;
};

TEST_F(SceneTreeWindowsTest, SceneTreeShowsBothRootsAndTheScene) {
  SceneTreeWindow window(doc.get(), {});
  EXPECT_EQ(window.windowTitle(), "Scene Tree");
  QTreeWidget* tree = window.Tree();
  ASSERT_EQ(tree->topLevelItemCount(), 2);
  EXPECT_EQ(tree->topLevelItem(0)->text(0), "Canvas");
  EXPECT_EQ(tree->topLevelItem(1)->text(0), "Output");
  // No node was added, so this one child is there even for a scene without nodes.
  EXPECT_EQ(tree->topLevelItem(0)->childCount(), 1);
  EXPECT_TRUE(tree->topLevelItem(0)->font(0).bold());
  // The window is a view of the document while it lives.
  EXPECT_EQ(doc->FindSceneTreeView(), &window.View());
}

TEST_F(SceneTreeWindowsTest, CheckBoxAndSpaceSwitchVisibilityThroughTheModel) {
  CNode* node = Add("Title");
  SceneGraphWindow window(doc.get(), {});
  QTreeWidget* tree = window.Tree();
  ASSERT_EQ(tree->topLevelItemCount(), 1);
  QTreeWidgetItem* item = tree->topLevelItem(0);
  EXPECT_EQ(item->text(0), "Title");
  EXPECT_EQ(item->checkState(0), Qt::Checked);
  // Changing the check state makes the tree widget emit its item change signal, the same route a
  // user's click takes. The events are then processed so that any queued handling has run before
  // the primitive is read.
  item->setCheckState(0, Qt::Unchecked);
  QApplication::processEvents();
  EXPECT_FALSE(node->GetPrimitive()->IsActive());
  // The item is fetched from the tree again instead of reusing the earlier pointer, so the test
  // does not rely on the window keeping its item objects after a change.
  tree->setCurrentItem(tree->topLevelItem(0));
  // The box is unchecked at this point, so one Space must turn the node back on. Press and release
  // are both sent, as a real keystroke would do.
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, " ");
  QApplication::sendEvent(tree, &press);
  QApplication::sendEvent(tree, &release);
  EXPECT_TRUE(node->GetPrimitive()->IsActive());
  EXPECT_EQ(tree->topLevelItem(0)->checkState(0), Qt::Checked);
}

TEST_F(SceneTreeWindowsTest, NodesDrawInTheirTextColourAndSelectedOnIt) {
  // The colours live in the elements' property store, which this scene has not: the items get them.
  Add("Red Title");
  CNode* blue = Add("Blue Title");
  SceneGraphWindow window(doc.get(), {});
  window.resize(300, 200);
  QTreeWidget* tree = window.Tree();
  ASSERT_EQ(tree->topLevelItemCount(), 2);
  ASSERT_NE(window.View().FindNodeItem(blue), nullptr);
  // The selection is made in the view model and not in the widget, so the isSelected checks below
  // prove that the widget follows the model.
  window.View().OnItemClicked(window.View().FindNodeItem(blue), false, false);
  QApplication::processEvents();
  // value(0) gives a null pointer when no item matches, which the assertion below catches before
  // the pointer is used.
  QTreeWidgetItem* blueItem = tree->findItems("Blue Title", Qt::MatchExactly).value(0);
  QTreeWidgetItem* redItem = tree->findItems("Red Title", Qt::MatchExactly).value(0);
  ASSERT_TRUE(blueItem && redItem);
  ASSERT_TRUE(blueItem->isSelected());
  ASSERT_FALSE(redItem->isSelected());
  EXPECT_EQ(redItem->data(0, SceneGraphWindow::kNodeColourRole).toInt(), 0);
  // The role holds the colour with red in the lowest byte: 0x0000FF must draw red and 0xFF0000
  // blue, as the pixel counts below confirm.
  redItem->setData(0, SceneGraphWindow::kNodeColourRole, 0x0000FF);
  blueItem->setData(0, SceneGraphWindow::kNodeColourRole, 0xFF0000);
  const QImage image = tree->viewport()->grab().toImage();
  // Counts the pixels in a rectangle that pass a test. Both loops include their end value because
  // QRect's bottom and right are the last row and column inside it.
  auto count = [&](const QRect& rect, auto test) {
    int n = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
      for (int x = rect.left(); x <= rect.right(); ++x)
        if (test(image.pixelColor(x, y))) ++n;
    return n;
  };
  // Item rectangles are in widget coordinates, while the grabbed image may hold several pixels for
  // each unit. At a ratio of 2, an item 300 by 18 at (0, 20) becomes 600 by 36 at (0, 40).
  const qreal scale = image.devicePixelRatio();
  auto pixels = [scale](QRect r) { return QRect(r.topLeft() * scale, r.size() * scale); };
  // The unselected node's text in red; the selected one on a blue ground.
  EXPECT_GT(count(pixels(tree->visualItemRect(redItem)), [](QColor c) { return c.red() > 150 && c.green() < 80 && c.blue() < 80; }), 0);
  const QRect selected = pixels(tree->visualItemRect(blueItem));
  // More blue pixels are required than one full row of the item holds, so a few blue letter
  // strokes would hardly do; the ground itself has to be blue.
  EXPECT_GT(count(selected, [](QColor c) { return c.blue() > 200 && c.red() < 60 && c.green() < 60; }), selected.width());
}

TEST_F(SceneTreeWindowsTest, PrintingWritesAPdfPerPage) {
  for (int i = 0; i < 3; ++i) Add("Node " + std::to_string(i));
  SceneGraphWindow window(doc.get(), {});
  QTemporaryDir dir;
  const QString path = dir.filePath("graph.pdf");
  ASSERT_TRUE(window.PrintToPdf(path));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  EXPECT_TRUE(bytes.startsWith("%PDF"));
  // The character after "Page" is part of each pattern so that the "/Type /Pages" tree object is
  // not counted. Three nodes must fit on a single page.
  EXPECT_EQ(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") + bytes.count("/Type /Page "), 1);
}

}  // namespace
}  // namespace kesto

#include "document/ui/SceneListDialog.h"

namespace kesto {
namespace {

TEST(SceneListDialogTest, ChoicesInOrderOkTakesTheTextAndAnEmptyPositionStays) {
  EnsureApplication();
  CSceneListDlg model;
  model.choices = {"brick.png", "marble.png"};
  EXPECT_FALSE(model.MovesToPosition());
  model.position = RECT{-5, 10, 100, 100};
  // A negative left edge is enough to refuse the position, even though the top edge of 10 is
  // usable.
  EXPECT_FALSE(model.MovesToPosition());
  model.position = RECT{40, 50, 200, 120};
  EXPECT_TRUE(model.MovesToPosition());
  // The choices and the position are set before this line because the dialog is expected to show
  // them as soon as it is built.
  SceneListDialog dialog(model);
  EXPECT_EQ(dialog.windowTitle(), "Select An Object Texture");
  ASSERT_EQ(dialog.Combo()->count(), 2);
  EXPECT_EQ(dialog.Combo()->itemText(1), "marble.png");
  EXPECT_EQ(dialog.pos(), QPoint(40, 50));
  dialog.Combo()->setCurrentIndex(1);
  // Accepting is what carries the combo's text into the model: row 1 was picked, so chosen becomes
  // "marble.png".
  dialog.accept();
  EXPECT_EQ(model.chosen, "marble.png");
}

}  // namespace
}  // namespace kesto
