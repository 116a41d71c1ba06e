#pragma once
// Word boundaries for word wrap, whole-word find and word-wise caret moves, and the process-wide
// complex-script switches.

#include <string>

class CWordManager {
public:
  static bool IsWordChar(char16_t c);
  static bool IsSpace(char16_t c);  // a place where a row may break
  // True when [pos, pos + length) of text starts and ends on word boundaries.
  static bool IsWholeWord(const std::u16string& text, size_t pos, size_t length);
  // Start of the word before / after a position.
  static size_t PreviousWordStart(const std::u16string& text, size_t pos);
  static size_t NextWordStart(const std::u16string& text, size_t pos);
  // The direction test of reading order: false for the codes of right-to-left scripts (Hebrew, Arabic,
  // Syriac, Thaana, N'Ko and their presentation forms) and the right-to-left marks, true for any other.
  static bool IsLeftToRight(char16_t c);
  // Turns each run of right-to-left codes round in place, row by row (13 ends a row); spaces and
  // punctuation between two right-to-left codes belong to their run. A region keeps its rows in the order
  // they show from left to right, so this turns a text in reading order into that order and back again.
  static void TurnRightToLeftRuns(std::u16string& text);

  static bool Enabled;          // complex scripting (shaping, bidirectional runs)
  static bool DigitSubstitute;  // national digits in place of ASCII digits
};
