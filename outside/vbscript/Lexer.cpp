/*
 * Turns script text into a flat list of tokens in one forward pass. Tokenize runs a Lexer over the
 * source; its loop calls Step, which looks at the character at m_pos and hands over to the routine
 * for that kind of token. Those routines move m_pos past what they read and add tokens through
 * Push, which stamps on the line and the space flag gathered on the way. Input that fits nowhere
 * leaves as a thrown LexError. ParseDateLiteral stands apart from the class and can be called on
 * its own.
 */
#include "outside/vbscript/Lexer.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

namespace kesto::vbs {
namespace {

bool IsIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
bool IsIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Days from the civil date to 30 December 1899.
double DaysFromCivil(int y, int m, int d) {
  y -= m <= 2 ? 1 : 0;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  // Months count from March, so that the leap day comes last in the year and needs no special
  // case. 1 March 2000 gives era 5 and doy 0, hence 11017 days since 1970 and 36586 as the result.
  const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const long days = long(era) * 146097 + doe - 719468;  // days since 1970-01-01
  return double(days + 25569);
}

class Lexer {
public:
  explicit Lexer(const std::string& source) : m_src(source) {}

  // The closing EndStatement ends the last statement even without a line break; an empty source
  // yields EndOfText alone.
  std::vector<Token> Run() {
    while (m_pos < m_src.size()) Step();
    EndStatement();
    Push(TokenKind::EndOfText, "");
    return std::move(m_tokens);
  }

private:
  // Past the end this gives '\0', which is no digit, letter or blank, so loops over those classes
  // stop by themselves. Loops that accept other characters test m_pos as well.
  char Peek(size_t ahead = 0) const { return m_pos + ahead < m_src.size() ? m_src[m_pos + ahead] : '\0'; }

  [[noreturn]] void Fail(const std::string& message) const { throw LexError{message, m_line}; }

  // The reference points into m_tokens and holds until the next Push; callers use it at once to
  // fill in value or lower.
  Token& Push(TokenKind kind, std::string text) {
    Token token;
    token.kind = kind;
    token.text = std::move(text);
    token.line = m_tokenLine;
    token.spaceBefore = m_space;
    m_tokens.push_back(std::move(token));
    m_space = false;
    return m_tokens.back();
  }

  // text ":" for a separator, "" for a line end (a line end after a separator wins).
  void EndStatement(const char* text = "") {
    // Blank lines before the first token add nothing, and a run of line ends and colons collapses
    // into one token.
    if (m_tokens.empty()) return;
    if (m_tokens.back().kind == TokenKind::EndOfStatement) {
      if (*text == '\0') m_tokens.back().text.clear();
      return;
    }
    Push(TokenKind::EndOfStatement, text);
  }

  // Consumes a line break at m_pos (CR LF, CR or LF); false when there is none.
  bool LineBreak() {
    if (Peek() == '\r') {
      m_pos += Peek(1) == '\n' ? 2 : 1;
    } else if (Peek() == '\n') {
      ++m_pos;
    } else {
      return false;
    }
    ++m_line;
    return true;
  }

  void SkipToLineEnd() {
    while (m_pos < m_src.size() && Peek() != '\r' && Peek() != '\n') ++m_pos;
  }

  void Step() {
    // Taken before anything is read, so that an end of statement carries the line it ends and not
    // the next one.
    m_tokenLine = m_line;
    const char c = Peek();
    if (IsBlank(c)) {
      ++m_pos;
      m_space = true;
      return;
    }
    if (c == '\r' || c == '\n') {
      EndStatement();
      LineBreak();
      m_space = true;
      return;
    }
    if (c == ':') {
      ++m_pos;
      EndStatement(":");
      m_space = true;
      return;
    }
    if (c == '\'') return SkipToLineEnd();
    if (c == '_' && Continuation()) return;
    if (c == '"') return String();
    if (c == '#') return DateLiteral();
    // Tested before the lone dot below, so ".5" is one number while ".x" becomes a dot and a name.
    if (IsDigit(c) || (c == '.' && IsDigit(Peek(1)))) return Number();
    if (c == '&' && (Peek(1) == 'h' || Peek(1) == 'H' || Peek(1) == 'o' || Peek(1) == 'O')) return Radix();
    if (IsIdentStart(c)) return Identifier();
    if (c == '[') return BracketIdentifier();
    if (c == '.') {
      ++m_pos;
      Push(TokenKind::Dot, ".");
      return;
    }
    Operator();
  }

