/*
 * Lets scripts read and change the text, fonts and character rectangles of text windows.
 * CTextProxy holds the window's live mark and the member table, and its members pass text through
 * GetTextOf and SetTextOf. CTemplateTextProxy serves one template region, CFreeformTextProxy one
 * row of region 0. Setters change the region first, then recache or lay out as needed, and end by
 * posting a new snapshot to the drawing thread. Once the window has gone, reads give empty values
 * or Nothing, and most writes do nothing.
 */
#include "automation/TextProxy.h"

#include <vector>

#include "automation/AutomationErrors.h"
#include "automation/CanvasProxy.h"
#include "automation/CharacterProxy.h"
#include "automation/ElementProxy.h"
#include "automation/FontProxy.h"
#include "automation/NodeProxy.h"
#include "automation/RowBasedElementProxy.h"
#include "automation/RowBasedProperties.h"
#include "automation/RowElementProxy.h"
#include "automation/ValueObjects.h"
#include "outside/velmar2dcg/LegacyRowBased.h"
#include "outside/velmar2dcg/MyDisplayData.h"
#include "outside/velmar2dcg/MyElementRow.h"
#include "platform/TextCodec.h"
#include "render_device/GL.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "text2d/ElementNodes.h"
#include "text2d/Window2D.h"

