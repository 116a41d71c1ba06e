#pragma once
// The row-based text properties object: the template settings of one template region (justification,
// template id, lines, priority, size-to-fit, word wrap, automatic erase, numeric and capital entry,
// remote and external updates). Puts gather in a copy of the region's settings; EndUpdate applies the
// copy, and so does the final release when a put changed it. The region is found afresh through the
// window's live mark, so nothing is applied to a region or window that has gone.

#include <cstdint>
#include <memory>

#include "outside/velmar2dcg/LegacyRowBased.h"
#include "platform/Dispatch.h"
#include "scene/LiveMark.h"

namespace kesto {

class CWindow2D;

class CRowBasedKestoProperties : public DispatchObject {
public:
  // region: the index of the region in the window's element list.
  CRowBasedKestoProperties(CWindow2D* window, int32_t region);

  bool Changed() const { return m_changed; }
  const TemplateSettings& Copy() const { return m_settings; }

  Variant GetSizeToFit(const DispatchArgs& args);
  void SetSizeToFit(const DispatchArgs& args, const Variant& value);
  Variant GetTemplateID(const DispatchArgs& args);
  void SetTemplateID(const DispatchArgs& args, const Variant& value);
  Variant GetTextLines(const DispatchArgs& args);
  void SetTextLines(const DispatchArgs& args, const Variant& value);
  Variant GetPriority(const DispatchArgs& args);
  void SetPriority(const DispatchArgs& args, const Variant& value);
  Variant GetJustification(const DispatchArgs& args);
  void SetJustification(const DispatchArgs& args, const Variant& value);
  Variant GetAutoErase(const DispatchArgs& args);
  void SetAutoErase(const DispatchArgs& args, const Variant& value);
  Variant GetWordWrap(const DispatchArgs& args);
  void SetWordWrap(const DispatchArgs& args, const Variant& value);
  Variant GetNumeric(const DispatchArgs& args);
  void SetNumeric(const DispatchArgs& args, const Variant& value);
  Variant GetZltUpdateEnable(const DispatchArgs& args);
  void SetZltUpdateEnable(const DispatchArgs& args, const Variant& value);
  Variant GetExternalUpdateEnable(const DispatchArgs& args);
  void SetExternalUpdateEnable(const DispatchArgs& args, const Variant& value);
  Variant GetAllCaps(const DispatchArgs& args);
  void SetAllCaps(const DispatchArgs& args, const Variant& value);
  Variant StartUpdate(const DispatchArgs& args);
  Variant EndUpdate(const DispatchArgs& args);

protected:
  ~CRowBasedKestoProperties() override;
  const DispatchTable& Table() const override;

private:
  std::shared_ptr<CLegacyRowBased> Region() const;
  CWindow2D* Window() const;
  // Applies the copy to the region (nothing without a canvas view or a region); clears the flag.
  void Apply();
  // A range-checked integer put into the copy.
  void PutRange(const Variant& value, int32_t low, int32_t high, int32_t TemplateSettings::*field);
  void PutSwitch(const Variant& value, bool TemplateSettings::*field);

  LiveMarkPtr m_windowMark;
  std::weak_ptr<CLegacyRowBased> m_region;
  TemplateSettings m_settings;
  bool m_changed = false;
};

}  // namespace kesto
