#pragma once
// The search of a browser kind as its dialog edits it: the searchable columns of each kind, the date
// check, the criteria built from the dialog's rows and the reload they run.

#include <string>
#include <vector>

#include "assets_db/BrowserSearchCriteria.h"

namespace kesto {

class CBrowserDoc;

// One searchable column: its text in the statement and its criterion kind (CriteriaItem::Kind).
struct SearchField {
  const char* column;
  int kind;
};
// The columns of the kind's dialog in row order (fonts; messages and pictures; Tavisk stills and
// clips); empty for another kind.
const std::vector<SearchField>& SearchFieldsOf(int assetKind);
// The dialog's caption: "Tavisk Search" for the Tavisk kinds, else "Search".
const char* SearchCaptionOf(int assetKind);

// A date typed as month/day/year (blanks around it allowed; a two-digit year up to 50 is 20xx, else
// 19xx): true with the text rewritten as "%d/%d/%d" when it is a calendar date.
bool ValidateDateText(std::string& text);

// One row of the dialog: 0 Can, 1 Must, 2 Must Not, and its text.
struct SearchRow {
  int choice = 0;
  std::string text;
};
enum SearchDateMode { kDateBefore = 0, kDateAfter = 1, kDateBetween = 2 };

// Appends a criterion per row to the list ("Refine Search"; "New Search" empties the list first). The
// date row's texts are checked and rewritten; a date that fails leaves the list empty and answers
// false (nothing is to be searched).
bool AppendSearchCriteria(int assetKind, std::vector<SearchRow>& rows, int dateMode, std::string& secondDate,
                          CBrowserSearchCriteria& criteria);
// The rows, date mode and second date that show the criteria already in the list (the last criterion of
// a row shows).
void ShowSearchCriteria(int assetKind, const CBrowserSearchCriteria& criteria, std::vector<SearchRow>& rows,
                        int& dateMode, std::string& secondDate);

// The document's criteria of the kind, and the reload of the kind's list with them.
CBrowserSearchCriteria& SearchCriteriaOf(CBrowserDoc& doc, int assetKind);
void RunBrowserSearch(CBrowserDoc& doc, int assetKind);

}  // namespace kesto
