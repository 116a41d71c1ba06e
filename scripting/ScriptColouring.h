#pragma once
// The colouring of script text while it is edited: which stretches are comments, strings, numbers,
// keywords and named constants, the re-casing of recognised words to their listed form, and which
// lines each kind of change must colour again. Text is UTF-16, as the edit view holds it, so that
// positions are the view's own; only ASCII letters, digits and "_" make words.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kesto {

enum class ScriptStyle { Comment, Number, String, Keyword, Constant, Other };

struct ScriptStyleFormat {
  uint32_t colour = 0;  // COLORREF order: 0x00BBGGRR
  bool bold = false;
};

struct ScriptToken {
  size_t start = 0;
  size_t length = 0;
  ScriptStyle style = ScriptStyle::Other;
};

// The kind of a pending change, learnt before the change is made.
enum class ScriptChange { None, Other, Typing, Delete, Backspace, Cut, Paste, PasteAfterCut };

// A half-open range [start, end) of the text.
struct ScriptRange {
  size_t start = 0;
  size_t end = 0;
  bool operator==(const ScriptRange&) const = default;
};

class ScriptColouring {
public:
  ScriptColouring();

  // Case-insensitive, double quote strings, "'" and the word "rem" for comments, the VBScript
  // keywords and named constants.
  void SetUpForVBScript();

  void SetCaseSensitive(bool sensitive);
  void SetAutoCase(bool autoCase) { m_autoCase = autoCase; }
  // first, and second right after it when not 0.
  void SetCommentStart(char16_t first, char16_t second = 0);
  void SetCommentWord(std::u16string word) { m_commentWord = std::move(word); }
  void SetStringDelimiters(std::u16string delimiters) { m_delimiters = std::move(delimiters); }
  // Space-separated words; stored between single spaces with a leading and trailing space.
  void SetKeywords(const std::string& words);
  void SetConstants(const std::string& words);
  const std::string& Keywords() const { return m_keywords; }
  const std::string& Constants() const { return m_constants; }

  static ScriptStyleFormat Format(ScriptStyle style);

  // Colours text[start, end): the tokens in order, the text between them other text. With auto-case
  // on, recognised words in text are re-cased in place (the length stays).
  std::vector<ScriptToken> Colour(std::u16string& text, size_t start, size_t end) const;

  // Before a change: its kind and the selection then. A paste right after a cut becomes
  // PasteAfterCut and keeps the selection the cut recorded.
  void BeforeChange(ScriptChange kind, size_t selectionStart, size_t selectionEnd);
  // After the change: the ranges to colour again, given the new text and selection; the pending
  // kind returns to None.
  std::vector<ScriptRange> AfterChange(const std::u16string& text, size_t selectionStart, size_t selectionEnd);
  ScriptChange Pending() const { return m_pending; }

  // Tab inserts a tab character into the text unless Ctrl is held.
  static bool TabInsertsCharacter(bool ctrlHeld) { return !ctrlHeld; }

  // The range of whole lines (to the next CR or LF, which stays outside) that holds [start, end).
  static ScriptRange Lines(const std::u16string& text, size_t start, size_t end);

private:
  // The listed form of word, or empty when the list does not hold it.
  std::u16string Listed(const std::u16string& word, const std::string& list, const std::string& lowerList) const;

  bool m_caseSensitive = false;
  bool m_autoCase = true;
  char16_t m_commentFirst = 1;
  char16_t m_commentSecond = 0;
  std::u16string m_commentWord;
  std::u16string m_delimiters = u"\"";
  std::string m_keywords = " ";
  std::string m_keywordsLower = " ";
  std::string m_constants = " ";
  std::string m_constantsLower = " ";

  ScriptChange m_pending = ScriptChange::None;
  ScriptChange m_last = ScriptChange::None;
  size_t m_selectionStart = 0;
  size_t m_selectionEnd = 0;
};

}  // namespace kesto
