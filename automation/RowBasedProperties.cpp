/*
 * Edits one template region's settings through a private copy, so that several puts reach the
 * region as one change. The constructor fills the copy; setters alter only the copy and mark it
 * changed; Apply hands it over, called from EndUpdate or from the destructor while changes are
 * pending. Getters read the live region instead, so a value just put is not read back until it has
 * been applied. StartUpdate takes a fresh copy and drops pending puts.
 */
#include "automation/RowBasedProperties.h"

#include "automation/CanvasProxy.h"
#include "canvas/MfcglView.h"
#include "outside/velmar2dcg/MyElementOL.h"
#include "text2d/Window2D.h"

namespace kesto {

namespace {

// Follows by-reference values, then converts with the platform's rules: the text "12" gives 12,
// while "abc" fails. On failure out stays untouched and the callers drop the put without raising
// an error.
bool ToInt(const Variant& value, int32_t& out) {
  Variant converted;
  if (FAILED(VariantChangeType(converted, FollowReferences(value), 0, VT_I4))) return false;
  out = converted.I4();
  return true;
}

}  // namespace

// The copy is taken here because a script may put values and call EndUpdate without StartUpdate,
// and Apply passes on the whole structure. With a null window there is no mark, so Region and
// Window answer null from then on.
CRowBasedKestoProperties::CRowBasedKestoProperties(CWindow2D* window, int32_t region) {
  if (window == nullptr) return;
  m_windowMark = window->GetLiveMark();
  m_region = window->Engine().DLObject().Elements().GetTextRegion(region);
  if (auto live = m_region.lock()) m_settings = live->m_Settings;
}

// Still set when an earlier EndUpdate returned early, for example without a canvas view; the final
// release then tries once more.
CRowBasedKestoProperties::~CRowBasedKestoProperties() {
  if (m_changed) Apply();
}

// The mark is tested before the weak handle, so a region that some other owner keeps alive is not
// returned once its window has gone.
std::shared_ptr<CLegacyRowBased> CRowBasedKestoProperties::Region() const {
  return m_windowMark && m_windowMark->IsLive() ? m_region.lock() : nullptr;
}

// The target is read under the mark's lock, and the cast gives null when it is not a text window.
CWindow2D* CRowBasedKestoProperties::Window() const {
  if (!m_windowMark || !m_windowMark->IsLive()) return nullptr;
  std::lock_guard lock(m_windowMark->Lock());
  return dynamic_cast<CWindow2D*>(static_cast<CPrimitive*>(m_windowMark->TargetLocked()));
}

// The early returns leave m_changed set, so the puts stay pending. Otherwise the order matters:
// template bar to this window, region made active, settings applied, then the active field and the
// bar's earlier window put back.
void CRowBasedKestoProperties::Apply() {
  CMfcglView* view = GetBoundCanvasView();
  auto region = Region();
  CWindow2D* window = Window();
  if (view == nullptr || !region || window == nullptr) return;
  CVelmar2dCGDLObject& list = window->Engine().DLObject();
  // The index is looked up again, since edits may have shifted it after construction; a region no
  // longer in the list gives a negative index and nothing is applied.
  const int index = list.Elements().IndexOf(region.get());
  if (index < 0) return;
  CWindow2D* remembered = view->GetCurrentTextWindow();
  ITimelineCanvas& canvas = *view;
  canvas.AttachTemplateBar(window, false);
  // The region is the window's current field while its settings are applied.
  const int active = list.InTemplate() ? list.Elements().IndexOf(list.ActiveTemplate()) : 0;
  list.SetActiveTemplate(index);
  region->UpdateLegacy2D(m_settings);
  region->UpdateIfNeeded();
  // Outside template mode active is already 0, the free text; a former field that was not found in
  // the list gives a negative index and falls back to 0 too.
  list.SetActiveTemplate(active < 0 ? 0 : active);
  m_changed = false;
  window->Engine().m_bRedrawRequest = true;
  window->Engine().PostDrawData();
  canvas.AttachTemplateBar(remembered, false);
}

// A value outside low to high is dropped, not clamped: a priority of 1000 against 1 to 999 leaves
// both the copy and m_changed as they were.
void CRowBasedKestoProperties::PutRange(const Variant& value, int32_t low, int32_t high,
                                        int32_t TemplateSettings::*field) {
  int32_t v = 0;
  if (!ToInt(value, v) || v < low || v > high) return;
  m_settings.*field = v;
  m_changed = true;
}

// Nonzero counts as true, which matters because a Boolean true converts to -1, not 1.
void CRowBasedKestoProperties::PutSwitch(const Variant& value, bool TemplateSettings::*field) {
  int32_t v = 0;
  if (!ToInt(value, v)) return;
  m_settings.*field = v != 0;
  m_changed = true;
}

Variant CRowBasedKestoProperties::GetSizeToFit(const DispatchArgs&) {
  auto region = Region();
  return Variant::Bool(region && region->IsSizeToFit());
}

void CRowBasedKestoProperties::SetSizeToFit(const DispatchArgs&, const Variant& value) {
  PutSwitch(value, &TemplateSettings::m_bSizeToFit);
  // Size-to-fit and word wrap exclude each other, so turning one on clears the other in the copy.
  // Turning size-to-fit off does not bring word wrap back.
  if (m_settings.m_bSizeToFit) m_settings.m_bWordWrap = false;
}

// The -1 returned for a region that has gone is also an id that the setter accepts, so it does not
// by itself prove the region is missing.
Variant CRowBasedKestoProperties::GetTemplateID(const DispatchArgs&) {
  auto region = Region();
  return Variant(region ? region->m_Settings.m_TemplateId : int32_t(-1));
}

void CRowBasedKestoProperties::SetTemplateID(const DispatchArgs&, const Variant& value) {
  PutRange(value, -1, 9999, &TemplateSettings::m_TemplateId);
}

// Here -1 lies outside the settable range of 1 to 999.
Variant CRowBasedKestoProperties::GetTextLines(const DispatchArgs&) {
  auto region = Region();
  return Variant(region ? region->m_Settings.m_Lines : int32_t(-1));
}

void CRowBasedKestoProperties::SetTextLines(const DispatchArgs&, const Variant& value) {
  PutRange(value, 1, 999, &TemplateSettings::m_Lines);
}

Variant CRowBasedKestoProperties::GetPriority(const DispatchArgs&) {
  auto region = Region();
  return Variant(region ? region->m_Settings.m_Priority : int32_t(-1));
}

void CRowBasedKestoProperties::SetPriority(const DispatchArgs&, const Variant& value) {
  PutRange(value, 1, 999, &TemplateSettings::m_Priority);
}

// A region that has gone reads as 0, which is also a valid justification.
Variant CRowBasedKestoProperties::GetJustification(const DispatchArgs&) {
  auto region = Region();
  return Variant(region ? region->m_Settings.m_Justification : int32_t(0));
}

void CRowBasedKestoProperties::SetJustification(const DispatchArgs&, const Variant& value) {
  PutRange(value, 0, 4, &TemplateSettings::m_Justification);
}

// Defines the plain switch getters; each reads the live region, and a region that has gone reads
// as false.
#define KESTO_SWITCH_GET(Name, field)                                      \
  Variant CRowBasedKestoProperties::Get##Name(const DispatchArgs&) {       \
    auto region = Region();                                                \
    return Variant::Bool(region && region->m_Settings.field);              \
  }
