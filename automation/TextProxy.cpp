#include "automation/TextProxy.h"

#include "automation/ElementProxy.h"
#include "automation/FontProxy.h"
#include "outside/velmar2dcg/LegacyRowBased.h"
#include "platform/TextCodec.h"
#include "text2d/Window2D.h"

namespace kesto {

namespace {

Variant NoObject() { return Variant::Dispatch(nullptr); }

std::string Trim(const std::string& text) {
  const char* space = " \t\r\n\v\f";
  const size_t first = text.find_first_not_of(space);
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(space) - first + 1);
}

std::string StringOf(const Variant& value) {
  const Variant& given = FollowReferences(value);
  if (given.Type() == VT_BSTR) return given.Str();
  Variant converted;
  return SUCCEEDED(VariantChangeType(converted, given, 0, VT_BSTR)) ? converted.Str() : std::string();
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
    return true;
  }

private:
  std::shared_ptr<CLegacyRowBased> Live() const { return m_mark && m_mark->IsLive() ? m_region.lock() : nullptr; }
  LiveMarkPtr m_mark;
  std::weak_ptr<CLegacyRowBased> m_region;
};

}  // namespace

CTemplateTextProxy::CTemplateTextProxy(CWindow2D* window, int32_t region) {
  if (window == nullptr) return;
  m_windowMark = window->GetLiveMark();
  m_region = window->Engine().DLObject().Elements().GetTextRegion(region);
}

std::shared_ptr<CLegacyRowBased> CTemplateTextProxy::Region() const {
  return m_windowMark && m_windowMark->IsLive() ? m_region.lock() : nullptr;
}

std::string CTemplateTextProxy::TextOf(bool trim) const {
  auto region = Region();
  if (!region) return std::string();
  const std::string text = Utf16ToUtf8(region->GetText());
  return trim ? Trim(text) : text;
}

Variant CTemplateTextProxy::GetFont(const DispatchArgs&) {
  if (!Region()) return NoObject();
  return Variant::AttachDispatch(new CFontProxy(std::make_shared<RegionStyleSource>(m_windowMark, m_region)));
}

void CTemplateTextProxy::SetFont(const DispatchArgs&, const Variant& value) {
  auto region = Region();
  LOGFONTA font;
  EFFPAR eff;
  if (region && FontStyleOfObject(FollowReferences(value).DispatchValue(), font, eff)) region->ChangeDefaultFont(font, eff);
}

Variant CTemplateTextProxy::GetTextNoTrim(const DispatchArgs&) { return Variant(TextOf(false)); }
Variant CTemplateTextProxy::GetText(const DispatchArgs&) { return Variant(TextOf(true)); }

void CTemplateTextProxy::SetText(const DispatchArgs& args, const Variant& value) { SetTextNoUpdate(args, value); }

void CTemplateTextProxy::SetTextNoUpdate(const DispatchArgs&, const Variant& value) {
  if (auto region = Region()) region->SetText(Utf8ToUtf16(StringOf(value)));
}

Variant CTemplateTextProxy::GetIsUnicode(const DispatchArgs&) {
  auto region = Region();
  if (!region) return Variant::Bool(false);
  for (char16_t c : region->GetText())
    if (c > 255) return Variant::Bool(true);
  return Variant::Bool(false);
}

const DispatchTable& CTemplateTextProxy::Table() const {
  static const DispatchTable table = [] {
    using T = CTemplateTextProxy;
    return MemberList<T>()
        .Property("Font", VT_DISPATCH, &T::GetFont, &T::SetFont)              // 1
        .ReadOnly("TextNoTrim", VT_BSTR, &T::GetTextNoTrim)                   // 2
        .Property("Text", VT_BSTR, &T::GetText, &T::SetText)                  // 3
        .Property("TextNoUpdate", VT_BSTR, &T::GetText, &T::SetTextNoUpdate)  // 4
        .ReadOnly("IsUnicode", VT_BOOL, &T::GetIsUnicode)                     // 8
        .Default("Text")
        .Build();
  }();
  return table;
}

}  // namespace kesto

namespace kesto {

namespace {

// The element object of a template region: its Text is the region's template text object.
class CRegionElementProxy : public CElementProxy {
public:
  CRegionElementProxy(const ElementChoice& choice)
      : CElementProxy(choice.kind, choice.element, choice.nodeObject), m_region(choice.region) {
    if (choice.window) m_windowMark = choice.window->GetLiveMark();
  }
  Variant GetText(const DispatchArgs&) override {
    if (!m_windowMark || !m_windowMark->IsLive()) return NoObject();
    std::lock_guard lock(m_windowMark->Lock());
    auto* window = static_cast<CWindow2D*>(static_cast<CPrimitive*>(m_windowMark->TargetLocked()));
    if (window == nullptr) return NoObject();
    return Variant::AttachDispatch(new CTemplateTextProxy(window, m_region));
  }

private:
  LiveMarkPtr m_windowMark;
  int32_t m_region;
};

IDispatch* MakeRegionElementObject(const ElementChoice& choice) { return new CRegionElementProxy(choice); }

}  // namespace

void InstallTextObjectMakers() { SetElementObjectMaker(ElementObjectClass::RowBased, &MakeRegionElementObject); }
void RemoveTextObjectMakers() { SetElementObjectMaker(ElementObjectClass::RowBased, nullptr); }

}  // namespace kesto
