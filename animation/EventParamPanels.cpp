/*
 * Holds the state and actions behind the panels that edit playback events. Setup copies an event's
 * values into its panel, and text and option edits change the panel's copy and then the event
 * under its scene's render lock. In the two list panels the button's caption is the state:
 * selecting in a list sets it to add or remove, and ClickButton reads it, records a script line,
 * changes the event and selects a nearby row.
 */
#include "animation/EventParamPanels.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "animation/ClockGpi.h"
#include "animation/ClockGpiManager.h"
#include "animation/GpiPin.h"
#include "animation/PlaybackEvents.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "scene/SceneServices.h"
#include "scene/TransformEvent.h"

namespace kesto {

namespace {

// The event's scene render lock: the play thread fires events under it.
std::unique_lock<std::recursive_mutex> LockEventScene(const CPlaybackEventBase* event) {
  // Without an event, node or scene graph the returned lock holds nothing and the caller goes on
  // unlocked. The mutex is recursive, so a thread that already holds it can lock again. Keep the
  // result in a named variable, or it unlocks at once.
  CNode* node = event != nullptr ? event->GetNode() : nullptr;
  auto* scene = node != nullptr ? dynamic_cast<CSceneGraph*>(node->GetScene()) : nullptr;
  if (scene == nullptr) return {};
  return std::unique_lock<std::recursive_mutex>(scene->RenderLock());
}

// Pads to two characters, so 1 becomes " 1"; the GPI panel matches pins and finds its default row
// by this exact text.
std::string GpiText(int number) {
  char text[16];
  std::snprintf(text, sizeof text, "%2d", number);
  return text;
}

}  // namespace

// Only doubles inner quotes, a"b becoming a""b; the caller adds the outer ones.
std::string ScriptQuoted(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 2);
  for (char c : text) {
    if (c == '\r' || c == '\n') continue;  // a line break would end the script line
    if (c == '"') out += '"';
    out += c;
  }
  return out;
}

// The object prefix is added only while a macro is being recorded; otherwise the line is the bare
// call. A negative frame is written as 0.
std::string EventScriptLine(const CPlaybackEventBase& event, const std::string& call) {
  std::string line;
  if (IsMacroRecording()) {
    const int32_t frame = std::max<int32_t>(GetEventFrame(event), 0);
    char prefix[96];
    std::snprintf(prefix, sizeof prefix, "ActiveCanvas.Scene.ActiveTransition.GetEvent(%d, %d).",
                  int(event.GetTypeId()), int(frame));
    line = prefix;
  }
  return line + call + "\r\n";
}

void RecordEventScriptLine(const CPlaybackEventBase& event, const std::string& call) {
  // Passing the line as an argument to "%s" keeps a percent sign in a name from being read as a
  // format.
  RecordMacroLine("%s", EventScriptLine(event, call).c_str());
}

// ---- Activation ----

void CActivateEventParamsDlg::Setup(CPBEActivation* event, CSceneGraph* scene) {
  m_event = event;
  m_scene = scene;
  m_active.clear();
  m_available.clear();
  m_availableRow = m_activeRow = -1;
  m_button.clear();
  if (event == nullptr) return;
  {
    auto lock = LockEventScene(event);
    m_active = event->Transitions();
  }
  if (scene == nullptr || scene->GetTransitions() == nullptr) return;
  // Available means in the scene but not yet on the event. This list is sorted, while the active
  // one keeps the event's order.
  for (const auto& [name, transition] : scene->GetTransitions()->Events()) {
    (void)transition;
    if (std::find(m_active.begin(), m_active.end(), name) == m_active.end()) m_available.push_back(name);
  }
  std::sort(m_available.begin(), m_available.end());
}

void CActivateEventParamsDlg::SelectAvailable(int row) {
  // A row out of range becomes -1, yet the button still switches to this list as long as the list
  // has entries.
  m_availableRow = row >= 0 && row < int(m_available.size()) ? row : -1;
  m_button = m_available.empty() ? std::string() : kPanelAddText;
}

void CActivateEventParamsDlg::SelectActive(int row) {
  m_activeRow = row >= 0 && row < int(m_active.size()) ? row : -1;
  m_button = m_active.empty() ? std::string() : kPanelRemoveText;
}

