// The scene tree and scene graph windows.

#include "document/ui/SceneTreeWindows.h"

#include <QApplication>
#include <QDropEvent>
#include <QFont>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <functional>

#include "document/TimelineDoc.h"
#include "scene/Node.h"

namespace kesto {

// ---- SceneTreeWidget ----

SceneTreeWidget::SceneTreeWidget(QWidget* parent) : QTreeWidget(parent) {
  setHeaderHidden(true);
  setColumnCount(1);
}

// The dragged item is taken to be the tree's current item. The target is the item under the
// pointer and is null over empty space, so callbacks must cope with a null target.
void SceneTreeWidget::dropEvent(QDropEvent* event) {
  QTreeWidgetItem* source = currentItem();
  QTreeWidgetItem* target = itemAt(event->position().toPoint());
  // The model moves the nodes; the widget's own item move never runs.
  event->setDropAction(Qt::IgnoreAction);
  // The event counts as handled, yet the drag reports no move, so the source view does not delete
  // the dragged rows when the drag ends.
  event->accept();
  if (onDrop) onDrop(source, target);
}

// A true result from onKey ends the handling here. Without a callback, or on false, the tree
// widget's own keys still work.
void SceneTreeWidget::keyPressEvent(QKeyEvent* event) {
  if (onKey && onKey(event)) return;
  QTreeWidget::keyPressEvent(event);
}

// Releases go to the same callback as presses, so onKey has to look at the event type to tell them
// apart.
void SceneTreeWidget::keyReleaseEvent(QKeyEvent* event) {
  if (onKey && onKey(event)) return;
  QTreeWidget::keyReleaseEvent(event);
}

namespace {

// The font starts from the item's own, so only its weight changes and the family and size stay.
void ApplyLook(QTreeWidgetItem* widget, const SceneTreeItem& item) {
  widget->setText(0, QString::fromStdString(item.text));
  QFont font = widget->font(0);
  font.setBold(item.bold);
  widget->setFont(0, font);
}

constexpr int kNodeColourRole = SceneGraphWindow::kNodeColourRole;

}  // namespace

// The image number is the bits less one: image 0 gives bits 1, a yellow padlock, and image 2 gives
// bits 3, a red one. The padlock, eye and pin have their own places side by side, so they can
// appear together.
QPixmap SceneGraphImage(int32_t image) {
  QPixmap picture(32, 16);
  picture.fill(Qt::transparent);
  // A number out of range gives the blank transparent picture, so the bits used below run from 1
  // to kNoImage - 1.
  if (image < 0 || image >= CSceneView::kNoImage - 1) return picture;
  const int32_t bits = image + 1;
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing, true);
  // The lock: a padlock in yellow, orange or red.
  static const QColor kLocks[] = {QColor(), QColor(240, 220, 0), QColor(255, 140, 0), QColor(220, 0, 0)};
  // The low two bits form one number that indexes kLocks. With 0 no lock is drawn, so the first
  // entry is just a filler.
  if (const int32_t lock = bits & 3) {
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::NoBrush);
    // Arc angles count in sixteenths of a degree, so 180 * 16 is the upper half circle. Its ends
    // lie at y 5.5, where the body begins.
    p.drawArc(QRectF(3.5, 1.5, 7, 8), 0, 180 * 16);
    p.setBrush(kLocks[lock]);
    p.drawRect(QRectF(2.5, 5.5, 9, 8));
  }
  // Visible on play-out: an eye.
  if (bits & CSceneView::kBitVisible) {
    QPainterPath eye;
    // The control points lie at y 2 and 14, but each curve gets just halfway there, to y 5 and 11.
    // The pupil, with radius 2.2 around y 8, fits between them.
    eye.moveTo(13, 8);
    eye.quadTo(19, 2, 25, 8);
    eye.quadTo(19, 14, 13, 8);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::white);
    p.drawPath(eye);
    p.setBrush(QColor(0, 90, 200));
    p.drawEllipse(QPointF(19, 8), 2.2, 2.2);
  }
  // The position lock: a pin.
  if (bits & CSceneView::kBitPositionLock) {
    p.setPen(QPen(QColor(60, 60, 60), 1.5));
    // The needle starts at y 6 and the head, drawn after it, reaches down to y 6.5 and covers its
    // top end.
    p.drawLine(QPointF(29, 6), QPointF(29, 15));
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(QColor(200, 0, 160));
    p.drawEllipse(QPointF(29, 4), 2.5, 2.5);
  }
  return picture;
}

namespace {

// Red is in the lowest byte, then green, then blue: 0x00FF8000 gives red 0, green 128 and blue
// 255.
QColor FromColorRef(int32_t colour) {
  const uint32_t c = uint32_t(colour);
  return QColor(int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16 & 0xFF));
}

