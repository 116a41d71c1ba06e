// The key rules of the application's filter and the main frame: who gets a key, the US-English switch,
// the Window menu's numbering and the selection status text.

#include <gtest/gtest.h>

#include <map>

#include "app/KeyRouting.h"

namespace kesto::testing {
namespace {

// The starting point for the table: an edit field that wants characters, with a canvas and NUM
// LOCK on. A case changes only the fields its rule is about, so the expected route can be put down
// to them.
KeyRouteQuery EditField(int vk) {
  KeyRouteQuery q;
  q.virtualKey = vk;
  q.target = KeyTargetKind::Edit;
  q.hasCanvas = true;
  q.numLock = true;
  q.targetWantsAllChars = true;
  return q;
}

TEST(KeyRoutingTest, RouteTable) {
  struct Case {
    const char* name;
    KeyRouteQuery query;
    KeyRoute expected;
  };
  std::vector<Case> cases;
  // Takes the query by value, so changing q afterwards does not touch the cases already added.
  auto add = [&](const char* name, KeyRouteQuery q, KeyRoute route) { cases.push_back({name, q, route}); };

  KeyRouteQuery q = EditField(kVkNumpad0 + 5);
  q.numLock = false;
  add("keypad 5 without NUM LOCK is translated at once", q, KeyRoute::Translate);
  add("keypad 5 with NUM LOCK goes to the canvas", EditField(kVkNumpad0 + 5), KeyRoute::Canvas);
  q = EditField(kVkReturn);
  q.extended = true;
  add("keypad Enter in an edit field goes to the canvas", q, KeyRoute::Canvas);
  // Several cases build on the one before: q keeps its earlier fields until it is set from
  // EditField again. Moving or removing such a case changes the ones after it.
  q.numberpadEntry = true;
  add("keypad Enter stays with a field asking for characters under NUMBERPAD ENTRY", q, KeyRoute::Default);
  q.targetWantsAllChars = false;
  add("keypad Enter on a control not asking for characters goes under NUMBERPAD ENTRY", q, KeyRoute::Canvas);
  q = EditField(kVkReturn);
  add("the main Enter key is not routed", q, KeyRoute::Default);
  q = EditField(kVkReturn);
  q.extended = true;
  q.numLock = false;
  add("keypad Enter without NUM LOCK is not routed", q, KeyRoute::Default);
  q = EditField('C');
  q.acceleratorCommand = 57634;
  add("Ctrl+C in an ordinary edit stays with it", q, KeyRoute::Default);
  q.parentIsImeInput = true;
  add("Ctrl+C in the IME Input window goes to the canvas as an accelerator", q, KeyRoute::Canvas);
  // The window is still the IME one. Only the accelerator is taken away, which shows that both are
  // needed for the way to the canvas.
  q.acceleratorCommand.reset();
  add("a plain key in the IME Input window that is no accelerator stays", q, KeyRoute::Default);
  q = EditField('Q');
  q.hasChannelManager = true;
  q.channelBusyWithoutOutput = true;
  add("typed letters are swallowed while the channel cues without an output manager", q, KeyRoute::Consumed);
  // Shift gets through the lock, and the next case keeps the lock and changes just the key to show
  // the difference.
  q = EditField(kVkShift);
  q.hasChannelManager = true;
  q.keyboardLocked = true;
  add("a modifier passes a keyboard lock", q, KeyRoute::Default);
  q.virtualKey = 'Q';
  add("a key under the keyboard lock is swallowed", q, KeyRoute::Consumed);
  q = EditField(kVkEscape);
  q.target = KeyTargetKind::ComboBox;
  q.parentIsDialog = true;
  add("Escape in a dialog's combo box stays with it", q, KeyRoute::Default);
  // The input method reports kVkProcessKey and the real key comes in imeVirtualKey, which is the
  // one the rules must look at.
  q = EditField(kVkProcessKey);
  q.imeVirtualKey = kVkEscape;
  // Even with an accelerator command set, Escape from the input method must not be routed.
  q.acceleratorCommand = 1;
  add("Escape through the input method is not routed", q, KeyRoute::Default);
  q = EditField(kVkProcessKey);
  q.imeVirtualKey = kVkNumpad0 + 1;
  add("the input method's real key is routed", q, KeyRoute::Canvas);
  q = EditField(kVkNumpad0 + 1);
  q.target = KeyTargetKind::Other;
  add("a key for another kind of window is not routed", q, KeyRoute::Default);
  // The target kind is still Other; the spin-edit parent alone turns the answer to Canvas.
  q.parentIsSpinEdit = true;
  add("a key in a spin-edit control's field is routed", q, KeyRoute::Canvas);
  q = EditField(kVkNumpad0 + 1);
  q.modalLoop = true;
  add("nothing is routed while a modal loop runs", q, KeyRoute::Default);
  q = EditField(kVkNumpad0 + 1);
  q.targetInPlaylistFrame = true;
  add("an edit key in a playlist frame stays", q, KeyRoute::Default);
  q = EditField(kVkNumpad0 + 1);
  q.hasCanvas = false;
  add("without a canvas nothing is routed", q, KeyRoute::Default);
  q = EditField(0x70);
  q.acceleratorCommand = 33012;
  q.targetInTemplateBar = true;
  add("a quick key in the template bar stays", q, KeyRoute::Default);
  // In the template bar it is the command number that decides: 33012 is a quick key and stays,
  // 33100 is not and goes.
  q.acceleratorCommand = 33100;
  add("another accelerator in the template bar goes", q, KeyRoute::Canvas);
  q = EditField(kVkMultiply);
  q.numLock = false;
  add("keypad multiply without NUM LOCK is translated", q, KeyRoute::Translate);
  // Multiply differs from the digits here: with NUM LOCK on it is not routed by itself and would
  // need an accelerator.
  q.numLock = true;
  add("keypad multiply with NUM LOCK is a plain key (no accelerator)", q, KeyRoute::Default);

  for (const Case& c : cases) EXPECT_EQ(RouteKeyDown(c.query), c.expected) << c.name;
}

TEST(KeyRoutingTest, ModifiersAndQuickKeys) {
  EXPECT_TRUE(IsModifierKey(kVkShift, false));
  // Divide counts as a modifier only with the second argument true, while Add does not count even
  // then.
  EXPECT_TRUE(IsModifierKey(kVkDivide, true));
  EXPECT_FALSE(IsModifierKey(kVkDivide, false));
  EXPECT_FALSE(IsModifierKey(kVkAdd, true));
  // Both start with values the first call must change, so an output left unwritten shows up.
  int index = -1;
  bool colour = true;
  // 33020 is the last command of its group, with index 9, and 33021 finds nothing. The colour
  // group starts at 33059 with index 0, and 33058 just before it finds nothing.
  ASSERT_TRUE(FindAcceleratorCommand(33020, index, colour));
  EXPECT_EQ(index, 9);
  EXPECT_FALSE(colour);
  ASSERT_TRUE(FindAcceleratorCommand(33059, index, colour));
  EXPECT_EQ(index, 0);
  EXPECT_TRUE(colour);
  EXPECT_FALSE(FindAcceleratorCommand(33021, index, colour));
  EXPECT_FALSE(FindAcceleratorCommand(33058, index, colour));
}

// In these rows Return reads the message only with the first two flags on and the third off. A
// keypad digit activates the canvas with the second flag on, and not when the last one is on.
TEST(KeyRoutingTest, FrameKeypadShortcuts) {
  EXPECT_EQ(FrameKeyShortcut(kVkReturn, true, true, false, false), FrameKeyAction::ReadCurrentMessage);
  EXPECT_EQ(FrameKeyShortcut(kVkReturn, true, true, true, false), FrameKeyAction::None);
  EXPECT_EQ(FrameKeyShortcut(kVkReturn, false, true, false, false), FrameKeyAction::None);
  EXPECT_EQ(FrameKeyShortcut(kVkNumpad0 + 3, false, true, false, false), FrameKeyAction::ActivateCanvas);
  EXPECT_EQ(FrameKeyShortcut(kVkNumpad0 + 3, false, true, false, true), FrameKeyAction::None);
  EXPECT_EQ(FrameKeyShortcut(kVkNumpad0 + 3, false, false, false, false), FrameKeyAction::None);
}

// Plays the system's keyboard layouts. It notes loads and activations, and either step can be made
// to fail.
class ScriptedLayouts : public KeyboardLayouts {
public:
  unsigned current = 0x40C;  // French
  bool loadFails = false;
  bool activateFails = false;
  int loads = 0;
  std::vector<unsigned> activated;
  unsigned Current() override { return current; }
  std::optional<unsigned> Load(const std::string& id) override {
    ++loads;
    if (loadFails) return std::nullopt;
    // The id is read as a hexadecimal number, so an id ending in 409 with leading zeros gives
    // 0x409.
    return unsigned(std::stoul(id, nullptr, 16));
  }
  bool Activate(unsigned layout) override {
    // A failed activation leaves the current layout and the list as they were.
    if (activateFails) return false;
    activated.push_back(layout);
    current = layout;
    return true;
  }
};

TEST(KeyRoutingTest, EnglishLayoutSwitch) {
  ScriptedLayouts layouts;
  layouts.current = 0x809;  // UK English
  EnglishKeyboardSwitch english(layouts);
  // UK English already counts as English. 0x809 and 0x409 share the low ten bits, 0x09, which name
  // the language in a Windows language id, while French 0x40C has 0x0C there.
  EXPECT_FALSE(english.Switch(true, true));
  EXPECT_EQ(layouts.loads, 0);
  // Going back without an earlier switch is no error: it returns true and activates nothing.
  EXPECT_TRUE(english.Switch(false, true));
  EXPECT_TRUE(layouts.activated.empty());

  layouts.current = 0x40C;
  EXPECT_FALSE(english.Switch(true, false)) << "FORCE ENGLISH IN UI off";
  EXPECT_TRUE(english.Switch(true, true));
  EXPECT_EQ(layouts.current, 0x409u);
  EXPECT_FALSE(english.Switch(true, true)) << "already English: nothing changes";
  EXPECT_TRUE(english.Switch(false, true));
  EXPECT_EQ(layouts.current, 0x40Cu);
  // The remembered layout was used up by the call before, so this one again does nothing. The two
  // activations counted next are 0x409 and then 0x40C.
  EXPECT_TRUE(english.Switch(false, true));
  EXPECT_EQ(layouts.activated.size(), 2u);
  EXPECT_EQ(layouts.loads, 1) << "the English layout is loaded once and kept";

  ScriptedLayouts failing;
  failing.loadFails = true;
  EnglishKeyboardSwitch none(failing);
  EXPECT_FALSE(none.Switch(true, true));
  EXPECT_EQ(failing.current, 0x40Cu);

  ScriptedLayouts restore;
  EnglishKeyboardSwitch back(restore);
  ASSERT_TRUE(back.Switch(true, true));
  // Set only after the switch to English worked, so the failure hits the way back.
  restore.activateFails = true;
  EXPECT_FALSE(back.Switch(false, true));
  EXPECT_FALSE(back.IsSwitched()) << "a failed restore keeps nothing remembered";
}

TEST(KeyRoutingTest, WindowMenuNumbersOnPastNine) {
  std::vector<WindowMenuItem> items = {{"&Cascade", 0}, {"&Tile", 0}};
  // Gives the entries "&1 Doc1" with id 65280 up to "&9 Doc9" with id 65288.
  for (unsigned i = 1; i <= 9; ++i) items.push_back({"&" + std::to_string(i) + " Doc" + std::to_string(i), 65279 + i});
  // Doc3 is in the menu already and Hidden is not visible, so both are passed over and use up no
  // number. Canvas becomes 10 and Timeline 11, each keeping its own window id.
  std::vector<WindowMenuWindow> windows = {{"Doc3", true, false, 65282}, {"Canvas", true, true, 65289},
                                           {"Hidden", false, false, 65290}, {"Timeline", true, false, 65291}};
  const auto added = WindowMenuAdditions(items, windows);
  ASSERT_EQ(added.size(), 2u);
  EXPECT_EQ(added[0].text, "&10 Canvas");
  EXPECT_TRUE(added[0].checked);
  EXPECT_EQ(added[0].id, 65289u);
  EXPECT_EQ(added[1].text, "&11 Timeline");
  EXPECT_FALSE(added[1].checked);
  // An entry whose number does not match its id still names its window.
  const auto again = WindowMenuAdditions({{"&7 Doc3", 65280}}, {{"Doc3", true, true, 1}});
  EXPECT_TRUE(again.empty());
  // Without any window entry the numbering starts at 1.
  const auto first = WindowMenuAdditions({{"&Tile", 0}}, {{"Canvas", true, true, 65280}});
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].text, "&1 Canvas");
}

