#pragma once
// The database-link object: the settings by which an element takes its content from a field of a
// database row (a 2D image element's file name, a template field's text). It reads and writes the settings the element keeps;
// refreshing the linked content is the scene's own database-link update.
//
// The settings word packs four bytes: byte 0 the enabled switch, byte 1 a further setting kept as it
// is, byte 2 the number of decimal places, byte 3 the switch that says decimal places are set.
//
// The object holds the element's live mark (a field's window mark and a weak handle of the field):
// once the element or the field has gone a member raises "Invalid
// Item"; an object made without a holder answers the neutral values.

#include <array>
#include <cstdint>
#include <memory>

#include "platform/Dispatch.h"
#include "scene/LiveMark.h"

class CLegacyRowBased;

namespace kesto {

class C2DObjectPrimitive;
class CWindow2D;

class CDBLinkProxy : public DispatchObject {
public:
  // A link without a holder.
  CDBLinkProxy() = default;
  // The link of a 2D image element.
  explicit CDBLinkProxy(C2DObjectPrimitive* element);
  // The link of a template field of a text window.
  CDBLinkProxy(CWindow2D* window, const std::shared_ptr<CLegacyRowBased>& region);

  // ---- members, in slot order ----
  virtual Variant GetEnabled(const DispatchArgs& args);
  virtual void SetEnabled(const DispatchArgs& args, const Variant& value);
  virtual Variant GetDataSource(const DispatchArgs& args);
  virtual void SetDataSource(const DispatchArgs& args, const Variant& value);
  virtual Variant GetTable(const DispatchArgs& args);
  virtual void SetTable(const DispatchArgs& args, const Variant& value);
  virtual Variant GetField(const DispatchArgs& args);
  virtual void SetField(const DispatchArgs& args, const Variant& value);
  virtual Variant GetRecordNumber(const DispatchArgs& args);
  virtual void SetRecordNumber(const DispatchArgs& args, const Variant& value);
  virtual Variant GetDecimalPlaces(const DispatchArgs& args);
  virtual void SetDecimalPlaces(const DispatchArgs& args, const Variant& value);

protected:
  const DispatchTable& Table() const override;

private:
  class ImageHold;
  // The image element now (held for the member); null without one; raises "Invalid Item" once gone.
  ImageHold Image() const;

  // The field now while its window lives, else null; raises "Invalid Item" once either has gone.
  std::shared_ptr<CLegacyRowBased> Region() const;

  LiveMarkPtr m_imageMark;  // null: no image element
  LiveMarkPtr m_windowMark; // null: no template field
  std::weak_ptr<CLegacyRowBased> m_region;
};

}  // namespace kesto
