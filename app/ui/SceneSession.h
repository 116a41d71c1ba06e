#pragma once
// The one open scene document of the program with what hangs on it: its canvas view, the links the main
// frame's handlers reach them through, the DVI output channel when the board set-up asks for one, and the
// memory output that stands in for a board where none was found. The main window makes one for the first document (and for New Canvas when none is open) and
// shows its canvas; closing it takes everything down in order: the channels stop while their output
// still drains, then the canvas's window goes, then the view, then the document.

#include <functional>
#include <memory>

#include "app/ui/CanvasViewLink.h"
#include "app/ui/MemoryOutput.h"
#include "app/ui/PreviewClone.h"
#include "app/ui/ProgramHosts.h"
#include "app/ui/ProgramRecordHost.h"
#include "app/ui/SceneLinks.h"

namespace kesto {

class CFrameBufferMgr;
class CMfcglView;
class CTimelineDoc;

class SceneSession {
public:
  explicit SceneSession(ProgramHosts& hosts);
  ~SceneSession();
  SceneSession(const SceneSession&) = delete;
  SceneSession& operator=(const SceneSession&) = delete;

  // False when another scene document is open (the document has said so).
  bool IsOpen() const { return m_open; }

  // Creates the canvas in its window (the view's creation runs board discovery), adds the memory
  // output when no output channel was found, and runs the first update. False when the view cannot
  // draw; the document stays open without a canvas then.
  // `createInWindow` runs the view's window creation in its window (0 on success, as WM_CREATE).
  bool CreateCanvas(const std::function<int(CMfcglView&)>& createInWindow, CanvasWindowHooks hooks);
  // Closes the document: its channels stop (their scenes go with the canvas's context current) while
  // the output still drains, then the canvas lets go of its context while its window exists
  // (`detachWindow` detaches the view from its window; without one the view is destroyed here).
  void Close(const std::function<void()>& detachWindow = {});
  bool IsClosed() const { return m_closed; }

  CTimelineDoc& Document() const { return *m_document; }
  DocumentLink& DocumentAccess() { return *m_documentLink; }
  CMfcglView* Canvas() const { return m_canvasCreated ? m_view.get() : nullptr; }
  ICanvasLink* Link() const { return m_link.get(); }
  MemoryOutput* Output() const { return m_output.get(); }
  PreviewClone* Clone() const { return m_clone.get(); }
  ProgramDocumentHost& DocumentHost() { return m_documentHost; }
  // Opens the canvas's preview clone at its stored placement, or closes it (the preference
  // "CLONE PREVIEW" when the canvas opens and after the preferences change).
  void ShowPreviewClone(bool show);

private:
  void AddDviOutput(CFrameBufferMgr& manager);

  ProgramHosts& m_hosts;
  ProgramDocumentHost m_documentHost;
  std::unique_ptr<CTimelineDoc> m_document;
  std::unique_ptr<ProgramRecordHost> m_recordHost;
  std::unique_ptr<DocumentLink> m_documentLink;
  std::unique_ptr<CMfcglView> m_view;
  std::unique_ptr<PreviewClone> m_clone;  // the canvas's preview clone, while the preference asks for it
  std::unique_ptr<CanvasViewLink> m_link;
  std::unique_ptr<MemoryOutput> m_output;
  bool m_open = false;
  bool m_canvasCreated = false;
  bool m_closed = false;
};

}  // namespace kesto
