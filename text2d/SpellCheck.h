#pragma once
// Spell check of the text windows of a scene, word by word, over a spelling engine (Hunspell with the
// configured dictionary and the operator's own word list). Misspelt words are selected in their window
// and the correction dialog answers replace (with a text), leave or cancel; replacements go through
// the window's engine, and the replacements of a window make one undo step.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "outside/velmar2dcg/LegacyRowBased.h"

namespace kesto {

class CWindow2D;

inline constexpr const char* kSpellCheckComplete = "The spelling check is complete.";
// The longest word the run collects; a longer run of letters is checked in pieces of this length.
inline constexpr size_t kSpellWordLimit = 251;

// A letter or an apostrophe belongs to a word.
bool IsSpellWordCharacter(char16_t c);
// The characters that end a word and get it checked: blank, . ? ! " - , and NUL. Any other ends it
// unchecked.
bool IsSpellSeparator(char16_t c);

// One word found in a region: its text and where it lies.
struct SpellWord {
  std::u16string text;
  CLegacyRowBased::Pos from, to;  // to is just after the last character
};
// The words of one region that are to be checked, in reading order. A row change also ends (and
// checks) a word, as does the end of the text.
std::vector<SpellWord> CollectSpellWords(const CLegacyRowBased& region, uint16_t eraseGeneration);

class ISpellChecker {
public:
  virtual ~ISpellChecker() = default;
  virtual bool Check(const std::u16string& word) = 0;
  virtual std::vector<std::u16string> Suggest(const std::u16string& word) = 0;
  // Adds the word to the user word list (kept across runs).
  virtual bool AddUserWord(const std::u16string& word) = 0;
};

// Hunspell over "<folder>/<language>.aff/.dic" and the user word list (one word a line).
class CHunspellChecker : public ISpellChecker {
public:
  CHunspellChecker(const std::string& folder, const std::string& language, const std::string& userList);
  ~CHunspellChecker() override;
  bool IsReady() const;
  bool Check(const std::u16string& word) override;
  std::vector<std::u16string> Suggest(const std::u16string& word) override;
  bool AddUserWord(const std::u16string& word) override;
  // The user word list's file (GetSpellPath); setting it loads its words (SetSpellPath).
  const std::string& GetSpellPath() const { return m_userList; }
  void SetSpellPath(const std::string& path);

private:
  struct Engine;
  std::unique_ptr<Engine> m_engine;
  std::string m_userList;
};

// The correction dialog's model: the misspelt word, the suggestions, the replacement text and the answer.
class CSpellCorrectionDlg {
public:
  enum class Answer { Replace, Leave, Cancel };
  CSpellCorrectionDlg(std::u16string word, std::vector<std::u16string> suggestions);
  const std::u16string& Word() const { return m_word; }
  const std::vector<std::u16string>& Suggestions() const { return m_suggestions; }
  const std::u16string& Replacement() const { return m_replacement; }
  // A suggestion picked or a text typed.
  void SetReplacement(std::u16string text) { m_replacement = std::move(text); }
  // "Change": replace when the text differs from the word, else leave.
  Answer Change() const { return m_replacement.empty() || m_replacement == m_word ? Answer::Leave : Answer::Replace; }
  // "Add": the word goes to the user list and stays.
  Answer Add(ISpellChecker& checker) const;

private:
  std::u16string m_word;
  std::vector<std::u16string> m_suggestions;
  std::u16string m_replacement;
};

// What a run reaches around it.
class ISpellCheckHost {
public:
  virtual ~ISpellCheckHost() = default;
  virtual void RedrawCanvas() = 0;
  virtual void BeginTextEditUndo(CWindow2D& window) = 0;
  // Shows the correction dialog for the word (already selected in its window); Replace fills `with`.
  virtual CSpellCorrectionDlg::Answer AskCorrection(CSpellCorrectionDlg& dialog) = 0;
  virtual void ShowMessage(const std::string& text) = 0;
};

class CSpellCheck {
public:
  CSpellCheck(ISpellChecker& checker, ISpellCheckHost& host) : m_checker(checker), m_host(host) {}
  // Checks every window in order until cancelled, then ends the run ("The spelling check is complete."
  // when no word needed the dialog).
  void Run(const std::vector<CWindow2D*>& windows);
  bool DialogNeeded() const { return m_dialogNeeded; }
  bool Cancelled() const { return m_cancelled; }
  int Replacements() const { return m_total; }

private:
  void CheckWindow(CWindow2D& window);

  ISpellChecker& m_checker;
  ISpellCheckHost& m_host;
  bool m_dialogNeeded = false;
  bool m_cancelled = false;
  int m_total = 0;
};

}  // namespace kesto
