#pragma once
// The program's interactive-TV and HTML windows: the "ITV Event Control" window, where fired events go
// and which sends them to the event target; HTML browser windows, plain and interactive-TV previews
// that follow the timeline; node files imported into the scene; and the element's link to all of it.

#include <QMetaObject>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "control/ITVEventView.h"
#include "elements/ITVEventPrimitive.h"

class QMdiSubWindow;

namespace kesto {

class CHTMLBrowserFrame;
class ITVEventWindow;
class MainWindow;

class ProgramITV : public IITVEventHost, public IITVEventShell {
public:
  explicit ProgramITV(MainWindow& window);
  ~ProgramITV() override;
  ProgramITV(const ProgramITV&) = delete;
  ProgramITV& operator=(const ProgramITV&) = delete;

  // The "ITV Event Control" window, opened when there is none.
  ITVEventWindow* OpenEventWindow();
  QMdiSubWindow* EventFrame() const;
  ITVEventWindow* EventWindow() const;
  // The first interactive-TV preview window; with `create` a new one on "about:blank" when there is none.
  CHTMLBrowserFrame* GetHtmlBrowserDoc(bool create);
  // A plain browser window on the page.
  CHTMLBrowserFrame* OpenHtmlPage(const std::string& path);
  std::vector<CHTMLBrowserFrame*> HtmlWindows() const;
  // A node object file's nodes into the canvas scene; false when it is not one or cannot be read.
  bool ImportNodeFile(const std::string& path);
  // The layout's records of these windows: "ITV Event" "Visible" and "HtmlView%d" with "HTMLViews" "Count".
  void SaveLayout() const;
  // The stored HTML windows open again (those already open first close).
  void RestoreHtmlViews(int count);

  // IITVEventHost (any thread)
  ReceiverId FindEventView() override { return m_eventView.load(); }
  bool IsSoapEnabled() override { return CITVEventView::IsSoapEnabled(); }
  double GetFramesPerSecond() override { return m_framesPerSecond.load(); }
  void ShowEvent(const CITVEvent& event) override;

  // IITVEventShell (user-interface thread)
  void ShowPreview(const std::string& address) override;
  int AskTransmit() override;
  void StopPlayback() override;
  CNode* FindOrCreateEventNode(int32_t* frame) override;
  void NotifyViews(int32_t hint) override;

private:
  CHTMLBrowserFrame* OpenBrowser(bool itv);
  CITVEventPrimitive* FindEventElement() const;

  MainWindow& m_window;
  // The event window's end clears m_eventView; let go when this goes first (the main window, and the
  // event window in it, outlive it at exit).
  QMetaObject::Connection m_eventWindowGone;
  std::atomic<ReceiverId> m_eventView{0};
  std::atomic<double> m_framesPerSecond{29.97};
};

// The program's instance (none before the main window is made).
ProgramITV* GetProgramITV();

}  // namespace kesto
