#pragma once
// The "Events" page of the properties window: at the canvas's current frame, the loop that covers the
// frame, the pause keyed there and the playback events keyed there, for the events object of the active
// transition. Loop and pause edits stay in the page's fields and are reported to the sheet with the id of
// the parameter concerned (message 1128); the sheet keys them with undo and loads the page again.
// Playback events are added and removed here directly through the events track. The page also lists the
// transition's events nodes, steps the canvas between an events node's keys and hosts the five event
// parameter panels. The model holds every rule; the Qt view in ui/ only shows it.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "animation/EventParamPanels.h"

namespace kesto {

class CNode;
class CNodeAnimation;
class CPlaybackEventBase;
class CSceneGraph;

// What the page asks of the program: the canvas, its document and the properties window.
class IEventsPageHost {
public:
  virtual ~IEventsPageHost() = default;
  virtual CSceneGraph* Scene() const = 0;
  virtual int32_t CurrentFrame() const = 0;
  // The scene's current node (its entry in "Event Nodes" is selected); none without one.
  virtual CNode* CurrentNode() const { return nullptr; }
  // The canvas goes to the frame.
  virtual void GoToFrame(int32_t frame) = 0;
  // The node joins the document's selection; the views hear hint 1.
  virtual void SelectNode(CNode* node) = 0;
  // The views hear hint 4 for the node.
  virtual void NotifyNodeAdded(CNode* node) = 0;
  // Message 1128 to the properties window with the parameter id.
  virtual void Report(int32_t id) = 0;
  // The ease of the pause key at the current frame as the properties window reports it (curve kinds 3
  // to 6); false without one.
  virtual bool GetPauseEase(int32_t& kind, int32_t& length) const = 0;
  // Kind 3 to 6 with its length, or cleared.
  virtual void SetPauseEase(int32_t kind, int32_t length) = 0;
  // "\"%s\" is not in transition \"%s\".  Add it?" with OK and Cancel.
  virtual bool AskOkCancel(const std::string& question) = 0;
};

class CEventsPage {
public:
  static constexpr int32_t kDialogId = 1592;
  static constexpr const char* kTitle = "Events";
  // Ids of the animation parameters the page reports.
  enum ReportId : int32_t { kReportLoopEnabled = 15, kReportLoopFrames = 19, kReportLoopIterations = 20,
                            kReportPauseEnabled = 21, kReportPauseType = 22, kReportPauseTimeout = 23 };
  static constexpr int32_t kMaxLoops = 50;

  explicit CEventsPage(IEventsPageHost* host);

  // ---- fields the properties window fills (and reads back after a report) ----
  bool loopEnabled = false;
  bool endless = false;
  int32_t loops = 0;
  int32_t startFrame = 0;
  int32_t endFrame = 0;
  int32_t pauseDelay = 0;
  int32_t pauseType = 1;       // 1 key press, 2 delay, 3 GPI, 4 replay
  int32_t pausePosition = 5;   // 0 no pause, 1 before the frame, 5 after it
  int32_t pauseGpi = 0;
  float frameRate = 30.0f;
  bool stepBackwards = false;

  // Data exchange towards the controls: the pause information and the event lists are shown again.
  void ShowFields();
  // Window message 32880: the new frame rate.
  void SetFrameRate(float rate) { frameRate = rate; }

  // ---- loops ----
  bool LoopCountEnabled() const { return !endless; }
  void ClickLoopEnabled(bool on);
  void ClickEndless(bool on);
  void SetLoops(int32_t count);  // the slider or the spin edit
  void SetStartFrame(int32_t frame);
  void SetEndFrame(int32_t frame);

  // ---- pauses ----
  void ClickPauseEnabled();
  // "Modify Pause": the pause dialog; false when it was cancelled.
  bool ModifyPause();
  bool PauseChecked() const { return pausePosition != 0; }
  bool ModifyPauseEnabled() const { return pausePosition != 0; }
  const std::string& PauseInformation() const { return m_pauseInfo; }
  void ShowPauseInformation(const std::string& given = std::string());

  // ---- next event, event nodes ----
  // An up-down step: backwards to the previous key of the selected events node, else to the next; the
  // canvas goes there when there is one. False when it stayed.
  bool StepEvent(bool backwards);
  void NewEventNode();
  void SelectEventNode(int row);
  struct NodeItem {
    std::string name;
    CNode* node;
  };
  const std::vector<NodeItem>& EventNodes() const { return m_nodes; }
  int EventNodeSelection() const { return m_nodeRow; }

  // ---- playback events ----
  void RefreshEventLists();
  const std::vector<std::string>& ActiveEvents() const { return m_active; }
  const std::vector<std::string>& AvailableEvents() const { return m_available; }
  int ActiveSelection() const { return m_activeRow; }
  int AvailableSelection() const { return m_availableRow; }
  void SelectActive(int row);
  void SelectAvailable(int row);
  // "&Add >>" adds the type chosen in "Available Events"; "<< &Remove" removes the chosen active one.
  void ClickAddRemove();
  const std::string& ButtonText() const { return m_button; }
  bool ButtonShown() const { return !m_button.empty(); }
  // The type whose panel shows (1, 3, 4, 5, 6), 0 for none.
  int32_t ShownPanel() const { return m_panel; }

  CActivateEventParamsDlg activationPanel;
  CActivateGblEventParamsDlg externalPanel;
  CEventMacroParamsDlg macroPanel;
  CEventGPIOutParamsDlg gpiPanel;
  CEventFrameNotifyParamsDlg notifyPanel;

  // A listener the view sets: the lists or panels changed.
  void SetChangeListener(std::function<void()> listener) { m_changed = std::move(listener); }

private:
  CSceneGraph* Scene() const;
  std::string ActiveTransition() const;
  CNode* SelectedNode() const;
  // The events node an add or remove works on (made when the transition has none and `create`).
  CNode* ChooseEventsNode(bool create) const;
  CNodeAnimation* TransitionAnimation(CNode* node) const;
  CPlaybackEventBase* EventAt(CNode* node, int32_t type) const;
  void ShowPanel(CPlaybackEventBase* event);
  void Changed();

  IEventsPageHost* m_host;
  std::string m_pauseInfo;
  std::vector<NodeItem> m_nodes;
  int m_nodeRow = -1;
  std::vector<std::string> m_active, m_available;
  int m_activeRow = -1, m_availableRow = -1;
  std::string m_button;
  int32_t m_panel = 0;
  std::function<void()> m_changed;
};

}  // namespace kesto