namespace kesto {

namespace {

Variant NoObject() { return Variant::Dispatch(nullptr); }

// Strips both ends and keeps inner white space; text of white space alone becomes empty.
std::string Trim(const std::string& text) {
  const char* space = " \t\r\n\v\f";
  const size_t first = text.find_first_not_of(space);
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(space) - first + 1);
}

// A value that does not convert gives an empty string without an error, so assigning one to Text
// empties the text. ConvertedString is the variant that raises.
std::string StringOf(const Variant& value) {
  const Variant& given = FollowReferences(value);
  if (given.Type() == VT_BSTR) return given.Str();
  Variant converted;
  return SUCCEEDED(VariantChangeType(converted, given, 0, VT_BSTR)) ? converted.Str() : std::string();
}

// The value as a string; a value that does not convert raises the conversion's error.
std::string ConvertedString(const Variant& value) {
  const Variant& given = FollowReferences(value);
  if (given.Type() == VT_BSTR) return given.Str();
  Variant converted;
  const HRESULT hr = VariantChangeType(converted, given, 0, VT_BSTR);
  // The script sees the conversion's own HRESULT as the error number; only the message differs
  // between the two cases.
  if (hr == E_OUTOFMEMORY) RaiseAutomationError(uint32_t(E_OUTOFMEMORY), "Out of memory");
  if (FAILED(hr)) RaiseAutomationError(uint32_t(hr), "Unable to convert to string");
  return converted.Str();
}

// The free-form text setters leave these windows alone; reading their text and setting their font
// still work.
bool IsClockOrTimer(const CWindow2D& window) {
  const int kind = window.GetWindowKind();
  return kind == CWindow2D::kClock || kind == CWindow2D::kTimerUp || kind == CWindow2D::kTimerDown;
}

// A rectangle in window pixels moved to the canvas by the window's display origin and back by its
// scroll position.
Variant CanvasRect(CWindow2D& window, const RECT& r, bool scrolled) {
  // With the frame's left edge at 100 and a scroll position of 30, a rectangle from 10 to 50
  // becomes 80 to 120 when scrolled is set, and 110 to 150 when it is not.
  const CVelmar2dCGWnd& engine = window.Engine();
  int32_t dx = engine.m_rcFrame.left, dy = engine.m_rcFrame.top;
  if (scrolled) {
    dx -= engine.m_nHScrollPos;
    dy -= engine.m_nVScrollPos;
  }
  return Variant::AttachDispatch(new CRectProxy(r.left + dx, r.top + dy, r.right + dx, r.bottom + dy));
}

// An owned copy of an element's style, or Nothing when it has none.
Variant FontOfElement(const CMyElementObj& element, const CLegacyRowBased* fallback) {
  LOGFONTA font;
  EFFPAR eff;
  if (!CMyDisplayData::GetFontEffect(element, font, eff)) return NoObject();
  // An empty face name marks a style without a font of its own. Font and effects are then both
  // taken from the region's default, so the two records always come from the same style.
  if (font.lfFaceName[0] == 0 && fallback && fallback->DefaultStyle()) {
    font = fallback->DefaultStyle()->m_Font;
    eff = fallback->DefaultStyle()->m_Eff;
  }
  return Variant::AttachDispatch(new CFontProxy(font, eff));
}

// The region's default style, read and written through the region while both it and its window live.
class RegionStyleSource : public IFontStyleSource {
public:
  RegionStyleSource(LiveMarkPtr mark, std::weak_ptr<CLegacyRowBased> region)
      : m_mark(std::move(mark)), m_region(std::move(region)) {}
  bool Read(LOGFONTA& font, EFFPAR& eff) override {
    auto region = Live();
    if (!region || !region->DefaultStyle()) return false;
    font = region->DefaultStyle()->m_Font;
    eff = region->DefaultStyle()->m_Eff;
    return true;
  }
  bool Write(const LOGFONTA& font, const EFFPAR& eff) override {
    auto region = Live();
    if (!region) return false;
    region->ChangeDefaultFont(font, eff);
    region->UpdateIfNeeded();
    return true;
  }

private:
  // The mark is asked before the weak pointer, because a region held elsewhere could outlive its
  // window. The shared pointer returned keeps the region alive for the rest of the call.
  std::shared_ptr<CLegacyRowBased> Live() const { return m_mark && m_mark->IsLive() ? m_region.lock() : nullptr; }
  LiveMarkPtr m_mark;
  std::weak_ptr<CLegacyRowBased> m_region;
};

// The style of one row of the free text: read from its first character (the region's current style
// when it has none), written onto the whole row.
class RowStyleSource : public IFontStyleSource {
public:
  RowStyleSource(LiveMarkPtr mark, std::weak_ptr<CLegacyRowBased> region, int32_t row)
      : m_mark(std::move(mark)), m_region(std::move(region)), m_row(row) {}
  bool Read(LOGFONTA& font, EFFPAR& eff) override {
    auto region = Live();
    if (!region) return false;
    // The row is built anew from its id on each call, so the font object holds no elements between
    // calls.
    CMyElementRow row(region, m_row);
    for (const ElementPtr& element : row.Elements())
      if (element->GetKind() == CMyElementObj::kCharacter && CMyDisplayData::GetFontEffect(*element, font, eff))
        return true;
    // The region's current style comes before its default style; with neither, the read fails.
    const StylePtr& style = region->CurrentStyle() ? region->CurrentStyle() : region->DefaultStyle();
    if (!style) return false;
    font = style->m_Font;
    eff = style->m_Eff;
    return true;
  }
  bool Write(const LOGFONTA& font, const EFFPAR& eff) override {
    auto region = Live();
    if (!region) return false;
    CMyElementRow row(region, m_row);
    row.ChangeFont(font, eff);
    return true;
  }

private:
  std::shared_ptr<CLegacyRowBased> Live() const { return m_mark && m_mark->IsLive() ? m_region.lock() : nullptr; }
  LiveMarkPtr m_mark;
  std::weak_ptr<CLegacyRowBased> m_region;
  int32_t m_row;
};

// The window's drawing follows a new text: a fresh snapshot for the drawing thread.
void PostWindow(CWindow2D& window) {
  window.Engine().m_bRedrawRequest = true;
  window.Engine().PostDrawData();
}

}  // namespace

// ---- the base ----

CTextProxy::CTextProxy(CWindow2D* window) {
  // Only the mark is kept. A proxy made for a null window has none and behaves as if its window
  // had gone.
  if (window) m_windowMark = window->GetLiveMark();
}

