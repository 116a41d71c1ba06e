#pragma once
// Who gets a key before any window sees it: the application's key filter asks these rules with what it
// knows of the key, the focused control and the channels, and the main frame's own key and menu rules
// (the keypad shortcuts, the US-English switch for menu keys, the Window menu's numbering, the
// selection status text) live beside them. No window system here: the Qt layer fills in the questions.

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kesto {

// Windows virtual keys the rules name.
constexpr int kVkReturn = 0x0D;
constexpr int kVkShift = 0x10;
constexpr int kVkControl = 0x11;
constexpr int kVkMenu = 0x12;
constexpr int kVkEscape = 0x1B;
constexpr int kVkProcessKey = 0xE5;  // the input method holds the real key
constexpr int kVkNumpad0 = 0x60;
constexpr int kVkNumpad9 = 0x69;
constexpr int kVkMultiply = 0x6A;
constexpr int kVkAdd = 0x6B;
constexpr int kVkSubtract = 0x6D;
constexpr int kVkDecimal = 0x6E;
constexpr int kVkDivide = 0x6F;

// The quick-key command ranges: font keys and colour keys.
constexpr int kFirstFontKeyCommand = 33011;
constexpr int kLastFontKeyCommand = 33020;
constexpr int kFirstColourKeyCommand = 33059;
constexpr int kLastColourKeyCommand = 33068;

// The kind of control a key is aimed at, as far as the routing tells them apart.
enum class KeyTargetKind { Other, Edit, Button, RichEdit, ListBox, ComboBox };

struct KeyRouteQuery {
  int virtualKey = 0;
  int imeVirtualKey = 0;  // the input method's real key when virtualKey is kVkProcessKey
  bool extended = false;  // the keypad Enter
  bool numLock = false;
  bool throughIme = false;  // the key came through the input method

  KeyTargetKind target = KeyTargetKind::Other;
  bool parentIsSpinEdit = false;
  bool parentIsDialog = false;        // a dialog box
  bool parentIsListOrCombo = false;   // a list view, tree view or combo box
  bool parentIsImeInput = false;      // the "IME Input" window
  bool targetWantsAllChars = false;
  bool targetInPlaylistFrame = false;  // the active MDI frame's document is a playlist
  bool targetInTemplateBar = false;
  bool modalLoop = false;  // the target's top-level owner runs a modal loop

  bool numberpadEntry = false;  // the "NUMBERPAD ENTRY" preference
  bool hasChannelManager = false;
  bool keyboardLocked = false;
  bool channelBusyWithoutOutput = false;  // the current channel cues or is held and has no output manager
  bool hasCanvas = false;
  std::optional<int> acceleratorCommand;  // the application accelerator the key matches
};

enum class KeyRoute {
  Default,    // the ordinary delivery
  Consumed,   // swallowed
  Translate,  // translated at once (the keypad with NUM LOCK off): the ordinary delivery
  Canvas,     // retargeted to the canvas view
};

bool IsModifierKey(int virtualKey, bool numLock);
// The quick-key accelerator a command is: index within its range and whether it is a colour key.
bool FindAcceleratorCommand(int command, int& index, bool& colour);
// The WM_KEYDOWN rules of the application's filter.
KeyRoute RouteKeyDown(const KeyRouteQuery& query);
// RouteKeyToCanvas's refusals; true when the key goes to the canvas view.
bool CanRouteKeyToCanvas(const KeyRouteQuery& query, bool editKey);
// WM_SYSKEYDOWN: routed as a plain key.
inline KeyRoute RouteSysKeyDown(const KeyRouteQuery& query) {
  return CanRouteKeyToCanvas(query, false) ? KeyRoute::Canvas : KeyRoute::Default;
}

// The US-English key ('A' to 'Z', '0' to '9') that sits on the key of an X11 key code; 0 for other keys.
// Menu keys are matched on it while the frame keeps to US English for them.
int UsEnglishKeyOfScanCode(unsigned x11KeyCode);

// The main frame's keypad shortcuts from anywhere in the frame (a key whose focus is not the canvas).
enum class FrameKeyAction { None, ReadCurrentMessage, ActivateCanvas };
FrameKeyAction FrameKeyShortcut(int virtualKey, bool extended, bool canvasExists, bool canvasHasFocus,
                                bool numberpadEntry);

// The keyboard layouts of the window system, as the switch needs them. X11 has no per-thread layout:
// the program's implementation answers from the layout query and changes nothing display-wide.
class KeyboardLayouts {
public:
  virtual ~KeyboardLayouts() = default;
  virtual unsigned Current() = 0;  // the layout's language identifier in the low word
  virtual std::optional<unsigned> Load(const std::string& id) = 0;  // "00000409"
  virtual bool Activate(unsigned layout) = 0;
};

// The US-English layout for menu keys and its restore.
class EnglishKeyboardSwitch {
public:
  explicit EnglishKeyboardSwitch(KeyboardLayouts& layouts) : m_layouts(layouts) {}
  // `forceEnglish` is "FORCE ENGLISH IN UI" (on for a frame without preferences).
  bool Switch(bool on, bool forceEnglish);
  std::optional<unsigned> English() const { return m_english; }
  std::optional<unsigned> Previous() const { return m_previous; }
  // Whether menu keys should be matched on the US-English key of their scan code now.
  bool IsSwitched() const { return m_previous.has_value(); }

private:
  KeyboardLayouts& m_layouts;
  std::optional<unsigned> m_english;
  std::optional<unsigned> m_previous;
};

// The Window menu: entries the system did not list for visible document windows.
struct WindowMenuItem {
  std::string text;
  unsigned id = 0;
};
struct WindowMenuWindow {
  std::string title;
  bool visible = true;
  bool active = false;
  unsigned childId = 0;
};
struct WindowMenuAddition {
  std::string text;
  unsigned id = 0;
  bool checked = false;
};
constexpr unsigned kFirstMdiChildCommand = 65280;
// `windows` from the active one on, in window order.
std::vector<WindowMenuAddition> WindowMenuAdditions(const std::vector<WindowMenuItem>& items,
                                                    const std::vector<WindowMenuWindow>& windows);

// The status line naming the selection.
enum class MotionPointKind { Key, Tangent, Acceleration, Other };
struct SelectedMotionPoint {
  MotionPointKind kind = MotionPointKind::Other;
  double x = 0, y = 0, z = 0;
  int keyIndex = 0;
  std::optional<double> acceleration;  // of the segment holding the point; none without a segment
};
// "%s '%s' selected", or the motion-path text for a selected point ("" kind without an element).
std::string SelectionStatusText(const std::string& kindName, const std::string& nodeName, bool hasParentNode,
                                const std::optional<SelectedMotionPoint>& point);

}  // namespace kesto
