/*
 * Ties a playlist view and its document to a window, either an MDI child or a top-level widget.
 * Closing can start at the window, where closeEvent asks the document template, or at the view's
 * side, where Close lets go of everything and then closes the window itself. m_released and
 * m_inClose keep these two routes from running into each other. OpenPlaylistDocument sets up the
 * shared template, gives it the function that makes frames and opens the file through it.
 */
#include "playlist/ui/PlayListViewFrame.h"

#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QVBoxLayout>

#include <memory>

#include "platform/Prompt.h"
#include "playlist/PlayListDialog.h"
#include "playlist/PlayListDoc.h"
#include "playlist/PlayListRun.h"
#include "playlist/ui/PlayListDialogView.h"
#include "playlist/ui/PlayListGridWidget.h"

namespace kesto {

PlayListViewFrame::PlayListViewFrame(CPlayListView& view, QWidget* parent) : QWidget(parent), m_view(&view) {
  setObjectName("PlaylistFrame");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  m_dialogView = new PlayListDialogView(*view.GetWindow(), this);
  layout->addWidget(m_dialogView);
  view.SetFrame(this);
  CPlayListDoc& document = view.GetDocument();
  // Both callbacks capture this frame, so Close clears them before the frame goes.
  document.onTitle = [this](const std::string& title) { SetTitle(title); };
  document.askSave = [this](const std::string& name) {
    const auto answer = QMessageBox::question(this, "Kesto", QString("Save changes to %1?").arg(QString::fromStdString(name)),
                                              QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    // An answer other than Yes or No counts as Cancel.
    return answer == QMessageBox::Yes ? int(IDYES) : answer == QMessageBox::No ? int(IDNO) : int(IDCANCEL);
  };
}

PlayListViewFrame::~PlayListViewFrame() {
  // The screen widget was built on the view's window, so it must go before the document and its
  // view are dropped.
  delete m_dialogView;
  m_dialogView = nullptr;
  // Gone with the main window: the playlist goes now, while the program's hub still runs.
  if (!m_released && parentWidget()) SavePlacement();
  // Runs only when Close has not. The view forgets this frame first, and the template drops its
  // document only if it still holds this very view.
  if (!m_released && m_view) {
    m_view->SetFrame(nullptr);
    if (CPlaylistDocTemplate* docTemplate = GetPlaylistDocTemplate(); docTemplate && docTemplate->GetView() == m_view)
      docTemplate->DropDocument();
  }
}

// Inside an MDI area the enclosing sub window carries the title, geometry and minimised state, so
// those calls must go to it and not to the inner widget.
QWidget* PlayListViewFrame::FrameWindow() {
  if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) return sub;
  return this;
}

namespace {
// One store serves every frame; it is made on first use and has empty functions until
// SetPlacementStore is called.
PlayListViewFrame::PlacementStore& Store() {
  static PlayListViewFrame::PlacementStore store;
  return store;
}
}  // namespace

void PlayListViewFrame::SetPlacementStore(PlacementStore store) { Store() = std::move(store); }

bool PlayListViewFrame::RestorePlacement() {
  QRect rect;
  // An empty rectangle is refused too, which covers a store that returns true without filling it
  // in.
  if (!Store().restore || !Store().restore(&rect) || rect.isEmpty()) return false;
  FrameWindow()->setGeometry(rect);
  return true;
}

void PlayListViewFrame::SavePlacement() {
  if (!Store().save) return;
  QWidget* frame = FrameWindow();
  Store().save(frame->geometry(), frame->isVisible());
}

void PlayListViewFrame::DockBottomLeft() {
  QWidget* frame = FrameWindow();
  frame->adjustSize();
  if (auto* sub = qobject_cast<QMdiSubWindow*>(frame)) {
    if (QMdiArea* area = sub->mdiArea()) {
      const QSize size = sub->size();
      // With a viewport 900 high and a window 300 high the top lands at 600. With a viewport of
      // only 200 the result of -100 is raised to 0, so the title bar stays in view.
      sub->move(0, std::max(area->viewport()->height() - size.height(), 0));
    }
  }
}

void PlayListViewFrame::SetTitle(const std::string& title) { FrameWindow()->setWindowTitle(QString::fromStdString(title)); }

void PlayListViewFrame::Minimise() { FrameWindow()->showMinimized(); }

void PlayListViewFrame::Close() {
  if (!m_released) SavePlacement();
  // Set before the window is closed below, so the closeEvent that follows accepts at once and does
  // not ask the document again.
  m_released = true;
  if (m_view) {
    m_view->GetDocument().onTitle = nullptr;
    m_view->GetDocument().askSave = nullptr;
  }
  m_view = nullptr;
  // The window on screen lets go of the playlist window before the view deletes it.
  delete m_dialogView;
  m_dialogView = nullptr;
  // When the close began in closeEvent the window is already closing, and that handler accepts the
  // event itself.
  if (!m_inClose) {
    QWidget* frame = FrameWindow();
    frame->setAttribute(Qt::WA_DeleteOnClose, true);
    frame->close();
  }
}

void PlayListViewFrame::closeEvent(QCloseEvent* event) {
  if (m_released) {
    event->accept();
    return;
  }
  CPlaylistDocTemplate* docTemplate = GetPlaylistDocTemplate();
  m_inClose = true;
  const bool closed = docTemplate ? docTemplate->CloseDocument() : true;
  m_inClose = false;
  // A refused close, such as Cancel at the save question, leaves the window open.
  if (closed) event->accept();
  else event->ignore();
}

CPlayListDoc* OpenPlaylistDocument(QMdiArea* area, const std::string& path) {
  static std::unique_ptr<CPlaylistDocTemplate> owned;
  static MessageHub* ownedHub = nullptr;
  CPlaylistDocTemplate* docTemplate = GetPlaylistDocTemplate();
  // A template made for an earlier message hub (a program run that ended in this process) is not used
  // again: its views would join a hub that is gone. One that still holds a document is let go unfreed.
  if (docTemplate != nullptr && docTemplate == owned.get() && ownedHub != GetMessageHub()) {
    SetPlaylistDocTemplate(nullptr);
    // Releasing first leaves the pointer empty, so the reset below has nothing to free.
    if (owned->GetDocument() != nullptr || owned->GetView() != nullptr) (void)owned.release();
    owned.reset();
    docTemplate = nullptr;
  }
  if (!docTemplate) {
    MessageHub* hub = GetMessageHub();
    if (!hub) return nullptr;
    owned = std::make_unique<CPlaylistDocTemplate>(*hub);
    ownedHub = hub;
    docTemplate = owned.get();
    SetPlaylistDocTemplate(docTemplate);
    docTemplate->stopPlaylist = [] {
      if (CPlayListRun* run = RunningPlayList()) run->OnStop();
    };
  }
  // Set again on each call because the function captures the area, which may differ from that of
  // the last call.
  docTemplate->createFrame = [area](CPlayListView& view) {
    auto* frame = new PlayListViewFrame(view);
    if (area) {
      QMdiSubWindow* sub = area->addSubWindow(frame);
      sub->setAttribute(Qt::WA_DeleteOnClose, true);
      sub->show();
    } else {
      frame->setAttribute(Qt::WA_DeleteOnClose, true);
      frame->show();
    }
  };
  CPlayListDoc* document = docTemplate->OpenDocumentFile(path);
  if (document) {
    if (CPlayListView* view = docTemplate->GetView()) {
      // The view knows its frame only by the interface, so another kind of frame is skipped here.
      if (auto* frame = dynamic_cast<PlayListViewFrame*>(view->GetFrame())) {
        frame->SetTitle(document->GetTitle());
        if (frame->DialogView()) frame->DialogView()->GridWidget()->setFocus();
      }
    }
  }
  return document;
}

}  // namespace kesto
