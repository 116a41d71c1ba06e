/*
 * Mirrors one FTP tree model in a QTreeWidget and feeds the user's input back to it. Rebuild
 * copies the model's items into rows that carry the model item's address, and ModelItem and
 * WidgetItem translate between the two sides. Mouse and key handlers change the model first and
 * then call ShowSelection to paint its state. Expansion goes through OnExpansion, which changes
 * the model later from the event loop and then rebuilds. m_rebuilding marks the widget's own
 * changes so that they are not taken for user input.
 */
#include "interchange/ui/FtpTreeWidget.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>

#include <algorithm>
#include <optional>

#include "interchange/FtpBrowseTree.h"

namespace kesto {
namespace {

constexpr int kItemRole = Qt::UserRole + 1;

class TreeWaitCursor {
public:
  TreeWaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TreeWaitCursor() { QGuiApplication::restoreOverrideCursor(); }
};

}  // namespace

FtpTreeWidget::FtpTreeWidget(QWidget* parent) : QTreeWidget(parent) {
  setHeaderHidden(true);
  setColumnCount(1);
  // Lets ShowSelection mark several rows; in single selection mode each newly marked row would
  // clear the one before it.
  setSelectionMode(QAbstractItemView::MultiSelection);
  setExpandsOnDoubleClick(false);
  connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) { OnExpansion(item, true); });
  connect(this, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) { OnExpansion(item, false); });
}

// m_model is the same tree as m_single here and as m_multi after SetMulti, with the other pointer
// null; the event handlers choose their branch by that. A null tree leaves m_model null, and
// Rebuild then just empties the widget.
void FtpTreeWidget::SetSingle(CFTPTreeCtrl* tree) {
  m_single = tree;
  m_multi = nullptr;
  m_model = tree;
  Rebuild();
}

void FtpTreeWidget::SetMulti(CTreeCtrlEx* tree) {
  m_multi = tree;
  m_single = nullptr;
  m_model = tree;
  Rebuild();
}

FtpTreeItem* FtpTreeWidget::ModelItem(QTreeWidgetItem* item) const {
  if (item == nullptr || m_model == nullptr) return nullptr;
  auto* model = reinterpret_cast<FtpTreeItem*>(item->data(0, kItemRole).value<quintptr>());
  // The stored address may outlive its model item, so it is looked up in the model before anything
  // dereferences it.
  return m_model->Contains(model) ? model : nullptr;
}

QTreeWidgetItem* FtpTreeWidget::WidgetItem(const FtpTreeItem* model) const {
  for (QTreeWidgetItemIterator it(const_cast<FtpTreeWidget*>(this)); *it; ++it)
    if ((*it)->data(0, kItemRole).value<quintptr>() == reinterpret_cast<quintptr>(model)) return *it;
  return nullptr;
}

void FtpTreeWidget::AddItems(QTreeWidgetItem* widget, FtpTreeItem* item) {
  widget->setText(0, QString::fromStdString(item->text));
  widget->setData(0, kItemRole, QVariant::fromValue(reinterpret_cast<quintptr>(item)));
  widget->setIcon(0, style()->standardIcon(item->IsFile() ? QStyle::SP_FileIcon : QStyle::SP_DirIcon));
  QFont font = widget->font(0);
  font.setBold(item->bold);
  widget->setFont(0, font);
  for (const auto& child : item->children) AddItems(new QTreeWidgetItem(widget), child.get());
  // The row is already in the tree, because its parent was passed to its constructor; without a
  // view setExpanded would do nothing. The signal it sends is ignored while m_rebuilding is set.
  widget->setExpanded(item->expanded);
}

void FtpTreeWidget::Rebuild() {
  m_rebuilding = true;
  clear();
  if (m_model != nullptr && m_model->Root() != nullptr) {
    auto* root = new QTreeWidgetItem(this);
    AddItems(root, m_model->Root());
    setRootIsDecorated(m_model->LinesAtRoot());
  }
  m_rebuilding = false;
  ShowSelection();
}

void FtpTreeWidget::ShowSelection() {
  if (m_model == nullptr) return;
  m_rebuilding = true;
  for (QTreeWidgetItemIterator it(this); *it; ++it) {
    const FtpTreeItem* item = ModelItem(*it);
    const bool selected = item != nullptr && (m_single ? item == m_single->GetSelectedItem() : item->selected);
    (*it)->setSelected(selected);
  }
  if (QTreeWidgetItem* caret = WidgetItem(m_model->Caret())) {
    // NoUpdate moves the current row without touching the selection just painted. scrollToItem may
    // open collapsed parents, and m_rebuilding keeps that from reaching the model.
    setCurrentItem(caret, 0, QItemSelectionModel::NoUpdate);
    scrollToItem(caret);
  }
  m_rebuilding = false;
}

