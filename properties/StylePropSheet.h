#pragma once
// The "Properties" sheet: the pages in tab order over a tab strip that can disable tabs, its "Go to:"
// context menu, the Ctrl+F6 window switch and the restriction of server mode. The view owns it and
// lays it out; the sheet tells the view when the tab is about to change and when it has.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "properties/StylePage.h"
#include "properties/TabCtrlEx.h"

namespace kesto {

inline constexpr uint32_t kPageEditMessage = 1128;   // WM_USER + 104: wParam the page, lParam the code
inline constexpr uint32_t kFirstGoToCommand = 32815;  // "Go to:" item i is 32815 + i
inline constexpr uint32_t kLastGoToCommand = 32831;
inline constexpr const char* kSheetCaption = "Properties";
inline constexpr const char* kGoToLabel = "Go to:";
inline constexpr uint32_t VK_F6 = 0x75;

struct GoToMenuItem {
  std::string text;
  uint32_t command = 0;  // 0 for the label
  bool grayed = false;
};

// What a key-down before dispatch asks the frame to do.
enum class SheetKeyAction { None, NextWindow, PreviousWindow };

class CStylePropSheet {
public:
  struct Hooks {
    std::function<void()> changing;    // before the tab changes
    std::function<void()> changed;     // after the tab changed
    std::function<void()> resize;      // lay the view out for the active page
    std::function<bool()> restricted;  // server mode with its second start-up flag
  };

  explicit CStylePropSheet(Hooks hooks);

  void AddPage(IStylePage* page);
  int GetPageCount() const { return int(m_pages.size()); }
  IStylePage* GetPage(int index) const;
  int GetPageIndex(const IStylePage* page) const;  // -1 when not in the sheet
  IStylePage* GetActivePage() const { return GetPage(GetActiveIndex()); }
  int GetActiveIndex() const { return m_tabs.GetCurSel(); }
  // Makes page `index` the active one (its window is created first); false when out of range or its
  // tab is disabled.
  bool SetActivePage(int index);
  bool SetActivePage(const IStylePage* page) { return SetActivePage(GetPageIndex(page)); }

  // A page that is not in the sheet is ignored; null only matters in restricted mode, where it
  // disables every tab outside the allowed set.
  void EnableTab(const IStylePage* page, bool enable);
  bool IsTabEnabled(int index) const { return m_tabs.IsTabEnabled(index); }
  CTabCtrlEx& TabCtrl() { return m_tabs; }
  const CTabCtrlEx& TabCtrl() const { return m_tabs; }
  // Tabs that may be enabled in restricted mode: font, effects style, bevel, surface, animation.
  static bool IsAllowedWhenRestricted(int index);

  // The context menu: the label, then every page but the active one, in tab order.
  std::vector<GoToMenuItem> BuildGoToMenu() const;
  // Commands 32815 to 32831; false for other commands or a page that cannot be activated.
  bool OnGoToCommand(uint32_t command);

  SheetKeyAction PreTranslateKeyDown(uint32_t key, bool ctrl, bool shift) const;
  // Lays the view out for the page of the current tab; nothing without one.
  void ResizeToActivePage();

  // Messages of the pages' controls (1629, 1241): passed to the active page; false when it takes none.
  bool SendPageMessage(uint32_t message) {
    IStylePage* page = GetActivePage();
    return page && page->OnSheetMessage(message);
  }
  // The sheet's state value (4 after a fill button's background edit).
  int GetStateValue() const { return m_stateValue; }
  void SetStateValue(int value) { m_stateValue = value; }

private:
  // The active page hears that it goes, then the sheet's own hook.
  void LeaveActivePage();

  Hooks m_hooks;
  std::vector<IStylePage*> m_pages;
  CTabCtrlEx m_tabs;
  int m_stateValue = 0;
};

}  // namespace kesto