KESTO_SWITCH_GET(AutoErase, m_bAutoErase)
KESTO_SWITCH_GET(WordWrap, m_bWordWrap)
KESTO_SWITCH_GET(Numeric, m_bNumericOnly)
KESTO_SWITCH_GET(ZltUpdateEnable, m_bAllowRemote)
KESTO_SWITCH_GET(ExternalUpdateEnable, m_bAllowExternal)
KESTO_SWITCH_GET(AllCaps, m_bCapitalsOnly)
#undef KESTO_SWITCH_GET

void CRowBasedKestoProperties::SetAutoErase(const DispatchArgs&, const Variant& value) {
  PutSwitch(value, &TemplateSettings::m_bAutoErase);
}

void CRowBasedKestoProperties::SetWordWrap(const DispatchArgs&, const Variant& value) {
  PutSwitch(value, &TemplateSettings::m_bWordWrap);
  // The counterpart of the rule in SetSizeToFit.
  if (m_settings.m_bWordWrap) m_settings.m_bSizeToFit = false;
}

void CRowBasedKestoProperties::SetNumeric(const DispatchArgs&, const Variant& value) {
  PutSwitch(value, &TemplateSettings::m_bNumericOnly);
}

void CRowBasedKestoProperties::SetZltUpdateEnable(const DispatchArgs&, const Variant& value) {
  PutSwitch(value, &TemplateSettings::m_bAllowRemote);
}

