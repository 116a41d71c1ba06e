/*
 * Holds the contents and rules of two transition dialogs, one for the name and one for the hot key
 * and GPI pin, apart from how they are shown. A caller fills a dialog object, hands it to the
 * installed runner function and copies the result back only if the runner accepts. Without a
 * runner each dialog counts as cancelled. Key input reaches the hot-key dialog through a watcher
 * that it registers while it has the key focus.
 */
#include "animation/TransitionDialogs.h"

#include <algorithm>
#include <cstdio>
#include <strings.h>

#include "animation/ClockGpi.h"
#include "animation/ClockGpiManager.h"
#include "animation/GpiPin.h"
#include "platform/KeyNames.h"
#include "platform/Prompt.h"
#include "scene/TransformEvent.h"

namespace kesto {

namespace {

// The order is shared with m_free: index i names the same special transition in both.
constexpr const char* kSpecialNames[4] = {"Effect In", "Effect Out", "Update In", "Update Out"};
AddEventDialogRunner g_addRunner = nullptr;
EventHotkeyDialogRunner g_hotkeyRunner = nullptr;

bool SameName(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

// Keys the capture lets through: Tab, Shift, Ctrl, Alt, Caps Lock, Esc, the Windows and application keys,
// Num Lock and Scroll Lock.
bool PassesThrough(int vk) {
  return vk == 9 || (vk >= 16 && vk <= 18) || vk == 20 || vk == 27 || (vk >= 91 && vk <= 93) || vk == 144 ||
         vk == 145;
}

}  // namespace

// ---- Add Transition ----

CDlgAddEvent::CDlgAddEvent(const AddTransitionRequest& request, bool rename)
    : m_rename(rename), m_reference(request.existingName) {
  m_free[0] = request.offerEffectIn;
  m_free[1] = request.offerEffectOut;
  m_free[2] = request.offerUpdateIn;
  m_free[3] = request.offerUpdateOut;
  // A rename starts from the old name and offers no list; an added transition starts from the
  // default name and lists the special names still free.
  if (rename) {
    text = request.name;
  } else {
    m_choices.push_back(kDefaultName);
    for (int i = 0; i < 4; ++i)
      if (m_free[i]) m_choices.push_back(kSpecialNames[i]);
    text = kDefaultName;
  }
}

CDlgAddEvent::CDlgAddEvent() : m_rename(false), m_reference("Default") {
  m_choices = {kDefaultName, kSpecialNames[0], kSpecialNames[1], kSpecialNames[2], kSpecialNames[3]};
}

bool CDlgAddEvent::OnOK() {
  m_refusal.clear();
  // An empty name becomes the default before the tests, so it can be refused like a typed one.
  // Names compare without regard to case: with Effect In not on offer, "effect in" is refused.
  if (text.empty()) text = kDefaultName;
  bool refused = SameName(text, m_reference);
  for (int i = 0; i < 4 && !refused; ++i) refused = !m_free[i] && SameName(text, kSpecialNames[i]);
  if (!refused) return true;
  char message[512];
  // snprintf cuts the message to the buffer, so a very long name only shortens the text.
  std::snprintf(message, sizeof message, "'%s' exists.   Please enter a different name.", text.c_str());
  m_refusal = message;
  AskUser(m_refusal, "", MB_OK);
  return false;
}

void CDlgAddEvent::Fill(AddTransitionRequest& request) const {
  request.name = text;
  // A rename leaves the request's selection flag as the caller set it.
  if (!m_rename) request.fromSelection = addSelected;
}

void SetAddEventDialogRunner(AddEventDialogRunner runner) { g_addRunner = runner; }

bool CAddTransitionRunner::Run(AddTransitionRequest& request) {
  CDlgAddEvent dialog(request, false);
  if (g_addRunner == nullptr || !g_addRunner(dialog)) return false;
  dialog.Fill(request);
  return true;
}

bool CAddTransitionRunner::AskRename(const std::string& oldName, std::string& newName) {
  AddTransitionRequest request;
  request.name = oldName;
  request.existingName = "Default";
  // With all four marked as on offer, OnOK refuses only the name "Default", in any case.
  request.offerEffectIn = request.offerEffectOut = request.offerUpdateIn = request.offerUpdateOut = true;
  CDlgAddEvent dialog(request, true);
  if (g_addRunner == nullptr || !g_addRunner(dialog)) return false;
  newName = dialog.text;
  return true;
}

// ---- the hot-key dialog ----

CDlgEventHotkey::CDlgEventHotkey(int32_t gpiNumber, uint32_t packed, const std::string& name)
    : gpi(gpiNumber), keyWord(uint16_t(packed >> 16)), ctrl(packed & 1), alt(packed & 2), shift(packed & 4),
      m_name(name) {}

// Takes the dialog off the watcher list, which would otherwise keep a pointer to a destroyed
// object.
CDlgEventHotkey::~CDlgEventHotkey() { SetKeyFocus(false); }

std::string CDlgEventHotkey::Title() const { return "Transition '" + m_name + "' Hotkey Configuration"; }

std::string CDlgEventHotkey::DescribeGpi(int number) const {
  IClockGpiManager* manager = GetClockGpiManager();
  CGpiPin* pin = manager != nullptr ? manager->FindGPI(number) : nullptr;
  if (pin != nullptr && !pin->description.empty()) return pin->description;
  return "GPI " + std::to_string(number) + " has no description";
}

void CDlgEventHotkey::OnInitDialog() {
  // The two lists run in parallel, and row 0 stands for no pin, with number -1. ChooseGpi relies
  // on a row meaning the same in both.
  m_gpiTexts = {"None"};
  m_gpiNumbers = {-1};
  if (IClockGpiManager* manager = GetClockGpiManager()) {
    for (int d = 0; d < manager->GetDeviceCount(); ++d) {
      for (int i = 0; i < manager->GetDevicePinCount(d); ++i) {
        CGpiPin* pin = manager->GetDevicePin(d, i);
        // Unnumbered pins and pins with the global file operation are not offered.
        if (pin == nullptr || pin->number == kGpiUnnumbered || pin->operations.IsOperation(kGpiGlobalFile)) continue;
        m_gpiTexts.push_back(std::to_string(pin->number));
        m_gpiNumbers.push_back(pin->number);
      }
    }
  }
  m_gpiRow = 0;
  m_gpiLabel = kNoGpiText;
  m_gpiEnabled = m_gpiNumbers.size() > 1;
  if (!m_gpiEnabled) {
    m_gpiLabel = kNoValidGpis;
    return;
  }
  // The search starts after the "None" row. A number that is not listed leaves row 0 showing, but
  // gpi keeps it, so Apply writes it back unless another row is chosen.
  auto found = std::find(m_gpiNumbers.begin() + 1, m_gpiNumbers.end(), gpi);
  if (found == m_gpiNumbers.end()) return;
  m_gpiRow = int(found - m_gpiNumbers.begin());
  m_gpiLabel = DescribeGpi(gpi);
}

std::string CDlgEventHotkey::KeyText() const {
  std::string name = GetKeyNameText(keyWord);
  if (name.size() > 31) name.resize(31);
  return name;
}

// Remembers the input state it registered with, so a repeated call does not register twice and the
// removal goes to the same object.
void CDlgEventHotkey::SetKeyFocus(bool focused) {
  if (focused && m_watching == nullptr) {
    m_watching = GetInputState();
    if (m_watching != nullptr) m_watching->AddKeyWatcher(this);
  } else if (!focused && m_watching != nullptr) {
    m_watching->RemoveKeyWatcher(this);
    m_watching = nullptr;
  }
}

bool CDlgEventHotkey::OnKey(const KeyEvent& key) {
  if (!key.down || key.repeat) return true;  // repeats and releases are swallowed
  // Modifier keys are not captured themselves. They are read from the keyboard state once another
  // key goes down, so holding Ctrl and pressing A stores A with ctrl set.
  if (PassesThrough(key.virtualKey)) return false;
  keyWord = key.scanWord;
  ctrl = IsKeyDown(VK_CONTROL);
  alt = IsKeyDown(VK_MENU);
  shift = IsKeyDown(VK_SHIFT);
  return true;
}

void CDlgEventHotkey::Clear() {
  keyWord = 0;
  ctrl = alt = shift = false;
}

void CDlgEventHotkey::ChooseGpi(int row) {
  // A row outside the list, such as -1 for no selection, changes nothing.
  if (row < 0 || row >= int(m_gpiNumbers.size())) return;
  m_gpiRow = row;
  gpi = m_gpiNumbers[size_t(row)];
  m_gpiLabel = gpi < 0 ? "No GPI" : DescribeGpi(gpi);
}

uint32_t CDlgEventHotkey::Packed() const {
  return (uint32_t(keyWord) << 16) | (ctrl ? 1u : 0u) | (alt ? 2u : 0u) | (shift ? 4u : 0u);
}

void CDlgEventHotkey::Apply(CTransformEvent& transition) const {
  transition.hotKey = keyWord;
  transition.ctrl = ctrl;
  transition.alt = alt;
  transition.shift = shift;
  transition.gpiPin = gpi;
}

void SetEventHotkeyDialogRunner(EventHotkeyDialogRunner runner) { g_hotkeyRunner = runner; }

bool RunEventHotkeyDialog(CSceneGraph& scene, const std::string& name) {
  CTransformEventMgr* transitions = scene.GetTransitions();
  if (transitions == nullptr || !scene.HasTransformEvent(name)) return false;
  CTransformEvent* transition = scene.GetTransformEvent(name, false, true);
  if (transition == nullptr) return false;
  CDlgEventHotkey dialog(transition->gpiPin, uint32_t(transition->GetPackedOptions()), name);
  // Fills the pin list and label before the runner sees the dialog.
  dialog.OnInitDialog();
  if (g_hotkeyRunner == nullptr || !g_hotkeyRunner(dialog)) return false;
  // Unregistering comes before Apply because Apply overwrites the pin number the transition was
  // registered under; it is then registered again with the new one. A cancelled dialog never gets
  // here, so its registration stays untouched.
  transitions->UnregisterGpi(transition);
  dialog.Apply(*transition);
  transitions->RegisterGpi(transition);
  return true;
}

}  // namespace kesto
