#pragma once
// The background object: the background of the active scene, or of a text region when a row-based
// text object hands it out (its owner). Scripts give it a solid colour or a palette entry, import an
// image file as the scene background with an apply mode (0 sized to fit, 1 centred), and capture it
// as an image object.
//
// The background's image element is looked up afresh at each member: the active template's
// background of the owner's text window, else the scene document's background image element. An
// owner whose element has gone makes a member raise "Invalid Item".

#include <cstdint>
#include <string>

#include "automation/ElementProxy.h"

namespace kesto {

class C2DObjectPrimitive;
class CBackground;
class PaletteStore;

// The application's palettes SetPaletteEntry reads; not owned, null takes them out.
void SetBackgroundPalettes(const PaletteStore* palettes);

// Imports an image file as the active scene's background: 1 centred, anything else sized to fit.
// False without a canvas view, with an empty name or when the picture does not load.
bool ImportSceneBackground(const std::string& path, int32_t applyMode);

class CBackgroundProxy : public CElementProxy {
public:
  // owner: the row-based text object that hands it out (a reference is kept), or null.
  explicit CBackgroundProxy(CElementProxy* owner);

  // The 2D image element that holds the background picture now, or null.
  C2DObjectPrimitive* BackgroundElement() const;

  Variant SetColor(const DispatchArgs& args);
  Variant SetPaletteEntry(const DispatchArgs& args);
  Variant GetFileName(const DispatchArgs& args);
  void SetFileName(const DispatchArgs& args, const Variant& value);
  Variant GetApplyMode(const DispatchArgs& args);
  void SetApplyMode(const DispatchArgs& args, const Variant& value);

  bool ComputeScreenRect(int32_t out[4]) override;
  Variant GetRect(const DispatchArgs& args) override;
  Variant GetName(const DispatchArgs& args) override;
  void SetName(const DispatchArgs& args, const Variant& value) override;
  Variant GetImage(const DispatchArgs& args) override;
  void SetImage(const DispatchArgs& args, const Variant& value) override;

protected:
  ~CBackgroundProxy() override;
  const DispatchTable& Table() const override;

private:
  // The owner's text window when the owner is a row-based text object; raises "Invalid Item" when
  // the owner's element has gone.
  CWindow2D* OwnerWindow() const;
  // Gives the background to the owner's window or the scene; the member's answer.
  bool Apply(CBackground* background, int32_t windowMode, bool noUndo);
  void Import(const std::string& name);

  CElementProxy* m_owner;  // one reference, or null
  int32_t m_applyMode = 0;
};

}  // namespace kesto
