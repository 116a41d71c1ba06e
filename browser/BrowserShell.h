#pragma once
// What the browser reaches of the application object and its main frame when the window's own host
// does not say: the documents its font styles go to, the program's folder, the frame's asset folders,
// stored paths, status line and message receiver. The program installs its shell at start-up; without
// it every member answers as a program without an application object (no documents, no frame).

#include <string>
#include <vector>

#include "platform/MessageHub.h"

namespace kesto {

class CStyleDoc;
class CTimelineDoc;
class Paths;

class IBrowserShell {
public:
  virtual ~IBrowserShell() = default;
  // The scene document the program has active, and the properties window's style document.
  virtual CTimelineDoc* ActiveSceneDocument() { return nullptr; }
  virtual CStyleDoc* StyleDocument() { return nullptr; }
  virtual std::string ProgramFolder() { return {}; }
  // The main frame's messages and images folders; empty without the frame.
  virtual std::vector<std::string> AssetFolders() { return {}; }
  // The main frame's stored-path mapping; null without the frame.
  virtual const Paths* StoredPaths() { return nullptr; }
  // The main frame's status line; nothing without the frame.
  virtual void SetStatusText(const std::string& text) { (void)text; }
  // Where the main frame's private messages go; a null hub without the frame.
  virtual MessageHub* FrameHub() { return nullptr; }
  virtual ReceiverId FrameReceiver() { return 0; }
};

// Not owned; null takes the shell out.
void SetBrowserShell(IBrowserShell* shell);
IBrowserShell& GetBrowserShell();  // a program without an application object when none is installed

}  // namespace kesto
