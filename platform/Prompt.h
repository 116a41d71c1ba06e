#pragma once
// Questions and warnings the engine puts to the operator. The program shows them as message boxes;
// tests answer them from a script. A render thread never blocks on a prompt.
//
// While the program serves a request from outside (telnet, a serial line, the automation socket, a
// playlist, a GPI, timecode) no one may be at the screen: a prompt raised on the serving thread then
// never waits. It is shown without waiting (Prompt::Notice: logged, on the status line), answered with
// its default, and kept in the request's RemoteRequestScope so the request can fail with its text.

#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace kesto {

// Buttons and answers, with the Windows message box values so stored settings keep their meaning.
constexpr unsigned MB_OK = 0, MB_OKCANCEL = 1, MB_ABORTRETRYIGNORE = 2, MB_YESNOCANCEL = 3, MB_YESNO = 4,
                   MB_RETRYCANCEL = 5;
constexpr unsigned MB_ICONERROR = 0x10, MB_ICONQUESTION = 0x20, MB_ICONWARNING = 0x30, MB_ICONINFORMATION = 0x40;
enum PromptAnswer { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };

class Prompt {
public:
  virtual ~Prompt() = default;
  // `type` is one MB_ button kind or'ed with one MB_ICON value.
  virtual int Ask(const std::string& text, const std::string& caption, unsigned type) = 0;
  // The same prompt shown without waiting for an answer (a remote request is being served).
  virtual void Notice(const std::string& text, const std::string& caption, unsigned type) {
    (void)text, (void)caption, (void)type;
  }
};

// Marks the requests served on this thread as coming from outside while it lives; scopes nest, and a
// prompt is kept in every scope open on the thread.
class RemoteRequestScope {
public:
  RemoteRequestScope();
  ~RemoteRequestScope();
  RemoteRequestScope(const RemoteRequestScope&) = delete;
  RemoteRequestScope& operator=(const RemoteRequestScope&) = delete;

  // The texts of the prompts raised on this thread while the scope lived, first first.
  const std::vector<std::string>& Prompts() const { return m_prompts; }
  bool Prompted() const { return !m_prompts.empty(); }

private:
  friend void KeepRemotePrompt(const std::string& text);
  RemoteRequestScope* m_outer;
  std::vector<std::string> m_prompts;
};
// True while a RemoteRequestScope is open on this thread.
bool IsServingRemoteRequest();
// Keeps the text in every scope open on this thread (a prompt raised for this request on another
// thread); nothing without one.
void KeepRemotePrompt(const std::string& text);

// The process-wide prompt. Without one installed, every question gets its default answer
// (IDOK for MB_OK/MB_OKCANCEL, IDYES for yes/no kinds, IDRETRY for retry kinds, IDABORT for abort kinds).
Prompt* GetPrompt();
void SetPrompt(Prompt* prompt);  // not owned; nullptr restores the default
int AskUser(const std::string& text, const std::string& caption, unsigned type);
// A question whose default answer goes on with what was asked (overwrite the file a record names):
// asked as AskUser does, but while a remote request is served it is shown and answered by default
// without failing the request, which then succeeds or fails on its own.
int AskUserOrGoOn(const std::string& text, const std::string& caption, unsigned type);

// A test double: answers from a queue (the default answer when empty) and remembers what was asked.
class ScriptedPrompt : public Prompt {
public:
  struct Question {
    std::string text;
    std::string caption;
    unsigned type = 0;
  };
  void Answer(int answer);
  int Ask(const std::string& text, const std::string& caption, unsigned type) override;
  // Kept with the questions asked; no answer is taken from the queue.
  void Notice(const std::string& text, const std::string& caption, unsigned type) override;
  std::vector<Question> Asked() const;
  // The prompts only shown (during remote requests).
  std::vector<Question> Noticed() const;

private:
  mutable std::mutex m_lock;
  std::deque<int> m_answers;
  std::vector<Question> m_asked;
  std::vector<Question> m_noticed;
};

int DefaultAnswer(unsigned type);

}  // namespace kesto
