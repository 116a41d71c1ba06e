/*
 * Sorts single UTF-16 units into classes by code range and builds the word and reading-order
 * functions on those tests. Word boundaries come from comparing neighbouring units with
 * IsWordChar; the turning of runs comes from IsLeftToRight and a test for neutral ASCII. Apart
 * from the two switches nothing is stored, so results depend on the arguments alone, and positions
 * are indices into the caller's string.
 */
#include "outside/velmar2dcg/WordManager.h"

#include <algorithm>
#include <cctype>

bool CWordManager::Enabled = false;
bool CWordManager::DigitSubstitute = false;

bool CWordManager::IsSpace(char16_t c) {
  return c == u' ' || c == u'\t' || c == 0x3000 || (c >= 0x2000 && c <= 0x200B);
}

bool CWordManager::IsWordChar(char16_t c) {
  if (c >= u'0' && c <= u'9') return true;
  if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_') return true;
  if (c < 0xC0) return false;  // ASCII and Latin-1 punctuation
  if (IsSpace(c)) return false;
  if (c >= 0x2010 && c <= 0x206F) return false;  // general punctuation
  if (c >= 0x3000 && c <= 0x303F) return false;  // CJK punctuation
  return c != 0xD7 && c != 0xF7;
}

bool CWordManager::IsWholeWord(const std::u16string& text, size_t pos, size_t length) {
  // An edge fails only when the units on both sides of it are word characters. In "a-b" the range
  // at 1 of length 2 passes, because '-' is none; in "ab" the range at 1 of length 1 fails.
  if (pos > 0 && IsWordChar(text[pos - 1]) && IsWordChar(text[pos])) return false;
  const size_t end = pos + length;
  if (end < text.size() && length > 0 && IsWordChar(text[end - 1]) && IsWordChar(text[end])) return false;
  return true;
}

size_t CWordManager::PreviousWordStart(const std::u16string& text, size_t pos) {
  if (pos > text.size()) pos = text.size();
  while (pos > 0 && !IsWordChar(text[pos - 1])) --pos;
  while (pos > 0 && IsWordChar(text[pos - 1])) --pos;
  return pos;
}

size_t CWordManager::NextWordStart(const std::u16string& text, size_t pos) {
  while (pos < text.size() && IsWordChar(text[pos])) ++pos;
  while (pos < text.size() && !IsWordChar(text[pos])) ++pos;
  return pos;
}

bool CWordManager::IsLeftToRight(char16_t c) {
  if (c >= 0x0590 && c <= 0x08FF) return false;  // Hebrew, Arabic, Syriac, Thaana, N'Ko, Samaritan
  if (c >= 0xFB1D && c <= 0xFDFF) return false;  // Hebrew and Arabic presentation forms A
  if (c >= 0xFE70 && c <= 0xFEFF && c != 0xFEFF) return false;  // Arabic presentation forms B
  return c != 0x200F && c != 0x202B && c != 0x202E;  // right-to-left mark, embedding, override
}

namespace {
bool IsNeutral(char16_t c) { return c == u' ' || c == 9 || (c < 128 && c != 13 && !std::isalnum(int(c))); }
}  // namespace

void CWordManager::TurnRightToLeftRuns(std::u16string& text) {
  size_t i = 0;
  while (i < text.size()) {
    if (IsLeftToRight(text[i])) {
      ++i;
      continue;
    }
    size_t last = i;  // the run's last right-to-left code
    // `last` moves only on a right-to-left code, so neutrals after the final one stay where they
    // are. ASCII letters and digits end the search.
    for (size_t k = i + 1; k < text.size() && text[k] != 13; ++k) {
      if (!IsLeftToRight(text[k])) last = k;
      else if (!IsNeutral(text[k])) break;
    }
    std::reverse(text.begin() + std::ptrdiff_t(i), text.begin() + std::ptrdiff_t(last) + 1);
    i = last + 1;
  }
}
