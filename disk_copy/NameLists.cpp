/*
 * Selects names by a pattern with asterisks. MatchNamePattern cuts the pattern into literal tokens
 * with SplitNameList, looks them up in each name with FindAllOccurrences and appends the names
 * that pass to the result. Comparison is case-sensitive.
 */
#include "disk_copy/CopyDlg.h"

namespace kesto::fenwa {

void CCopyDlg::SplitNameList(bool* leading, bool* trailing, const std::string& text, std::vector<std::string>& pieces,
                             char separator) {
  std::string piece;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool last = i + 1 == text.size();
    if (text[i] == separator) {
      if (!piece.empty()) pieces.push_back(piece);
      piece.clear();
      continue;
    }
    // The flags are only cleared here, so the caller must set both to true first. A*B clears both
    // and gives A and B; *.C leaves the leading flag true and gives .C.
    if (i == 0) *leading = false;
    if (last) *trailing = false;
    piece += text[i];
    if (last) pieces.push_back(piece);
  }
}

void CCopyDlg::FindAllOccurrences(const std::string& sought, const std::string& text, std::vector<int32_t>& offsets) {
  offsets.clear();
  // The search advances by the length of the sought text, so an empty one would be found at the
  // same place without end.
  if (sought.empty()) return;
  for (size_t at = text.find(sought); at != std::string::npos; at = text.find(sought, at + sought.size()))
    offsets.push_back(int32_t(at));
}

void CCopyDlg::MatchNamePattern(const std::string& pattern, const std::vector<std::string>& names,
                                std::vector<std::string>& matches) {
  if (pattern.empty()) return;
  bool leading = true;
  bool trailing = true;
  std::vector<std::string> tokens;
  // A lone asterisk gives no tokens, so every name matches; an empty pattern has already returned
  // and adds none.
  SplitNameList(&leading, &trailing, pattern, tokens, '*');
  std::vector<int32_t> offsets;
  for (const std::string& name : names) {
    bool match = true;
    int32_t previous = -1;
    for (size_t k = 0; k < tokens.size() && match; ++k) {
      const std::string& token = tokens[k];
      FindAllOccurrences(token, name, offsets);
      if (offsets.empty()) {
        match = false;
        break;
      }
      if (k == 0 && !leading && offsets.front() != 0) match = false;
      if (k + 1 == tokens.size() && !trailing && size_t(offsets.back()) + token.size() != name.size()) match = false;
      if (!match) break;
      if (k == 0) {
        previous = offsets.front();
        continue;
      }
      bool found = false;
      for (int32_t offset : offsets) {
        if (offset > previous) {
          previous = offset;
          found = true;
          break;
        }
      }
      match = found;
    }
    if (match) matches.push_back(name);
  }
}

}  // namespace kesto::fenwa
