#pragma once
// The pages of the properties sheet as the sheet and its view see them: which page a slot holds, its
// tab caption, the size of its dialog template, and what the view asks of it. A page whose own model
// has not been built yet stands as a placeholder with its caption; a page factory replaces it.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/WinTypes.h"

namespace kesto {

class CStyleView;

// The pages, in tab order.
enum class StylePage : int32_t {
  Font = 0,
  EffectsStyle = 1,
  Bevel = 2,
  Position = 3,
  Lights = 4,
  Surface = 5,
  Camera = 6,
  Loop = 7,
  Animation = 8,
  ObjectEffects = 9,
  Message = 10,
  Render = 11,
  Playout = 12,
  ClockTimer = 13,
};
inline constexpr int kStylePageCount = 14;

// The class library's flag that creates a page window together with its sheet.
inline constexpr uint32_t PSP_PREMATURE = 0x400;

struct StylePageInfo {
  StylePage page;
  const char* className;
  const char* caption;  // the window text of its dialog template
  bool createdEarly;
  SIZE templateSize;  // client size of its dialog template in pixels
};

// The fourteen pages in tab order.
const std::array<StylePageInfo, kStylePageCount>& StylePageTable();
const StylePageInfo& GetStylePageInfo(StylePage page);

// Dialog template 1587 (the surface page, the tallest page) measures the window's first size.
inline constexpr int kSurfacePageTemplate = 1587;

class IStylePage {
public:
  virtual ~IStylePage() = default;
  virtual StylePage Kind() const = 0;
  // The page's window text; empty while its window does not exist.
  virtual std::string GetWindowText() const = 0;
  virtual bool WindowExists() const = 0;
  virtual void CreateWindow() = 0;
  // The client size of a dialog made invisibly from its template; {0, 0} when it cannot be made.
  virtual SIZE MeasureTemplate() const = 0;
  // The property-sheet flags (PSP_PREMATURE).
  virtual uint32_t GetFlags() const = 0;
  virtual void SetFlags(uint32_t flags) = 0;
  // The page becomes the sheet's active page.
  virtual void OnSetActive() {}
  // Another page becomes the active one.
  virtual void OnKillActive() {}
  // The properties frame is being shown or hidden (the clock and timer page follows it).
  virtual void OnPropertiesFrameShown(bool shown) { (void)shown; }
  // Cut (57635), Copy (57634), Paste (32853): only the effects-style page takes them.
  virtual bool HandlesEditCommand(uint32_t id) const {
    (void)id;
    return false;
  }
  virtual bool CanEditCommand(uint32_t id) const {
    (void)id;
    return false;
  }
  virtual void OnEditCommand(uint32_t id) { (void)id; }
  // A message the sheet passes on from a control of the page (1629: a fill button in the background
  // role asks for a file; 1241: a fill button's file or gradient changed); true when handled.
  virtual bool OnSheetMessage(uint32_t message) {
    (void)message;
    return false;
  }
};

// A page as its slot holds it before its own model exists: the caption and template size of its
// table entry.
class CPlaceholderPage : public IStylePage {
public:
  explicit CPlaceholderPage(StylePage page) : m_page(page) {}
  StylePage Kind() const override { return m_page; }
  std::string GetWindowText() const override { return m_window ? GetStylePageInfo(m_page).caption : ""; }
  bool WindowExists() const override { return m_window; }
  void CreateWindow() override { m_window = true; }
  SIZE MeasureTemplate() const override { return GetStylePageInfo(m_page).templateSize; }
  uint32_t GetFlags() const override { return m_flags; }
  void SetFlags(uint32_t flags) override { m_flags = flags; }

private:
  StylePage m_page;
  bool m_window = false;
  uint32_t m_flags = 0;
};

// Makes the page of a slot; null when it cannot be made (the slot is then left out of the sheet).
using StylePageMaker = std::function<std::unique_ptr<IStylePage>(StylePage page, CStyleView& owner)>;

// Registers the maker of one page kind for every properties view made afterwards (an empty maker puts
// the placeholder back).
void SetStylePageMaker(StylePage page, StylePageMaker maker);
std::unique_ptr<IStylePage> MakeStylePage(StylePage page, CStyleView& owner);

// The one clock and timer page of the program, which the properties sheet and the canvas view share.
// Created on the first request with `create`; freed at application exit.
IStylePage* GetSharedClockTimerDialog(bool create);
// The maker of the shared clock and timer page (empty: the placeholder).
using ClockTimerMaker = std::function<std::unique_ptr<IStylePage>()>;
void SetClockTimerDialogMaker(ClockTimerMaker maker);
void FreeSharedClockTimerDialog();

}  // namespace kesto
