#pragma once
// The template text object: the text of one template region of a text window as scripts read and
// replace it. It holds the window's live mark and a weak handle of the region, so a member finds
// neither a deleted window nor a removed region: then it gives the neutral answers.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/Dispatch.h"
#include "scene/LiveMark.h"

class CLegacyRowBased;

namespace kesto {

class CWindow2D;

class CTemplateTextProxy : public DispatchObject {
public:
  // region: the index of the region in the window's element list.
  CTemplateTextProxy(CWindow2D* window, int32_t region);

  Variant GetFont(const DispatchArgs& args);
  void SetFont(const DispatchArgs& args, const Variant& value);
  Variant GetTextNoTrim(const DispatchArgs& args);
  Variant GetText(const DispatchArgs& args);
  void SetText(const DispatchArgs& args, const Variant& value);
  void SetTextNoUpdate(const DispatchArgs& args, const Variant& value);
  Variant GetIsUnicode(const DispatchArgs& args);

protected:
  const DispatchTable& Table() const override;

private:
  // The region while its window lives, else null.
  std::shared_ptr<CLegacyRowBased> Region() const;
  std::string TextOf(bool trim) const;

  LiveMarkPtr m_windowMark;
  std::weak_ptr<CLegacyRowBased> m_region;
};

// Region element objects hand out template text objects from now on.
void InstallTextObjectMakers();
void RemoveTextObjectMakers();

}  // namespace kesto
