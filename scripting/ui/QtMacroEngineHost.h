#pragma once
// The macro engine's side of the running program: the Escape key of a running macro through the hot
// keys, the operator's input let through between statements, and the script's message and input
// boxes as the host's own dialogs. The host rejects the boxes it opened when a macro is aborted, and a
// key pressed while one of them lies behind another window brings it forward (turned into Escape when
// the box's first control is a button).

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <QDialog>
#include <QObject>
#include <QPointer>

#include "scripting/ScriptSite.h"
#include "scripting/ui/HotKeyService.h"

namespace kesto {

class QtMacroEngineHost : public QObject, public IMacroEngineHost {
  Q_OBJECT

public:
  struct Program {
    std::function<bool()> hasMainWindow;
    std::function<void(const std::string&)> splashStatus;
    std::function<void()> refreshStatusBar;
    std::function<void(const std::string&)> statusText;
    std::function<void()> stopPlay;
    // The application's log: whether it is on, and one line written to it (false: not written).
    std::function<bool()> isLogging;
    std::function<bool(const std::string& text, const std::string& category, int level)> writeLog;
    // The main frame's switch to the US-English layout and back.
    std::function<bool(bool on)> switchEnglishKeyboard;
  };

  // Installs itself as the macro engine's host for its life.
  explicit QtMacroEngineHost(Program program);
  ~QtMacroEngineHost() override;

  HotKeyService& HotKeys() { return m_hotKeys; }
  // The script boxes shown now, the innermost last.
  std::vector<QDialog*> OpenScriptDialogs() const;

  bool HasMainWindow() const override;
  void ShowSplashStatus(const std::string& text) override;
  void RefreshStatusBar() override;
  void ShowStatusText(const std::string& text) override;
  void StopPlay() override;
  bool RegisterEscapeKey() override;
  void UnregisterEscapeKey() override;
  void PollInput() override;
  void CloseScriptDialogs() override;
  int ScriptMessageBox(const std::string& prompt, int buttons, const std::string& title) override;
  std::string ScriptInputBox(const std::string& prompt, const std::string& title, const std::string& initial) override;
  bool IsLogging() const override;
  bool WriteLog(const std::string& category, int level, const std::string& text) override;
  bool SwitchToEnglishKeyboard(bool on) override;
  void ShowError(const std::string& text) override;
  void ShowSevereError(const std::string& text) override;
  [[noreturn]] void FatalError(const std::string& text) override;

  static constexpr int kEscapeHotKeyId = 0;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  struct ScriptDialog {
    QPointer<QDialog> dialog;
    bool firstControlIsButton;
  };
  int RunScriptDialog(QDialog* dialog, bool firstControlIsButton);

  Program m_program;
  HotKeyService m_hotKeys;
  std::vector<ScriptDialog> m_dialogs;
  std::chrono::steady_clock::time_point m_lastPoll{};
};

}  // namespace kesto
