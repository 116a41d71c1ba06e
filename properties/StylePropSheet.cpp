/*
 * Keeps the properties pages and their tabs in step: a page's position in the list is also its tab
 * index and its place in the "Go to:" commands. A switch comes either from the tab strip, through
 * the two callbacks attached in the constructor, or from SetActivePage, and in both cases the old
 * page is told it goes before the new one becomes active. The pages are held as plain pointers and
 * belong to others, while layout and the restriction check are left to the hooks.
 */
#include "properties/StylePropSheet.h"

#include <algorithm>

namespace kesto {

CStylePropSheet::CStylePropSheet(Hooks hooks) : m_hooks(std::move(hooks)) {
  m_tabs.AttachToSheet({[this] { LeaveActivePage(); }, [this] {
                          if (IStylePage* page = GetActivePage()) {
                            if (!page->WindowExists()) page->CreateWindow();
                            page->OnSetActive();
                          }
                          if (m_hooks.changed) m_hooks.changed();
                        }});
}

void CStylePropSheet::AddPage(IStylePage* page) {
  // A page already in the sheet is skipped, so a caller may add some pages early and then run
  // through the whole table without doubling tabs.
  if (page == nullptr || GetPageIndex(page) >= 0) return;
  m_pages.push_back(page);
  m_tabs.InsertItem(GetStylePageInfo(page->Kind()).caption);
  // The flag is read only here, so it must be set before the page is added; other pages get their
  // window on first activation.
  if (page->GetFlags() & PSP_PREMATURE) page->CreateWindow();
}

IStylePage* CStylePropSheet::GetPage(int index) const {
  return index >= 0 && index < GetPageCount() ? m_pages[size_t(index)] : nullptr;
}

int CStylePropSheet::GetPageIndex(const IStylePage* page) const {
  auto it = std::find(m_pages.begin(), m_pages.end(), page);
  return it == m_pages.end() ? -1 : int(it - m_pages.begin());
}

bool CStylePropSheet::SetActivePage(int index) {
  IStylePage* page = GetPage(index);
  if (page == nullptr || !m_tabs.IsTabEnabled(index)) return false;
  if (!page->WindowExists()) page->CreateWindow();
  if (index != GetActiveIndex()) {
    LeaveActivePage();
    m_tabs.SetCurSel(index);
  }
  // Runs even when the page was already active, so activating it again refreshes it without a
  // leave notice.
  page->OnSetActive();
  return true;
}

void CStylePropSheet::LeaveActivePage() {
  if (IStylePage* page = GetActivePage()) page->OnKillActive();
  if (m_hooks.changing) m_hooks.changing();
}

bool CStylePropSheet::IsAllowedWhenRestricted(int index) {
  // These are tab positions, not page kinds, so a change of the tab order changes which pages are
  // allowed.
  return index == 0 || index == 1 || index == 2 || index == 5 || index == 8;
}

void CStylePropSheet::EnableTab(const IStylePage* page, bool enable) {
  const bool restricted = m_hooks.restricted && m_hooks.restricted();
  if (page == nullptr) {
    if (!restricted) return;
    for (int i = 0; i < GetPageCount(); ++i)
      if (!IsAllowedWhenRestricted(i)) m_tabs.EnableTab(i, false);
    return;
  }
  const int index = GetPageIndex(page);
  if (index < 0) return;
  // An enable request for a page outside the set becomes a disable, so a selection change cannot
  // reopen its tab.
  if (restricted && enable && !IsAllowedWhenRestricted(index)) enable = false;
  m_tabs.EnableTab(index, enable);
}

std::vector<GoToMenuItem> CStylePropSheet::BuildGoToMenu() const {
  std::vector<GoToMenuItem> items{{kGoToLabel, 0, false}};
  const int active = GetActiveIndex();
  // The command range holds 17 pages, indices 0 to 16; the page at index 3 gets command 32818.
  for (int i = 0; i < GetPageCount() && kFirstGoToCommand + uint32_t(i) <= kLastGoToCommand; ++i) {
    if (i == active) continue;
    const IStylePage* page = m_pages[size_t(i)];
    // A created page can have a caption that follows the element, so its window text is preferred
    // to the fixed tab text.
    std::string text = page->WindowExists() ? page->GetWindowText() : m_tabs.GetItemText(i);
    items.push_back({"   " + text, kFirstGoToCommand + uint32_t(i), !m_tabs.IsTabEnabled(i)});
  }
  return items;
}

bool CStylePropSheet::OnGoToCommand(uint32_t command) {
  if (command < kFirstGoToCommand || command > kLastGoToCommand) return false;
  const int index = int(command - kFirstGoToCommand);
  if (!SetActivePage(index)) return false;
  ResizeToActivePage();
  return true;
}

SheetKeyAction CStylePropSheet::PreTranslateKeyDown(uint32_t key, bool ctrl, bool shift) const {
  if (key != VK_F6 || !ctrl) return SheetKeyAction::None;
  return shift ? SheetKeyAction::PreviousWindow : SheetKeyAction::NextWindow;
}

void CStylePropSheet::ResizeToActivePage() {
  if (GetActiveIndex() < 0) return;
  if (m_hooks.resize) m_hooks.resize();
}

}  // namespace kesto
