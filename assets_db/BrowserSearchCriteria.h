#pragma once
// The operator's search conditions on the columns of one asset kind, turned into the condition part of a
// statement: Access SQL for the asset databases, or the filter syntax of the Tavisk still server.
// Two renderings of the same conditions: the display form writes values as literals (single quotes
// doubled) for logs and the Tavisk server; the parameter form, which the databases get, writes
// placeholders and hands the values over as bound parameters, so no operator text becomes SQL.

#include <memory>
#include <string>
#include <vector>

#include "assets_db/odbc/Odbc.h"

namespace kesto {

struct CriteriaItem {
  enum Kind { Text = 0, Text1 = 1, Words = 2, Words1 = 3, Date = 4, Number = 5 };
  std::string column;  // as written into the statement: Comments, [Desc]
  std::string value;   // as entered, or "Between<d>~<d>", "After<d>", "Before<d>" for dates
  int row = 0;
  int kind = Text;
  int can = 0;
  int must = 0;
  int mustNot = 0;
};

class CBrowserSearchCriteria {
public:
  void Add(std::unique_ptr<CriteriaItem> item) { m_items.push_back(std::move(item)); }
  void Add(const CriteriaItem& item) { Add(std::make_unique<CriteriaItem>(item)); }
  int GetSize() const { return static_cast<int>(m_items.size()); }
  const CriteriaItem& GetAt(int index) const { return *m_items.at(index); }
  void RemoveAll() { m_items.clear(); }

  // Display form.
  void BuildWhere(std::string& statement) const;
  void AppendCriterion(std::string& text, const CriteriaItem& item, bool force) const;
  // Parameter form (Access SQL only; the Tavisk syntax always renders the display form).
  void BuildWhere(std::string& statement, std::vector<odbc::Param>& params) const;
  void AppendCriterion(std::string& text, const CriteriaItem& item, bool force,
                       std::vector<odbc::Param>* params) const;

  // Takes the next word (a double-quoted phrase stays whole, quotes included) off the text.
  static bool NextWord(std::string& text, std::string& word);
  // 0 between, 1 before, 2 after; -1 for a value that holds none of them.
  static int ParseDateValue(const std::string& value, std::string& first, std::string& second);
  static void SplitNumberValue(const std::string& value, std::string& prefix, std::string& first,
                               std::string& separator, std::string& second);

  int m_bTaviskSyntax = 0;

private:
  void AppendLikeValue(std::string& text, const CriteriaItem& item, std::vector<odbc::Param>* params) const;
  void AppendLikeWords(std::string& text, const CriteriaItem& item, std::vector<odbc::Param>* params) const;
  void AppendDateCondition(std::string& text, const CriteriaItem& item, std::vector<odbc::Param>* params) const;
  void AppendNumberCondition(std::string& text, const CriteriaItem& item) const;
  // A pattern of the Like operator; exact when no wildcards are asked for.
  std::string LikePattern(const std::string& value, bool wildcards, char wildcard,
                          std::vector<odbc::Param>* params) const;

  std::vector<std::unique_ptr<CriteriaItem>> m_items;
};

}  // namespace kesto
