/*
 * Puts a question to the installed Prompt, or answers it by default when none is installed or the
 * calling thread serves a remote request. Open request scopes form a linked list per thread with
 * t_request at its head, so a null head means a local question. The installed prompt is one atomic
 * pointer shared by all threads.
 */
#include "platform/Prompt.h"

#include <atomic>

namespace kesto {

namespace {
std::atomic<Prompt*> g_prompt{nullptr};
thread_local RemoteRequestScope* t_request = nullptr;
}  // namespace

// Links to the scope it covers and becomes the head. The destructor restores that outer scope, so
// scopes must end in reverse order on the thread that opened them.
RemoteRequestScope::RemoteRequestScope() : m_outer(t_request) { t_request = this; }
RemoteRequestScope::~RemoteRequestScope() { t_request = m_outer; }

bool IsServingRemoteRequest() { return t_request != nullptr; }

void KeepRemotePrompt(const std::string& text) {
  for (RemoteRequestScope* scope = t_request; scope != nullptr; scope = scope->m_outer)
    scope->m_prompts.push_back(text);
}

int DefaultAnswer(unsigned type) {
  // The low four bits hold the button kind: MB_YESNO | MB_ICONWARNING is 0x34, masked to 4, which
  // gives IDYES.
  switch (type & 0x0F) {
    case MB_OK:
    case MB_OKCANCEL:
      return IDOK;
    case MB_ABORTRETRYIGNORE:
      return IDABORT;
    case MB_YESNO:
    case MB_YESNOCANCEL:
      return IDYES;
    case MB_RETRYCANCEL:
      return IDRETRY;
    default:
      return IDOK;
  }
}

Prompt* GetPrompt() { return g_prompt.load(); }
void SetPrompt(Prompt* prompt) { g_prompt.store(prompt); }

int AskUser(const std::string& text, const std::string& caption, unsigned type) {
  // Loaded once, so the null test and the call use the same pointer.
  Prompt* prompt = g_prompt.load();
  if (t_request == nullptr) return prompt ? prompt->Ask(text, caption, type) : DefaultAnswer(type);
  // No one waits at the screen for a remote request: shown, kept for the request, answered by default.
  KeepRemotePrompt(text);
  if (prompt) prompt->Notice(text, caption, type);
  return DefaultAnswer(type);
}

int AskUserOrGoOn(const std::string& text, const std::string& caption, unsigned type) {
  Prompt* prompt = g_prompt.load();
  if (t_request == nullptr) return prompt ? prompt->Ask(text, caption, type) : DefaultAnswer(type);
  if (prompt) prompt->Notice(text, caption, type);
  return DefaultAnswer(type);
}

void ScriptedPrompt::Answer(int answer) {
  std::lock_guard lock(m_lock);
  m_answers.push_back(answer);
}

int ScriptedPrompt::Ask(const std::string& text, const std::string& caption, unsigned type) {
  std::lock_guard lock(m_lock);
  m_asked.push_back({text, caption, type});
  // The question is already recorded, even when no answer is queued.
  if (m_answers.empty()) return DefaultAnswer(type);
  int answer = m_answers.front();
  m_answers.pop_front();
  return answer;
}

void ScriptedPrompt::Notice(const std::string& text, const std::string& caption, unsigned type) {
  std::lock_guard lock(m_lock);
  m_asked.push_back({text, caption, type});
  m_noticed.push_back({text, caption, type});
}

std::vector<ScriptedPrompt::Question> ScriptedPrompt::Noticed() const {
  std::lock_guard lock(m_lock);
  return m_noticed;
}

std::vector<ScriptedPrompt::Question> ScriptedPrompt::Asked() const {
  std::lock_guard lock(m_lock);
  return m_asked;
}

}  // namespace kesto
