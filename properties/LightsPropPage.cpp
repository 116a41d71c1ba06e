/*
 * Turns the operator's actions on the lighting controls into page values and reports them to the
 * sheet by code. A setter limits its number to the allowed range, writes the global values or the
 * light that CurrentLight picks, and only then calls Edit, so a handler of the report finds the
 * new value in place. Without a current light the per-light setters return and report nothing.
 * Changes of colour or intensity also raise ColorChanged before the report.
 */
#include "properties/LightsPropPage.h"

#include <algorithm>
#include <cmath>

#include "platform/ColorHsv.h"

namespace kesto {
namespace {

int32_t Level(int32_t value, int32_t maximum) { return std::clamp(value, 0, maximum); }

// The sphere's colour when it shows a solid colour, else black.
COLORREF SphereColour(COLORREF colour, bool solid) { return solid ? colour & 0xFFFFFF : RGB(0, 0, 0); }

}  // namespace

void CLightsPropPage::SetGlobalIntensity(int32_t value) {
  GlobalIntensity = Level(value, kMaxLevel);
  GlobalColor = WithColorValue(GlobalBaseColor, GlobalIntensity);
  ColorChanged = 1;
  Edit(kGlobalChanged);
}

void CLightsPropPage::TakeGlobalSphere(COLORREF colour, bool solid, double brightness) {
  // The clicked colour becomes both base and shown colour without being scaled by the intensity.
  // The brightness loses its fraction below, so 72.9 is kept as 72.
  GlobalColor = GlobalBaseColor = SphereColour(colour, solid);
  GlobalIntensity = Level(int32_t(brightness), kMaxLevel);
  ColorChanged = 1;
  Edit(kGlobalChanged);
}

void CLightsPropPage::SetLightIntensity(int32_t value) {
  LightRecord* light = Editable();
  if (light == nullptr) return;
  light->Intensity = Level(value, kMaxLevel);
  light->Color = WithColorValue(light->BaseColor, light->Intensity);
  ColorChanged = 1;
  Edit(kLightChanged);
}

void CLightsPropPage::TakeLightSphere(COLORREF colour, bool solid, double brightness) {
  LightRecord* light = Editable();
  if (light == nullptr) return;
  light->Color = light->BaseColor = SphereColour(colour, solid);
  light->Intensity = Level(int32_t(brightness), kMaxLevel);
  ColorChanged = 1;
  Edit(kLightChanged);
  RefreshLight();
}

void CLightsPropPage::SetIconVisible(bool on) {
  LightRecord* light = Editable();
  if (light == nullptr) return;
  light->IconVisible = on ? 1 : 0;
  Edit(kLightChanged);
}

void CLightsPropPage::SetAttenuation(int32_t value) {
  LightRecord* light = Editable();
  if (light == nullptr) return;
  light->Attenuation = Level(value, kMaxLevel);
  Edit(kAttenuationChanged);
}

void CLightsPropPage::SetAngle(int32_t value) {
  LightRecord* light = Editable();
  if (light == nullptr) return;
  light->Angle = Level(value, kMaxAngle);
  Edit(kAngleChanged);
}

void CLightsPropPage::ChooseType(int32_t buttonId) {
  LightRecord* light = Editable();
  if (light == nullptr || (buttonId != kFloodLightId && buttonId != kSpotLightId)) return;
  // 1369 gives 2 (flood) and 1370 gives 3 (spot); the check above keeps other ids from producing a
  // type.
  light->Type = buttonId - 1367;
  Edit(kTypeChanged);
}

void CLightsPropPage::ToggleLight(int32_t light) {
  if (light < 0 || light >= 6) return;
  // The report carries no light number, so LastTouched has to be set before Edit. CurrentLight
  // stays as it is: switching a light does not choose it.
  LastTouched = light;
  Lights[size_t(light)].On = Lights[size_t(light)].On ? 0 : 1;
  Edit(kLightSwitched);
  RefreshLight();
}

void CLightsPropPage::ChooseLight(int32_t light) {
  if (light < 0 || light >= 6) return;
  CurrentLight = LastTouched = light;
  Edit(kLightChosen);
}

void CLightsPropPage::OnSetActive() {
  // A repeated activation is not reported again until OnKillActive has cleared the flag.
  if (m_active) return;
  m_active = true;
  Edit(kPageActivated);
}

int32_t CLightsPropPage::ShownGlobalIntensity() const { return ColorValue(GlobalColor); }

int32_t CLightsPropPage::ShownIntensity() const { return Current() != nullptr ? ColorValue(Current()->Color) : 0; }

}  // namespace kesto