  // " _" followed by only blanks to the line's end joins the lines.
  bool Continuation() {
    // The end of the source counts as a line end here.
    size_t p = m_pos + 1;
    while (p < m_src.size() && IsBlank(m_src[p])) ++p;
    if (p < m_src.size() && m_src[p] != '\r' && m_src[p] != '\n') return false;
    m_pos = p;
    LineBreak();
    m_space = true;
    return true;
  }

  void String() {
    std::string text;
    ++m_pos;
    for (;;) {
      if (m_pos >= m_src.size() || Peek() == '\r' || Peek() == '\n') Fail("Unterminated string constant");
      if (Peek() == '"') {
        if (Peek(1) != '"') break;
        m_pos += 2;
        text += '"';
        continue;
      }
      text += m_src[m_pos++];
    }
    ++m_pos;
    Push(TokenKind::String, std::move(text));
  }

  void DateLiteral() {
    const size_t start = ++m_pos;
    while (m_pos < m_src.size() && Peek() != '#' && Peek() != '\r' && Peek() != '\n') ++m_pos;
    if (Peek() != '#') Fail("Syntax error");
    std::string text = m_src.substr(start, m_pos - start);
    ++m_pos;
    double date = 0;
    if (!ParseDateLiteral(text, date)) Fail("Syntax error");
    Push(TokenKind::Date, text).value = Variant::Date(date);
  }

  void Number() {
    const size_t start = m_pos;
    while (IsDigit(Peek())) ++m_pos;
    bool real = false;
    // "1.5" takes the fraction and "1." takes the dot as well, but in "1.x" the dot stays behind
    // for the next Step.
    if (Peek() == '.' && IsDigit(Peek(1))) {
      real = true;
      ++m_pos;
      while (IsDigit(Peek())) ++m_pos;
    } else if (Peek() == '.' && !IsIdentStart(Peek(1))) {
      real = true;
      ++m_pos;
    }
    if ((Peek() == 'e' || Peek() == 'E') &&
        (IsDigit(Peek(1)) || ((Peek(1) == '+' || Peek(1) == '-') && IsDigit(Peek(2))))) {
      real = true;
      m_pos += 2;
      while (IsDigit(Peek())) ++m_pos;
    }
    const std::string text = m_src.substr(start, m_pos - start);
    const double value = std::strtod(text.c_str(), nullptr);
    if (!std::isfinite(value)) Fail("Overflow");
    Token& token = Push(TokenKind::Number, text);
    if (Peek() == '&') ++m_pos;  // a Long suffix
    // 32767 becomes an Integer, 32768 a Long and 2147483648 a Double. A point or an exponent makes
    // it a Double whatever its size.
    if (!real && value <= 32767) {
      token.value = Variant::Integer(VT_I2, int64_t(value));
    } else if (!real && value <= 2147483647.0) {
      token.value = Variant(int32_t(value));
    } else {
      token.value = Variant(value);
    }
  }

  // &H and &O literals: up to four hex digits are an Integer, up to eight a Long, both wrapping to
  // negative as their bit pattern says.
  void Radix() {
    const bool hex = Peek(1) == 'h' || Peek(1) == 'H';
    m_pos += 2;
    uint64_t value = 0;
    size_t digits = 0;
    for (;; ++m_pos, ++digits) {
      const char c = Peek();
      int digit = -1;
      if (IsDigit(c)) digit = c - '0';
      if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
      if (digit < 0 || (!hex && digit > 7)) break;
      value = value * (hex ? 16 : 8) + uint64_t(digit);
      if (value > 0xFFFFFFFFull) Fail("Overflow");
    }
    if (digits == 0) Fail("Syntax error");
    const bool longSuffix = Peek() == '&';
    if (longSuffix) ++m_pos;
    // The token's text is just "&"; the number is in value alone.
    Token& token = Push(TokenKind::Number, "&");
    // &HFFFF is -1 as an Integer, while &HFFFF& is 65535 as a Long; &HFFFFFFFF is -1 as a Long.
    if (value <= 0xFFFF && !longSuffix) {
      token.value = Variant::Integer(VT_I2, int64_t(int16_t(uint16_t(value))));
    } else {
      token.value = Variant(int32_t(uint32_t(value)));
    }
  }

  void Identifier() {
    const size_t start = m_pos;
    while (IsIdentChar(Peek())) ++m_pos;
    std::string text = m_src.substr(start, m_pos - start);
    std::string lower = Lower(text);
    // The whole word was read first, so "remark" stays a name. The skip also takes a colon and
    // what follows it on the line.
    if (lower == "rem" && (IsBlank(Peek()) || Peek() == '\r' || Peek() == '\n' || Peek() == '\0' || Peek() == ':')) {
      SkipToLineEnd();
      return;
    }
    // A type suffix ($ on string functions) is part of no name here.
    if (Peek() == '$') ++m_pos;
    Token& token = Push(TokenKind::Identifier, std::move(text));
    token.lower = std::move(lower);
  }

