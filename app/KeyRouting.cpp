/*
 * Decides where key strokes go and builds a few texts for the frame's menu and status bar. A key
 * press is described in a `KeyRouteQuery`; `RouteKeyDown` settles the general cases and leaves the
 * rest to `CanRouteKeyToCanvas`, which weighs the focused control and the accelerator. These
 * routing functions keep no state and only return a decision, which the caller carries out.
 * `EnglishKeyboardSwitch` is the exception: it remembers the layout it replaced, so that switching
 * off can restore it.
 */
#include "app/KeyRouting.h"

#include <cmath>
#include <cstdio>
#include <set>

namespace kesto {

// With NumLock on, the keypad's multiply, subtract and divide count as modifiers, which lets them
// past the keyboard lock in `RouteKeyDown`. The keypad's add key doesn't.
bool IsModifierKey(int virtualKey, bool numLock) {
  switch (virtualKey) {
    case kVkShift: case kVkControl: case kVkMenu: return true;
    case kVkMultiply: case kVkSubtract: case kVkDivide: return numLock;
    default: return false;
  }
}

// The index counts from 0 within its own range, and `colour` tells the two ranges apart. Both
// outputs are left unchanged when the result is false.
bool FindAcceleratorCommand(int command, int& index, bool& colour) {
  if (command >= kFirstFontKeyCommand && command <= kLastFontKeyCommand) {
    index = command - kFirstFontKeyCommand;
    colour = false;
    return true;
  }
  if (command >= kFirstColourKeyCommand && command <= kLastColourKeyCommand) {
    index = command - kFirstColourKeyCommand;
    colour = true;
    return true;
  }
  return false;
}

KeyRoute RouteKeyDown(const KeyRouteQuery& query) {
  // Tested before the lock and the busy channel, so Escape gets through even then.
  if (query.virtualKey == kVkEscape) return KeyRoute::Default;
  const bool modifier = IsModifierKey(query.virtualKey, query.numLock);
  if (query.hasChannelManager) {
    // Modifiers pass the lock but not the busy test below, which consumes every key that gets this
    // far.
    if (!modifier && query.keyboardLocked) return KeyRoute::Consumed;
    if (query.channelBusyWithoutOutput) return KeyRoute::Consumed;
  }
  if (!query.hasCanvas) return KeyRoute::Default;
  // The IME reports its own key code with the real key beside it. The real key is put into a copy,
  // because the test for Escape further down still needs the original code.
  KeyRouteQuery q = query;
  if (q.virtualKey == kVkProcessKey) q.virtualKey = q.imeVirtualKey;
  const int vk = q.virtualKey;
  bool editKey = false;
  if (vk == kVkReturn) {
    // Only the keypad's Enter, which is the extended one, can go to the canvas, and only with
    // NumLock on.
    if (!(q.extended && q.numLock)) return KeyRoute::Default;
    editKey = true;
  } else if ((vk >= kVkNumpad0 && vk <= kVkNumpad9) || vk == kVkSubtract || vk == kVkDecimal) {
    if (!q.numLock) return KeyRoute::Translate;
    editKey = true;
  } else if (vk == kVkMultiply || vk == kVkAdd || vk == kVkDivide) {
    // `editKey` stays false for these, so unlike the digits they reach the canvas only if they
    // have an accelerator command.
    if (!q.numLock) return KeyRoute::Translate;
  } else if (vk == 'A' || vk == 'C' || vk == 'V' || vk == 'X' || vk == 'Y' || vk == 'Z') {
    if (!q.parentIsImeInput) return KeyRoute::Default;
  } else if (vk == kVkEscape && (q.throughIme || query.virtualKey == kVkProcessKey)) {
    return KeyRoute::Default;
  }
  return CanRouteKeyToCanvas(q, editKey) ? KeyRoute::Canvas : KeyRoute::Default;
}

// Edit keys may go to the canvas without an accelerator but are kept from playlist frames and from
// controls that want all characters during number pad entry. Any other key needs an accelerator
// command.
bool CanRouteKeyToCanvas(const KeyRouteQuery& q, bool editKey) {
  if (q.modalLoop) return false;
  if (editKey && q.targetInPlaylistFrame) return false;
  if (q.target == KeyTargetKind::Other && !q.parentIsSpinEdit) return false;
  if (editKey && q.numberpadEntry && q.targetWantsAllChars) return false;
  if (q.virtualKey == kVkEscape && (q.parentIsDialog || q.parentIsListOrCombo)) return false;
  if (!editKey && !q.acceleratorCommand) return false;
  if (!q.hasCanvas) return false;
  int index = 0;
  bool colour = false;
  // Font and colour key commands stay with the template bar when the focus is there; other
  // accelerators still go to the canvas.
  if (q.targetInTemplateBar && q.acceleratorCommand && FindAcceleratorCommand(*q.acceleratorCommand, index, colour))
    return false;
  return true;
}

// Applies only while a canvas exists without the focus. Keypad Enter reads the current message
// even during number pad entry, whereas the digits, minus and decimal keys then do nothing here.
FrameKeyAction FrameKeyShortcut(int virtualKey, bool extended, bool canvasExists, bool canvasHasFocus,
                                bool numberpadEntry) {
  if (!canvasExists || canvasHasFocus) return FrameKeyAction::None;
  if (virtualKey == kVkReturn && extended) return FrameKeyAction::ReadCurrentMessage;
  if ((virtualKey >= kVkNumpad0 && virtualKey <= kVkNumpad9) || virtualKey == kVkSubtract || virtualKey == kVkDecimal)
    return numberpadEntry ? FrameKeyAction::None : FrameKeyAction::ActivateCanvas;
  return FrameKeyAction::None;
}

bool EnglishKeyboardSwitch::Switch(bool on, bool forceEnglish) {
  if (!on) {
    // Only a layout that was really replaced is restored. It is forgotten before the activation,
    // so a second switch off does nothing and returns true.
    if (m_previous && m_previous != m_english) {
      const unsigned previous = *m_previous;
      m_previous.reset();
      return m_layouts.Activate(previous);
    }
    return true;
  }
  if (!forceEnglish) return false;
  const unsigned current = m_layouts.Current();
  // The low ten bits are the primary language, 9 for English: 0x0409 and 0x0809 both give 9, while
  // 0x0407 gives 7. A second switch on also ends here and leaves the remembered layout as it was.
  if ((current & 0x3FF) == 9) return false;  // an English layout already
  if (!m_english) m_english = m_layouts.Load("00000409");
  // The old layout is remembered only once the English one is active, so a failed load or
  // activation leaves nothing new to restore.
  if (m_english && *m_english != current && m_layouts.Activate(*m_english)) m_previous = current;
  return m_previous.has_value();
}

namespace {

std::string StripWindowNumber(const std::string& text, unsigned id) {
  // The first window command has number 1, so the third one's "&3 Scene" gives "Scene". If the
  // number doesn't match the command, the text from the ampersand through the next blank is cut
  // out instead; without either character it stays whole.
  const std::string prefix = "&" + std::to_string(id - (kFirstMdiChildCommand - 1)) + " ";
  if (text.compare(0, prefix.size(), prefix) == 0) return text.substr(prefix.size());
  const size_t amp = text.find('&');
  if (amp == std::string::npos) return text;
  const size_t blank = text.find(' ', amp);
  if (blank == std::string::npos) return text;
  return text.substr(0, amp) + text.substr(blank + 1);
}

std::string Format(const char* format, double a, double b, double c) {
  char buffer[160];
  std::snprintf(buffer, sizeof buffer, format, a, b, c);
  return buffer;
}

}  // namespace

std::vector<WindowMenuAddition> WindowMenuAdditions(const std::vector<WindowMenuItem>& items,
                                                    const std::vector<WindowMenuWindow>& windows) {
  std::set<std::string> listed;
  for (const WindowMenuItem& item : items) {
    if (item.id < kFirstMdiChildCommand) continue;
    listed.insert(StripWindowNumber(item.text, item.id));
  }
  // Numbering goes on from the last window entry (none listed: from 1).
  int n = items.empty() || items.back().id < kFirstMdiChildCommand ? 0 : int(items.back().id) - int(kFirstMdiChildCommand - 1);
  std::vector<WindowMenuAddition> added;
  for (const WindowMenuWindow& window : windows) {
    // Titles are compared with the menu's own entries, not with those added here, so two new
    // windows of the same title both get an entry.
    if (!window.visible || listed.count(window.title) != 0) continue;
    // If the last listed entry has number 3, the first addition becomes "&4 " and its title.
    // Skipped windows use up no number.
    ++n;
    added.push_back({"&" + std::to_string(n) + " " + window.title, window.childId, window.active});
  }
  return added;
}

std::string SelectionStatusText(const std::string& kindName, const std::string& nodeName, bool hasParentNode,
                                const std::optional<SelectedMotionPoint>& point) {
  std::string text = kindName + " '" + nodeName + "' selected";
  if (!point) return text;
  // Under a parent node the shown Z is 2 less than the stored one: 5 appears as 3.000.
  const double z = hasParentNode ? point->z - 2.0 : point->z;
  char buffer[200];
  switch (point->kind) {
    case MotionPointKind::Key:
      std::snprintf(buffer, sizeof buffer, "[Key Frame (%d)   X: %-7.3f  Y: %-7.3f  Z: %-7.3f]", point->keyIndex,
                    point->x, point->y, z);
      text = buffer;
      break;
    case MotionPointKind::Tangent:
      text = Format("[Shape Bump   X: %-7.3f  Y: %-7.3f  Z: %-7.3f]", point->x, point->y, z);
      break;
    case MotionPointKind::Acceleration:
      if (point->acceleration) {
        // Maps 0 to 1 onto -100 to 100, rounded to two decimals: 0.75 gives 50 and 0.5 gives 0. A
        // value just under 0.5, such as 0.49999, rounds to negative zero, which the next line
        // turns into plain 0 so that no "-0.000" is shown.
        const double shown = std::round((2.0 * *point->acceleration - 1.0) * 100.0 * 100.0) / 100.0;
        std::snprintf(buffer, sizeof buffer, "[Acceleration:  %-7.3f]", shown == 0.0 ? 0.0 : shown);
        text = buffer;
      }
      break;
    case MotionPointKind::Other:
      std::snprintf(buffer, sizeof buffer, "[Frame (%d)   X: %-7.3f  Y: %-7.3f  Z: %-7.3f]", point->keyIndex,
                    point->x, point->y, z);
      text = buffer;
      break;
  }
  return "MotionPath: " + text;
}

// Goes by the key's position, whatever layout is active. Code 24 becomes 16, the start of the top
// row, and gives 'Q'; 10 becomes 2 and gives '1'. Codes below 8 are refused first, since the
// unsigned subtraction would wrap, and keys outside the four rows give 0.
int UsEnglishKeyOfScanCode(unsigned x11KeyCode) {
  // X11 key codes are the kernel's key codes plus 8; the rows of a US keyboard in kernel order.
  if (x11KeyCode < 8) return 0;
  const unsigned code = x11KeyCode - 8;
  static const char kDigits[] = "1234567890";  // codes 2 to 11
  static const char kTop[] = "QWERTYUIOP";     // 16 to 25
  static const char kMiddle[] = "ASDFGHJKL";   // 30 to 38
  static const char kBottom[] = "ZXCVBNM";     // 44 to 50
  if (code >= 2 && code <= 11) return kDigits[code - 2];
  if (code >= 16 && code <= 25) return kTop[code - 16];
  if (code >= 30 && code <= 38) return kMiddle[code - 30];
  if (code >= 44 && code <= 50) return kBottom[code - 44];
  return 0;
}

}  // namespace kesto