// Null when the window has gone or the target is not a text window. The mark's lock covers only
// the lookup and the result is a plain pointer, so members fetch it anew on each call and do not
// store it.
CWindow2D* CTextProxy::Window() const {
  if (!m_windowMark || !m_windowMark->IsLive()) return nullptr;
  std::lock_guard lock(m_windowMark->Lock());
  return dynamic_cast<CWindow2D*>(static_cast<CPrimitive*>(m_windowMark->TargetLocked()));
}

void CTextProxy::PutText(const DispatchArgs&, const Variant& value) { SetTextOf(StringOf(value), true); }
// Differs from PutText only in the flag handed on, which leaves out the notification of the node's
// views.
void CTextProxy::PutTextNoUpdate(const DispatchArgs&, const Variant& value) { SetTextOf(StringOf(value), false); }
Variant CTextProxy::GetText(const DispatchArgs&) { return Variant(GetTextOf(true)); }
Variant CTextProxy::GetTextNoTrim(const DispatchArgs&) { return Variant(GetTextOf(false)); }
Variant CTextProxy::GetIsUnicode(const DispatchArgs&) { return Variant::Bool(false); }

// The template proxy replaces both the read and the write of UnicodeText, the free-form proxy only
// the write, so reading it on free-form text ends here with the error.
Variant CTextProxy::GetUnicodeText(const DispatchArgs&) {
  RaiseAutomationError(kAutoErrInvalidItem, "Freeform text not yet supported");
}

void CTextProxy::SetUnicodeTextOf(const Variant&, bool) {
  RaiseAutomationError(kAutoErrInvalidItem, "Freeform text not yet supported");
}

void CTextProxy::PutUnicodeText(const DispatchArgs&, const Variant& value) { SetUnicodeTextOf(value, true); }
// Without an override, Font and the two character members answer Nothing, and assigning Font is
// ignored.
Variant CTextProxy::GetFont(const DispatchArgs&) { return NoObject(); }
void CTextProxy::SetFont(const DispatchArgs&, const Variant&) {}
Variant CTextProxy::CharsFont(const DispatchArgs&) { return NoObject(); }
Variant CTextProxy::CharsRect(const DispatchArgs&) { return NoObject(); }

const DispatchTable& CTextProxy::Table() const {
  // Built on the first call and shared from then on. The entries point at the base's members, and
  // a pointer to a virtual member reaches the derived proxy's version. TextNoUpdate is read
  // through GetText, so its value is trimmed as well.
  static const DispatchTable table = [] {
    using T = CTextProxy;
    return MemberList<T>()
        .Property("Font", VT_DISPATCH, &T::GetFont, &T::SetFont)                    // 1
        .ReadOnly("TextNoTrim", VT_BSTR, &T::GetTextNoTrim)                         // 2
        .Property("Text", VT_BSTR, &T::GetText, &T::PutText)                        // 3
        .Property("TextNoUpdate", VT_BSTR, &T::GetText, &T::PutTextNoUpdate)        // 4
        .ReadOnlyWithArgument("CharsFont", {VT_I4}, VT_DISPATCH, &T::CharsFont)     // 5
        .ReadOnlyWithArgument("CharsRect", {VT_I4}, VT_DISPATCH, &T::CharsRect)     // 6
        .Property("UnicodeText", VT_VARIANT, &T::GetUnicodeText, &T::PutUnicodeText)  // 7
        .ReadOnly("IsUnicode", VT_BOOL, &T::GetIsUnicode)                           // 8
        .Default("Text")
        .Build();
  }();
  return table;
}

// ---- template text ----

CTemplateTextProxy::CTemplateTextProxy(CWindow2D* window, int32_t region) : CTextProxy(window) {
  // The region is held weakly, so the proxy does not keep it alive. If the window has no region of
  // that number, the members answer as for a region that has gone.
  if (window != nullptr) m_region = window->Engine().DLObject().Elements().GetTextRegion(region);
}