void CActivateEventParamsDlg::ClickButton() {
  if (m_event == nullptr) return;
  const bool adding = m_button == kPanelAddText;
  if (!adding && m_button != kPanelRemoveText) return;
  const int row = adding ? m_availableRow : m_activeRow;
  const std::vector<std::string>& from = adding ? m_available : m_active;
  if (row < 0 || row >= int(from.size())) return;
  // Copied, because Setup rebuilds the list that the name comes from.
  const std::string name = from[size_t(row)];
  RecordEventScriptLine(*m_event, std::string("SetParam \"") + (adding ? "Add" : "Del") + ".Activation\", \"" +
                                      ScriptQuoted(name) + "\"");
  {
    auto lock = LockEventScene(m_event);
    if (adding)
      m_event->AddTransition(name);
    else
      m_event->RemoveTransition(name);
  }
  Setup(m_event, m_scene);
  const std::vector<std::string>& list = adding ? m_available : m_active;
  if (list.empty()) return;
  // Setup cleared the selection. Taking row 2 out of three leaves rows 0 and 1, so the selection
  // falls back to row 1.
  const int keep = std::min(row, int(list.size()) - 1);
  if (adding)
    SelectAvailable(keep);
  else
    SelectActive(keep);
}

// ---- Activation (External) ----

void CActivateGblEventParamsDlg::Setup(CPBEGlobalActivation* event) {
  // A null event only detaches the panel: the fields keep their earlier values, and later edits
  // then change just the panel.
  m_event = event;
  if (event == nullptr) return;
  auto lock = LockEventScene(event);
  m_transition = event->transition;
  m_description = event->description;
  m_descriptionMatch = event->descriptionMatch;
  m_transitionMatch = event->transitionMatch;
  m_allChannels = event->allChannels;
  m_descriptionEnabled = !m_description.empty();
  m_transitionEnabled = !m_transition.empty();
}

void CActivateGblEventParamsDlg::EditDescription(const std::string& text) {
  m_description = text;
  m_descriptionEnabled = !text.empty();
  if (m_event == nullptr) return;
  auto lock = LockEventScene(m_event);
  m_event->description = text;
}

void CActivateGblEventParamsDlg::EditTransition(const std::string& text) {
  m_transition = text;
  m_transitionEnabled = !text.empty();
  if (m_event == nullptr) return;
  auto lock = LockEventScene(m_event);
  m_event->transition = text;
}

void CActivateGblEventParamsDlg::SetDescriptionMatch(int32_t match) {
  // Values outside 0 to 3 are ignored, and panel and event stay as they were.
  if (match < 0 || match > 3) return;
  m_descriptionMatch = match;
  if (m_event == nullptr) return;
  auto lock = LockEventScene(m_event);
  m_event->descriptionMatch = match;
}

void CActivateGblEventParamsDlg::SetTransitionMatch(int32_t match) {
  if (match < 0 || match > 3) return;
  m_transitionMatch = match;
  if (m_event == nullptr) return;
  auto lock = LockEventScene(m_event);
  m_event->transitionMatch = match;
}

void CActivateGblEventParamsDlg::SetAllChannels(bool all) {
  m_allChannels = all;
  if (m_event == nullptr) return;
  auto lock = LockEventScene(m_event);
  m_event->allChannels = all;
}

// ---- Macro ----

void CEventMacroParamsDlg::Setup(CPBEMacro* event) {
  m_event = event;
  if (event == nullptr) return;
  {
    auto lock = LockEventScene(event);
    m_text = event->code;
  }
  // Raised so that long code fits; Setup never lowers it again, even for a later, shorter event.
  if (m_text.size() > size_t(m_limit)) m_limit = kRaisedLimit;
  // The placeholder goes into the panel only; Setup leaves the event's code empty.
  if (m_text.empty()) m_text = kEmptyText;
}

void CEventMacroParamsDlg::EditText(const std::string& text) {
  m_text = text;
  if (m_event == nullptr) return;
  auto lock = LockEventScene(m_event);
  m_event->code = text;
}

// ---- GPI Out ----

