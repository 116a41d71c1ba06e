#pragma once
// The "Lighting" page: the scene's global light (colour and intensity) and its six lights (on or off,
// flood or spot light, colour, intensity, icon, and for a spot light its attenuation and angle). The
// page holds the values itself; every change is reported to the sheet with one of the codes below, and
// the properties view applies the values to the light elements and fills the page from them.
//
// A colour is kept twice: the colour the operator chose (the base colour) and the colour shown, which
// is the base colour's hue and saturation at the intensity as value. An intensity of 0 shows black
// and keeps the base colour, so raising it again brings the hue back.

#include <array>
#include <cstdint>

#include "platform/WinTypes.h"
#include "properties/StylePageModel.h"

namespace kesto {

inline constexpr COLORREF kInitialLightColor = RGB(216, 216, 216);
inline constexpr int32_t kInitialLightIntensity = 85;

// One of the six lights as the page holds it.
struct LightRecord {
  int32_t Type = 2;                     // 2 flood light, 3 spot light (a directional light, 1, shows neither)
  COLORREF Color = kInitialLightColor;  // the colour shown: BaseColor at Intensity
  COLORREF BaseColor = kInitialLightColor;
  int32_t Intensity = kInitialLightIntensity;  // 0 to 100
  uint8_t On = 0;
  uint8_t IconVisible = 0;
  int32_t Attenuation = 0;  // 0 to 100
  int32_t Angle = 45;       // spot angle, 0 to 90
};

class CLightsPropPage : public CStylePageModel {
public:
  explicit CLightsPropPage(CStyleView* owner) : CStylePageModel(StylePage::Lights, owner) {}

  // The codes the page reports to its sheet.
  enum EditCode : int32_t {
    kLightChosen = 1,      // a number button "1" to "6"
    kGlobalChanged = 2,    // the global colour or intensity
    kLightChanged = 3,     // colour, intensity or icon of the current light
    kLightSwitched = 4,    // a light switched on or off (LastTouched)
    kTypeChanged = 5,
    kAttenuationChanged = 6,
    kAngleChanged = 7,
    kPageActivated = 8,
  };
  // The ids of the type buttons; the type is the id − 1367.
  static constexpr int32_t kFloodLightId = 1369;
  static constexpr int32_t kSpotLightId = 1370;
  static constexpr int32_t kFloodLight = 2;
  static constexpr int32_t kSpotLight = 3;
  static constexpr int32_t kMaxAngle = 90;
  static constexpr int32_t kMaxLevel = 100;

  void Edit(LPARAM code) { ReportEdit(code); }

  // ---- the operator's changes, each reported with its code ----
  void SetGlobalIntensity(int32_t value);
  // The global sphere clicked: its colour (black unless solid) and its brightness.
  void TakeGlobalSphere(COLORREF colour, bool solid, double brightness);
  void SetLightIntensity(int32_t value);
  void TakeLightSphere(COLORREF colour, bool solid, double brightness);
  void SetIconVisible(bool on);
  void SetAttenuation(int32_t value);
  void SetAngle(int32_t value);
  // "Flood Light" or "Spot Light" by its button id.
  void ChooseType(int32_t buttonId);
  void ToggleLight(int32_t light);
  void ChooseLight(int32_t light);
  // Code 8 when the page becomes active and was not the active page.
  void OnSetActive() override;
  void OnKillActive() override { m_active = false; }

  // The controls show the current light again (the sheet calls it after filling the values).
  void RefreshLight() { ReloadControls(); }

  // ---- what the controls show ----
  bool HasCurrentLight() const { return CurrentLight >= 0 && CurrentLight < 6; }
  const LightRecord* Current() const { return HasCurrentLight() ? &Lights[size_t(CurrentLight)] : nullptr; }
  // The intensity shown: the value of the colour shown.
  int32_t ShownGlobalIntensity() const;
  int32_t ShownIntensity() const;
  bool SpotControlsEnabled() const { return Current() != nullptr && Current()->Type == kSpotLight; }

  COLORREF GlobalColor = kInitialLightColor;
  COLORREF GlobalBaseColor = kInitialLightColor;
  int32_t GlobalIntensity = kInitialLightIntensity;
  std::array<LightRecord, 6> Lights{};
  int32_t CurrentLight = 0;  // the light the lower part of the page shows
  int32_t LastTouched = 0;   // the light whose button was used last
  uint8_t ColorChanged = 0;  // a colour or intensity changed on the page; the sheet clears it once applied

private:
  LightRecord* Editable() { return HasCurrentLight() ? &Lights[size_t(CurrentLight)] : nullptr; }
  bool m_active = false;
};

}  // namespace kesto