// Selected nodes: white text on the node's colour (the highlight colour when that is 0); other nodes:
// text in the node's colour.
class NodeColourDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // The base class's paint calls this for unselected rows, which is how the node's colour gets
  // into their text. An item without the colour role reads as 0, black.
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    if (!(option->state & QStyle::State_Selected))
      option->palette.setColor(QPalette::Text, FromColorRef(index.data(kNodeColourRole).toInt()));
  }
  void paint(QPainter* painter, const QStyleOptionViewItem& given, const QModelIndex& index) const override {
    if (!(given.state & QStyle::State_Selected)) {
      QStyledItemDelegate::paint(painter, given, index);
      return;
    }
    QStyleOptionViewItem option(given);
    // The base version is named on purpose: it fills in text, icon and check box without the node
    // colour set by the override above.
    QStyledItemDelegate::initStyleOption(&option, index);
    const int32_t colour = index.data(kNodeColourRole).toInt();
    painter->fillRect(option.rect, colour != 0 ? FromColorRef(colour) : option.palette.color(QPalette::Highlight));
    // With the selected state left on, the style would paint its own highlight over the fill and
    // take the highlighted text colour instead of the white set below.
    option.state &= ~QStyle::State_Selected;
    option.palette.setColor(QPalette::Text, Qt::white);
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &option, painter, widget);
  }
};

}  // namespace

// ---- SceneTreeWindow ----

SceneTreeWindow::SceneTreeWindow(CTimelineDoc* doc, Services services, QWidget* parent)
    : QWidget(parent), m_doc(doc), m_services(std::move(services)), m_view(doc, this), m_tree(new SceneTreeWidget(this)) {
  setWindowTitle(CAllScenesView::kTitle);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_tree);
  m_tree->setRootIsDecorated(true);
  connect(m_tree, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* current, QTreeWidgetItem*) { OnCurrentChanged(current); });
  // Key releases return false and go on to the widget. For the three known keys the model's result
  // decides: on false for Key_Up, say, the tree moves its current item itself.
  m_tree->onKey = [this](QKeyEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    switch (event->key()) {
      case Qt::Key_Up: return m_view.OnKeyDown(CAllScenesView::KeyUp);
      case Qt::Key_Down: return m_view.OnKeyDown(CAllScenesView::KeyDown);
      case Qt::Key_Delete: return m_view.OnKeyDown(CAllScenesView::KeyDelete);
      default: return true;  // other keys are not passed on
    }
  };
  // The callbacks are in place before the view is registered and filled, because the model may
  // call this window from then on.
  if (m_doc) m_doc->AddView(&m_view);
  m_view.OnInitialUpdate();
}

SceneTreeWindow::~SceneTreeWindow() {
  // The view is a member and dies with the window, so the document has to let go of it first.
  if (m_doc) m_doc->RemoveView(&m_view);
}

// Rebuilds all widget items and both maps from the model's tree. Widget item pointers taken before
// this call are dead after it.
void SceneTreeWindow::TreeChanged() {
  // Clearing the tree and setting its current item emit currentItemChanged. The flag keeps
  // OnCurrentChanged from sending these back to the model as a choice by the user.
  m_filling = true;
  m_tree->clear();
  m_widgetOf.clear();
  m_itemOf.clear();
  QTreeWidgetItem* selected = nullptr;
  // A null parent means the top level. The fill starts with the root's children, so the root
  // itself gets no row.
  std::function<void(SceneTreeItem&, QTreeWidgetItem*)> fill = [&](SceneTreeItem& item, QTreeWidgetItem* parent) {
    for (auto& child : item.children) {
      auto* widget = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_tree);
      ApplyLook(widget, *child);
      m_widgetOf.insert(child.get(), widget);
      m_itemOf.insert(widget, child.get());
      if (child.get() == m_view.GetSelectedItem()) selected = widget;
      fill(*child, widget);
      widget->setExpanded(true);
    }
  };
  fill(m_view.Root(), nullptr);
  if (selected) m_tree->setCurrentItem(selected);
  m_filling = false;
}

void SceneTreeWindow::OnCurrentChanged(QTreeWidgetItem* current) {
  if (m_filling || !current) return;
  // The lookup happens now because the map is keyed by widget items, and a rebuild before the
  // queued call would replace them.
  SceneTreeItem* item = m_itemOf.value(current, nullptr);
  // The model may rebuild the widget's items; the handling runs after this signal.
  QMetaObject::invokeMethod(this, [this, item] { m_view.OnSelect(item); }, Qt::QueuedConnection);
}

// The services are optional: when one is not set, the call does nothing.
void SceneTreeWindow::HideSceneWindows(bool hide) {
  if (m_services.hideSceneWindows) m_services.hideSceneWindows(hide);
}