// The queued call holds the model item, since a rebuild in the meantime deletes the row. It asks
// Contains again when it runs, and Qt drops the call if this widget is gone by then. The closing
// Rebuild shows the folder as the model has it, even where the view had already opened it.
void FtpTreeWidget::OnExpansion(QTreeWidgetItem* widget, bool expand) {
  if (m_rebuilding || m_model == nullptr) return;
  FtpTreeItem* item = ModelItem(widget);
  if (item == nullptr) return;
  // The widget's items are rebuilt after Qt has finished with this one.
  QMetaObject::invokeMethod(this, [this, item, expand] {
    if (!m_model->Contains(item)) return;
    {
      TreeWaitCursor wait;
      expand ? m_model->Expand(item) : m_model->Collapse(item);
    }
    Rebuild();
  }, Qt::QueuedConnection);
}

int FtpTreeWidget::PageItems() const {
  // An empty tree reports a row height of -1, so the divisor is held at 1 or more. A 400 pixel
  // viewport with 20 pixel rows gives 20; a 30 pixel one gives 1, raised to 2.
  const int row = std::max(1, sizeHintForRow(0));
  return std::max(2, viewport()->height() / row);
}

void FtpTreeWidget::mousePressEvent(QMouseEvent* event) {
  QTreeWidgetItem* widget = itemAt(event->position().toPoint());
  FtpTreeItem* item = ModelItem(widget);
  // A press on the branch sign opens or closes the folder, as the view does it.
  if (item == nullptr || event->position().x() < visualItemRect(widget).x()) {
    QTreeWidget::mousePressEvent(event);
    return;
  }
  setFocus();
  const auto modifiers = event->modifiers();
  if (m_multi != nullptr) {
    const QPoint at = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
      m_multi->LeftButtonDown(item, {at.x(), at.y()}, modifiers & Qt::ShiftModifier, modifiers & Qt::ControlModifier);
    } else if (event->button() == Qt::RightButton) {
      m_multi->RightButtonDown(item);
    }
  } else if (m_single != nullptr && event->button() == Qt::LeftButton) {
    m_single->SelectItem(item);  // refused for files
  }
  ShowSelection();
}

void FtpTreeWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (m_multi != nullptr && event->button() == Qt::LeftButton) {
    m_multi->LeftButtonUp();
    ShowSelection();
    return;
  }
  QTreeWidget::mouseReleaseEvent(event);
}

void FtpTreeWidget::mouseMoveEvent(QMouseEvent* event) {
  if (m_multi != nullptr && (event->buttons() & Qt::LeftButton)) {
    const QPoint at = event->position().toPoint();
    m_multi->MouseMove({at.x(), at.y()}, QApplication::startDragDistance());
    return;
  }
  // Moves over a single tree are swallowed, which keeps the base class from changing the selection
  // by dragging.
  if (m_single == nullptr) QTreeWidget::mouseMoveEvent(event);
}

// Toggles only the row; the expansion signal then carries the change to the model through
// OnExpansion.
void FtpTreeWidget::mouseDoubleClickEvent(QMouseEvent* event) {
  QTreeWidgetItem* widget = itemAt(event->position().toPoint());
  if (widget != nullptr && ModelItem(widget) != nullptr && !ModelItem(widget)->IsFile())
    widget->setExpanded(!widget->isExpanded());
}

void FtpTreeWidget::keyPressEvent(QKeyEvent* event) {
  const bool shift = event->modifiers() & Qt::ShiftModifier;
  if (m_multi != nullptr) {
    std::optional<CTreeCtrlEx::Key> key;
    switch (event->key()) {
      case Qt::Key_Up: key = CTreeCtrlEx::Key::Up; break;
      case Qt::Key_Down: key = CTreeCtrlEx::Key::Down; break;
      case Qt::Key_PageUp: key = CTreeCtrlEx::Key::PageUp; break;
      case Qt::Key_PageDown: key = CTreeCtrlEx::Key::PageDown; break;
      default: break;
    }
    if (key) {
      m_multi->KeyDown(*key, shift, PageItems());
      ShowSelection();
      return;
    }
  } else if (m_single != nullptr && (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
    // The caret moves over the folders; files cannot be selected.
    const std::vector<FtpTreeItem*> items = m_single->VisibleItems();
    auto at = std::find(items.begin(), items.end(), m_single->GetSelectedItem());
    if (at != items.end()) {
      // With the rows folder, file, file, folder and the last one selected, Up steps over both
      // files to the first folder. Down from the last row reaches the end, and the selection
      // stays.
      if (event->key() == Qt::Key_Up) {
        while (at != items.begin() && (*--at)->IsFile()) {}
      } else {
        while (++at != items.end() && (*at)->IsFile()) {}
      }
      if (at != items.end()) m_single->SelectItem(*at);
    }
    ShowSelection();
    return;
  }
  if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) {
    if (QTreeWidgetItem* caret = WidgetItem(m_model ? m_model->Caret() : nullptr))
      caret->setExpanded(event->key() == Qt::Key_Right);
    return;
  }
  QTreeWidget::keyPressEvent(event);
}

}  // namespace kesto
