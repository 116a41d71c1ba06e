#pragma once
// Qt's side of the browser's drags: a record drag started with its MIME data, the drop data of a Qt
// drop event for the targets of browser/BrowserDragDrop.h, and a target installed on any widget (the
// browser views, a playlist, a canvas) through an event filter.

#include <QObject>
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

// Runs a drag of the record from the widget (copy and move allowed); the drag is over on return.
void StartRecordDrag(QWidget* source, int kind, uint32_t sourceFrame, int32_t recordId, std::function<void*(int32_t)> lookup,
                     const DragAssetText& text = {});

// The message file a browser's message drag stands for, for a playlist's drop (the playlist's target:
// the drag must be this process's current one).
bool BrowserMessageDropPath(const QDropEvent* event, QString* path);

// Makes the canvas window take pictures (imported into its scene) and messages (opened) from the
// browser.
void InstallCanvasDropTarget(QWidget* canvas, std::function<void(const BitmapRecord&)> importPicture,
                             std::function<void(const MessageRecord&)> openMessage);

// Routes the widget's drag-enter, drag-move and drop events to the target (the widget accepts drops
// from now on); the target lives as long as the widget.
void InstallDropTarget(QWidget* widget, std::shared_ptr<CBrowserAssetDropTarget> target);

}  // namespace kesto
