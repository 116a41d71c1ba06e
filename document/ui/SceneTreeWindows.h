#pragma once
// The windows of the two scene trees: "Scene Tree" (the scenes of the current channel) and "Scene
// Graph" (the nodes of the current scene). Each shows its model's item tree in a tree widget, passes
// clicks, keys, check boxes, edits and drops to the model, and registers the model as a view of the
// document while it lives.

#include <QHash>
#include <QPixmap>
#include <QPagedPaintDevice>
#include <QTreeWidget>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "document/AllScenesView.h"
#include "document/SceneView.h"

namespace kesto {

class CTimelineDoc;

// A tree widget whose drops and keys go to callbacks instead of moving its own items.
class SceneTreeWidget : public QTreeWidget {
  Q_OBJECT
public:
  explicit SceneTreeWidget(QWidget* parent = nullptr);
  std::function<bool(QTreeWidgetItem* source, QTreeWidgetItem* target)> onDrop;
  std::function<bool(QKeyEvent* event)> onKey;

protected:
  void dropEvent(QDropEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
};

class SceneTreeWindow : public QWidget, public IAllScenesHost {
  Q_OBJECT
public:
  struct Services {
    std::function<void(bool)> hideSceneWindows;
    std::function<void()> activateCanvas;
  };
  SceneTreeWindow(CTimelineDoc* doc, Services services, QWidget* parent = nullptr);
  ~SceneTreeWindow() override;

  CAllScenesView& View() { return m_view; }
  SceneTreeWidget* Tree() const { return m_tree; }
  QTreeWidgetItem* WidgetItem(const SceneTreeItem* item) const { return m_widgetOf.value(item, nullptr); }

  void TreeChanged() override;
  void HideSceneWindows(bool hide) override;
  void ActivateCanvas() override;
  void ActivateTree() override;

private:
  void OnCurrentChanged(QTreeWidgetItem* current);

  CTimelineDoc* m_doc;
  Services m_services;
  CAllScenesView m_view;
  SceneTreeWidget* m_tree;
  QHash<const SceneTreeItem*, QTreeWidgetItem*> m_widgetOf;
  QHash<QTreeWidgetItem*, SceneTreeItem*> m_itemOf;
  bool m_filling = false;
};

// The picture of a scene-graph image (its play-out bits − 1): the lock's padlock in yellow, orange or
// red, an eye for the play-out "Visible" flag, a pin for the position lock; 32 x 16.
QPixmap SceneGraphImage(int32_t image);

class SceneGraphWindow : public QWidget, public ISceneViewHost {
  Q_OBJECT
public:
  // The node's text colour (COLORREF) on its item; 0 (black) when the node has none.
  static constexpr int kNodeColourRole = Qt::UserRole + 1;
  struct Services {
    std::function<void(const std::string&)> showStatusPane;
    std::function<void(const std::string&)> showMessage;
    // The canvas shows its node menu for a right click at the screen point.
    std::function<void(const QPoint& global)> showNodeMenu;
    std::function<bool()> isPlayoutMode;
  };
  SceneGraphWindow(CTimelineDoc* doc, Services services, QWidget* parent = nullptr);
  ~SceneGraphWindow() override;

  CSceneView& View() { return m_view; }
  SceneTreeWidget* Tree() const { return m_tree; }
  QTreeWidgetItem* WidgetItem(const SceneTreeItem* item) const { return m_widgetOf.value(item, nullptr); }
  SceneTreeItem* ModelItem(QTreeWidgetItem* item) const { return m_itemOf.value(item, nullptr); }

  // Prints the tree (header, the items, "Page %d of %d") to a PDF file; false when it cannot be written.
  bool PrintToPdf(const QString& path);
  // The print command: the system's print dialog, then the printer.
  void Print();

  void TreeChanged() override;
  void ShowStatusPane(const std::string& text) override;
  void ShowMessage(const std::string& text) override;
  bool IsPlayoutMode() const override;
  // A right click (or the menu key) at a point of the tree.
  void OnContextMenu(const QPoint& at);

private:
  void OnItemPressed(QTreeWidgetItem* item);
  void OnItemChanged(QTreeWidgetItem* item);
  bool Paint(QPagedPaintDevice& device);

  CTimelineDoc* m_doc;
  Services m_services;
  CSceneView m_view;
  SceneTreeWidget* m_tree;
  QHash<const SceneTreeItem*, QTreeWidgetItem*> m_widgetOf;
  QHash<QTreeWidgetItem*, SceneTreeItem*> m_itemOf;
  bool m_filling = false;
};

}  // namespace kesto
