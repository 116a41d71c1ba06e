#include "automation/DBLinkProxy.h"

#include <string>

#include "automation/AutomationErrors.h"
#include "automation/ElementProxy.h"
#include "automation/NodeProxy.h"
#include "document/DBLinkSettings.h"
#include "elements/2DObjectPrimitive.h"
#include "scene/Node.h"

namespace kesto {

// The element with its node referenced for the length of a member.
class CDBLinkProxy::ImageHold {
public:
  ImageHold() = default;
  explicit ImageHold(ElementHold held) : m_held(std::move(held)) {}
  C2DObjectPrimitive* operator->() const { return static_cast<C2DObjectPrimitive*>(m_held.get()); }
  explicit operator bool() const { return bool(m_held); }

private:
  ElementHold m_held;
};

CDBLinkProxy::CDBLinkProxy(C2DObjectPrimitive* element) {
  if (element) m_imageMark = element->GetLiveMark();
}

CDBLinkProxy::ImageHold CDBLinkProxy::Image() const { return ImageHold(HoldElement(m_imageMark)); }

Variant CDBLinkProxy::GetEnabled(const DispatchArgs&) {
  ImageHold image = Image();
  if (!image) return Variant(int32_t(0));
  uint8_t enabled = 0;
  UnpackDBLinkSettings(image->dbSettings, &enabled, nullptr, nullptr, nullptr);
  return Variant(int32_t(enabled));
}

void CDBLinkProxy::SetEnabled(const DispatchArgs&, const Variant& value) {
  ImageHold image = Image();
  if (!image) return;
  uint8_t enabled = 0, b = 0, c = 0, d = 0;
  UnpackDBLinkSettings(image->dbSettings, &enabled, &b, &c, &d);
  image->dbSettings = PackDBLinkSettings(value.IntValue() != 0 ? 1 : 0, b, c, d);
}

Variant CDBLinkProxy::GetDataSource(const DispatchArgs&) {
  ImageHold image = Image();
  return Variant(image ? image->dbDataSource : std::string());
}

void CDBLinkProxy::SetDataSource(const DispatchArgs&, const Variant& value) {
  if (ImageHold image = Image()) image->dbDataSource = value.Str();
}

Variant CDBLinkProxy::GetTable(const DispatchArgs&) {
  ImageHold image = Image();
  return Variant(image ? image->dbTable : std::string());
}

void CDBLinkProxy::SetTable(const DispatchArgs&, const Variant& value) {
  if (ImageHold image = Image()) image->dbTable = value.Str();
}

Variant CDBLinkProxy::GetField(const DispatchArgs&) {
  ImageHold image = Image();
  return Variant(image ? image->dbField : std::string());
}

void CDBLinkProxy::SetField(const DispatchArgs&, const Variant& value) {
  if (ImageHold image = Image()) image->dbField = value.Str();
}

Variant CDBLinkProxy::GetRecordNumber(const DispatchArgs&) {
  ImageHold image = Image();
  return Variant(image ? image->dbRecordNumber : int32_t(-1));
}

void CDBLinkProxy::SetRecordNumber(const DispatchArgs&, const Variant& value) {
  if (ImageHold image = Image()) image->dbRecordNumber = int32_t(value.IntValue());
}

// Decimal places belong to text links: an image element's link reads 0 and ignores puts.
Variant CDBLinkProxy::GetDecimalPlaces(const DispatchArgs&) {
  (void)Image();
  return Variant(int32_t(0));
}

void CDBLinkProxy::SetDecimalPlaces(const DispatchArgs&, const Variant&) { (void)Image(); }

const DispatchTable& CDBLinkProxy::Table() const {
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
