// The program's node export and transition chooser.

#include "app/ui/ProgramNodeTools.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>

#include <exception>

#include "app/MainFrame.h"
#include "app/ui/MainWindow.h"
#include "app/ui/SceneSession.h"
#include "canvas/MfcglView.h"
#include "document/TimelineDoc.h"
#include "document/TransitionList.h"
#include "document/ui/TransitionListPopup.h"
#include "platform/Archive.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"

namespace kesto {

bool ExportNodeObjectFile(CTimelineDoc& doc, const std::string& path, bool allTransitions, std::string* error) {
  // Callers may pass a null error pointer: the reason is then dropped and only the false result
  // remains.
  auto fail = [error](const std::string& text) {
    if (error) *error = text;
    return false;
  };
  if (path.empty()) return fail("No file name.");
  CSceneGraph* graph = doc.GetSceneGraph();
  // Both checks come before the stream is opened, so an empty selection does not touch a file
  // already at the path.
  if (!graph || doc.NextSceneNode(nullptr, nullptr) == nullptr) return fail("No nodes are selected.");
  try {
    FileStream stream(path, FileStream::write);
    Archive ar(stream, Archive::store);
    ar << BYTE(2);
    if (!doc.WriteSelectedNodes(ar, false, allTransitions)) return fail("The nodes could not be written to " + path);
    // The archive is flushed first because its bytes go into the stream. Doing both inside the try
    // turns an exception from a late write into a false result with its text.
    ar.Flush();
    stream.Flush();
  } catch (const std::exception& failure) {
    return fail(failure.what());
  }
  return true;
}

void InstallNodeExportCommand(MainWindow& window) {
  auto* action = new QAction(kExportNodesText, &window);
  action->setObjectName("ExportSelectedNodes");
  // The handler tests this pointer, which turns null when the window is destroyed.
  QPointer<MainWindow> main(&window);
  QObject::connect(action, &QAction::triggered, &window, [main] {
    SceneSession* session = main ? main->Session() : nullptr;
    if (!session) return;
    CMainFrame* frame = main->Model();
    CGenericFileDialog model(false, "kqn", "", "Node Objects (*.kqn)", frame && frame->GetExportAllTransitions() != 0,
                             "Export all Transitions");
    GenericFileDialog dialog(model, main);
    dialog.setWindowTitle("Export Selected Nodes");
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    // The check box is remembered only after the dialog is accepted, but before the export runs,
    // so the choice is kept even when the export then fails.
    if (frame) frame->SetExportAllTransitions(model.GetCheckState() ? 1 : 0);
    const std::string path = dialog.selectedFiles().first().toStdString();
    const bool all = model.GetCheckState();
    std::string error;
    if (!ExportNodeObjectFile(session->Document(), path, all, &error)) {
      QMessageBox::warning(main, "Kesto", QString::fromStdString(error));
      return;
    }
    // A macro recorded meanwhile repeats the export through the canvas's scene object.
    if (frame && frame->Messages().recordMacroLine)
      frame->Messages().recordMacroLine("ActiveCanvas.Scene.ExportNodes \"" + MacroQuoted(path) + "\", " +
                                        (all ? "True" : "False") + "\r\n");
  });
  QMenu* file = nullptr;
  // The loop does not stop at a match, so the last menu with this title wins. Without one, the
  // action is still added to the window itself below.
  for (QMenu* menu : window.menuBar()->findChildren<QMenu*>())
    if (menu->title() == "&File") file = menu;
  if (file) file->addAction(action);
  window.addAction(action);
}

std::string ChooseNodeTransition(CNode* node, QWidget* parent) {
  return TransitionListPopup::Choose(
      node,
      [](CNode* hovered) {
        // The canvas is looked up at each hover instead of being captured, so a canvas that closes
        // or changes while the pop-up is open leaves no stale pointer here.
        CMfcglView* canvas = GetActiveCanvasView();
        if (!canvas || !hovered) return;
        // The frame is set before the repaint is asked for, so the repaint shows the hovered
        // node's in-frame.
        canvas->SetChannelFrame(hovered->GetInFrame());
        canvas->Invalidate();
      },
      parent);
}

}  // namespace kesto
