#include "automation/Selection.h"

#include <array>
#include <strings.h>

#include "automation/AutomationErrors.h"
#include "automation/ScriptEnums.h"
#include "automation/ScriptingHost.h"
#include "platform/InputState.h"

namespace kesto {

// ---- the key model ----

namespace keys {
namespace {

constexpr int16_t kNoKey = int16_t(0xFFFF);
constexpr int kShiftBit = 0x100, kCtrlBit = 0x200, kAltBit = 0x400;

// The punctuation keys of the US layout: unshifted and shifted character with their virtual key.
struct PunctuationKey {
  char plain;
  char shifted;
  int virtualKey;
};
constexpr PunctuationKey kPunctuation[] = {
    {';', ':', 0xBA}, {'=', '+', 0xBB}, {',', '<', 0xBC}, {'-', '_', 0xBD}, {'.', '>', 0xBE}, {'/', '?', 0xBF},
    {'`', '~', 0xC0}, {'[', '{', 0xDB}, {'\\', '|', 0xDC}, {']', '}', 0xDD}, {'\'', '"', 0xDE},
};
constexpr char kShiftedDigits[] = ")!@#$%^&*(";

int16_t ComputeKeyScan(int c) {
  if (c >= 'a' && c <= 'z') return int16_t(c - 'a' + 'A');
  if (c >= 'A' && c <= 'Z') return int16_t(kShiftBit | c);
  if (c >= '0' && c <= '9') return int16_t(c);
  for (int digit = 0; digit < 10; ++digit)
    if (c == kShiftedDigits[digit]) return int16_t(kShiftBit | ('0' + digit));
  for (const PunctuationKey& key : kPunctuation) {
    if (c == key.plain) return int16_t(key.virtualKey);
    if (c == key.shifted) return int16_t(kShiftBit | key.virtualKey);
  }
  switch (c) {
    case ' ': return int16_t(VK_SPACE);
    case 8: return int16_t(kBack);
    case 9: return int16_t(kTab);
    case 10: return int16_t(kCtrlBit | kReturn);
    case 13: return int16_t(kReturn);
    case 27: return int16_t(kEscape);
    case 0: return int16_t(kCtrlBit | kShiftBit | '2');
    case 28: return int16_t(kCtrlBit | 0xDC);
    case 29: return int16_t(kCtrlBit | 0xDD);
    case 30: return int16_t(kCtrlBit | kShiftBit | '6');
    case 31: return int16_t(kCtrlBit | kShiftBit | 0xBD);
    case 127: return int16_t(kCtrlBit | kBack);
    default: break;
  }
  if (c >= 1 && c <= 26) return int16_t(kCtrlBit | ('A' + c - 1));
  return kNoKey;
}

const std::array<int16_t, 128>& KeyScanTable() {
  static const std::array<int16_t, 128> table = [] {
    std::array<int16_t, 128> codes{};
    for (int c = 0; c < 128; ++c) codes[size_t(c)] = ComputeKeyScan(c);
    return codes;
  }();
  return table;
}

}  // namespace

int16_t KeyScan(int character) {
  if (character >= 0 && character < 128) return KeyScanTable()[size_t(character)];
  return int16_t(character);
}

}  // namespace keys

namespace {

constexpr uint32_t kNoSuchCommand = kAutoErrMacroDoesNotExist;

// The modifier keys of one key press, as the engine asks for them; every other key as before.
class PressedModifiers : public InputState {
public:
  PressedModifiers(bool ctrl, bool alt, bool shift)
      : m_before(GetInputState()), m_ctrl(ctrl), m_alt(alt), m_shift(shift) {
    SetInputState(this);
  }
  ~PressedModifiers() override { SetInputState(m_before); }
  PressedModifiers(const PressedModifiers&) = delete;
  PressedModifiers& operator=(const PressedModifiers&) = delete;

