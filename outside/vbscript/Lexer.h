#pragma once
// Splits VBScript source into tokens. Keywords are identifiers here (compared without case by the
// parser); line breaks (CR LF, lone CR, lone LF) and ':' become end-of-statement tokens, " _" at a
// line's end joins it with the next.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Variant.h"

namespace kesto::vbs {

enum class TokenKind { Identifier, Number, String, Date, Operator, Dot, EndOfStatement, EndOfText };

struct Token {
  TokenKind kind = TokenKind::EndOfText;
  std::string text;   // identifier as written, operator text, string contents
  std::string lower;  // identifiers: lower case
  Variant value;      // numbers and dates
  int line = 1;
  bool spaceBefore = false;  // a blank, tab or line start before it (a leading dot of With)
};

struct LexError {
  std::string message;
  int line = 0;
};

// Throws LexError for an unterminated string or date, a bad number or a character that has no place.
std::vector<Token> Tokenize(const std::string& source);

// Days since 30 December 1899 for a date literal's text ("1/2/2020", "2020-01-02 10:30", "10:30 PM").
bool ParseDateLiteral(const std::string& text, double& out);

}  // namespace kesto::vbs