TEST(KeyRoutingTest, SelectionStatusTexts) {
  EXPECT_EQ(SelectionStatusText("2D Image", "Logo", false, std::nullopt), "2D Image 'Logo' selected");
  SelectedMotionPoint point;
  point.kind = MotionPointKind::Acceleration;
  // The range 0 to 1 is shown as -100 to 100, so 0.5 gives 0 and 1.0 gives (1.0 - 0.5) * 200 =
  // 100. The text is filled with spaces to seven characters; "-100.000" has eight and is not cut.
  const std::map<double, std::string> accelerations = {{0.5, "0.000  "}, {1.0, "100.000"}, {0.0, "-100.000"}};
  for (const auto& [value, shown] : accelerations) {
    point.acceleration = value;
    EXPECT_EQ(SelectionStatusText("Text", "T", false, point), "MotionPath: [Acceleration:  " + shown + "]");
  }
  point.kind = MotionPointKind::Key;
  point.keyIndex = 3;
  point.x = 1.5;
  point.y = -2;
  point.z = 2.0;
  // With the third argument true the Z value is shown as 0.000 although the point holds 2.0. The
  // next check passes false and gets 2.000.
  EXPECT_EQ(SelectionStatusText("Text", "T", true, point),
            "MotionPath: [Key Frame (3)   X: 1.500    Y: -2.000   Z: 0.000  ]");
  point.kind = MotionPointKind::Tangent;
  EXPECT_EQ(SelectionStatusText("Text", "T", false, point),
            "MotionPath: [Shape Bump   X: 1.500    Y: -2.000   Z: 2.000  ]");
  point.kind = MotionPointKind::Acceleration;
  // An acceleration point without a value has no number to show, so the text falls back to naming
  // the object, still with the "MotionPath: " prefix.
  point.acceleration.reset();
  EXPECT_EQ(SelectionStatusText("Text", "T", false, point), "MotionPath: Text 'T' selected");
}

}  // namespace
}  // namespace kesto::testing

namespace kesto {
namespace {

// The digit 1 has kernel code 2 and so arrives as 10, and Q has 16 and arrives as 24. The cases
// take the ends of each row and the code just past some of them, such as 20 after the 0 key and 59
// after M. Codes 0 and 7 lie below the offset of 8, where an unsigned subtraction would wrap
// round, and must give 0.
TEST(KeyRoutingTest, UsEnglishKeysOfX11KeyCodes) {
  struct Case {
    unsigned keyCode;
    int key;
  };
  // Kernel key code + 8: the digit row, the three letter rows, and keys that are no menu keys.
  const Case cases[] = {{10, '1'}, {18, '9'}, {19, '0'}, {20, 0}, {24, 'Q'}, {33, 'P'}, {38, 'A'}, {46, 'L'},
                        {52, 'Z'}, {58, 'M'}, {59, 0},   {0, 0},    {7, 0},    {36, 0},   {65, 0}};
  for (const Case& c : cases) EXPECT_EQ(UsEnglishKeyOfScanCode(c.keyCode), c.key) << c.keyCode;
}

}  // namespace
}  // namespace kesto