// Needs both a live mark and a living region; callers keep the shared pointer for the length of
// their work.
std::shared_ptr<CLegacyRowBased> CTemplateTextProxy::Region() const {
  return m_windowMark && m_windowMark->IsLive() ? m_region.lock() : nullptr;
}

std::string CTemplateTextProxy::GetTextOf(bool trim) {
  auto region = Region();
  if (!region) return std::string();
  const std::string text = Utf16ToUtf8(region->GetText());
  return trim ? Trim(text) : text;
}

// Brings the window in line with text already set in the region: element cache, row layout,
// animated nodes, drawing snapshot, then notifications. Both callers hold a CanvasContext across
// the call, as recaching uses the window device's GL. With update false the new text is still
// drawn, but textures and views are left alone.
void CTemplateTextProxy::AfterNewText(CWindow2D& window, CLegacyRowBased& region, bool update, bool textures) {
  window.RecacheElements(GL(kWindowDevice));
  // The rows follow one another by the region's spacing rule again.
  region.UpdateIfNeeded();
  // A region with its own text effect gets new glyph nodes when the window animates its elements.
  const int field = window.GetTemplateFieldNumber(&region);
  // The check is made per field: for field 3, nodes are rebuilt only if the window animates its
  // elements and m_Effects has an entry for field 3.
  CNode* node = window.GetNode();
  if (window.m_bAnimatedElements && window.m_Effects.count(EffectKey::Field(field)) != 0) {
    // The region is marked before BuildElementNodes runs, so that the build can see which region
    // has changed.
    window.SetRegionChanged(region, true);
    std::vector<CNode*> nodes;
    window.BuildElementNodes(2, nodes);
    if (auto* graph = node ? dynamic_cast<CSceneGraph*>(node->GetScene()) : nullptr) graph->ApplyNodeList(nodes, false);
  }
  // Posted after the layout and the nodes are up to date, since the drawing thread works from this
  // snapshot.
  PostWindow(window);
  if (!update) return;
  if (textures)
    if (auto* graph = node ? dynamic_cast<CSceneGraph*>(node->GetScene()) : nullptr) graph->GenerateObjectTextures(0);
  if (node) NotifyNodeViews(node, 0);
}

// Does nothing without a live region, a window and a bound canvas view. The region's update data
// is swapped for a fresh record while the text changes and put back at the end, so a return added
// between the two SetTLSUpdate calls would leave the temporary record in place.
void CTemplateTextProxy::SetTextOf(const std::string& text, bool update) {
  auto region = Region();
  CWindow2D* window = Window();
  if (!region || window == nullptr || GetBoundCanvasView() == nullptr) return;
  CDioTlsData* saved = region->m_pThreadUpdate;
  region->SetTLSUpdate(CMyDisplayData::NewTlsData(0), false);
  {
    // The inner block ends the context before the saved update data goes back.
    CanvasContext context;
    region->SetText(Utf8ToUtf16(text));
    AfterNewText(*window, *region, update, true);
  }
  region->SetTLSUpdate(saved, true);
}

Variant CTemplateTextProxy::GetIsUnicode(const DispatchArgs&) {
  auto region = Region();
  if (!region) return Variant::Bool(false);
  // Tests for characters above 255, not above ASCII: "é" (233) does not count, "Ж" (1046) does.
  // Empty text gives false.
  for (char16_t c : region->GetText())
    if (c > 255) return Variant::Bool(true);
  return Variant::Bool(false);
}

Variant CTemplateTextProxy::GetUnicodeText(const DispatchArgs&) {
  auto region = Region();
  if (!region) return Variant(std::string());
  // Comes from the region's reading-order text, unlike Text, and is not trimmed.
  return Variant(Utf16ToUtf8(region->GetReadingOrderText()));
}

