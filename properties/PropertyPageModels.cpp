/*
 * Hands SetStylePageMaker one maker for each of seven page kinds; a maker allocates the page's
 * model and passes it the address of the view it is made for.
 */
#include "properties/PropertyPageModels.h"

#include <memory>

#include "properties/ObjectPages.h"
#include "properties/RenderPropPage.h"
#include "properties/SurfacePageData.h"
#include "properties/XYZParamPage.h"

namespace kesto {

namespace page_models {

// The lambda needs no capture: the page type is fixed by the template argument, so each
// instantiation is a maker of its own.
template <typename Page>
void Install(StylePage kind) {
  SetStylePageMaker(kind, [](StylePage, CStyleView& owner) -> std::unique_ptr<IStylePage> {
    return std::make_unique<Page>(&owner);
  });
}

}  // namespace page_models

void InstallPropertyPageModels() {
  page_models::Install<CXYZParamPage>(StylePage::Position);
  page_models::Install<CLightsPropPage>(StylePage::Lights);
  page_models::Install<CBevelPropPage>(StylePage::Bevel);
  page_models::Install<CCameraPropPage>(StylePage::Camera);
  page_models::Install<CLoopPropPage>(StylePage::Loop);
  page_models::Install<CRenderPropPage>(StylePage::Render);
  page_models::Install<CSurfacePropPage>(StylePage::Surface);
}

}  // namespace kesto
