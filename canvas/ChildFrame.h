#pragma once
// The canvas frame: a CFBFrame with the canvas's transport bar, message-number bar, view-angle toolbar
// and effects bar, which honours the operator's lock on the canvas's size and position. The bars are
// models (buttons, docking row, size); the Qt frame shows them.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "canvas/FBFrame.h"
#include "platform/CommandTarget.h"
#include "platform/WinTypes.h"
#include "playout/TransportCtrl.h"

namespace kesto {

class CFrameBuffer;

class CMessageNumber : public CControlBar {
public:
  static constexpr UINT kBarId = 33081;  // "Message Number"
  CMessageNumber();
  // The number shown (the document's message number, the next-free search's result).
  void SetNumber(int32_t number) { m_number = number; }
  int32_t GetNumber() const { return m_number; }
  // A left button press on the bar starts a drag; the next position change asks the canvas view to
  // lay its child frame out again on its next resize (true then) and clears the mark.
  void OnLButtonDown() { m_clicked = true; }
  bool OnWindowPosChanged() {
    const bool relayout = m_clicked;
    m_clicked = false;
    return relayout;
  }
  bool IsClicked() const { return m_clicked; }

private:
  int32_t m_number = 0;
  bool m_clicked = false;
};

class CViewAngleCtrl : public CControlBar {
public:
  static constexpr UINT kBarId = 33082;
  CViewAngleCtrl() : CControlBar(kBarId) {}
};

// What the effects bar does with its list of effect files.
class IEffectsBarActions {
public:
  virtual ~IEffectsBarActions() = default;
  virtual std::vector<std::string> ListEffectFiles() { return {}; }
  // Plays an effect to air.
  virtual void PlayEffect(const std::string& effect) { (void)effect; }
};

class CReadEffectsDlg : public CControlBar {
public:
  static constexpr UINT kBarId = 33075;  // "Read Effects"
  CReadEffectsDlg() : CControlBar(kBarId) {}
  void SetActions(IEffectsBarActions* actions) { m_actions = actions; }
  void RefreshList();
  // Plays the selected effect to air; false when none is selected.
  bool PlaySelected();
  const std::vector<std::string>& Effects() const { return m_effects; }
  void Select(int32_t index) { m_selected = index; }
  int32_t Selected() const { return m_selected; }

private:
  IEffectsBarActions* m_actions = nullptr;
  std::vector<std::string> m_effects;
  int32_t m_selected = -1;
};

// A view that records commands as macro lines (the canvas).
class IMacroCommandRecorder {
public:
  virtual ~IMacroCommandRecorder() = default;
  virtual void RecordMacroCommand(UINT id, int32_t a, int32_t b) = 0;
};

// The window of a canvas frame: also loads and shows its bars.
class IChildFrameWindow : public IFrameWindow {
public:
  // The bars changed (created, docked, shown or resized).
  virtual void BarsChanged() {}
  // Loads the frame's saved bar layout of that name.
  virtual void LoadBarState(const std::string& name) { (void)name; }
};

// The five system metrics the frame reads when it is created.
struct FrameMetrics {
  int32_t captionHeight = 23;
  int32_t frameWidth = 4;
  int32_t frameHeight = 4;
  int32_t hScrollHeight = 17;
  int32_t vScrollWidth = 17;
};

class CChildFrame : public CFBFrame, public CCmdTarget {
public:
  // Commands the frame handles.
  static constexpr UINT kCmdNextFrame = 32906;
  static constexpr UINT kCmdFastForward = 32907;
  static constexpr UINT kCmdGoToEnd = 32908;
  static constexpr UINT kCmdGoToBeginning = 32910;
  static constexpr UINT kCmdFastReverse = 32911;
  static constexpr UINT kCmdPreviousFrame = 32912;
  static constexpr UINT kCmdTake = 2036;
  static constexpr UINT kCmdResetScroll = 1661;
  static constexpr UINT kCmdFrontView = 33040;
  static constexpr UINT kCmdLeftView = 33042;
  static constexpr UINT kCmdFourViews = 33043;
  static constexpr UINT kCmdTopView = 33044;
  static constexpr UINT kCmdPerspectiveView = 33046;
  static constexpr const char* kLockedText = "Size and Position of Canvas are Locked";
  static constexpr const char* kBarStateName = "ChildToolBar";

  CChildFrame();
  ~CChildFrame() override;

  bool PreCreateWindow(FrameCreateParams& cs) override;
  // The window must be an IChildFrameWindow.
  bool Create(IFrameWindow* window) override;
  void OnUpdateFrameTitle(bool addToTitle) override;
  bool OnSysCommand(UINT command) override;
  void OnSize(UINT type, int32_t cx, int32_t cy);
  // The status text of a command.
  std::string GetMessageString(UINT id) const;
  // Runs one of the frame's commands through its command table; false for commands it does not handle.
  bool OnCommand(UINT id) { return OnCmdMsg(id, CN_COMMAND, nullptr); }
  using CCmdTarget::OnCommand;
  void RefreshEffectsBar();
  // Shows or hides a control bar by id; false when the frame has no such bar.
  bool OnBarCheck(UINT id);

  // The channel's second caption (kinds of channels may add one; empty for the base channel).
  virtual std::string GetSecondCaption(CFrameBuffer* channel) const {
    (void)channel;
    return {};
  }

  CTransportCtrl* GetTransportBar() const { return m_pTransportBar.get(); }
  CMessageNumber* GetMessageNumberBar() const { return m_pMessageNumberBar.get(); }
  CViewAngleCtrl* GetViewAngleBar() const { return m_pViewAngleBar.get(); }
  CReadEffectsDlg* GetEffectsBar() const { return m_pEffectsBar.get(); }
  const FrameMetrics& Metrics() const { return m_metrics; }
  // The actions the bars are created with (not owned; set before Create).
  void SetTransportActions(ITransportActions* actions) { m_transportActions = actions; }
  void SetEffectsActions(IEffectsBarActions* actions) { m_effectsActions = actions; }

protected:
  // Bar creation; a bar that cannot be made is none.
  virtual std::unique_ptr<CTransportCtrl> CreateTransportBar();
  virtual std::unique_ptr<CMessageNumber> CreateMessageNumberBar();
  virtual std::unique_ptr<CViewAngleCtrl> CreateViewAngleBar();
  virtual std::unique_ptr<CReadEffectsDlg> CreateEffectsBar();

  std::unique_ptr<CTransportCtrl> m_pTransportBar;
  std::unique_ptr<CMessageNumber> m_pMessageNumberBar;
  std::unique_ptr<CViewAngleCtrl> m_pViewAngleBar;
  std::unique_ptr<CReadEffectsDlg> m_pEffectsBar;
  FrameMetrics m_metrics;

private:
  void InstallCommandTable();
  void RecordCommand(UINT id);
  bool ActiveViewIsCanvas() const;
  void BarsChanged();
  void SetupViewAngleBar();
  IChildFrameWindow* ChildWindow() const;

  ITransportActions* m_transportActions = nullptr;
  IEffectsBarActions* m_effectsActions = nullptr;
};

// The system metrics of the desktop (fixed values standing in for the window system's).
FrameMetrics ReadFrameMetrics();

}  // namespace kesto
