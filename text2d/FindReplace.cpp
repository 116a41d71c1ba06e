/*
 * Steps a search or replacement through the canvas's text windows, one dialog request at a time.
 * OnDialogRequest stores the options and texts, then runs the step; FindNext and Replace continue
 * from m_next and m_pos through StartIndex, while ReplaceAll visits the windows from the first and
 * uses neither. Each window's engine does the matching and its report decides whether the walk
 * stops, moves on or ends. ReportEnd clears the window pointers and the position, so the next step
 * begins at the first window.
 */
#include "text2d/FindReplace.h"

#include <algorithm>

#include "platform/TextCodec.h"
#include "text2d/Window2D.h"

namespace kesto {

namespace {

// Find Next and Replace search text, crawl and roll windows; Replace All all but clocks and timers.
bool SteppedKind(int kind) { return kind == 0 || kind == 1 || kind == 2; }
// Leaves out kinds 3, 4 and 5. A kind such as 6 is therefore changed by Replace All, though Find
// Next passes over it.
bool ReplaceAllKind(int kind) { return kind < 3 || kind > 5; }

char16_t FoldCase(char16_t c) {
  if (c >= u'A' && c <= u'Z') return char16_t(c - u'A' + u'a');
  // Latin-1 capitals lie 0x20 below their small letters: 0xC9 becomes 0xE9. 0xD7 is the
  // multiplication sign and has no case.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return char16_t(c + 0x20);
  return c;
}

bool SameText(const std::u16string& a, const std::u16string& b, bool matchCase) {
  if (matchCase) return a == b;
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) { return FoldCase(x) == FoldCase(y); });
}

}  // namespace

CFindReplace::~CFindReplace() = default;

std::string CFindReplace::NotFoundMessage(const std::u16string& text) {
  return "Can't find string '" + Utf16ToUtf8(text) + "'";
}

std::string CFindReplace::CountMessage(int count) {
  if (count <= 0) return "No replacements made.";
  if (count == 1) return "1 replacement made";
  return std::to_string(count) + " replacements made";
}

void CFindReplace::OnDialogRequest(const Request& request) {
  if (request.action == Request::Closing) {
    m_dialogOpen = false;
    m_current = m_next = nullptr;
    m_pos = {};
    return;
  }
  m_lastFlags = request;
  if (request.wholeWord != m_wholeWord || request.matchCase != m_matchCase) {
    m_restart = true;
    m_found = false;
  }
  m_wholeWord = request.wholeWord;
  m_matchCase = request.matchCase;
  // Needs m_matchCase already updated. With case ignored, "News" retyped as "NEWS" counts as the
  // same text: the walk goes on and m_findText keeps its first spelling.
  if (!SameText(request.findText, m_findText, m_matchCase)) {
    m_findText = request.findText;
    m_restart = true;
    m_found = false;
  }
  m_replaceText = request.replaceText;
  switch (request.action) {
    case Request::FindNext: FindNext(); break;
    case Request::Replace: Replace(); break;
    case Request::ReplaceAll: ReplaceAll(); break;
    default: break;
  }
}

void CFindReplace::ResetSearch() {
  m_current = m_next = nullptr;
  m_pos = {};
}

bool CFindReplace::Ready() const { return m_dialogOpen && m_host && m_host->HasCanvas(); }

size_t CFindReplace::StartIndex(const std::vector<CWindow2D*>& windows) {
  if (m_restart) {
    // A changed option or text starts the walk again at the first window.
    m_restart = false;
    m_next = nullptr;
  }
  // m_next is only compared with the list, not dereferenced, because its window may have been
  // deleted since the last step. If it is gone, the walk starts over at index 0 and position 0.
  auto at = m_next ? std::find(windows.begin(), windows.end(), m_next) : windows.end();
  if (at == windows.end()) {
    m_pos = {};
    return 0;
  }
  return size_t(at - windows.begin());
}

void CFindReplace::ReportEnd() {
  m_host->RedrawCanvas();
  m_current = m_next = nullptr;
  m_pos = {};
  if (m_found) {
    m_found = false;
    m_host->ShowMessage(kFinished, false);
  } else {
    m_host->ShowMessage(NotFoundMessage(m_findText), false);
  }
}

void CFindReplace::FindNext() {
  if (!Ready()) return;
  const std::vector<CWindow2D*> windows = m_host->TextWindows();
  // m_current may also point to a deleted window, so its selection is cleared only when the scene
  // still lists it.
  if (m_current && std::find(windows.begin(), windows.end(), m_current) != windows.end())
    m_current->Engine().DLObject().ClearSelection();
  // The loop step clears m_pos because a position has meaning only in the window where it was
  // left.
  for (size_t i = StartIndex(windows); i < windows.size(); ++i, m_pos = {}) {
    CWindow2D* window = windows[i];
    m_next = window;
    if (!SteppedKind(window->GetWindowKind())) continue;
    const int report = window->Engine().DLObject().Find(m_findText, m_pos, m_matchCase, m_wholeWord);
    if (report == CLegacyRowBased::frNone) continue;
    m_found = true;
    m_host->RedrawWindow(*window);
    m_current = window;
    m_host->SelectWindowNode(*window);
    const bool last = i + 1 == windows.size();
    // This was the window's last match. If another window follows, the next step starts there at
    // position 0; in the last window the loop breaks, and the match is shown together with the
    // finished message, as m_found is set.
    if (report == CLegacyRowBased::frFoundLast) {
      if (last) break;
      m_next = windows[i + 1];
      m_pos = {};
      return;
    }
    return;
  }
  ReportEnd();
}

void CFindReplace::Replace() {
  if (!Ready()) return;
  // The comparison is exact even when case is ignored, so replacing "abc" by "ABC" goes ahead.
  if (m_findText == m_replaceText) {
    m_host->ShowMessage(kSameText, false);
    return;
  }
  const std::vector<CWindow2D*> windows = m_host->TextWindows();
  for (size_t i = StartIndex(windows); i < windows.size(); ++i, m_pos = {}) {
    CWindow2D* window = windows[i];
    m_next = window;
    if (!SteppedKind(window->GetWindowKind())) continue;
    const int report = window->Engine().DLObject().Replace(m_findText, m_replaceText, m_pos, m_matchCase, m_wholeWord);
    if (report == CLegacyRowBased::frNone) continue;
    m_found = true;
    m_current = window;
    m_host->RedrawWindow(*window);
    m_host->RedrawCanvas();
    // Only the two replaced reports make an undo step; any other report that gets this far has
    // just been redrawn.
    if (report == CLegacyRowBased::frReplaced || report == CLegacyRowBased::frReplacedLast)
      m_host->BeginTextEditUndo(*window);
    // Nothing is left in this window, so the same call walks on to the next one and may end in
    // ReportEnd.
    if (report == CLegacyRowBased::frReplacedLast) continue;
    return;
  }
  ReportEnd();
}

void CFindReplace::ReplaceAll() {
  if (!Ready()) return;
  if (m_findText == m_replaceText) {
    m_host->ShowMessage(kSameText, false);
    return;
  }
  int total = 0;
  for (CWindow2D* window : m_host->TextWindows()) {
    if (!ReplaceAllKind(window->GetWindowKind())) continue;
    const int count = window->Engine().DLObject().ReplaceAll(m_findText, m_replaceText, m_matchCase, m_wholeWord);
    if (count <= 0) continue;
    total += count;
    m_host->RedrawWindow(*window);
    m_host->BeginTextEditUndo(*window);
  }
  m_host->RedrawCanvas();
  m_current = nullptr;
  m_host->ShowMessage(CountMessage(total), true);
}

}  // namespace kesto