void CRowBasedKestoProperties::SetExternalUpdateEnable(const DispatchArgs&, const Variant& value) {
  PutSwitch(value, &TemplateSettings::m_bAllowExternal);
  // External updates need remote updates, so turning them on turns remote on as well; turning them
  // off leaves remote as it was.
  if (m_settings.m_bAllowExternal) m_settings.m_bAllowRemote = true;
}

void CRowBasedKestoProperties::SetAllCaps(const DispatchArgs&, const Variant& value) {
  PutSwitch(value, &TemplateSettings::m_bCapitalsOnly);
}

// When the region has gone the old copy stays, but with the flag cleared the destructor will not
// apply it.
Variant CRowBasedKestoProperties::StartUpdate(const DispatchArgs&) {
  if (auto region = Region()) m_settings = region->m_Settings;
  m_changed = false;
  return Variant();
}

// Applies the copy even when no put has changed it.
Variant CRowBasedKestoProperties::EndUpdate(const DispatchArgs&) {
  Apply();
  return Variant();
}

const DispatchTable& CRowBasedKestoProperties::Table() const {
  // Built on first use and shared by all objects of the class. The number behind each entry is its
  // place in the list.
  static const DispatchTable table = [] {
    using P = CRowBasedKestoProperties;
    return MemberList<P>()
        .Property("SizeToFit", VT_BOOL, &P::GetSizeToFit, &P::SetSizeToFit)                      // 1
        .Property("TemplateID", VT_I4, &P::GetTemplateID, &P::SetTemplateID)                     // 2
        .Property("TextLines", VT_I4, &P::GetTextLines, &P::SetTextLines)                        // 3
        .Property("Priority", VT_I4, &P::GetPriority, &P::SetPriority)                           // 4
        .Property("Justification", VT_I4, &P::GetJustification, &P::SetJustification)           // 5
        .Property("AutoErase", VT_BOOL, &P::GetAutoErase, &P::SetAutoErase)                      // 6
        .Property("WordWrap", VT_BOOL, &P::GetWordWrap, &P::SetWordWrap)                         // 7
        .Property("Numeric", VT_BOOL, &P::GetNumeric, &P::SetNumeric)                            // 8
        .Property("ZltUpdateEnable", VT_BOOL, &P::GetZltUpdateEnable, &P::SetZltUpdateEnable)    // 9
        .Property("ExternalUpdateEnable", VT_BOOL, &P::GetExternalUpdateEnable, &P::SetExternalUpdateEnable)  // 10
        .Property("AllCaps", VT_BOOL, &P::GetAllCaps, &P::SetAllCaps)                            // 11
        .Method("StartUpdate", {}, VT_EMPTY, &P::StartUpdate)                                    // 12
        .Method("EndUpdate", {}, VT_EMPTY, &P::EndUpdate)                                        // 13
        .Build();
  }();
  return table;
}

}  // namespace kesto