void CTemplateTextProxy::SetUnicodeTextOf(const Variant& value, bool update) {
  // Converted before anything else is checked, so an unsuitable value raises its error even when
  // the region has gone.
  const std::string text = ConvertedString(value);
  auto region = Region();
  CWindow2D* window = Window();
  if (!region || window == nullptr || GetBoundCanvasView() == nullptr) return;
  CanvasContext context;
  region->SetText(Utf8ToUtf16(text));
  // Passes false for textures, so an update through UnicodeText notifies the views without
  // generating the object textures again.
  AfterNewText(*window, *region, update, false);
}

Variant CTemplateTextProxy::GetFont(const DispatchArgs&) {
  if (!Region()) return NoObject();
  // The font object stays tied to the region: its changes go to the region's default style, and it
  // holds the mark and a weak pointer, not the region itself.
  return Variant::AttachDispatch(new CFontProxy(std::make_shared<RegionStyleSource>(m_windowMark, m_region)));
}

void CTemplateTextProxy::SetFont(const DispatchArgs&, const Variant& value) {
  auto region = Region();
  CWindow2D* window = Window();
  LOGFONTA font;
  EFFPAR eff;
  // An object that yields no font style is ignored without an error. No bound canvas view is asked
  // for here, unlike in the text setters.
  if (!region || window == nullptr || !FontStyleOfObject(FollowReferences(value).DispatchValue(), font, eff)) return;
  region->ChangeDefaultFont(font, eff);
  // The window is laid out again in the new default font (what the canvas does for message 1130).
  region->UpdateIfNeeded();
  CanvasContext context;
  window->RecacheElements(GL(kWindowDevice));
  PostWindow(*window);
}

// The region's own GetCharacter resolves the index; a character without a face name shows the
// region's default style.
Variant CTemplateTextProxy::CharsFont(const DispatchArgs& args) {
  auto region = Region();
  if (!region) return NoObject();
  CMyCharObj* character = region->GetCharacter(args.I4(0));
  if (character == nullptr) return NoObject();
  return FontOfElement(*character, region.get());
}

Variant CTemplateTextProxy::CharsRect(const DispatchArgs& args) {
  auto region = Region();
  CWindow2D* window = Window();
  if (!region || window == nullptr) return NoObject();
  // Looks the index up with GetEntryElement, not with GetCharacter as CharsFont does, so the
  // element found need not be a character.
  ElementPtr element = region->GetEntryElement(args.I4(0));
  if (!element) return NoObject();
  return CanvasRect(*window, element->GetRect(), true);
}

// ---- free-form text ----

CFreeformTextProxy::CFreeformTextProxy(CWindow2D* window, int32_t row) : CTextProxy(window), m_rowId(row) {}

// Looked up through the window on each call, so there is no region pointer to go stale; null once
// the window has gone.
std::shared_ptr<CLegacyRowBased> CFreeformTextProxy::FreeText() const {
  CWindow2D* window = Window();
  return window ? window->Engine().DLObject().Elements().GetTextRegion(0) : nullptr;
}

std::string CFreeformTextProxy::GetTextOf(bool trim) {
  auto region = FreeText();
  if (!region) return std::string();
  // Pending layout is finished before the row is read, because the row id refers to the laid-out
  // rows.
  region->UpdateIfNeeded();
  std::u16string wide;
  CMyElementRow(region, m_rowId).get_wide_text(wide);
  const std::string text = Utf16ToUtf8(wide);
  return trim ? Trim(text) : text;
}

