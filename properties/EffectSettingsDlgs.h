#pragma once
// Two of the settings panes the effects page embeds below its lists: the colour-shift settings
// (saturation bias of a "Color Shift" effect) and the edge-rays settings (intensity and colour of an
// "Edge Rays" effect, keyed at the element's current frame). Both are bound to their effect by the page
// and write into it as the operator works; they have no OK or Cancel.

#include <cstdint>
#include <functional>

#include "platform/WinTypes.h"

namespace kesto::gl {
class CColorShiftShader;
class CEdgeRays;
}  // namespace kesto::gl

namespace kesto {

// The messages the panes let pass without storing their values.
inline constexpr uint32_t kPaneKillFocusMessage = 0x0008;
inline constexpr uint32_t kPanePaintMessage = 0x000F;

class CColorShiftDlg {
public:
  static constexpr int kTemplate = 10052;
  static constexpr int kSaturationId = 5152;
  static constexpr int kLuminanceId = 5153;
  static constexpr int kMinimum = -240, kMaximum = 240, kStep = 10;

  explicit CColorShiftDlg(gl::CColorShiftShader* effect = nullptr) : m_effect(effect) {}
  void Bind(gl::CColorShiftShader* effect) { m_effect = effect; }
  gl::CColorShiftShader* Effect() const { return m_effect; }

  // The effect's biases into the spin edits.
  void Load();
  // Before a message reaches the pane: every message but WM_KILLFOCUS and WM_PAINT stores both spin
  // values into the effect (when it has an element) and repaints the canvas. True when it stored.
  bool BeforeMessage(uint32_t message);

  int SaturationBias = 0;
  int LuminanceBias = 0;
  // The luminance bias and its label stay hidden.
  static constexpr bool kLuminanceShown = false;

  std::function<void()> repaintCanvas;

private:
  gl::CColorShiftShader* m_effect;
};

class CEdgeRaysDlg {
public:
  static constexpr int kTemplate = 10013;
  static constexpr int kIntensityId = 5043;
  static constexpr int kColourId = 5045;
  static constexpr int kUseLightColourId = 1391;
  static constexpr int kNoteId = 1504;
  static constexpr double kMinimum = 0.001, kMaximum = 1.0, kStep = 0.01, kLargeStep = 0.1;
  static constexpr const char* kNote = "Edge Rays respond to the first light in the scene (Light1 by default)";

  explicit CEdgeRaysDlg(gl::CEdgeRays* effect = nullptr) : m_effect(effect) {}
  void Bind(gl::CEdgeRays* effect);
  gl::CEdgeRays* Effect() const { return m_effect; }

  // Whether the element's current frame is at or after the effect's first key (the pane's controls,
  // but for the colour button, are enabled only then).
  bool IsActive() const;
  // Active state, then the effect evaluated at the current frame into the controls.
  void Load();
  // Before a message reaches the pane (and when the colour button was clicked); see Store.
  bool BeforeMessage(uint32_t message);
  // The controls into the effect: nothing before the first key; a key at the current frame only for
  // what changed (the colour, else the intensity). True when a key was set.
  bool Store();
  // "Use Light Color": the check box state becomes the bound effect's flag.
  void SetUseLightColour(bool on);

  double Intensity = 1.0;
  COLORREF Colour = RGB(255, 255, 255);
  // The colour button shows a solid colour (anything else gives black rays).
  bool ColourIsSolid = true;
  bool UseLightColour = false;
  // Every control but the colour button and the intensity edit; the intensity edit follows through its
  // own setter.
  bool ControlsEnabled = true;
  bool IntensityEnabled = true;
  bool ColourButtonEnabled = true;

  std::function<void()> repaintCanvas;
  // The controls show the values again.
  std::function<void()> onRefresh;

private:
  gl::CEdgeRays* m_effect;
};

}  // namespace kesto