void CEventGPIOutParamsDlg::Setup(CPBEGPIOut* event) {
  m_event = event;
  m_available.clear();
  m_active.clear();
  m_availableRow = m_activeRow = -1;
  m_button.clear();
  if (IClockGpiManager* manager = GetClockGpiManager()) {
    for (int d = 0; d < manager->GetDeviceCount(); ++d) {
      for (int i = 0; i < manager->GetDevicePinCount(d); ++i)
        if (CGpiPin* pin = manager->GetDevicePin(d, i); pin != nullptr && pin->number != kGpiUnnumbered)
          m_available.push_back({GpiText(pin->number), pin});
    }
  }
  if (!m_available.empty()) {
    // Starts on the first row, or on a pin numbered 1 if there is one.
    m_availableRow = 0;
    for (size_t i = 0; i < m_available.size(); ++i)
      if (m_available[i].text == " 1") m_availableRow = int(i);
    m_button = kPanelAddText;
  }
  if (event == nullptr) return;
  std::vector<CGpiPin*> pins;
  {
    auto lock = LockEventScene(event);
    pins = event->Pins();
  }
  // The event's pins move over by their number; pins the manager no longer knows show in neither list.
  for (CGpiPin* pin : pins) {
    if (pin == nullptr) continue;
    const std::string text = GpiText(pin->number);
    auto found = std::find_if(m_available.begin(), m_available.end(), [&](const Item& item) { return item.text == text; });
    if (found == m_available.end()) continue;
    m_active.push_back(*found);
    m_available.erase(found);
  }
  // Moving pins out shortens the list, so a default row past its end goes back to the first, or to
  // -1 if none is left.
  if (m_availableRow >= int(m_available.size())) m_availableRow = m_available.empty() ? -1 : 0;
}

std::string CEventGPIOutParamsDlg::ModeText() const {
  const int32_t mode = m_event != nullptr ? m_event->mode : 0;
  // Any mode but kLow and kHigh reads as Pulse.
  return mode == CPBEGPIOut::kLow ? "Low" : mode == CPBEGPIOut::kHigh ? "High" : "Pulse";
}

void CEventGPIOutParamsDlg::SelectAvailable(int row) {
  m_availableRow = row >= 0 && row < int(m_available.size()) ? row : -1;
  m_button = m_available.empty() ? std::string() : kPanelAddText;
}

void CEventGPIOutParamsDlg::SelectActive(int row) {
  m_activeRow = row >= 0 && row < int(m_active.size()) ? row : -1;
  m_button = m_active.empty() ? std::string() : kPanelRemoveText;
}

void CEventGPIOutParamsDlg::ClickButton() {
  if (m_event == nullptr) return;
  const bool adding = m_button == kPanelAddText;
  if (!adding && m_button != kPanelRemoveText) return;
  // Unlike in the activation panel, items move straight between the lists without another Setup,
  // and a moved pin goes to the end of the other list.
  std::vector<Item>& from = adding ? m_available : m_active;
  std::vector<Item>& to = adding ? m_active : m_available;
  const int row = adding ? m_availableRow : m_activeRow;
  if (row < 0 || row >= int(from.size())) return;
  const Item item = from[size_t(row)];
  const int number = item.pin != nullptr ? int(item.pin->number) : 0;
  RecordEventScriptLine(*m_event, std::string("SetParam \"") + (adding ? "Add" : "Del") + ".GPIOut\", " +
                                      std::to_string(number));
  if (number == 0) return;  // recorded, but nothing moves
  {
    auto lock = LockEventScene(m_event);
    if (adding)
      m_event->AddPin(item.pin);
    else
      m_event->RemovePin(item.pin);
  }
  from.erase(from.begin() + row);
  to.push_back(item);
  // An emptied list gives row -1, for which the select method clears both the row and the caption.
  if (adding)
    SelectAvailable(std::min(row, int(from.size()) - 1));
  else
    SelectActive(std::min(row, int(from.size()) - 1));
}

// ---- Frame Notify ----

void CEventFrameNotifyParamsDlg::Setup(CPBEFrameNotify* event) {
  m_text = event != nullptr ? std::to_string(event->NotificationId()) : std::string();
}

}  // namespace kesto