  void BracketIdentifier() {
    const size_t start = ++m_pos;
    while (m_pos < m_src.size() && Peek() != ']' && Peek() != '\r' && Peek() != '\n') ++m_pos;
    if (Peek() != ']') Fail("Expected ']'");
    std::string text = m_src.substr(start, m_pos - start);
    ++m_pos;
    Token& token = Push(TokenKind::Identifier, text);
    token.lower = Lower(text);
  }

  void Operator() {
    // Pairs are tried before single characters, or "<=" would split in two. "=<" and "=>" are
    // rewritten, so later stages meet one spelling of each.
    static const char* const kTwo[] = {"<>", "<=", ">=", "=<", "=>"};
    for (const char* op : kTwo) {
      if (Peek() == op[0] && Peek(1) == op[1]) {
        m_pos += 2;
        std::string text(op);
        if (text == "=<") text = "<=";
        if (text == "=>") text = ">=";
        Push(TokenKind::Operator, text);
        return;
      }
    }
    const char c = Peek();
    static const std::string kOne = "+-*/\\^&=<>(),";
    if (kOne.find(c) == std::string::npos) Fail("Invalid character");
    ++m_pos;
    Push(TokenKind::Operator, std::string(1, c));
  }

  // Held by reference: the source has to outlive the Lexer, as it does in Tokenize, where the
  // Lexer is a temporary.
  const std::string& m_src;
  size_t m_pos = 0;
  int m_line = 1;
  int m_tokenLine = 1;
  bool m_space = true;
  std::vector<Token> m_tokens;
};

bool ReadNumber(const std::string& s, size_t& p, int& out) {
  if (p >= s.size() || !IsDigit(s[p])) return false;
  long value = 0;
  while (p < s.size() && IsDigit(s[p])) {
    value = value * 10 + (s[p++] - '0');
    // The cap stops a long run of digits from overflowing. On failure out is untouched, though p
    // may have moved.
    if (value > 100000) return false;
  }
  out = int(value);
  return true;
}

void SkipBlanks(const std::string& s, size_t& p) {
  while (p < s.size() && IsBlank(s[p])) ++p;
}

}  // namespace

std::vector<Token> Tokenize(const std::string& source) { return Lexer(source).Run(); }

bool ParseDateLiteral(const std::string& text, double& out) {
  size_t p = 0;
  SkipBlanks(text, p);
  double day = 0;
  bool haveDate = false;
  const size_t save = p;
  int a = 0, b = 0, c = 0;
  // Text without a date separator after the first number, such as "10:30", goes back to save and
  // is read as a time.
  if (ReadNumber(text, p, a) && p < text.size() && (text[p] == '/' || text[p] == '-')) {
    const char sep = text[p++];
    if (!ReadNumber(text, p, b) || p >= text.size() || text[p] != sep) return false;
    ++p;
    if (!ReadNumber(text, p, c)) return false;
    int y = c, m = a, d = b;  // month/day/year
    // "1/2/2020" is 2 January; a dash or a first number above 31 puts the year first, so
    // "2020-01-02" and "2020/1/2" are that day too.
    if (sep == '-' || a > 31) {
      y = a;
      m = b;
      d = c;
    }
    if (y < 100) y += y < 30 ? 2000 : 1900;
    if (m < 1 || m > 12 || d < 1 || d > 31 || y > 9999) return false;
    day = DaysFromCivil(y, m, d);
    haveDate = true;
    SkipBlanks(text, p);
  } else {
    p = save;
  }
  double time = 0;
  if (p < text.size()) {
    int h = 0, mi = 0, s = 0;
    if (!ReadNumber(text, p, h)) return false;
    if (p < text.size() && text[p] == ':') {
      ++p;
      if (!ReadNumber(text, p, mi)) return false;
      if (p < text.size() && text[p] == ':') {
        ++p;
        if (!ReadNumber(text, p, s)) return false;
      }
    }
    SkipBlanks(text, p);
    std::string rest = Lower(text.substr(p));
    // 12 PM stays 12 and 12 AM becomes 0. "10:30 PM" becomes 22:30, 81000 seconds, which is 0.9375
    // of a day.
    if (rest == "pm" && h < 12) h += 12;
    if (rest == "am" && h == 12) h = 0;
    if (!rest.empty() && rest != "am" && rest != "pm") return false;
    if (h > 23 || mi > 59 || s > 59) return false;
    time = (h * 3600 + mi * 60 + s) / 86400.0;
  } else if (!haveDate) {
    return false;
  }
  out = day + time;
  return true;
}

}  // namespace kesto::vbs
