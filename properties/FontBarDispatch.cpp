/*
 * Exposes the font bar and its two swatch lists as automation objects. MakeFontBarDispatch wraps a
 * bar, and the wrapper's Face and Edge properties hand out further objects for list 0 and list 1.
 * None of them copies any data: each call reads or changes the bar through a reference, so the bar
 * must outlive every object handed out.
 */
#include "properties/FontBarDispatch.h"

#include "properties/FontDlgBar.h"

namespace kesto {
namespace {

// One swatch list: "Count", and "Item"(i) the item's data (a colour, −100 a ramp, −1 more colours).
class SwatchListDispatch : public DispatchObject {
public:
  SwatchListDispatch(CFontDlgBar& bar, int which) : m_bar(bar), m_which(which) {}
  Variant Count(const DispatchArgs&) { return Variant(int32_t(m_bar.Swatches(m_which).Count())); }
  Variant Item(const DispatchArgs& args) {
    const SwatchList& list = m_bar.Swatches(m_which);
    // Indexes run from 0 to Count − 1. Anything else yields 0, which is also the value of a black
    // swatch, so a caller has to compare with Count to tell them apart.
    const int i = args.I4(0);
    return Variant(int32_t(i >= 0 && i < list.Count() ? list.data[size_t(i)] : 0));
  }
  Variant Selected(const DispatchArgs&) { return Variant(int32_t(m_bar.Swatches(m_which).selected)); }

protected:
  const DispatchTable& Table() const override {
    // Built on the first call and shared by all objects of the class, which works because the
    // entries are member pointers not tied to one object.
    static const DispatchTable table = MemberList<SwatchListDispatch>()
                                           .ReadOnly("Count", VT_I4, &SwatchListDispatch::Count)
                                           .ReadOnlyWithArgument("Item", {VT_I4}, VT_I4, &SwatchListDispatch::Item)
                                           .ReadOnly("Selected", VT_I4, &SwatchListDispatch::Selected)
                                           .Build();
    return table;
  }

private:
  CFontDlgBar& m_bar;
  int m_which;
};

class FontBarDispatch : public DispatchObject {
public:
  explicit FontBarDispatch(CFontDlgBar& bar) : m_bar(bar) {}
  // Each read creates a new object, so two reads give different objects that show the same list.
  Variant Face(const DispatchArgs&) { return Variant::AttachDispatch(new SwatchListDispatch(m_bar, 0)); }
  Variant Edge(const DispatchArgs&) { return Variant::AttachDispatch(new SwatchListDispatch(m_bar, 1)); }
  Variant SavePalette(const DispatchArgs& args) { return Variant::Bool(m_bar.SavePalette(args.Str(0))); }
  // The real result of the import (only the "Palettes" keys of the file are taken).
  Variant RecallPalette(const DispatchArgs& args) { return Variant::Bool(m_bar.RecallPalette(args.Str(0))); }
  Variant UpdateCombo(const DispatchArgs& args) {
    m_bar.UpdatePaletteCombos(args.I4(0), args.I4(1), true, true);
    // The empty Variant matches the VT_EMPTY declared for this method in the table.
    return {};
  }

protected:
  const DispatchTable& Table() const override {
    static const DispatchTable table = MemberList<FontBarDispatch>()
                                           .ReadOnly("Face", VT_DISPATCH, &FontBarDispatch::Face)
                                           .ReadOnly("Edge", VT_DISPATCH, &FontBarDispatch::Edge)
                                           .Method("SavePalette", {VT_BSTR}, VT_BOOL, &FontBarDispatch::SavePalette)
                                           .Method("RecallPalette", {VT_BSTR}, VT_BOOL, &FontBarDispatch::RecallPalette)
                                           .Method("UpdateCombo", {VT_I4, VT_I4}, VT_EMPTY, &FontBarDispatch::UpdateCombo)
                                           .Build();
    return table;
  }

private:
  CFontDlgBar& m_bar;
};

}  // namespace

// Gives null for a null bar, so the wrapper's reference always has a bar to bind to.
IDispatch* MakeFontBarDispatch(CFontDlgBar* bar) { return bar ? new FontBarDispatch(*bar) : nullptr; }

}  // namespace kesto
