#pragma once
// The timeline window: the transition tabs, the frame ruler with its scroll arrows, and the rows with
// their timeboxes, over the Qt-free frame and view models. The program gives it the time display and
// the status bar through TimelineWindow::Services, and sends it the frame changes (OnFrameChange).

#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "document/TimelineFrame.h"
#include "document/TimelineView.h"

class QTabBar;
class QToolButton;

namespace kesto {

class CTimelineDoc;
class TimelineRuler;
class TimelineRows;

class TimelineWindow : public QWidget, public ITimelineFrameHost {
public:
  struct Services {
    std::function<void(int32_t frame, bool drag)> setCurrentFrame;
    std::function<int32_t()> currentFrame;
    std::function<void(const std::string&)> showStatus;
    std::function<void()> savePlacement;
    std::function<void()> repaintCanvas;
    // The scene-graph window follows the timeline's frame (its right edge at the timeline's left
    // edge, the timeline's top and height); none: nothing follows.
    std::function<void(const QRect& timelineFrame)> followSceneFrame;
  };

  TimelineWindow(CTimelineDoc* doc, Services services, float rate, QWidget* parent = nullptr);
  ~TimelineWindow() override;

  CTimelineFrame& Frame() { return *m_frame; }
  CTimelineView& View() { return *m_view; }
  // The frame-change message (0x806B): the frame follows the application's current frame.
  void OnFrameChange(int32_t frame, bool sliderOnly = false);
  void SetPlacementSaver(std::function<void()> save) { m_services.savePlacement = std::move(save); }
  // Re-reads the tabs and repaints (a new scene on the canvas).
  void Refresh();

  // ITimelineFrameHost.
  void SetCurrentFrame(int32_t frame, bool drag) override;
  int32_t GetCurrentFrame() const override;
  void ShowStatus(const std::string& text) override;
  bool IsCtrlHeld() const override;
  bool AskYesNo(const std::string& text, const std::string& title) override;
  bool AskPasteAttributes(AddTimelineOffset* options) override;
  void ShowMessage(const std::string& text) override;
  bool AskTransitionName(const std::string& oldName, std::string& newName) override;
  void RepaintCanvas() override;
  void Repaint() override;
  void TabsChanged() override { SyncTabs(); }
  void SavePlacement() override;
  void ModifyAnimationLength() override;

protected:
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

private:
  void SyncTabs();
  void Relayout();
  void FollowSceneFrame();

  CTimelineDoc* m_doc;
  Services m_services;
  std::unique_ptr<CTimelineFrame> m_frame;
  std::unique_ptr<CTimelineView> m_view;
  QTabBar* m_tabs = nullptr;
  TimelineRuler* m_ruler = nullptr;
  QToolButton* m_left = nullptr;
  QToolButton* m_right = nullptr;
  TimelineRows* m_rows = nullptr;
  bool m_syncing = false;
  bool m_following = false;  // a follow is under way: its own moves do not start another
};

}  // namespace kesto
