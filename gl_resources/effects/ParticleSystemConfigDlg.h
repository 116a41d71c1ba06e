#pragma once
// The particle system's settings dialog without its window: the spin fields of the five groups with
// their ranges, the "+/-", "Render Emitter", "Enabled" and "Auto-Adjust Light Color" check boxes, the
// colour button and the texture source. Every message the dialog receives (except focus loss and paint)
// copies the controls into the effect live and keys the first setting that changed at the current
// frame; the Source field reloads the texture when it loses the focus. The Qt view in ui/ shows it.

#include <array>
#include <cstdint>
#include <string>

#include "platform/WinTypes.h"

namespace kesto::gl {

class CParticleSystem;

class CParticleSystemConfigDlg {
public:
  static constexpr int kDialogId = 595;
  static constexpr const char* kDefaultSource = "default";
  static constexpr const char* kBrowseTitle = "Select an Emitter Source";
  static constexpr const char* kNotFound = "Texture %s not found!";
  static constexpr const char* kAutoLightLabel = "Auto-Adjust \nLight Color";

  // The spin fields, in the order the groups show them.
  enum Field {
    Size, Decay, Count,
    VelocityX, VelocityY, VelocityZ,
    ForceX, ForceY, ForceZ,
    Height, Width, OffsetX, OffsetY, OffsetZ,
  };
  static constexpr int kFieldCount = 14;
  // The check boxes.
  enum Check { BothSignsX, BothSignsY, BothSignsZ, RenderEmitter, Enabled, AutoLightColour };
  static constexpr int kCheckCount = 6;

  struct FieldInfo {
    const char* group;
    const char* label;
    double minimum, maximum, step;
    int decimals;
  };
  static const FieldInfo& Info(Field field);
  static const char* CheckLabel(Check check);

  // The kinds of message the dialog tells apart.
  enum class Message { Other, FocusLoss, Paint };

  explicit CParticleSystemConfigDlg(CParticleSystem* effect) : m_effect(effect) {}

  // Takes every control from the effect at its owner's current frame (after its keys are applied).
  void Fill();
  // The controls take input: the owner's frame (from the node's in-frame) is at or after the effect's
  // first key frame.
  bool ControlsEnabled() const;
  // The "Auto-Adjust Light Color" box is shown: the owner is a light element.
  bool ShowsAutoLightColour() const;

  double Value(Field field) const { return m_values[size_t(field)]; }
  // Sets a field within its range (a value that is not a number keeps the field).
  void SetValue(Field field, double value);
  bool Checked(Check check) const { return m_checks[size_t(check)]; }
  void SetChecked(Check check, bool on) { m_checks[size_t(check)] = on; }
  COLORREF Colour() const { return m_colour; }
  void SetColour(COLORREF colour) { m_colour = colour; }
  int32_t Preset() const { return m_preset; }

  // A message reached the dialog: unless it is focus loss or paint (or the controls are disabled),
  // Apply. True when it applied.
  bool OnMessage(Message message);
  // The setting id (as CParticleSystem::KeySetting takes it) of the first control that differs from the
  // effect's current setting, in the order size, velocity x, y, z, offset x, y, z, colour, height,
  // width, enabled, force x, y, z; 0 when none does.
  int FirstChangedSetting() const;
  // Copies every control into the effect, restarts the particles after a count change and keys the
  // first changed setting; the canvas view is drawn again. Returns the setting id keyed (0 none).
  int Apply();

  // The Source field's text ("default" for the built-in pictures).
  const std::string& SourceText() const { return m_sourceText; }
  void SetSourceText(const std::string& text) { m_sourceText = text; }
  // The Source field lost the focus: its text becomes the source (empty: the preset's built-in picture)
  // and the texture is reloaded. A file that cannot be opened for reading keeps the texture in use,
  // warns "Texture <path> not found!" and shows the previous source again. True when the source was
  // taken.
  bool OnSourceFocusLost();
  // "..." confirmed with a path: the path goes into the Source field and is taken as above.
  bool OnBrowsed(const std::string& path);
  // The path the file dialog starts from (the current source, or nothing for a built-in picture).
  std::string BrowseStart() const;

  CParticleSystem* Effect() const { return m_effect; }

private:
  static std::string Shown(const std::string& source);

  CParticleSystem* m_effect;
  std::array<double, kFieldCount> m_values{};
  std::array<bool, kCheckCount> m_checks{};
  COLORREF m_colour = RGB(255, 255, 255);
  int32_t m_preset = 0;
  std::string m_sourceText = kDefaultSource;
};

}  // namespace kesto::gl