  bool IsKeyDown(int virtualKey) const override {
    switch (virtualKey) {
      case VK_CONTROL: return m_ctrl;
      case VK_MENU: return m_alt;
      case VK_SHIFT: return m_shift;
      default: return m_before != nullptr && m_before->IsKeyDown(virtualKey);
    }
  }

private:
  InputState* m_before;
  bool m_ctrl, m_alt, m_shift;
};

struct NamedKey {
  int virtualKey;
  const char* member;
};
constexpr NamedKey kNamedKeys[] = {
    {keys::kBack, ".Backspace"}, {keys::kTab, ".Tab"},     {keys::kReturn, ".NewLine"}, {keys::kEscape, ".Escape"},
    {keys::kEnd, ".End"},        {keys::kHome, ".Home"},   {keys::kLeft, ".Left"},      {keys::kUp, ".Up"},
    {keys::kRight, ".Right"},    {keys::kDown, ".Down"},   {keys::kDelete, ".Delete"},
};

const char* NameOfKey(int virtualKey) {
  for (const NamedKey& key : kNamedKeys)
    if (key.virtualKey == virtualKey) return key.member;
  return nullptr;
}

}  // namespace

int32_t ParseShiftState(const Variant& value) {
  if (IsMissingArgument(value)) return 0;
  return VariantToInt(value);
}

CSelection::CSelection() = default;
CSelection::~CSelection() = default;

void CSelection::SetOwner(ISelectionOwner* owner) { m_owner = owner; }

void CSelection::AddCommandName(UINT id, const std::string& name) { m_commandNames.emplace(id, name); }

std::optional<std::string> CSelection::GetCommandName(UINT id) const {
  auto found = m_commandNames.find(id);
  if (found == m_commandNames.end()) return std::nullopt;
  return found->second;
}

UINT CSelection::FindCommandId(const std::string& name) const {
  for (const auto& [id, command] : m_commandNames)
    if (strcasecmp(command.c_str(), name.c_str()) == 0) return id;
  return 0;
}

uint32_t CSelection::RecordCommand(UINT id, bool isToggle, bool state) {
  std::optional<std::string> name = GetCommandName(id);
  if (!name) return kNoSuchCommand;
  const std::string quoted = QuoteScriptText(*name);
  IScriptingHost& host = GetScriptingHost();
  if (isToggle) {
    (void)host.RecordMacroText("ActiveCanvas.Selection.Toggle \"" + quoted + "\", " + (state ? "true" : "false") + "\r\n");
  } else {
    (void)host.RecordMacroText("ActiveCanvas.Selection.Execute(\"" + quoted + "\")\r\n");
  }
  return 0;
}

uint32_t CSelection::RecordKey(const std::string& prefix, int virtualKey, int repeat, uint32_t keyFlags) {
  if (virtualKey == VK_SHIFT || virtualKey == VK_CONTROL || virtualKey == VK_MENU || virtualKey == keys::kCapital ||
      virtualKey == keys::kNumLock)
    return 0;
  int extra = repeat - 1;
  const bool ctrl = IsKeyDown(VK_CONTROL);
  const bool alt = IsKeyDown(VK_MENU);
  const bool shiftDown = IsKeyDown(VK_SHIFT);
  const bool capsLock = IsKeyDown(keys::kCapital);
  std::string line = prefix.empty() ? "Selection" : prefix + ".Selection";
  if (const char* member = NameOfKey(virtualKey)) {
    if (virtualKey == keys::kReturn && (keyFlags & keys::kExtendedKeyFlag) != 0) return 0;
    if (virtualKey == keys::kEscape) extra = 0;
    line += std::string(member) + " " + GetModifierConstantName(ctrl, alt, shiftDown);
    if (extra != 0) line += ", " + std::to_string(extra);
    return GetScriptingHost().RecordMacroText(line + "\r\n");
  }
  // Typed text: the character the key gives with these modifiers (a letter's case follows Caps Lock).
  const bool letter = virtualKey >= 'A' && virtualKey <= 'Z';
  const bool shift = letter ? shiftDown != capsLock : shiftDown;
  const int code = virtualKey | (shift ? 0x100 : 0) | (ctrl ? 0x200 : 0) | (alt ? 0x400 : 0);
  char typed = ' ';
  for (int c = 0; c < 128; ++c) {
    if (uint16_t(keys::KeyScan(c)) == uint16_t(code)) {
      typed = char(c);
      break;
    }
  }
  const std::string text = QuoteScriptText(std::string(size_t(std::max(repeat, 0)), typed));
  return GetScriptingHost().RecordMacroText(line + " = \"" + text + "\"\r\n");
}

void CSelection::SendKey(int virtualKey, bool ctrl, bool alt, bool shift, int repeat, std::optional<char> character) {
  if (m_owner == nullptr) return;
  PressedModifiers pressed(ctrl, alt, shift);
  const WPARAM key = WPARAM(virtualKey);
  const LPARAM count = LPARAM(repeat);
  m_owner->SendMessage(keys::kKeyDown, key, count);
  if (m_owner != nullptr && m_owner->GetCaretMode() == 4) m_owner->SetCaretMode(0);
  if (m_owner != nullptr && character) m_owner->SendMessage(keys::kChar, WPARAM(uint8_t(*character)), count);
  if (m_owner != nullptr) m_owner->SendMessage(keys::kKeyUp, key, 0);
}

// ---- the members ----

Variant CSelection::GetText(const DispatchArgs&) { return Variant(std::string()); }

void CSelection::SetText(const DispatchArgs&, const Variant& value) {
  if (m_owner == nullptr) return;
  for (char c : value.Str()) {
    const int code = uint8_t(c);
    const uint16_t scan = uint16_t(keys::KeyScan(code));
    SendKey(scan & 0xFF, (scan & 0x200) != 0, (scan & 0x400) != 0, (scan & 0x100) != 0, 1, c);
  }
}

Variant CSelection::PressKey(const DispatchArgs& args, int virtualKey, std::optional<char> character) {
  const int32_t state = ParseShiftState(args[0]);
  const int32_t count = ParseShiftState(args[1]);
  if (m_owner == nullptr) return {};
  SendKey(virtualKey, (state & 1) != 0, (state & 2) != 0, (state & 4) != 0, count, character);
  return {};
}

Variant CSelection::Tab(const DispatchArgs& args) { return PressKey(args, keys::kTab, char(9)); }
Variant CSelection::Backspace(const DispatchArgs& args) { return PressKey(args, keys::kBack, char(8)); }
Variant CSelection::End(const DispatchArgs& args) { return PressKey(args, keys::kEnd, std::nullopt); }
Variant CSelection::Home(const DispatchArgs& args) { return PressKey(args, keys::kHome, std::nullopt); }
Variant CSelection::Left(const DispatchArgs& args) { return PressKey(args, keys::kLeft, std::nullopt); }
Variant CSelection::Up(const DispatchArgs& args) { return PressKey(args, keys::kUp, std::nullopt); }
Variant CSelection::Right(const DispatchArgs& args) { return PressKey(args, keys::kRight, std::nullopt); }
Variant CSelection::Down(const DispatchArgs& args) { return PressKey(args, keys::kDown, std::nullopt); }
Variant CSelection::NewLine(const DispatchArgs& args) { return PressKey(args, keys::kReturn, char(13)); }
Variant CSelection::Delete(const DispatchArgs& args) { return PressKey(args, keys::kDelete, std::nullopt); }
Variant CSelection::Escape(const DispatchArgs& args) { return PressKey(args, keys::kEscape, std::nullopt); }

Variant CSelection::Execute(const DispatchArgs& args) {
  const UINT id = FindCommandId(args.Str(0));
  if (id != 0 && m_owner != nullptr) m_owner->SendMessage(keys::kCommand, WPARAM(id), 0);
  return {};
}

Variant CSelection::Toggle(const DispatchArgs& args) {
  const UINT id = FindCommandId(args.Str(0));
  if (id == 0 || m_owner == nullptr) return {};
  const bool wanted = args.Bool(1);
  CTestCmdUI2 probe;
  if (m_owner->ProbeCommand(id, probe)) {
    if (probe.IsEnabled() && (probe.GetCheck() != 0) != wanted) m_owner->SendMessage(keys::kCommand, WPARAM(id), 0);
    return {};
  }
  CTestCmdUI2 mainProbe;
  if (m_owner->ProbeMainWindowCommand(id, mainProbe) && mainProbe.IsEnabled() && (mainProbe.GetCheck() != 0) != wanted)
    m_owner->SendMainWindowCommand(id);
  return {};
}

namespace {

DispatchTable MakeSelectionTable() {
  using S = CSelection;
  const std::vector<VARTYPE> keyArgs = {VT_VARIANT, VT_VARIANT};
  return MemberList<S>()
      .Property("Text", VT_BSTR, &S::GetText, &S::SetText)  // 1
      .Method("Tab", keyArgs, VT_EMPTY, &S::Tab)               // 2
      .Method("Backspace", keyArgs, VT_EMPTY, &S::Backspace)   // 3
      .Method("End", keyArgs, VT_EMPTY, &S::End)               // 4
      .Method("Home", keyArgs, VT_EMPTY, &S::Home)             // 5
      .Method("Left", keyArgs, VT_EMPTY, &S::Left)             // 6
      .Method("Up", keyArgs, VT_EMPTY, &S::Up)                 // 7
      .Method("Right", keyArgs, VT_EMPTY, &S::Right)           // 8
      .Method("Down", keyArgs, VT_EMPTY, &S::Down)             // 9
      .Method("NewLine", keyArgs, VT_EMPTY, &S::NewLine)       // 10
      .Method("Execute", {VT_BSTR}, VT_EMPTY, &S::Execute)     // 11
      .Method("Toggle", {VT_BSTR, VT_BOOL}, VT_EMPTY, &S::Toggle)  // 12
      .Method("Delete", keyArgs, VT_EMPTY, &S::Delete)         // 13
      .Method("Escape", keyArgs, VT_EMPTY, &S::Escape)         // 14
      .Default("Text")                                         // 15
      .Build();
}

}  // namespace

const DispatchTable& CSelection::Table() const {
  static const DispatchTable table = MakeSelectionTable();
  return table;
}

}  // namespace kesto
