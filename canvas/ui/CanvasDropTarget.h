#pragma once
// The canvas window's drop target: pictures and Tavisk stills dragged from the program's browser and
// picture files dragged from other programs go to the canvas view as a dropped item (message 2028) on
// the node under the drop point, with the Alt and Ctrl keys held at the drop. Other programs' data is
// refused: only local file URLs and the program's own MIME types are read, and a dropped file is taken
// through the program's paths and the texture pool's picture checks before anything is placed.

#include <QObject>

#include <functional>
#include <optional>

#include "canvas/MfcglView.h"

class QMimeData;
class QWidget;

namespace kesto {

class CanvasDropTarget : public QObject {
public:
  // The program's own drag data, which the browser layer reads (the canvas does not know its records).
  struct Hooks {
    // Whether the data carries a record of the program that the canvas takes.
    std::function<bool(const QMimeData* data, bool fromThisProcess)> offers;
    // Takes the record at a drop: a picture or still fills `item`; a record taken otherwise (a message,
    // which is opened) leaves it empty. False when the data holds no record the canvas takes.
    std::function<bool(const QMimeData* data, bool fromThisProcess, std::optional<CMfcglView::DroppedItem>* item)> take;
  };

  // Watches the widget's drags and drops for the view `view` finds (none: drops are refused).
  CanvasDropTarget(QWidget* canvas, std::function<CMfcglView*()> view, Hooks hooks);

  // The local file a drag from another program offers (the first of its URLs), none otherwise.
  static std::optional<std::string> DroppedFile(const QMimeData* data);
  // The item for a dropped file: resolved through the program's paths, named after its title; none
  // when the path does not name a readable regular file.
  static std::optional<CMfcglView::DroppedItem> FileItem(CMfcglView& view, const std::string& file);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  bool Offers(const QMimeData* data, bool fromThisProcess) const;

  std::function<CMfcglView*()> m_view;
  Hooks m_hooks;
};

}  // namespace kesto