void CFreeformTextProxy::SetTextOf(const std::string& text, bool update) {
  CWindow2D* window = Window();
  auto region = FreeText();
  if (window == nullptr || !region || IsClockOrTimer(*window) || GetBoundCanvasView() == nullptr) return;
  region->UpdateIfNeeded();
  // A row that no longer exists ends the call before the caret moves or any text is deleted.
  if (region->GetRow(m_rowId) == nullptr) return;
  CanvasContext context;
  // The row is replaced by editing: caret to its start, delete to its end, insert the new text.
  // The order matters, as both edits work from the caret.
  region->SetCaret(m_rowId, 0);
  region->DeleteToEndOfRow();
  region->InsertText(Utf8ToUtf16(text));
  region->UpdateIfNeeded();
  window->RecacheElements(GL(kWindowDevice));
  PostWindow(*window);
  if (update)
    if (CNode* node = window->GetNode()) NotifyNodeViews(node, 0);
}

// Hands the text to the display list object's SetWideText, so the proxy's row and the update flag
// play no part. No canvas view has to be bound, and an unsuitable value raises before the window
// is looked at.
void CFreeformTextProxy::SetUnicodeTextOf(const Variant& value, bool) {
  const std::string text = ConvertedString(value);
  CWindow2D* window = Window();
  if (window == nullptr || IsClockOrTimer(*window)) return;
  CanvasContext context;
  window->Engine().DLObject().SetWideText(Utf8ToUtf16(text).c_str());
  PostWindow(*window);
}

Variant CFreeformTextProxy::GetFont(const DispatchArgs&) {
  auto region = FreeText();
  if (!region) return NoObject();
  // The source keeps the row's id, so a later read or write goes to whichever row has that id
  // then.
  return Variant::AttachDispatch(new CFontProxy(std::make_shared<RowStyleSource>(m_windowMark, region, m_rowId)));
}

void CFreeformTextProxy::SetFont(const DispatchArgs&, const Variant& value) {
  CWindow2D* window = Window();
  auto region = FreeText();
  LOGFONTA font;
  EFFPAR eff;
  if (window == nullptr || !region || !FontStyleOfObject(FollowReferences(value).DispatchValue(), font, eff)) return;
  // The layout is brought up to date first, so that the id finds the right row; the new font goes
  // onto the whole row.
  region->UpdateIfNeeded();
  CMyElementRow(region, m_rowId).ChangeFont(font, eff);
  PostWindow(*window);
}

Variant CFreeformTextProxy::CharsFont(const DispatchArgs& args) {
  auto region = FreeText();
  if (!region) return NoObject();
  region->UpdateIfNeeded();
  CMyElementRow row(region, m_rowId);
  const int32_t index = args.I4(0);
  // The index counts from 0 over all elements of the row, not only characters: in a row of 5,
  // indexes 0 to 4 pass, and one that lands on another kind of element gives Nothing.
  if (index < 0 || index >= row.Size()) return NoObject();
  const ElementPtr& element = row.Elements()[size_t(index)];
  if (element->GetKind() != CMyElementObj::kCharacter) return NoObject();
  // No fallback region is passed, so an empty face name is handed out as it stands.
  return FontOfElement(*element, nullptr);
}

Variant CFreeformTextProxy::CharsRect(const DispatchArgs& args) {
  CWindow2D* window = Window();
  auto region = FreeText();
  if (window == nullptr || !region) return NoObject();
  region->UpdateIfNeeded();
  CMyElementRow row(region, m_rowId);
  const int32_t index = args.I4(0);
  if (index < 0 || index >= row.Size()) return NoObject();
  // Elements of any kind have a rectangle here. Only the frame's origin is added and the scroll
  // position is not taken off, unlike for template text.
  return CanvasRect(*window, row.Elements()[size_t(index)]->GetRect(), false);
}

}  // namespace kesto

namespace kesto {

// Installs the makers for row-based element objects and for row element objects;
// RemoveTextObjectMakers takes both out again, so a maker added here needs its counterpart there.
void InstallTextObjectMakers() {
  InstallRowBasedElementObjectMaker();
  InstallRowElementObjectMaker();
}

void RemoveTextObjectMakers() {
  RemoveRowBasedElementObjectMaker();
  RemoveRowElementObjectMaker();
}

}  // namespace kesto
