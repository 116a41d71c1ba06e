/*
 * Filters the canvas widget's drag and drop events and turns an accepted drop into an item for the
 * view. The hooks are asked first at every stage, and a local file URL is the fallback. While
 * dragging, a file only has to be offered as a local URL; its path is resolved and checked at the
 * drop, so a drag that looked acceptable can still be refused.
 */
#include "canvas/ui/CanvasDropTarget.h"

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include <filesystem>

#include "platform/Paths.h"

namespace kesto {

// The canvas becomes the QObject parent and deletes this filter with itself. Without
// setAcceptDrops Qt would send the widget no drag events to filter.
CanvasDropTarget::CanvasDropTarget(QWidget* canvas, std::function<CMfcglView*()> view, Hooks hooks)
    : QObject(canvas), m_view(std::move(view)), m_hooks(std::move(hooks)) {
  canvas->setAcceptDrops(true);
  canvas->installEventFilter(this);
}

std::optional<std::string> CanvasDropTarget::DroppedFile(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls()) return std::nullopt;
  for (const QUrl& url : data->urls()) {
    // Remote URLs are never fetched.
    if (url.isLocalFile()) return url.toLocalFile().toStdString();
  }
  return std::nullopt;
}

// The error_code overload makes a failed file check yield none instead of throwing. The drop point
// is not set here; eventFilter fills it in.
std::optional<CMfcglView::DroppedItem> CanvasDropTarget::FileItem(CMfcglView& view, const std::string& file) {
  std::optional<std::string> resolved = view.ResolveUpdateFile(file, "Images", CMfcglView::NameOrigin::Local);
  if (!resolved) return std::nullopt;
  std::error_code error;
  if (!std::filesystem::is_regular_file(*resolved, error)) return std::nullopt;
  CMfcglView::DroppedItem item;
  item.path = *resolved;
  item.name = Paths::FileTitle(*resolved);
  return item;
}

bool CanvasDropTarget::Offers(const QMimeData* data, bool fromThisProcess) const {
  if (m_hooks.offers && m_hooks.offers(data, fromThisProcess)) return true;
  return DroppedFile(data).has_value();
}

// Returning true keeps the event from the widget's own handlers, also when the drag is refused.
// The view is looked up anew for each event, so no pointer to it is kept between events.
bool CanvasDropTarget::eventFilter(QObject* watched, QEvent* event) {
  (void)watched;
  const QEvent::Type type = event->type();
  if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop) return false;
  // Drag-enter and drag-move events derive from QDropEvent in Qt, so one cast serves all three
  // types.
  auto* drop = static_cast<QDropEvent*>(event);
  CMfcglView* view = m_view ? m_view() : nullptr;
  // Qt gives a null source when the drag began in another application.
  const bool fromThisProcess = drop->source() != nullptr;
  const QMimeData* data = drop->mimeData();
  const QPoint point = drop->position().toPoint();
  if (view == nullptr || !Offers(data, fromThisProcess)) {
    drop->ignore();
    return true;
  }
  if (type != QEvent::Drop) {
    // A picture over an image element replaces its picture: the move cursor.
    const bool over = view->PictureNodeAt(point.x(), point.y()) != nullptr;
    drop->setDropAction(over ? Qt::MoveAction : Qt::CopyAction);
    drop->accept();
    return true;
  }
  std::optional<CMfcglView::DroppedItem> item;
  // A hook may take the record and leave the item empty; the drop is then accepted without calling
  // the view.
  bool taken = m_hooks.take && m_hooks.take(data, fromThisProcess, &item);
  if (!taken) {
    if (std::optional<std::string> file = DroppedFile(data)) item = FileItem(*view, *file);
    taken = item.has_value();
  }
  if (!taken) {
    drop->ignore();
    return true;
  }
  if (item) {
    item->at = POINT{point.x(), point.y()};
    const Qt::KeyboardModifiers keys = drop->modifiers();
    CNode* target = view->NodeAt(point.x(), point.y());
    view->OnBrowserItemDropped(target, &*item, keys.testFlag(Qt::AltModifier), keys.testFlag(Qt::ControlModifier));
  }
  // Copy is reported even where the drag showed the move cursor, because a source may delete its
  // original after a move.
  drop->setDropAction(Qt::CopyAction);
  drop->accept();
  return true;
}

}  // namespace kesto
