/*
 * Carries drags between Qt's events and the browser's own drag sources and drop targets. Going
 * out, a record or a list of names is announced to BrowserDrag, packed as MIME data and run
 * through a blocking QDrag, after which the announcement is withdrawn. Coming in, an event filter
 * turns drag and drop events into DropData, asks the target and writes its answer back into the
 * event. DragStartWait sits before the outgoing path and decides when a pressed item becomes a
 * drag.
 */
#include "browser/ui/BrowserDragQt.h"

#include "widgets/BrowserDropTarget.h"

#include <QDrag>
#include <QDropEvent>
#include <QEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

namespace kesto {

namespace {

// The widget is the filter's QObject parent, so the filter dies with it. The target is held by
// shared pointer and one target can serve several widgets. Returning true keeps the widget's own
// handlers from seeing the event.
class DropFilter : public QObject {
public:
  DropFilter(QWidget* widget, std::shared_ptr<CBrowserAssetDropTarget> target) : QObject(widget), m_target(std::move(target)) {}

protected:
  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::DragEnter:
      case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so this cast holds for both cases.
        auto* move = static_cast<QDragMoveEvent*>(event);
        const DropEffect effect = m_target->OnDragOver(DropDataOf(move));
        if (effect == kDropNone) {
          move->ignore();
        } else {
          move->setDropAction(effect == kDropMove ? Qt::MoveAction : Qt::CopyAction);
          move->accept();
        }
        return true;
      }
      case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        if (m_target->OnDrop(DropDataOf(drop))) {
          // A taken drop is reported as a copy even if the hover before it showed a move.
          drop->setDropAction(Qt::CopyAction);
          drop->accept();
        } else {
          drop->ignore();
        }
        return true;
      }
      default: return false;
    }
  }

private:
  std::shared_ptr<CBrowserAssetDropTarget> m_target;
};

}  // namespace

DropData DropDataOf(const QMimeData* mime, bool fromThisProcess) {
  DropData data;
  data.fromThisProcess = fromThisProcess;
  if (mime == nullptr) return data;
  // The payload is copied: the target may read it after the event is gone.
  auto copy = std::make_shared<QMimeData>();
  for (const QString& format : mime->formats())
    if (format.startsWith("application/x-kesto-")) copy->setData(format, mime->data(format));
  // The closure shares ownership of the copied payload, so it works as long as the DropData lives.
  // An absent format gives nullopt, which differs from a format present with no bytes.
  data.get = [copy](const std::string& type) -> std::optional<std::vector<uint8_t>> {
    const QString format = QString::fromStdString(type);
    if (!copy->hasFormat(format)) return std::nullopt;
    const QByteArray bytes = copy->data(format);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
  };
  if (mime->hasUrls())
    for (const QUrl& url : mime->urls())
      if (url.isLocalFile()) data.files.push_back(url.toLocalFile().toStdString());
  return data;
}

DropData DropDataOf(const QDropEvent* event) {
  // Qt gives a source object only for drags begun in this application; a drag from another program
  // has null here.
  DropData data = DropDataOf(event->mimeData(), event->source() != nullptr);
  const QPoint at = event->position().toPoint();
  data.point = POINT{at.x(), at.y()};
  return data;
}

// Begin must come before exec, and End after it, because exec blocks until the drop or cancel and
// the drop targets of this process run inside it. Copy is offered whatever allowedEffects holds;
// the argument can only add move. The QDrag takes ownership of the MIME data.
void StartRecordDrag(QWidget* source, int kind, uint32_t sourceFrame, int32_t recordId,
                     std::function<void*(int32_t)> lookup, const DragAssetText& text, int allowedEffects) {
  const std::vector<uint8_t> bytes = BrowserDrag::Begin(kind, sourceFrame, recordId, std::move(lookup));
  // The style buttons and the font sample take the asset's name and location.
  QMimeData* mime = CBrowserDropTarget::MakeMimeData(AssetDropRecord{kind, text.name, text.location});
  mime->setData(QString::fromStdString(MimeTypeOf(kind)),
                QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
  auto* drag = new QDrag(source);
  drag->setMimeData(mime);
  Qt::DropActions actions = Qt::CopyAction;
  if (allowedEffects & kDropMove) actions |= Qt::MoveAction;
  drag->exec(actions, Qt::CopyAction);
  BrowserDrag::End();
}

void StartNamesDrag(QWidget* source, uint32_t sourceFrame, const std::vector<std::string>& names) {
  const std::vector<uint8_t> bytes = BrowserDrag::BeginNames(sourceFrame, names);
  auto* mime = new QMimeData;
  mime->setData(QString::fromStdString(MimeTypeOf(kDragMorvent)),
                QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
  auto* drag = new QDrag(source);
  drag->setMimeData(mime);
  drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
  BrowserDrag::End();
}

DragStartWait::DragStartWait(QObject* parent) : QObject(parent) {
  m_timer.setSingleShot(true);
  connect(&m_timer, &QTimer::timeout, this, [this] { TimeUp(m_clock.elapsed()); });
}

// Arming again replaces the item and starter and restarts the clock. The rectangle is built from
// left plus width because QRect::right() is one less: left 10 and width 4 give 14 here, where
// right() gives 13.
void DragStartWait::Arm(int item, const QRect& start, std::function<void(int)> starter) {
  m_item = item;
  m_starter = std::move(starter);
  m_clock.start();
  m_source.OnBeginDrag(RECT{start.left(), start.top(), start.left() + start.width(), start.top() + start.height()}, 0);
  m_timer.start(int(CBrowserDropSource::kStartAfterMs));
}

void DragStartWait::MouseMoved(const QPoint& at) {
  if (Waiting()) Run(m_source.OnMouseMove(POINT{at.x(), at.y()}));
}

void DragStartWait::Cancel() {
  if (Waiting()) Run(m_source.OnButton());
}

void DragStartWait::TimeUp(int64_t elapsedMs) {
  if (Waiting()) Run(m_source.OnTime(elapsedMs));
}

// Ends the wait for any state but kWaiting; only kStarted runs the starter, so a cancel just
// clears up. The timer is stopped and the item reset before the starter, which may block in a
// drag's event loop.
void DragStartWait::Run(CBrowserDropSource::State state) {
  if (state == CBrowserDropSource::kWaiting) return;
  m_timer.stop();
  const int item = m_item;
  m_item = -1;
  if (state == CBrowserDropSource::kStarted && m_starter) m_starter(item);
}

// Runs a temporary playlist target over the event and catches the file it would insert. On false
// the caller's path is left as it was; a null path just asks whether the drop would be taken.
bool BrowserMessageDropPath(const QDropEvent* event, QString* path) {
  CPlayListDropTarget target;
  std::string found;
  target.canDrop = [] { return true; };  // the playlist tests the point itself
  target.insertFile = [&found](const std::string& file) { found = file; };
  DropData data = DropDataOf(event);
  data.files.clear();  // desktop files are the playlist's own
  if (!target.OnDrop(data) || found.empty()) return false;
  if (path) *path = QString::fromStdString(found);
  return true;
}

void InstallDropTarget(QWidget* widget, std::shared_ptr<CBrowserAssetDropTarget> target) {
  widget->setAcceptDrops(true);
  widget->installEventFilter(new DropFilter(widget, std::move(target)));
}

}  // namespace kesto
