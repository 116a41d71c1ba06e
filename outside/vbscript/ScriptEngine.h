#pragma once
// The script engine a host drives: named objects, code that stays (procedures, classes and globals),
// statements run against it, the lists of procedures and classes, and the last error with its line.
// Instances of script classes are dispatch objects a host may keep and call. One engine serves one
// thread; the abort check is asked between statements.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Dispatch.h"
#include "platform/WinTypes.h"

namespace kesto::vbs {

class Interpreter;

class ScriptEngine {
public:
  struct ProcedureInfo {
    std::string name;
    int argumentCount = 0;
    bool hasReturnValue = false;  // a Function
  };
  struct ErrorInfo {
    int32_t number = 0;  // 0: no error
    std::string description;
    std::string source;
    int line = 0;
  };
  // Message and input boxes of scripts; without them a box answers as if dismissed.
  struct UiCallbacks {
    std::function<int(const std::string& prompt, int buttons, const std::string& title)> messageBox;
    std::function<std::string(const std::string& prompt, const std::string& title, const std::string& initial)>
        inputBox;
  };

  ScriptEngine();
  ~ScriptEngine();
  ScriptEngine(const ScriptEngine&) = delete;
  ScriptEngine& operator=(const ScriptEngine&) = delete;

  // Only "VBScript" (any case) is known; E_INVALIDARG for others.
  HRESULT SetLanguage(std::string_view language);
  void SetAllowUI(bool allow);
  bool AllowUI() const;
  // Creating objects by name is refused either way; the flag is kept for hosts that read it back.
  void SetUseSafeSubset(bool safe);
  bool UseSafeSubset() const;

  // Makes object reachable as name; with addMembers its members are reachable as plain names too.
  HRESULT AddObject(const std::string& name, IDispatch* object, bool addMembers);
  // Compiles code: its procedures and globals stay, its top-level statements run now. A syntax error
  // adds nothing.
  HRESULT AddCode(const std::string& code);
  HRESULT ExecuteStatement(const std::string& statement);
  // Ends every live instance (its variables cleared, then its Class_Terminate; an error there becomes the
  // last error), then drops code, globals and named objects.
  void Reset();

  // The procedures of the code added (classes are not among them).
  std::vector<ProcedureInfo> Procedures() const;
  // The names of the classes of the code added.
  std::vector<std::string> Classes() const;
  // The error of the last AddCode or ExecuteStatement (number 0 after a success), or of a
  // Class_Terminate that ran outside them.
  const ErrorInfo& LastError() const;

  // Asked before every statement; true ends the running script with "Macros Exiting".
  void SetAbortCheck(std::function<bool()> check);
  void SetUiCallbacks(UiCallbacks callbacks);
  // The local date and time Now, Date and Time read; the system clock when empty.
  void SetClock(std::function<DATE()> clock);

  // The result code of a failure: a member's code as raised (0xA001....), the engine's own numbers
  // with 0x800A in the high word.
  static HRESULT ResultOf(int32_t number);

private:
  std::unique_ptr<Interpreter> m_impl;
};

}  // namespace kesto::vbs
