#pragma once
// The main frame's node tools in the program: "Export Se&lected Nodes" writes the selected nodes of the
// canvas scene to a node object file (".kqn") through the file dialog with the check box "Export all
// Transitions", and the transition chooser pop-up whose hover previews each transition on the canvas.

#include <string>

class QWidget;

namespace kesto {

class CMainFrame;
class CNode;
class CTimelineDoc;
class MainWindow;

inline constexpr const char* kExportNodesText = "Export Se&lected Nodes...";

// A node object file: the byte 2, then the document's record of its selected nodes. False with the
// reason in `error` when the file cannot be written or nothing is selected.
bool ExportNodeObjectFile(CTimelineDoc& doc, const std::string& path, bool allTransitions, std::string* error);
// The File menu command.
void InstallNodeExportCommand(MainWindow& window);
// The transition pop-up beside `parent` over the node's transitions; hovering a name makes it the
// node's active transition and shows the node's in-frame on the canvas. The chosen name ("Default"
// when the pop-up closed without a click).
std::string ChooseNodeTransition(CNode* node, QWidget* parent);

}  // namespace kesto
