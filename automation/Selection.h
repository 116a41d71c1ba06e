#pragma once
// The selection object: a canvas view's keyboard focus as scripts reach it (ActiveCanvas.Selection).
// Scripts type text, press editing keys and run the canvas's commands by name through it, as the
// operator would at the keyboard; the canvas view also calls it to echo key presses and named
// commands as macro lines while a macro is recorded.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "canvas/DispatchLink.h"
#include "platform/Dispatch.h"
#include "platform/WinTypes.h"

namespace kesto {

class CMfcglView;

// Window messages and virtual keys of one key press, with Windows' values.
namespace keys {
constexpr UINT kKeyDown = 0x0100, kKeyUp = 0x0101, kChar = 0x0102, kCommand = 0x0111;
constexpr int kBack = 0x08, kTab = 0x09, kReturn = 0x0D, kEscape = 0x1B, kEnd = 0x23, kHome = 0x24, kLeft = 0x25,
              kUp = 0x26, kRight = 0x27, kDown = 0x28, kDelete = 0x2E, kCapital = 0x14, kNumLock = 0x90;
// The key-flags bit of an extended key (the keypad's Enter).
constexpr uint32_t kExtendedKeyFlag = 0x0100;
// The key code of a character on the US keyboard: the virtual key in the low byte, Shift (1), Ctrl (2)
// and Alt (4) in the high byte; 0xFFFF for a character no key gives. Codes from 128 up are their own.
int16_t KeyScan(int character);
}  // namespace keys

// A command-state probe: what the command's update handler said of it.
class CTestCmdUI2 {
public:
  virtual ~CTestCmdUI2() = default;
  virtual void Enable(bool on) {
    m_enableSet = true;
    m_enabled = on;
  }
  virtual void SetCheck(int check) { m_check = check; }
  virtual void SetRadio(bool on) { (void)on; }
  virtual void SetText(const std::string& text) { (void)text; }
  bool IsEnabled() const { return m_enableSet && m_enabled; }
  int GetCheck() const { return m_check; }

private:
  bool m_enableSet = false;
  bool m_enabled = false;
  int m_check = 0;  // unchecked until the handler says otherwise
};

// The window a selection types into and runs commands on.
class ISelectionOwner {
public:
  virtual ~ISelectionOwner() = default;
  virtual LRESULT SendMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;
  // The command's state through the window's command routing; false when the window does not handle it.
  virtual bool ProbeCommand(UINT id, CTestCmdUI2& probe) = 0;
  // The main window's own routing, asked when the owner does not handle a command; its command too.
  virtual bool ProbeMainWindowCommand(UINT id, CTestCmdUI2& probe) {
    (void)id, (void)probe;
    return false;
  }
  virtual void SendMainWindowCommand(UINT id) { (void)id; }
  // The canvas view's caret mode (none: the owner is not a canvas view).
  virtual int32_t GetCaretMode() const { return 0; }
  virtual void SetCaretMode(int32_t mode) { (void)mode; }
};

class CSelection : public DispatchObject, public CVirtualDispatchLink {
public:
  CSelection();
  ~CSelection() override;

  // Not owned; null clears it (the view has gone).
  void SetOwner(ISelectionOwner* owner);
  ISelectionOwner* GetOwner() const { return m_owner; }
  // An id that is present keeps its old name.
  void AddCommandName(UINT id, const std::string& name);
  std::optional<std::string> GetCommandName(UINT id) const;
  // The first id, in id order, whose name matches without regard to case; 0 for none.
  UINT FindCommandId(const std::string& name) const;
  // Records the command's line: 0, or 0xA001F20D when the id has no name.
  uint32_t RecordCommand(UINT id, bool isToggle, bool state);
  // Records one key press of the canvas view; RecordMacroLine's result.
  uint32_t RecordKey(const std::string& prefix, int virtualKey, int repeat, uint32_t keyFlags);
  // One key press sent to the owner with the modifiers as asked, put back afterwards.
  void SendKey(int virtualKey, bool ctrl, bool alt, bool shift, int repeat, std::optional<char> character);

  // The members.
  Variant GetText(const DispatchArgs& args);
  void SetText(const DispatchArgs& args, const Variant& value);
  Variant Tab(const DispatchArgs& args);
  Variant Backspace(const DispatchArgs& args);
  Variant End(const DispatchArgs& args);
  Variant Home(const DispatchArgs& args);
  Variant Left(const DispatchArgs& args);
  Variant Up(const DispatchArgs& args);
  Variant Right(const DispatchArgs& args);
  Variant Down(const DispatchArgs& args);
  Variant NewLine(const DispatchArgs& args);
  Variant Execute(const DispatchArgs& args);
  Variant Toggle(const DispatchArgs& args);
  Variant Delete(const DispatchArgs& args);
  Variant Escape(const DispatchArgs& args);

protected:
  const DispatchTable& Table() const override;

private:
  Variant PressKey(const DispatchArgs& args, int virtualKey, std::optional<char> character);

  ISelectionOwner* m_owner = nullptr;
  std::map<UINT, std::string> m_commandNames;
};

// A shift state or count argument: missing or empty gives 0; otherwise the integer (bits 1 Ctrl,
// 2 Alt, 4 Shift for a shift state); one that does not convert raises "Unable to convert to integer".
int32_t ParseShiftState(const Variant& value);

}  // namespace kesto