void SceneTreeWindow::ActivateCanvas() {
  if (m_services.activateCanvas) m_services.activateCanvas();
}

void SceneTreeWindow::ActivateTree() { m_tree->setFocus(); }

// ---- SceneGraphWindow ----

SceneGraphWindow::SceneGraphWindow(CTimelineDoc* doc, Services services, QWidget* parent)
    : QWidget(parent), m_doc(doc), m_services(std::move(services)), m_view(doc, this), m_tree(new SceneTreeWidget(this)) {
  setWindowTitle(CSceneView::kTitle);
  // The tree does not take ownership of a delegate, so the delegate is made the tree's child to be
  // deleted with it.
  m_tree->setItemDelegate(new NodeColourDelegate(m_tree));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_tree);
  m_tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
  m_tree->setDragEnabled(true);
  m_tree->setAcceptDrops(true);
  m_tree->setDropIndicatorShown(true);
  m_tree->setDragDropMode(QAbstractItemView::InternalMove);
  m_tree->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
  // The press signal also comes for the item that is already current, which a Ctrl click on the
  // caret depends on.
  connect(m_tree, &QTreeWidget::itemPressed, this, [this](QTreeWidgetItem* item, int) { OnItemPressed(item); });
  connect(m_tree, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) { OnItemChanged(item); });
  // Both ends are turned into model items at once and the move is queued, since it may lead to
  // TreeChanged, which deletes the widget items while the drop event still uses them.
  m_tree->onDrop = [this](QTreeWidgetItem* source, QTreeWidgetItem* target) {
    SceneTreeItem* from = ModelItem(source);
    SceneTreeItem* to = ModelItem(target);
    QMetaObject::invokeMethod(this, [this, from, to] { m_view.Drop(from, to); }, Qt::QueuedConnection);
    return true;
  };
  m_tree->onKey = [this](QKeyEvent* event) {
    // Space is kept from the widget for both press and release. A held key sends repeated releases
    // marked as auto-repeat; these are skipped, so a long hold counts once.
    if (event->key() != Qt::Key_Space) return false;
    SceneTreeItem* item = ModelItem(m_tree->currentItem());
    // Space toggles on release; the press is swallowed so the widget's own toggle never runs.
    if (event->type() == QEvent::KeyRelease && !event->isAutoRepeat()) m_view.OnSpace(item);
    return true;
  };
  // This matches the 32 x 16 pictures of SceneGraphImage; a smaller icon size would shrink them.
  m_tree->setIconSize(QSize(32, 16));
  m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(m_tree, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) { OnContextMenu(at); });
  if (m_doc) m_doc->AddView(&m_view);
  m_view.OnInitialUpdate();
}

void SceneGraphWindow::OnContextMenu(const QPoint& at) {
  // With a current node the canvas shows its node menu at the point (the tree's centre for a point
  // outside it).
  if (!m_doc || !m_doc->GetCurrentNode() || !m_services.showNodeMenu) return;
  // For a scroll area the menu point comes in viewport coordinates, so both the test and the
  // mapping to the screen use the viewport.
  QWidget* area = m_tree->viewport();
  const QPoint inside = area->rect().contains(at) ? at : area->rect().center();
  m_services.showNodeMenu(area->mapToGlobal(inside));
}

bool SceneGraphWindow::IsPlayoutMode() const { return m_services.isPlayoutMode && m_services.isPlayoutMode(); }

SceneGraphWindow::~SceneGraphWindow() {
  if (m_doc) m_doc->RemoveView(&m_view);
}

void SceneGraphWindow::TreeChanged() {
  // Setting text, font, colour and check state emits itemChanged for items already in the tree.
  // The flag keeps OnItemChanged from taking them for edits.
  m_filling = true;
  m_tree->clear();
  m_widgetOf.clear();
  m_itemOf.clear();
  QTreeWidgetItem* caret = nullptr;
  std::function<void(SceneTreeItem&, QTreeWidgetItem*)> fill = [&](SceneTreeItem& item, QTreeWidgetItem* parent) {
    for (auto& child : item.children) {
      auto* widget = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_tree);
      ApplyLook(widget, *child);
      // An item without a node leaves the role unset, which the delegate reads as 0.
      if (const auto* node = static_cast<const CNode*>(child->data)) widget->setData(0, kNodeColourRole, node->GetUITextColor());
      if (child->image != CSceneView::kNoImage) widget->setIcon(0, QIcon(SceneGraphImage(child->image)));
      widget->setFlags(widget->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsEditable | Qt::ItemIsDragEnabled |
                       Qt::ItemIsDropEnabled);
      // Just the value 2 shows as checked; other values show an empty box, with no half-checked
      // state.
      widget->setCheckState(0, child->check == 2 ? Qt::Checked : Qt::Unchecked);
      m_widgetOf.insert(child.get(), widget);
      m_itemOf.insert(widget, child.get());
      if (child.get() == m_view.GetCaret()) caret = widget;
      fill(*child, widget);
      widget->setExpanded(child->expanded);
      widget->setSelected(child->selected);
    }
  };
  fill(m_view.Root(), nullptr);
  // NoUpdate moves only the current item. A plain setCurrentItem would also select the caret and
  // drop the multiple selection restored above.
  if (caret) m_tree->setCurrentItem(caret, 0, QItemSelectionModel::NoUpdate);
  m_filling = false;
}

