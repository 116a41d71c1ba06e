#pragma once
// The parameter panels of the playback events that have parameters (Activation, Activation (External),
// Macro, GPI Out, Frame Notify). The events page shows the panel of the event selected in its "Active
// Events" list; each panel edits its event at once (there is no OK or Cancel for event parameters). The
// Activation and GPI Out panels echo each change as a line of script. Models only: the Qt views in ui/
// show them.

#include <cstdint>
#include <string>
#include <vector>

namespace kesto {

class CGpiPin;
class CPBEActivation;
class CPBEFrameNotify;
class CPBEGlobalActivation;
class CPBEGPIOut;
class CPBEMacro;
class CPlaybackEventBase;
class CSceneGraph;

// The button between a panel's two lists: hidden (empty text), "&Add >>" or "<< &Remove".
inline constexpr const char* kPanelAddText = "&Add >>";
inline constexpr const char* kPanelRemoveText = "<< &Remove";

// "ActiveCanvas.Scene.ActiveTransition.GetEvent(type, frame)." while the macro recorder records, then the
// call; the names inside are script literals (a quote doubled).
std::string EventScriptLine(const CPlaybackEventBase& event, const std::string& call);
// Hands the line to the macro recorder.
void RecordEventScriptLine(const CPlaybackEventBase& event, const std::string& call);
std::string ScriptQuoted(const std::string& text);

class CActivateEventParamsDlg {
public:
  static constexpr int32_t kDialogId = 10003;
  // The scene gives the transitions on offer; without one only the event's own list is filled.
  void Setup(CPBEActivation* event, CSceneGraph* scene);
  void SelectAvailable(int row);
  void SelectActive(int row);
  void ClickButton();

  const std::vector<std::string>& Available() const { return m_available; }
  const std::vector<std::string>& Active() const { return m_active; }
  int AvailableSelection() const { return m_availableRow; }
  int ActiveSelection() const { return m_activeRow; }
  const std::string& ButtonText() const { return m_button; }
  CPBEActivation* Event() const { return m_event; }

private:
  CPBEActivation* m_event = nullptr;
  CSceneGraph* m_scene = nullptr;
  std::vector<std::string> m_available;  // sorted
  std::vector<std::string> m_active;
  int m_availableRow = -1, m_activeRow = -1;
  std::string m_button;
};

class CActivateGblEventParamsDlg {
public:
  static constexpr int32_t kDialogId = 10027;
  void Setup(CPBEGlobalActivation* event);
  void EditDescription(const std::string& text);
  void EditTransition(const std::string& text);
  void SetDescriptionMatch(int32_t match);  // 0 exact, 1 begins with, 2 ends with, 3 contains
  void SetTransitionMatch(int32_t match);
  void SetAllChannels(bool all);  // "All FrameBuffers"

  const std::string& Description() const { return m_description; }
  const std::string& Transition() const { return m_transition; }
  int32_t DescriptionMatch() const { return m_descriptionMatch; }
  int32_t TransitionMatch() const { return m_transitionMatch; }
  bool AllChannels() const { return m_allChannels; }
  bool DescriptionRadiosEnabled() const { return m_descriptionEnabled; }
  bool TransitionRadiosEnabled() const { return m_transitionEnabled; }
  CPBEGlobalActivation* Event() const { return m_event; }

private:
  CPBEGlobalActivation* m_event = nullptr;
  std::string m_description, m_transition;
  int32_t m_descriptionMatch = 0, m_transitionMatch = 0;
  bool m_allChannels = false;
  bool m_descriptionEnabled = true, m_transitionEnabled = true;
};

class CEventMacroParamsDlg {
public:
  static constexpr int32_t kDialogId = 10054;
  static constexpr int32_t kDefaultLimit = 65536;
  static constexpr int32_t kRaisedLimit = 2147483646;
  static constexpr const char* kEmptyText =
      "'*** Enter your Macro Code here. \n'*** Use Ctrl-Enter for linefeeds.";
  void Setup(CPBEMacro* event);
  // Every change and the loss of focus store the whole text as the event's code.
  void EditText(const std::string& text);
  void LimitReached() { m_limit = kRaisedLimit; }
  const std::string& Text() const { return m_text; }
  int32_t TextLimit() const { return m_limit; }
  CPBEMacro* Event() const { return m_event; }

private:
  CPBEMacro* m_event = nullptr;
  std::string m_text;
  int32_t m_limit = kDefaultLimit;
};

class CEventGPIOutParamsDlg {
public:
  static constexpr int32_t kDialogId = 10057;
  struct Item {
    std::string text;  // "%2d"
    CGpiPin* pin;
  };
  // The GPIs come from the GPI manager that clocks and events use.
  void Setup(CPBEGPIOut* event);
  void SelectAvailable(int row);
  void SelectActive(int row);
  void ClickButton();

  const std::vector<Item>& Available() const { return m_available; }
  const std::vector<Item>& Active() const { return m_active; }
  int AvailableSelection() const { return m_availableRow; }
  int ActiveSelection() const { return m_activeRow; }
  const std::string& ButtonText() const { return m_button; }
  // "Pulse", "Low" or "High" by the event's output mode.
  std::string ModeText() const;
  CPBEGPIOut* Event() const { return m_event; }

private:
  CPBEGPIOut* m_event = nullptr;
  std::vector<Item> m_available, m_active;
  int m_availableRow = -1, m_activeRow = -1;
  std::string m_button;
};

class CEventFrameNotifyParamsDlg {
public:
  static constexpr int32_t kDialogId = 10062;
  void Setup(CPBEFrameNotify* event);
  const std::string& IdText() const { return m_text; }

private:
  std::string m_text;
};

}  // namespace kesto
