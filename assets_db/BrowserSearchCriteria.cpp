/*
 * Turns a list of search criteria into condition text that is appended to a statement. Both
 * BuildWhere forms pass their items to AppendCriterion, which writes the connector and the column
 * and then leaves operator and value to a helper for the item's kind. The helpers build on the
 * column being the last thing in the text: some add to it, and one takes it off again. Where a
 * parameter list is given, values are pushed in the order their placeholders appear, and that
 * order has to be kept.
 */
#include "assets_db/BrowserSearchCriteria.h"

#include <cctype>

namespace kesto {
namespace {

std::string Trim(const std::string& text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Doubling keeps a quote inside the literal: O'Neil becomes O''Neil.
std::string DoubleQuotes(const std::string& value) {
  std::string out;
  for (char c : value) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out;
}

// Like patterns of the parameter form escape their wildcards with '!', so a value finds itself only.
constexpr const char* kEscapeClause = " ESCAPE '!'";

// The escape character is escaped as well, so 5%! becomes 5!%!! and matches just those characters.
std::string EscapeWildcards(const std::string& value) {
  std::string out;
  for (char c : value) {
    if (c == '%' || c == '_' || c == '!') out += '!';
    out += c;
  }
  return out;
}

// The size test leaves a bare pair of quotes as ordinary text, since there would be nothing
// between them.
bool IsQuotedPhrase(const std::string& value) {
  return value.size() > 2 && value.front() == '"' && value.back() == '"';
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

void CBrowserSearchCriteria::BuildWhere(std::string& statement) const {
  // A blank start makes the text non-empty, so the first criterion joins an existing condition
  // with And instead of opening a second Where. The search for Where is case-sensitive.
  std::string local = statement.find("Where") != std::string::npos ? " " : "";
  for (const auto& item : m_items) AppendCriterion(local, *item, false, nullptr);
  statement += local;
}

void CBrowserSearchCriteria::BuildWhere(std::string& statement, std::vector<odbc::Param>& params) const {
  std::string local = statement.find("Where") != std::string::npos ? " " : "";
  for (const auto& item : m_items) AppendCriterion(local, *item, false, &params);
  statement += local;
}

void CBrowserSearchCriteria::AppendCriterion(std::string& text, const CriteriaItem& item, bool force) const {
  AppendCriterion(text, item, force, nullptr);
}

void CBrowserSearchCriteria::AppendCriterion(std::string& text, const CriteriaItem& item, bool force,
                                             std::vector<odbc::Param>* params) const {
  // Items marked neither must nor mustNot add nothing here; a caller that wants an item with only
  // can set has to pass force.
  if (!item.must && !item.mustNot && !force) return;
  // Dropping the list here makes the helpers below write literals for the Tavisk syntax.
  if (m_bTaviskSyntax) params = nullptr;
  if (!text.empty()) {
    text += " And ";
  } else if (!m_bTaviskSyntax) {
    text += " Where ";
  }
  // Val compares the column by its numeric value, so 9 comes before 10, which a text comparison
  // would reverse.
  if (item.kind == CriteriaItem::Number && !m_bTaviskSyntax) {
    text += "Val(" + item.column + ")";
  } else {
    text += item.column;
  }
  switch (item.kind) {
    case CriteriaItem::Text:
    case CriteriaItem::Text1: AppendLikeValue(text, item, params); break;
    case CriteriaItem::Words:
    case CriteriaItem::Words1: AppendLikeWords(text, item, params); break;
    case CriteriaItem::Date: AppendDateCondition(text, item, params); break;
    case CriteriaItem::Number: AppendNumberCondition(text, item); break;
    default: break;
  }
}

std::string CBrowserSearchCriteria::LikePattern(const std::string& value, bool wildcards, char wildcard,
                                                std::vector<odbc::Param>* params) const {
  if (params != nullptr) {
    // Escaping comes before the outer wildcards are added, otherwise those would be escaped too.
    // For a_b with wildcards the bound value is %a!_b% and the text gets a placeholder with the
    // escape clause.
    std::string pattern = EscapeWildcards(value);
    if (wildcards) pattern = "%" + pattern + "%";
    params->push_back(odbc::Param::OfText(pattern));
    return std::string("?") + kEscapeClause;
  }
  std::string body = DoubleQuotes(value);
  if (wildcards) body = wildcard + body + wildcard;
  return "'" + body + "'";
}

void CBrowserSearchCriteria::AppendLikeValue(std::string& text, const CriteriaItem& item,
                                             std::vector<odbc::Param>* params) const {
  text += (item.must || item.can) ? " Like " : " NOT LIKE ";
  // A quoted phrase loses its quotes and gets no wildcards, so it has to match the whole column,
  // while unquoted text may match anywhere in it.
  if (IsQuotedPhrase(item.value)) {
    text += LikePattern(item.value.substr(1, item.value.size() - 2), false, '%', params);
  } else {
    text += LikePattern(item.value, true, m_bTaviskSyntax ? '*' : '%', params);
  }
}

// AppendCriterion has already written the column for the first word; later words bring it along in
// the joiner. With must, column Comments and the value red car, the display form is Comments Like
// '%red%' And Comments Like '%car%'.
void CBrowserSearchCriteria::AppendLikeWords(std::string& text, const CriteriaItem& item,
                                             std::vector<odbc::Param>* params) const {
  const std::string op = (item.must || item.can) ? " Like " : " Not Like ";
  std::string rest = item.value;
  std::string word;
  std::string joiner;
  while (NextWord(rest, word)) {
    // Unlike in AppendLikeValue, a phrase here is still searched for anywhere in the column; its
    // quotes only keep its words together.
    if (IsQuotedPhrase(word)) word = word.substr(1, word.size() - 2);
    text += joiner + op + LikePattern(word, true, '%', params);
    joiner = (item.must ? " And " : " Or ") + item.column;
  }
}

bool CBrowserSearchCriteria::NextWord(std::string& text, std::string& word) {
  text = Trim(text);
  if (text.empty()) return false;
  if (text[0] == '"') {
    size_t close = text.find('"', 1);
    // An unclosed quote ends the word loop just as empty text does, and the word is left
    // unchanged.
    if (close == std::string::npos) return false;
    word = text.substr(0, close + 1);
    // Skips the closing quote and the blank behind it: in "red car" blue the quote is at 8 and the
    // rest starts at 10. The size check keeps substr from throwing when the quote ends the text.
    text = close + 2 <= text.size() ? text.substr(close + 2) : std::string();
    return true;
  }
  size_t blank = text.find(' ');
  if (blank == std::string::npos) {
    word = text;
    text.clear();
  } else {
    word = text.substr(0, blank);
    text = text.substr(blank + 1);
  }
  return true;
}

int CBrowserSearchCriteria::ParseDateValue(const std::string& value, std::string& first, std::string& second) {
  first.clear();
  second.clear();
  if (size_t at = value.find("Between"); at != std::string::npos) {
    std::string rest = value.substr(at + 7);
    size_t tilde = rest.find('~');
    // Without a tilde the count is npos, so the first date takes the whole rest and the second
    // stays empty.
    first = rest.substr(0, tilde);
    if (tilde != std::string::npos) second = rest.substr(tilde + 1);
    return 0;
  }
  if (size_t at = value.find("After"); at != std::string::npos) {
    first = value.substr(at + 5);
    return 2;
  }
  if (size_t at = value.find("Before"); at != std::string::npos) {
    first = value.substr(at + 6);
    return 1;
  }
  return -1;
}

void CBrowserSearchCriteria::AppendDateCondition(std::string& text, const CriteriaItem& item,
                                                 std::vector<odbc::Param>* params) const {
  std::string greater = " > ", less = " < ", range = " BETWEEN ", joiner = " AND ";
  // A negated condition uses the opposite operators, and its two halves are joined by OR, because
  // a value lies outside a range when it misses either bound.
  if (item.mustNot) {
    greater = " <= ";
    less = " >= ";
    range = " NOT BETWEEN ";
    joiner = " OR ";
  }
  // With a parameter list each call also pushes a value, so calls must run in the order of the
  // placeholders.
  auto date = [&](const std::string& value) {
    if (m_bTaviskSyntax) return "'" + DoubleQuotes(value) + "'";
    if (params == nullptr) return "DateValue('" + DoubleQuotes(value) + "')";
    params->push_back(odbc::Param::OfText(value));
    return std::string("DateValue(?)");
  };
  std::string first, second;
  switch (ParseDateValue(item.value, first, second)) {
    case 1: text += less + date(first); return;
    case 2: text += greater + date(first); return;
    case 0: break;
    default: return;  // no date the dialog wrote: the column stands alone, as for a number without digits
  }
  if (!m_bTaviskSyntax) {
    // The low date is rendered in a statement of its own because the operands of + have no fixed
    // evaluation order; in one expression the two bound dates could be swapped.
    std::string low = date(first);
    text += range + low + " AND " + date(second);
    return;
  }
  // Takes off the column AppendCriterion wrote, which is bare in this syntax, to put it inside the
  // parentheses: (Col > 'a') AND (Col < 'b').
  text.erase(text.size() - item.column.size());
  text += "(" + item.column + greater + date(first) + ")" + joiner + "(" + item.column + less + date(second) + ")";
}

void CBrowserSearchCriteria::SplitNumberValue(const std::string& value, std::string& prefix, std::string& first,
                                              std::string& separator, std::string& second) {
  prefix.clear();
  first.clear();
  separator.clear();
  second.clear();
  // The states are 0 prefix, 1 first number, 2 separator and 3 second number. The value >= 10
  // gives prefix >= and first 10; 5 - 20 gives first 5, separator - and second 20.
  int state = 0;
  for (char c : value) {
    bool digit = IsDigit(c);
    if (state == 0) {
      if (digit) {
        first += c;
        state = 1;
      } else if (c != ' ') {
        prefix += c;
      }
    } else if (state == 1) {
      if (digit) {
        first += c;
      } else {
        separator += c;
        state = 2;
      }
    } else if (state == 2) {
      if (digit) {
        second += c;
        state = 3;
      } else {
        separator += c;
      }
    } else {
      // Whatever follows the second number is ignored.
      if (!digit) break;
      second += c;
    }
  }
  prefix = Trim(prefix);
  separator = Trim(separator);
}

// Numbers stand in the text itself even in the parameter form; first and second hold nothing but
// digits, and the operators come from the fixed strings below.
void CBrowserSearchCriteria::AppendNumberCondition(std::string& text, const CriteriaItem& item) const {
  std::string greater = " > ", less = " < ", atLeast = " >= ", atMost = " <= ", range = " BETWEEN ", equal = " = ",
              joiner = " AND ";
  if (item.mustNot) {
    greater = " <= ";
    less = " >= ";
    atLeast = " < ";
    atMost = " > ";
    range = " NOT BETWEEN ";
    equal = " <> ";
    joiner = " OR ";
  }
  std::string prefix, first, separator, second;
  SplitNumberValue(item.value, prefix, first, separator, second);
  if (first.empty()) return;
  if (prefix.empty()) {
    // The presence of a second number makes a range, whatever the separator: 5-20 gives BETWEEN 5
    // AND 20, and 5 alone gives = 5.
    if (second.empty()) {
      text += equal + first;
    } else if (!m_bTaviskSyntax) {
      text += range + first + " AND " + second;
    } else {
      // The range is spelled out as two comparisons, so the column is repeated: Col >= 5 AND Col
      // <= 20, or negated Col < 5 OR Col > 20.
      text += atLeast + first + joiner + item.column + atMost + second;
    }
    return;
  }
  if (!separator.empty() || !second.empty()) return;
  if (prefix == "<") text += less + first;
  else if (prefix == ">") text += greater + first;
  else if (prefix == "<=") text += atMost + first;
  else if (prefix == ">=") text += atLeast + first;
}

}  // namespace kesto
