#pragma once
// The timeline window's frame: it docks the transition tab bar with the ruler, owns the mapping between
// frames and x positions that the view and every timebox use, draws the current-frame line and follows
// the application's current frame. The window messages of the frame (0x8069-0x8072) are the calls below.
// Qt-free: the window (document/ui) forwards to it and the host reaches the application.

#include <cstdint>
#include <string>

#include "document/AddTimelineOffset.h"
#include "document/TimelineBar.h"

namespace kesto {

class CSceneGraph;
class CTimelineDoc;
class CTimelineItem;
class CTimelineView;
class CUndoEvent;

class ITimelineFrameHost {
public:
  virtual ~ITimelineFrameHost() = default;
  // The application's time display with the frame as sender; drag: only the canvas follows.
  virtual void SetCurrentFrame(int32_t frame, bool drag) { (void)frame; (void)drag; }
  virtual int32_t GetCurrentFrame() const { return 0; }
  virtual void ShowStatus(const std::string& text) { (void)text; }
  virtual bool IsCtrlHeld() const { return false; }
  virtual bool AskYesNo(const std::string& text, const std::string& title) { (void)text; (void)title; return false; }
  virtual void ShowMessage(const std::string& text) { (void)text; }
  // The "Paste Attributes" dialog on the given fields; false on Cancel (without a window: its defaults).
  virtual bool AskPasteAttributes(AddTimelineOffset* options) {
    (void)options;
    return true;
  }
  // Without a window of its own: the program's rename and add dialogs (SetTimelineTransitionDialogs).
  virtual bool AskTransitionName(const std::string& oldName, std::string& newName);
  virtual IAddTransitionDialog* GetAddTransitionDialog();
  virtual void RepaintCanvas() {}
  // The window repaints (the line moved, rows changed).
  virtual void Repaint() {}
  // The transition tabs changed (a scene loaded, a transition added or activated).
  virtual void TabsChanged() {}
  // The main frame saves the window's placement under "Time Line".
  virtual void SavePlacement() {}
  virtual void ModifyAnimationLength() {}
};

// The program's add-transition dialog and rename question for the timeline's transition commands; both
// absent: the commands do nothing.
using TransitionRenameAsker = bool (*)(const std::string& oldName, std::string& newName);
void SetTimelineTransitionDialogs(IAddTransitionDialog* add, TransitionRenameAsker rename);
// The add-transition dialog installed above (null: none), for every frame that carries the tab bar.
IAddTransitionDialog* TimelineAddTransitionDialog();
// The program's hot-key and GPI dialog of a transition, offered on the timeline's tab menu; false when
// none is installed or it was cancelled.
using TransitionHotkeyEditor = bool (*)(CSceneGraph& scene, const std::string& name);
void SetTimelineTransitionHotkeyEditor(TransitionHotkeyEditor editor);
bool HasTimelineTransitionHotkeyEditor();
bool EditTimelineTransitionHotkey(CSceneGraph& scene, const std::string& name);

class CTimelineFrame : public ITimeSliderHost, public ITimelineBarHost {
public:
  CTimelineFrame(CTimelineDoc* doc, ITimelineFrameHost* host);
  ~CTimelineFrame() override;
  CTimelineFrame(const CTimelineFrame&) = delete;
  CTimelineFrame& operator=(const CTimelineFrame&) = delete;

  // Creation: the ruler at 0, the rate of the time display, the first frame change and the tab list.
  void Create(int32_t currentFrame, float rate);
  // The close: the placement is saved first.
  void Close();

  CTimelineDoc* GetDocument() const { return m_doc; }
  CTimelineBar& Bar() { return m_bar; }
  CTimeSlider& Ruler() { return m_bar.Ruler(); }
  const CTimeSlider& Ruler() const { return m_bar.Ruler(); }
  void SetView(CTimelineView* view) { m_view = view; }
  CTimelineView* GetView() const { return m_view; }
  ITimelineFrameHost* Host() const { return m_host; }

  bool IsReady() const { return m_ready; }
  void SetReady(bool ready) { m_ready = ready; }
  std::string GetTitle() const;

  // The layout: x0 where the timeboxes start, width the view's width.
  void RecalcLayout(int32_t x0, int32_t width, int32_t arrowWidth = 16, int32_t tabsHeight = 22);
  const TimelineBarLayout& BarLayout() const { return m_layout; }

  // 0x8069 .. 0x8072.
  int32_t GetRange(int32_t* min, int32_t* max) const;
  int32_t GetLineX() const override { return m_ready ? m_lineX : 0; }
  int32_t OnFrameChange(bool sliderOnly, int32_t frame);
  int32_t FrameToX(int32_t frame) const;
  int32_t XToFrame(int32_t x) const;
  const float* SetFrameRate(const float* rate);
  int32_t SetCoarseZoom(bool on);
  bool IsCoarseZoom() const { return m_ready && m_coarse; }
  float GetFrameRate() const { return m_rate; }

  // For the timeboxes.
  void SelectTimebox(CTimelineItem* item);
  void KeyChanged(CTimelineItem* item);
  void PushUndo(CUndoEvent* event);
  void RebuildCurrentMotionPath();
  void ShowStatus(const std::string& text);
  bool IsCtrlHeld() const { return m_host && m_host->IsCtrlHeld(); }

  // ITimeSliderHost and ITimelineBarHost.
  void SetCurrentFrame(int32_t frame, bool dragStep) override;
  void SetCurrentFrame(int32_t frame) override { SetCurrentFrame(frame, false); }
  int32_t GetCurrentFrame() const override;
  void OnSliderFrameChange(int32_t frame) override { OnFrameChange(false, frame); }
  void OnCoarseZoom(bool coarse) override { SetCoarseZoom(coarse); }
  int32_t GetLastOutFrame() const override;
  void ModifyAnimationLength() override;
  CSceneGraph* GetSceneGraph() const override;
  bool AskTransitionName(const std::string& oldName, std::string& newName) override;
  IAddTransitionDialog* GetAddTransitionDialog() override;
  void ShowMessage(const std::string& text) override;
  void RepaintCanvas() override;
  void TabsChanged() override {
    if (m_host) m_host->TabsChanged();
  }

private:
  CTimelineDoc* m_doc;
  ITimelineFrameHost* m_host;
  CTimelineView* m_view = nullptr;
  CTimelineBar m_bar;
  TimelineBarLayout m_layout{};
  int32_t m_lineX = 0;
  int32_t m_knownMin = 0;
  int32_t m_knownMax = 240;
  bool m_ready = true;
  bool m_coarse = false;
  bool m_restoring = false;
  float m_rate = 29.97f;
};

}  // namespace kesto
