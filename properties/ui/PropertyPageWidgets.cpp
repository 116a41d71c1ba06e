/*
 * Registers a widget maker for each of seven page kinds: position, render, loop, bevel, camera,
 * lights and surface. A maker receives a page that already exists, casts it to the type its widget
 * needs and builds the widget over it. Only the widget side is set here; the makers of the pages
 * themselves are left as they are.
 */
#include "properties/ui/PropertyPageWidgets.h"

#include "properties/ObjectPages.h"
#include "properties/RenderPropPage.h"
#include "properties/ui/LoopPropWidget.h"
#include "properties/XYZParamPage.h"
#include "properties/ui/RenderPropWidget.h"
#include "properties/ui/StyleViewWidget.h"
#include "properties/ui/XYZParamWidget.h"
#include "properties/ui/BevelPropWidget.h"
#include "properties/ui/CameraPropWidget.h"
#include "properties/ui/LightsPropWidget.h"
#include "properties/SurfacePageData.h"
#include "properties/ui/SurfacePageHost.h"
#include "properties/ui/SurfacePropWidget.h"

namespace kesto {

void InstallPropertyPageWidgets() {
  SetStylePageWidgetMaker(StylePage::Position, [](IStylePage& page) -> QWidget* {
    // The widget works on this very page object, not on a copy. A page of another type gives null
    // here and so no widget, and the makers below follow the same pattern.
    auto* model = dynamic_cast<CXYZParamPage*>(&page);
    return model != nullptr ? new XYZParamWidget(*model) : nullptr;
  });
  SetStylePageWidgetMaker(StylePage::Render, [](IStylePage& page) -> QWidget* {
    auto* model = dynamic_cast<CRenderPropPage*>(&page);
    return model != nullptr ? new RenderPropWidget(*model) : nullptr;
  });
  SetStylePageWidgetMaker(StylePage::Loop, [](IStylePage& page) -> QWidget* {
    auto* model = dynamic_cast<CLoopPropPage*>(&page);
    return model != nullptr ? new LoopPropWidget(*model) : nullptr;
  });
  SetStylePageWidgetMaker(StylePage::Bevel, [](IStylePage& page) -> QWidget* {
    auto* model = dynamic_cast<CBevelPropPage*>(&page);
    return model != nullptr ? new BevelPropWidget(*model) : nullptr;
  });
  SetStylePageWidgetMaker(StylePage::Camera, [](IStylePage& page) -> QWidget* {
    auto* model = dynamic_cast<CCameraPropPage*>(&page);
    return model != nullptr ? new CameraPropWidget(*model) : nullptr;
  });
  SetStylePageWidgetMaker(StylePage::Lights, [](IStylePage& page) -> QWidget* {
    auto* model = dynamic_cast<CLightsPropPage*>(&page);
    return model != nullptr ? new LightsPropWidget(*model) : nullptr;
  });
  SetStylePageWidgetMaker(StylePage::Surface, [](IStylePage& page) -> QWidget* {
    auto* model = dynamic_cast<CSurfacePropPage*>(&page);
    return model != nullptr ? new SurfacePropWidget(*model) : nullptr;
  });
  // Only the address is handed over, so the host object has to outlive its use by the surface
  // pages.
  SetSurfacePageHost(&ProgramSurfacePageHost());
}

}  // namespace kesto
