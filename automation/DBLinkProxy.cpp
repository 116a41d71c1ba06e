/*
 * Reads and writes a database link directly on its holder, which is either a 2D image element or a
 * template field of a text window. The proxy keeps only marks and a weak handle, so each property
 * member first calls Image() and Region() to reach the live holder, and a holder that has gone
 * raises the error there. Without a holder, reads give a neutral value and writes do nothing.
 * Enabled and DecimalPlaces share one packed settings word, so their setters unpack it, change
 * their own part and pack it again.
 */
#include "automation/DBLinkProxy.h"

#include <string>

#include "automation/AutomationErrors.h"
#include "automation/ElementProxy.h"
#include "automation/NodeProxy.h"
#include "document/DBLinkSettings.h"
#include "elements/2DObjectPrimitive.h"
#include "outside/velmar2dcg/LegacyRowBased.h"
#include "outside/velmar2dcg/MyElementOL.h"
#include "scene/Node.h"
#include "text2d/Window2D.h"

namespace kesto {

// The element with its node referenced for the length of a member.
class CDBLinkProxy::ImageHold {
public:
  ImageHold() = default;
  explicit ImageHold(ElementHold held) : m_held(std::move(held)) {}
  // The downcast holds because m_imageMark is only ever taken from a C2DObjectPrimitive, in the
  // constructor below.
  C2DObjectPrimitive* operator->() const { return static_cast<C2DObjectPrimitive*>(m_held.get()); }
  explicit operator bool() const { return bool(m_held); }

private:
  ElementHold m_held;
};

CDBLinkProxy::CDBLinkProxy(C2DObjectPrimitive* element) {
  if (element) m_imageMark = element->GetLiveMark();
}

CDBLinkProxy::CDBLinkProxy(CWindow2D* window, const std::shared_ptr<CLegacyRowBased>& region) : m_region(region) {
  // Both are needed: with either one null the mark stays null, and Region() then treats the link
  // as having no field.
  if (window && region) m_windowMark = window->GetLiveMark();
}

CDBLinkProxy::ImageHold CDBLinkProxy::Image() const { return ImageHold(HoldElement(m_imageMark)); }

std::shared_ptr<CLegacyRowBased> CDBLinkProxy::Region() const {
  // The window mark, not the weak handle, tells "never had a field" (null) from "had one that has
  // gone" (an error).
  if (!m_windowMark) return nullptr;
  ElementHold window = HoldElement(m_windowMark);
  auto* text = dynamic_cast<CWindow2D*>(window.get());
  std::shared_ptr<CLegacyRowBased> region = m_region.lock();
  // A live handle is not enough: something else may still own a field that was taken out of the
  // window, so the field must also be found in the window's current element list.
  if (text == nullptr || !region || text->Engine().DLObject().Elements().IndexOf(region.get()) < 0)
    RaiseAutomationError(kAutoErrInvalidItem, "Invalid Item");
  // The returned shared pointer keeps the field alive while the calling member works on it.
  return region;
}

namespace {

// A field keeps each name in a field of 80 bytes: a longer text is refused.
void PutFieldText(std::string& into, const std::string& text) {
  // A text that is too long leaves the old value standing, with no error to the caller; it is not
  // cut to fit.
  if (text.size() <= CLegacyRowBased::DBLink::kDBLinkTextMax) into = text;
}

}  // namespace

Variant CDBLinkProxy::GetEnabled(const DispatchArgs&) {
  ImageHold image = Image();
  auto region = Region();
  if (!image && !region) return Variant(int32_t(0));
  uint8_t enabled = 0;
  UnpackDBLinkSettings(image ? image->dbSettings : region->m_DBLink.settings, &enabled, nullptr, nullptr, nullptr);
  return Variant(int32_t(enabled));
}

void CDBLinkProxy::SetEnabled(const DispatchArgs&, const Variant& value) {
  ImageHold image = Image();
  auto region = Region();
  if (!image && !region) return;
  // A reference, so the packed result lands in the holder's own settings.
  int32_t& word = image ? image->dbSettings : region->m_DBLink.settings;
  uint8_t enabled = 0, b = 0, c = 0, d = 0;
  UnpackDBLinkSettings(word, &enabled, &b, &c, &d);
  // Any nonzero value is stored as 1, so an automation True of -1 reads back as 1. The other three
  // parts go back as they were read.
  word = PackDBLinkSettings(value.IntValue() != 0 ? 1 : 0, b, c, d);
}

Variant CDBLinkProxy::GetDataSource(const DispatchArgs&) {
  ImageHold image = Image();
  auto region = Region();
  return Variant(image ? image->dbDataSource : region ? region->m_DBLink.dataSource : std::string());
}

void CDBLinkProxy::SetDataSource(const DispatchArgs&, const Variant& value) {
  // The length limit applies to a field only; an image element takes the text whatever its length.
  if (ImageHold image = Image()) image->dbDataSource = value.Str();
  if (auto region = Region()) PutFieldText(region->m_DBLink.dataSource, value.Str());
}

Variant CDBLinkProxy::GetTable(const DispatchArgs&) {
  ImageHold image = Image();
  auto region = Region();
  return Variant(image ? image->dbTable : region ? region->m_DBLink.table : std::string());
}

void CDBLinkProxy::SetTable(const DispatchArgs&, const Variant& value) {
  if (ImageHold image = Image()) image->dbTable = value.Str();
  if (auto region = Region()) PutFieldText(region->m_DBLink.table, value.Str());
}

Variant CDBLinkProxy::GetField(const DispatchArgs&) {
  ImageHold image = Image();
  auto region = Region();
  return Variant(image ? image->dbField : region ? region->m_DBLink.field : std::string());
}

void CDBLinkProxy::SetField(const DispatchArgs&, const Variant& value) {
  if (ImageHold image = Image()) image->dbField = value.Str();
  if (auto region = Region()) PutFieldText(region->m_DBLink.field, value.Str());
}

Variant CDBLinkProxy::GetRecordNumber(const DispatchArgs&) {
  ImageHold image = Image();
  auto region = Region();
  // Without a holder the answer is -1, not 0, so it can't be mistaken for record 0.
  return Variant(image ? image->dbRecordNumber : region ? region->m_DBLink.recordNumber : int32_t(-1));
}

void CDBLinkProxy::SetRecordNumber(const DispatchArgs&, const Variant& value) {
  if (ImageHold image = Image()) image->dbRecordNumber = int32_t(value.IntValue());
  if (auto region = Region()) region->m_DBLink.recordNumber = int32_t(value.IntValue());
}

// Decimal places belong to text links: an image element's link reads 0 and ignores puts.
Variant CDBLinkProxy::GetDecimalPlaces(const DispatchArgs&) {
  (void)Image();
  auto region = Region();
  if (!region) return Variant(int32_t(0));
  uint8_t places = 0, numeric = 0;
  UnpackDBLinkSettings(region->m_DBLink.settings, nullptr, &numeric, &places, nullptr);
  // The switch decides, not the count: 0 means no decimals are shown as a set choice, while -1
  // means decimal places are not set.
  return Variant(numeric != 0 ? int32_t(places) : int32_t(-1));
}

void CDBLinkProxy::SetDecimalPlaces(const DispatchArgs&, const Variant& value) {
  (void)Image();
  auto region = Region();
  const int64_t places = value.IntValue();
  // The range is checked on the 64-bit value before it is narrowed to a byte; otherwise 258 would
  // pass as 2. Values outside -1 to 10 are ignored.
  if (!region || places < -1 || places > 10) return;
  uint8_t enabled = 0, reserved = 0;
  UnpackDBLinkSettings(region->m_DBLink.settings, &enabled, nullptr, nullptr, &reserved);
  const bool numeric = places != -1;
  // A put of 2 stores the switch as 1 and the places as 2; a put of -1 stores 0 for both, and the
  // getter then answers -1 again.
  region->m_DBLink.settings = PackDBLinkSettings(enabled, numeric ? 1 : 0, numeric ? uint8_t(places) : 0, reserved);
}

const DispatchTable& CDBLinkProxy::Table() const {
  // Built once, on the first call, and shared by every proxy. The slot numbers noted at the right
  // follow the order of the entries, so a new property belongs at the end.
  static const DispatchTable table = [] {
    using D = CDBLinkProxy;
    return MemberList<D>()
        .Property("Enabled", VT_I4, &D::GetEnabled, &D::SetEnabled)                     // 1
        .Property("DataSource", VT_BSTR, &D::GetDataSource, &D::SetDataSource)          // 2
        .Property("Table", VT_BSTR, &D::GetTable, &D::SetTable)                         // 3
        .Property("Field", VT_BSTR, &D::GetField, &D::SetField)                         // 4
        .Property("RecordNumber", VT_I4, &D::GetRecordNumber, &D::SetRecordNumber)      // 5
        .Property("DecimalPlaces", VT_I4, &D::GetDecimalPlaces, &D::SetDecimalPlaces)  // 6
        .Build();
  }();
  return table;
}

}  // namespace kesto
