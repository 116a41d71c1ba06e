#pragma once
// "Confirm File Replace": asked before a copy overwrites a host file that exists. The state and answers
// live here; a ReplacePrompt (the Qt dialog in ui/, a scripted double in tests) puts the question.

#include <string>

namespace kesto::fenwa {

enum ReplaceAnswer { kReplaceYes = 1, kReplaceNo = 2, kReplaceYesToAll = 3, kReplaceCancel = 4 };

class CConfirmReplaceDlg;

class ReplacePrompt {
public:
  virtual ~ReplacePrompt() = default;
  // Shows the question modally; ends by calling one of the dialog's answer handlers.
  virtual void Run(CConfirmReplaceDlg& dialog) = 0;
};

class CConfirmReplaceDlg {
public:
  void SetPrompt(ReplacePrompt* prompt) { m_prompt = prompt; }  // not owned
  ReplacePrompt* Prompt() const { return m_prompt; }

  // No (2) at once while no copy is being watched (the status window is not active) and when nothing can
  // put the question; else the answer given, Cancel (4) when the window closed without one.
  int DoModal();

  void OnYes() { m_nAnswer = kReplaceYes; }
  void OnNo() { m_nAnswer = kReplaceNo; }
  void OnYesToAll() { m_nAnswer = kReplaceYesToAll; }
  void OnCancel() { m_nAnswer = kReplaceCancel; }

  std::string m_strWithFile;
  std::string m_strReplaceFile;
  int m_nAnswer = kReplaceCancel;

private:
  ReplacePrompt* m_prompt = nullptr;
};

}  // namespace kesto::fenwa
