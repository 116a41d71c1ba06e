#pragma once
// The settings panels of the glow (kind 1) and of the text-window edge border (kind 10) without their
// windows. Every message a panel receives (except focus loss and paint) copies its fields into the
// effect live. The glow panel works only from the effect's first key frame on and keys the one group
// (colour, specular bias or strength) that changed at the current frame; its softness is never keyed.
// The edge border has no keys. The Qt views in ui/ show them.

#include <array>
#include <cstdint>

#include "platform/WinTypes.h"

namespace kesto::gl {

class CGLGlowShader;
class CGlow2DWnd;

// A component 0..1 shown as its byte (c x 255 truncated) and read back as byte / 255.
BYTE GlowColourByte(float component);

class CGLSLGlowDlg {
public:
  static constexpr int kDialogId = 594;
  static constexpr const char* kSoftnessNote = "Softness cannot be keyframed";
  // The groups DetectChangedGroup answers (0: nothing changed).
  enum Group { None = 0, ColourGroup = 1, SpecBiasGroup = 2, StrengthGroup = 3 };
  struct FieldInfo {
    const char* label;
    double minimum, maximum, step;
    int decimals;
  };
  enum Field { Softness, StrengthField, SpecBiasField };
  static const FieldInfo& Info(Field field);

  CGLSLGlowDlg() = default;
  explicit CGLSLGlowDlg(CGLGlowShader* effect) : m_pEffect(effect) {}
  void SetEffect(CGLGlowShader* effect) { m_pEffect = effect; }
  CGLGlowShader* Effect() const { return m_pEffect; }

  // The owner's frame less its node's in-frame is at or after the effect's first key frame.
  bool ControlsEnabled() const;
  // Evaluates the keys at the current frame and shows softness, specular bias, strength x 5, the colour
  // and the two gleam boxes.
  void RefreshFromEffect();

  double Value(Field field) const { return m_values[size_t(field)]; }
  // Within the field's range; a value that is not a number keeps the field.
  void SetValue(Field field, double value);
  COLORREF Colour() const { return m_colour; }
  void SetColour(COLORREF colour) { m_colour = colour; }
  // The colour button is in solid-colour mode (otherwise the effect takes black).
  bool SolidColour() const { return m_solid; }
  void SetSolidColour(bool on) { m_solid = on; }
  bool Gleam() const { return m_gleam; }
  void SetGleam(bool on) { m_gleam = on; }
  bool SpecularShown() const { return m_specularShown; }

  // The first group whose field differs from the effect's keyed value at the current frame, in the
  // order specular bias, strength, colour.
  Group DetectChangedGroup() const;
  // The group the last apply keyed (kept for the whole program, as the panel's callers expect).
  static Group LastChangedGroup();

  // A message reached the panel: unless it is focus loss or paint, ApplyToEffect.
  bool OnMessage(bool focusLossOrPaint);
  // Writes every field into the effect and keys the changed group at the current frame; the canvas is
  // drawn again. False (nothing written) before the first key frame or without an owner.
  bool ApplyToEffect();
  // The "Gleam" box was clicked: a 3D template owner takes the state as its gleam flag.
  void OnGleamClicked();

private:
  CGLGlowShader* m_pEffect = nullptr;
  std::array<double, 3> m_values{4, 5, 47};
  COLORREF m_colour = RGB(255, 255, 255);
  bool m_solid = true;
  bool m_gleam = false;
  bool m_specularShown = false;
};

// What the edge-colour dialog is given and answers: a solid colour with its transparency (0..255) or
// four corners, each a colour with its opacity (0..255).
struct EdgeColourChoice {
  bool solid = true;
  COLORREF colour = RGB(255, 255, 255);
  int transparency = 0;
  // Top left, bottom left, bottom right, top right.
  std::array<COLORREF, 4> corners{};
  std::array<int, 4> opacity{255, 255, 255, 255};
};

class CGlow2DWndDlg {
public:
  static constexpr int kDialogId = 10056;
  enum Field { BlurSteps, StrengthField, OffsetX, OffsetY };
  static const CGLSLGlowDlg::FieldInfo& Info(Field field);
  // The corners as the dialog lists them.
  enum Swatch { TopLeft, BottomLeft, BottomRight, TopRight };

  CGlow2DWndDlg() = default;
  explicit CGlow2DWndDlg(CGlow2DWnd* effect) : m_pEffect(effect) {}
  void SetEffect(CGlow2DWnd* effect) { m_pEffect = effect; }
  CGlow2DWnd* Effect() const { return m_pEffect; }

  // Copies the effect's settings into the panel: the top-left edge colour, the face colour and the four
  // fields (strength x 5).
  void RefreshFromEffect();

  double Value(Field field) const { return m_values[size_t(field)]; }
  void SetValue(Field field, double value);
  COLORREF EdgeColour() const;
  COLORREF FaceColour() const { return m_face; }
  void SetFaceColour(COLORREF colour) { m_face = colour; }
  bool SolidFace() const { return m_solidFace; }
  void SetSolidFace(bool on) { m_solidFace = on; }

  bool OnMessage(bool focusLossOrPaint);
  // Blur steps, strength (x 0.2), offsets and the face colour go to the effect; the view is drawn again.
  bool ApplyToEffect();
  // "Face Color" clicked: the face colour goes to the effect.
  void OnFaceColour();
  // What "Edge Color" opens the colour dialog with.
  EdgeColourChoice EdgeDialogStart() const;
  // The colour dialog closed: solid sets all four corners with alpha 1 - transparency / 255, otherwise
  // each corner takes its swatch; the corners go to the effect and the panel refreshes.
  void OnEdgeColourChosen(const EdgeColourChoice& chosen);

private:
  CGlow2DWnd* m_pEffect = nullptr;
  std::array<double, 4> m_values{8, 5.25, 0, 0};
  float m_edge[4][4] = {{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}};
  COLORREF m_face = RGB(255, 255, 255);
  bool m_solidFace = true;
};

}  // namespace kesto::gl
