/*
 * Holds the fixed table of property pages and makes the page object for a slot. Registered makers
 * sit in one mutex-guarded record; MakeStylePage copies a slot's maker out of it and calls it, or
 * falls back to a CPlaceholderPage when none is set. The clock and timer page also exists as a
 * single shared instance with a maker of its own, created on demand and kept until it is
 * explicitly freed.
 */
#include "properties/StylePage.h"

#include <mutex>

namespace kesto {
namespace {

// Template sizes at the dialog font's base units (6 × 13): the surface page's 185 × 484 units is the
// tallest; the rest are the property-page size of 185 × 280 units.
constexpr SIZE kPageSize{278, 455};
constexpr SIZE kSurfaceSize{278, 787};

// GetStylePageInfo indexes this table by the enum value, so the rows must stay in enum order:
// Camera is 6 and has to be row 6.
constexpr std::array<StylePageInfo, kStylePageCount> kPages{{
    {StylePage::Font, "CFontStylePage", "Font", false, kPageSize},
    {StylePage::EffectsStyle, "CEffectsStylePage", "Style", false, kPageSize},
    {StylePage::Bevel, "CBevelPropPage", "Bevel", false, kPageSize},
    {StylePage::Position, "CXYZParamPage", "Position", true, kPageSize},
    {StylePage::Lights, "CLightsPropPage", "Lighting", true, kPageSize},
    {StylePage::Surface, "CSurfacePropPage", "Surface", false, kSurfaceSize},
    {StylePage::Camera, "CCameraPropPage", "Camera", true, kPageSize},
    {StylePage::Loop, "CLoopPropPage", "Loop", true, kPageSize},
    {StylePage::Animation, "CAnimationDlg", "Animation", true, kPageSize},
    {StylePage::ObjectEffects, "CEffectsPropPage", "Effects", false, kPageSize},
    {StylePage::Message, "CMessagePropPage", "Message", true, kPageSize},
    {StylePage::Render, "CRenderPropPage", "Render", false, kPageSize},
    {StylePage::Playout, "CPlayoutPropPg", "Playout", true, kPageSize},
    {StylePage::ClockTimer, "CClockTimerDlg", "Clock/Timer", true, kPageSize},
}};

struct Makers {
  std::mutex lock;
  std::array<StylePageMaker, kStylePageCount> makers;
  ClockTimerMaker clockTimer;
};

// The function-local static is built on first use, so a maker can be registered during static
// initialisation of another source file.
Makers& TheMakers() {
  static Makers makers;
  return makers;
}

std::unique_ptr<IStylePage> g_clockTimer;

}  // namespace

const std::array<StylePageInfo, kStylePageCount>& StylePageTable() { return kPages; }

const StylePageInfo& GetStylePageInfo(StylePage page) { return kPages[size_t(page)]; }

void SetStylePageMaker(StylePage page, StylePageMaker maker) {
  Makers& m = TheMakers();
  std::lock_guard guard(m.lock);
  m.makers[size_t(page)] = std::move(maker);
}

// The maker runs after the lock is released: std::mutex is not recursive, so a maker that
// registered another maker would otherwise block itself. A null from a registered maker is passed
// on, without the placeholder.
std::unique_ptr<IStylePage> MakeStylePage(StylePage page, CStyleView& owner) {
  StylePageMaker maker;
  {
    Makers& m = TheMakers();
    std::lock_guard guard(m.lock);
    maker = m.makers[size_t(page)];
  }
  if (maker) return maker(page, owner);
  return std::make_unique<CPlaceholderPage>(page);
}

IStylePage* GetSharedClockTimerDialog(bool create) {
  if (!g_clockTimer && create) {
    ClockTimerMaker maker;
    {
      Makers& m = TheMakers();
      std::lock_guard guard(m.lock);
      maker = m.clockTimer;
    }
    // Here, unlike in MakeStylePage, a null from the maker is replaced by the placeholder, so a
    // request with create gets a page.
    g_clockTimer = maker ? maker() : nullptr;
    if (!g_clockTimer) g_clockTimer = std::make_unique<CPlaceholderPage>(StylePage::ClockTimer);
  }
  return g_clockTimer.get();
}

void SetClockTimerDialogMaker(ClockTimerMaker maker) {
  Makers& m = TheMakers();
  std::lock_guard guard(m.lock);
  m.clockTimer = std::move(maker);
}

void FreeSharedClockTimerDialog() { g_clockTimer.reset(); }

}  // namespace kesto
