#pragma once
// Questions and warnings the engine puts to the operator. The program shows them as message boxes;
// tests answer them from a script. A render thread never blocks on a prompt.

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
};

// The process-wide prompt. Without one installed, every question gets its default answer
// (IDOK for MB_OK/MB_OKCANCEL, IDYES for yes/no kinds, IDRETRY for retry kinds, IDABORT for abort kinds).
Prompt* GetPrompt();
void SetPrompt(Prompt* prompt);  // not owned; nullptr restores the default
int AskUser(const std::string& text, const std::string& caption, unsigned type);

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
  std::vector<Question> Asked() const;

private:
  mutable std::mutex m_lock;
  std::deque<int> m_answers;
  std::vector<Question> m_asked;
};

int DefaultAnswer(unsigned type);

}  // namespace kesto
