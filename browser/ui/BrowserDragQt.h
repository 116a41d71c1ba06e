#pragma once
// Qt's side of the browser's drags: a record drag started with its MIME data, the drop data of a Qt
// drop event for the targets of browser/BrowserDragDrop.h, and a target installed on any widget (the
// browser views, a playlist, a canvas) through an event filter.

#include <QElapsedTimer>
#include <QObject>
#include <QRect>
#include <QTimer>
#include <memory>

#include "browser/BrowserDragDrop.h"

class QDropEvent;
class QString;
class QMimeData;
class QWidget;

namespace kesto {

// The drop data of a mime payload; `fromThisProcess` is whether the drag's source is a widget of ours.
DropData DropDataOf(const QMimeData* mime, bool fromThisProcess);
DropData DropDataOf(const QDropEvent* event);

// The name and location the style buttons and the font sample read from a drag (a picture's title
// and file, a font style's name and data source).
struct DragAssetText {
  std::string name, location;
};

// Runs a drag of the record from the widget with the allowed effects (kDropCopy, kDropMove); the drag
// is over on return.
void StartRecordDrag(QWidget* source, int kind, uint32_t sourceFrame, int32_t recordId, std::function<void*(int32_t)> lookup,
                     const DragAssetText& text = {}, int allowedEffects = kDropCopy | kDropMove);

// Runs a drag of Morvent font file names (kind 5) from the widget; the drag is over on return.
void StartNamesDrag(QWidget* source, uint32_t sourceFrame, const std::vector<std::string>& names);

// A pressed record waiting to become a drag (CBrowserDropSource's rules on a widget's mouse events):
// the starter runs once the mouse leaves the start rectangle or ten seconds after the press.
class DragStartWait : public QObject {
public:
  explicit DragStartWait(QObject* parent = nullptr);
  void Arm(int item, const QRect& start, std::function<void(int item)> starter);
  // The mouse moved with the button held.
  void MouseMoved(const QPoint& at);
  // A button pressed or released, or Escape.
  void Cancel();
  bool Waiting() const { return m_source.GetState() == CBrowserDropSource::kWaiting; }
  // The ten seconds are up (the timer's end; public for the tests, which cannot wait that long).
  void TimeUp(int64_t elapsedMs = CBrowserDropSource::kStartAfterMs);

private:
  void Run(CBrowserDropSource::State state);

  CBrowserDropSource m_source;
  QElapsedTimer m_clock;
  QTimer m_timer;
  int m_item = -1;
  std::function<void(int)> m_starter;
};

// The message file a browser's message drag stands for, for a playlist's drop (the playlist's target:
// the drag must be this process's current one).
bool BrowserMessageDropPath(const QDropEvent* event, QString* path);

// Routes the widget's drag-enter, drag-move and drop events to the target (the widget accepts drops
// from now on); the target lives as long as the widget.
void InstallDropTarget(QWidget* widget, std::shared_ptr<CBrowserAssetDropTarget> target);

}  // namespace kesto