void SceneGraphWindow::OnItemPressed(QTreeWidgetItem* item) {
  if (m_filling) return;
  SceneTreeItem* model = ModelItem(item);
  if (!model) return;
  // The modifier keys are read during the press, because they may be up again by the time the
  // queued call runs.
  const Qt::KeyboardModifiers keys = QApplication::keyboardModifiers();
  const bool ctrl = keys & Qt::ControlModifier, shift = keys & Qt::ShiftModifier;
  QMetaObject::invokeMethod(this, [this, model, ctrl, shift] {
    // Ctrl alone on the caret has its own handling. Ctrl with Shift, or a click on another item,
    // goes the normal way.
    if (ctrl && !shift && model == m_view.GetCaret()) m_view.OnCtrlClickCaret(model);
    else m_view.OnItemClicked(model, shift, ctrl);
  }, Qt::QueuedConnection);
}

// The signal does not say what changed, so the box and the text are copied now and compared with
// the model later. A change of neither, such as a font, ends without a call.
void SceneGraphWindow::OnItemChanged(QTreeWidgetItem* item) {
  if (m_filling) return;
  SceneTreeItem* model = ModelItem(item);
  if (!model) return;
  const bool checked = item->checkState(0) == Qt::Checked;
  const std::string text = item->text(0).toStdString();
  QMetaObject::invokeMethod(this, [this, model, checked, text] {
    // A differing check box is handled first: check 2 with an emptied box calls ToggleVisibility
    // with false. When a rename is refused, the rebuild puts the model's text back in place of the
    // typed one.
    if (checked != (model->check == 2)) m_view.ToggleVisibility(model, checked);
    else if (text != model->text && !m_view.Rename(model, text)) TreeChanged();
  }, Qt::QueuedConnection);
}

bool SceneGraphWindow::Paint(QPagedPaintDevice& device) {
  QPainter painter;
  if (!painter.begin(&device)) return false;
  QFont font = m_tree->font();
  font.setBold(true);
  painter.setFont(font);
  // The metrics are taken for the output device, so line heights are in its pixels and not the
  // screen's.
  const QFontMetrics metrics(font, &device);
  const int line = metrics.height();
  const int height = device.height();
  const int charWidth = metrics.averageCharWidth();
  const int linesPerPage = std::max(1, height / std::max(1, line) - 8);
  const auto pages = m_view.PrintPages(linesPerPage);
  const QString header = QString::fromStdString(m_view.PrintHeader());
  for (size_t p = 0; p < pages.size(); ++p) {
    // Starting the painter opens the first page, so a new one is asked for from the second on;
    // otherwise the output would begin with a blank page.
    if (p > 0) device.newPage();
    painter.fillRect(QRect(0, 0, device.width(), height), Qt::white);
    painter.setPen(Qt::black);
    // The y value is the text's baseline, so one line height down keeps the header on the page.
    painter.drawText(0, line, header);
    painter.drawText(0, height - line / 2, QString("Page %1 of %2").arg(p + 1).arg(pages.size()));
    int y = line * 5;
    for (const std::string& text : pages[p]) {
      painter.drawText(charWidth * 4, y, QString::fromStdString(text));
      y += line;
    }
  }
  painter.end();
  return true;
}

bool SceneGraphWindow::PrintToPdf(const QString& path) {
  QPdfWriter writer(path);
  writer.setTitle(QString::fromStdString(m_view.PrintHeader()));
  return Paint(writer);
}

void SceneGraphWindow::Print() {
  QPrinter printer;
  QPrintDialog dialog(&printer, this);
  // Cancelling the dialog prints nothing.
  if (dialog.exec() == QDialog::Accepted) Paint(printer);
}

void SceneGraphWindow::ShowStatusPane(const std::string& text) {
  if (m_services.showStatusPane) m_services.showStatusPane(text);
}

void SceneGraphWindow::ShowMessage(const std::string& text) {
  if (m_services.showMessage) m_services.showMessage(text);
}

}  // namespace kesto
