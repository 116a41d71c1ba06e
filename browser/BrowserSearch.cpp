/*
 * Translates between the rows of the search dialog and the criteria the document searches with.
 * SearchFieldsOf fixes the columns of each kind, and their order is the row number stored in a
 * criterion. AppendSearchCriteria turns rows into criteria, checking dates through
 * ValidateDateText, and ShowSearchCriteria turns them back into rows. The criteria themselves live
 * in the document: SearchCriteriaOf finds the list for a kind, and RunBrowserSearch starts the
 * search, so the list has to be filled before the search is run.
 */
#include "browser/BrowserSearch.h"

#include <cctype>
#include <cstdlib>

#include "browser/BrowserDoc.h"

namespace kesto {

// The position of a column is its dialog row and is stored in CriteriaItem::row. Reordering a
// table would make ShowSearchCriteria put stored criteria into other rows. The tables are static,
// so the returned references stay valid.
const std::vector<SearchField>& SearchFieldsOf(int assetKind) {
  static const std::vector<SearchField> fonts = {{"StyleName", 0}, {"Typeface", 0}, {"Comments", 2}, {"Keywords", 3},
                                                 {"Height", 5},    {"Edge", 0},     {"LastModified", 4}};
  static const std::vector<SearchField> messages = {{"Author", 0},   {"Title", 0},   {"Comments", 2},
                                                    {"Keywords", 3}, {"Subject", 0}, {"LastModified", 4}};
  static const std::vector<SearchField> tavisk = {{"[StillID]", 5}, {"[Desc]", 0}, {"[Fld1]", 0}, {"[Fld2]", 0},
                                                  {"[Fld3]", 0},    {"[Fld4]", 0}, {"[Fld5]", 0}, {"[Fld6]", 0},
                                                  {"[Fld7]", 0},    {"[Fld8]", 0}, {"[CRDate]", 4}};
  static const std::vector<SearchField> none;
  switch (assetKind) {
    case kAssetFonts: return fonts;
    case kAssetMessages:
    case kAssetPictures: return messages;
    case kAssetTaviskStills:
    case kAssetTaviskClips: return tavisk;
    default: return none;
  }
}

const char* SearchCaptionOf(int assetKind) {
  return assetKind == kAssetTaviskStills || assetKind == kAssetTaviskClips ? "Tavisk Search" : "Search";
}

// The text is rewritten only on success; a refused date stays as typed. For " 3/7/24 " the trimmed
// text has slashes at 1 and 3, giving month 3, day 7 and year 24, which becomes 2024, and the text
// "3/7/2024".
bool ValidateDateText(std::string& text) {
  const size_t begin = text.find_first_not_of(' ');
  if (begin == std::string::npos) return false;
  const std::string t = text.substr(begin, text.find_last_not_of(' ') - begin + 1);
  const size_t first = t.find('/'), last = t.rfind('/');
  // With a single slash, last equals first, and with "3//24" it is first + 1; both are refused, as
  // is a text starting with a slash.
  if (first == std::string::npos || first == 0 || last <= first + 1) return false;
  // A third slash is refused here, being neither the first nor the last. Blanks pass, so "3 / 7 /
  // 24" is accepted: atoi skips leading blanks and stops at the first character that is no digit.
  for (size_t i = 0; i < t.size(); ++i)
    if (i != first && i != last && !std::isdigit(static_cast<unsigned char>(t[i])) && t[i] != ' ') return false;
  const int month = std::atoi(t.c_str());
  const int day = std::atoi(t.c_str() + first + 1);
  int year = std::atoi(t.c_str() + last + 1);
  // 50 becomes 2050 and 51 becomes 1951; years from 100 up are taken as written.
  if (year < 100) year += year <= 50 ? 2000 : 1900;
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month has to be checked before it is used as an index into days.
  if (month < 1 || month > 12 || day < 1 || year < 100 || year > 9999) return false;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // February gains a day in leap years: 2/29/2024 and 2/29/2000 pass, 2/29/1900 does not.
  if (day > days[month - 1] + (month == 2 && leap ? 1 : 0)) return false;
  text = std::to_string(month) + "/" + std::to_string(day) + "/" + std::to_string(year);
  return true;
}

bool AppendSearchCriteria(int assetKind, std::vector<SearchRow>& rows, int dateMode, std::string& secondDate,
                          CBrowserSearchCriteria& criteria) {
  const std::vector<SearchField>& fields = SearchFieldsOf(assetKind);
  // Stops at the shorter of the two lists, so missing rows yield no criteria.
  for (size_t i = 0; i < fields.size() && i < rows.size(); ++i) {
    CriteriaItem item;
    item.can = rows[i].choice == 0;
    item.must = rows[i].choice == 1;
    item.mustNot = rows[i].choice == 2;
    item.row = int(i);
    item.column = fields[i].column;
    item.kind = fields[i].kind;
    if (item.kind == CriteriaItem::Date) {
      std::string& first = rows[i].text;
      // An empty date adds a criterion with an empty value. In Between mode one filled date is
      // enough to start the check, and the empty one then fails it.
      if (!first.empty() || (dateMode == kDateBetween && !secondDate.empty())) {
        if (!ValidateDateText(first) || (dateMode == kDateBetween && !ValidateDateText(secondDate))) {
          // Empties the whole list, including the rows added before this one and criteria kept
          // from an earlier search.
          criteria.RemoveAll();
          return false;
        }
        // The mode is written as a word in front of the dates, as in "Between3/7/2024~3/9/2024";
        // ShowSearchCriteria takes it apart again with ParseDateValue.
        item.value = dateMode == kDateBetween ? "Between" + first + "~" + secondDate
                     : dateMode == kDateAfter ? "After" + first
                                              : "Before" + first;
      }
    } else {
      item.value = rows[i].text;
    }
    criteria.Add(item);
  }
  return true;
}

void ShowSearchCriteria(int assetKind, const CBrowserSearchCriteria& criteria, std::vector<SearchRow>& rows,
                        int& dateMode, std::string& secondDate) {
  const std::vector<SearchField>& fields = SearchFieldsOf(assetKind);
  rows.assign(fields.size(), SearchRow{});
  dateMode = kDateBefore;
  secondDate.clear();
  for (int i = 0; i < criteria.GetSize(); ++i) {
    const CriteriaItem& item = criteria.GetAt(i);
    // A row number outside this kind's table has no place in the dialog and is skipped.
    if (item.row < 0 || size_t(item.row) >= rows.size()) continue;
    SearchRow& row = rows[size_t(item.row)];
    row.choice = item.must ? 1 : item.mustNot ? 2 : 0;
    if (item.kind != CriteriaItem::Date) {
      row.text = item.value;
      continue;
    }
    std::string first, second;
    // These results are not SearchDateMode values: 0 is Between here, while kDateBetween is 2, so
    // they have to be mapped one by one.
    switch (CBrowserSearchCriteria::ParseDateValue(item.value, first, second)) {
      case 0: dateMode = kDateBetween; break;
      case 1: dateMode = kDateBefore; break;
      case 2: dateMode = kDateAfter; break;
      default: first.clear(); second.clear(); break;
    }
    row.text = first;
    secondDate = second;
  }
}

// Stills and clips share one list, so criteria set for one also apply to the other. Any other kind
// gets the font criteria, whereas RunBrowserSearch does nothing for a kind it does not know.
CBrowserSearchCriteria& SearchCriteriaOf(CBrowserDoc& doc, int assetKind) {
  switch (assetKind) {
    case kAssetMessages: return doc.messageCriteria;
    case kAssetPictures: return doc.pictureCriteria;
    case kAssetTaviskStills:
    case kAssetTaviskClips: return doc.taviskCriteria;
    default: return doc.fontCriteria;
  }
}

void RunBrowserSearch(CBrowserDoc& doc, int assetKind) {
  switch (assetKind) {
    case kAssetFonts: doc.SearchFontStyles(); break;
    case kAssetMessages: doc.SearchMessages(); break;
    case kAssetPictures: doc.SearchBitmaps(); break;
    case kAssetTaviskStills:
    case kAssetTaviskClips: doc.RefreshTavisk(assetKind == kAssetTaviskStills); break;
    default: break;
  }
}

}  // namespace kesto
