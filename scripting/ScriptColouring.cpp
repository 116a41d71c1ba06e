/*
 * Splits script text into styled stretches in one pass from left to right, and works out which
 * lines need that pass again after an edit. The scan starts with no memory of earlier text, which
 * works because comments and strings both end at a line break; a range should therefore begin at a
 * line start, as the ranges built from whole lines do. Words are looked up in space-padded lists
 * kept in two forms, as listed and lower-cased, at matching offsets. For edits, the call before
 * the change records kind and selection, and the call after it turns them into ranges.
 */
#include "scripting/ScriptColouring.h"

#include <algorithm>

namespace kesto {
namespace {

// The spelling here is what auto-case writes into the script, so the capitals matter even though
// matching ignores case.
constexpr const char* kVBScriptKeywords =
    "Call Const Dim Do Loop Erase Exit For To Step Next Each Function If Then Else On Error Resume Option "
    "Explicit Private Public Randomize ReDim Rem Select Case Set Sub End While Wend And Eqv Imp Is Mod Not Or Xor";

constexpr const char* kVBScriptConstants =
    "Empty False True Nothing Null vbBlack vbRed vbGreen vbYellow vbBlue vbMagenta vbCyan vbWhite "
    "vbBinaryCompare vbTextCompare vbDatabaseCompare vbGeneralDate vbLongDate vbShortDate vbLongTime "
    "vbShortTime vbSunday vbMonday vbTuesday vbWednesday vbThursday vbFriday vbSaturday vbFirstJan1 "
    "vbFirstFourDays vbFirstFullWeek vbUseSystem vbUseSystemDayOfWeek vbObjectError vbOKOnly vbOKCancel "
    "vbAbortRetryIgnore vbYesNoCancel vbYesNo vbRetryCancel vbCritical vbQuestion vbExclamation "
    "vbInformation vbDefaultButton1 vbDefaultButton2 vbDefaultButton3 vbDefaultButton4 vbApplicationModal "
    "vbSystemModal vbCr vbCrLf vbFormFeed vbLf vbNewLine vbNullChar vbNullString vbTab vbVerticalTab "
    "vbEmpty vbNull vbInteger vbLong vbSingle vbDouble vbCurrency vbDate vbString vbObject vbError "
    "vbBoolean vbVariant vbDataObject vbDecimal vbByte vbArray";

bool ColourLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool ColourDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool WordCharacter(char16_t c) { return ColourLetter(c) || ColourDigit(c) || c == u'_'; }
bool LineEnd(char16_t c) { return c == u'\r' || c == u'\n'; }

// Folds ASCII letters only and one unit to one unit, so a folded word keeps its length.
char16_t FoldedCharacter(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; }

std::string LowerList(const std::string& list) {
  std::string out = list;
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return out;
}

// Runs of spaces collapse, so "Dim  Do" becomes " Dim Do " and an empty list becomes a single
// space. The space on both sides of each word is what lets a lookup match whole words only.
std::string SpacedList(const std::string& words) {
  std::string out = " ";
  size_t at = 0;
  while (at < words.size()) {
    const size_t start = words.find_first_not_of(' ', at);
    if (start == std::string::npos) break;
    const size_t end = std::min(words.find(' ', start), words.size());
    out += words.substr(start, end - start) + " ";
    at = end;
  }
  return out;
}

// The end of a number read as a floating-point reading would: digits, a fraction, an exponent.
size_t NumberEnd(const std::u16string& text, size_t at, size_t end) {
  while (at < end && ColourDigit(text[at])) ++at;
  if (at < end && text[at] == u'.') {
    ++at;
    while (at < end && ColourDigit(text[at])) ++at;
  }
  // The exponent is taken only when a digit follows it: "1.5e+3" is one number, while "2e+" ends
  // after the 2 and leaves "e+" to be scanned as other text.
  if (at < end && (text[at] == u'e' || text[at] == u'E')) {
    size_t exponent = at + 1;
    if (exponent < end && (text[exponent] == u'+' || text[exponent] == u'-')) ++exponent;
    if (exponent < end && ColourDigit(text[exponent])) {
      while (exponent < end && ColourDigit(text[exponent])) ++exponent;
      at = exponent;
    }
  }
  return at;
}

size_t LineEndFrom(const std::u16string& text, size_t at, size_t end) {
  while (at < end && !LineEnd(text[at])) ++at;
  return at;
}

}  // namespace

ScriptColouring::ScriptColouring() = default;

void ScriptColouring::SetUpForVBScript() {
  SetCaseSensitive(false);
  m_delimiters = u"\"";
  SetCommentStart(u'\'');
  m_commentWord = u"rem";
  SetKeywords(kVBScriptKeywords);
  SetConstants(kVBScriptConstants);
}

// Both lower-case lists are rebuilt here and in the list setters, so the setters can be called in
// any order.
void ScriptColouring::SetCaseSensitive(bool sensitive) {
  m_caseSensitive = sensitive;
  m_keywordsLower = LowerList(m_keywords);
  m_constantsLower = LowerList(m_constants);
}

void ScriptColouring::SetCommentStart(char16_t first, char16_t second) {
  m_commentFirst = first;
  m_commentSecond = second;
}

void ScriptColouring::SetKeywords(const std::string& words) {
  m_keywords = SpacedList(words);
  m_keywordsLower = LowerList(m_keywords);
}

void ScriptColouring::SetConstants(const std::string& words) {
  m_constants = SpacedList(words);
  m_constantsLower = LowerList(m_constants);
}

ScriptStyleFormat ScriptColouring::Format(ScriptStyle style) {
  switch (style) {
    case ScriptStyle::Comment: return {0x008000, false};
    case ScriptStyle::Number: return {0xFF00FF, false};
    case ScriptStyle::String: return {0xFF00FF, false};
    case ScriptStyle::Keyword: return {0xFF0000, false};  // blue in COLORREF order
    case ScriptStyle::Constant: return {0x000000, true};
    case ScriptStyle::Other: return {0x000000, false};
  }
  return {};
}

// Searches for the word with a space on each side, so "en" does not match "End". Lower-casing
// keeps offsets, so a hit in the lower list is cut from the listed one: "dim" is found at 11 in "
// Call Const Dim ...", and characters 12 to 14 give "Dim".
std::u16string ScriptColouring::Listed(const std::u16string& word, const std::string& list,
                                       const std::string& lowerList) const {
  std::string key = " ";
  for (char16_t c : word) key += char(m_caseSensitive ? c : FoldedCharacter(c));  // words are ASCII
  key += ' ';
  const std::string& searched = m_caseSensitive ? list : lowerList;
  const size_t at = searched.find(key);
  if (at == std::string::npos) return {};
  return std::u16string(list.begin() + std::ptrdiff_t(at) + 1, list.begin() + std::ptrdiff_t(at + key.size()) - 1);
}

// "Dim x = 5 ' n" gives keyword 0-2, other 3-7, number 8, other 9 and comment 10-12. The tokens
// adjoin and cover the whole clamped range.
std::vector<ScriptToken> ScriptColouring::Colour(std::u16string& text, size_t start, size_t end) const {
  std::vector<ScriptToken> tokens;
  end = std::min(end, text.size());
  if (start >= end) return tokens;
  auto add = [&](size_t from, size_t to, ScriptStyle style) {
    if (to > from) tokens.push_back({from, to - from, style});
  };
  size_t at = start;
  // Start of the run of other text not yet emitted; each styled token flushes the run first and
  // then moves this past itself, which keeps tokens in order and free of overlap.
  size_t otherStart = start;
  auto flushOther = [&] { add(otherStart, at, ScriptStyle::Other); };
  while (at < end) {
    const char16_t c = text[at];
    const bool comment = c == m_commentFirst && (m_commentSecond == 0 || (at + 1 < end && text[at + 1] == m_commentSecond));
    if (comment) {
      flushOther();
      const size_t stop = LineEndFrom(text, at, end);
      add(at, stop, ScriptStyle::Comment);
      at = otherStart = stop;
      continue;
    }
    if (m_delimiters.find(c) != std::u16string::npos) {
      flushOther();
      // An unclosed string stops before the line break. A doubled quote needs no special case:
      // "a""b" comes out as two adjoining string tokens.
      size_t stop = at + 1;
      while (stop < end && text[stop] != c && !LineEnd(text[stop])) ++stop;
      if (stop < end && text[stop] == c) ++stop;  // the closing delimiter belongs to the string
      add(at, stop, ScriptStyle::String);
      at = otherStart = stop;
      continue;
    }
    if (ColourDigit(c)) {
      flushOther();
      const size_t stop = NumberEnd(text, at, end);
      add(at, stop, ScriptStyle::Number);
      at = otherStart = stop;
      continue;
    }
    if (ColourLetter(c) || c == u'_') {
      size_t stop = at;
      while (stop < end && WordCharacter(text[stop])) ++stop;
      const std::u16string word = text.substr(at, stop - at);
      ScriptStyle style = ScriptStyle::Other;
      std::u16string listed = Listed(word, m_keywords, m_keywordsLower);
      if (!listed.empty()) {
        style = ScriptStyle::Keyword;
      } else {
        listed = Listed(word, m_constants, m_constantsLower);
        if (!listed.empty()) style = ScriptStyle::Constant;
      }
      // The listed form has the same length as the word, so the replacement leaves the positions
      // and the tokens already made valid.
      if (!listed.empty() && m_autoCase && !m_caseSensitive) text.replace(at, word.size(), listed);
      if (style == ScriptStyle::Other) {
        at = stop;  // stays in the run of other text
        continue;
      }
      flushOther();
      std::u16string folded = word;
      std::u16string commentWord = m_commentWord;
      for (char16_t& ch : folded) ch = FoldedCharacter(ch);
      for (char16_t& ch : commentWord) ch = FoldedCharacter(ch);
      // The comment word is tested only after a keyword match, so it must also be in the keyword
      // list to start a comment. The comparison uses the word as it stood before re-casing, folded
      // on both sides.
      if (style == ScriptStyle::Keyword && !commentWord.empty() && folded == commentWord) {
        stop = LineEndFrom(text, at, end);
        style = ScriptStyle::Comment;
      }
      add(at, stop, style);
      at = otherStart = stop;
      continue;
    }
    ++at;
  }
  flushOther();
  return tokens;
}

// In "ab\r\ncd" the empty range at 5 widens to [4, 6), the line "cd".
ScriptRange ScriptColouring::Lines(const std::u16string& text, size_t start, size_t end) {
  start = std::min(start, text.size());
  end = std::max(std::min(end, text.size()), start);
  while (start > 0 && !LineEnd(text[start - 1])) --start;
  return {start, LineEndFrom(text, end, text.size())};
}

void ScriptColouring::BeforeChange(ScriptChange kind, size_t selectionStart, size_t selectionEnd) {
  // Only a cut that was the last completed change counts; a second paste in a row is a plain one.
  if (kind == ScriptChange::Paste && m_last == ScriptChange::Cut) kind = ScriptChange::PasteAfterCut;
  m_pending = kind;
  if (kind == ScriptChange::PasteAfterCut) return;  // the cut's selection stays
  m_selectionStart = selectionStart;
  m_selectionEnd = selectionEnd;
}

std::vector<ScriptRange> ScriptColouring::AfterChange(const std::u16string& text, size_t selectionStart,
                                                      size_t selectionEnd) {
  const ScriptChange kind = m_pending;
  m_pending = ScriptChange::None;
  // Stored even when nothing was pending, so such a call also makes the next paste a plain one.
  m_last = kind;
  switch (kind) {
    case ScriptChange::None: return {};
    case ScriptChange::Typing:
    // The new text lies between the old selection start and the new caret: 10 before and 25 after
    // colours the lines holding [10, 25). The minimum keeps the range in order if the caret ends
    // up earlier.
    case ScriptChange::Paste: return {Lines(text, std::min(m_selectionStart, selectionEnd), selectionEnd)};
    case ScriptChange::Delete:
    case ScriptChange::Backspace:
    // Removed text leaves nothing to span, so the lines at the new selection are enough, including
    // two lines that have just been joined.
    case ScriptChange::Cut: return {Lines(text, selectionStart, selectionEnd)};
    case ScriptChange::PasteAfterCut:
      // Two ranges, which may overlap: the lines at the present selection, and those from the
      // start recorded at the cut to the present selection end.
      return {Lines(text, selectionStart, selectionEnd), Lines(text, std::min(m_selectionStart, selectionEnd), selectionEnd)};
    case ScriptChange::Other: return {{0, text.size()}};
  }
  return {};
}

}  // namespace kesto
