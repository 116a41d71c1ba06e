#pragma once
// The metallic paint settings dialog without its window: the four spin fields of the paint coat and
// the speckles with their ranges, the hidden tint colour button, and the rule that every message the
// dialog receives (except focus loss and paint) copies the fields into the effect and has the canvas
// drawn again. The Qt view in ui/ shows it.

#include <array>
#include <cstdint>

#include "platform/WinTypes.h"

namespace kesto::gl {

class CMetallicPaint;

class CMetallicPaintDlg {
public:
  static constexpr int kDialogId = 10018;
  static constexpr const char* kCoatGroup = "Paint Coat Properties";
  static constexpr const char* kSpeckleGroup = "Paint Speckles Properties";
  static constexpr const char* kTintLabel = "Tint";
  static constexpr const char* kTextureNote =
      "Textures set in the Surface Property Page will not be visible when Metallic Paint is applied";

  enum Field { Smoothness = 0, Shininess = 1, Scale = 2, Locality = 3 };
  static constexpr int kFieldCount = 4;
  struct FieldInfo {
    const char* label;
    double minimum, maximum, step;
    int decimals;
  };
  static const FieldInfo& Info(Field field);

  // The kinds of message the dialog tells apart.
  enum class Message { Other, FocusLoss, Paint };

  explicit CMetallicPaintDlg(CMetallicPaint* effect) : m_effect(effect) {}

  // Takes the fields and the tint from the effect.
  void Fill();
  double Value(Field field) const { return m_values[size_t(field)]; }
  // Sets a field within its range (a value that is not a number keeps the field).
  void SetValue(Field field, double value);
  COLORREF Tint() const { return m_tint; }
  void SetTint(COLORREF colour) { m_tint = colour; }
  // A message reached the dialog: unless it is focus loss or paint, Apply. True when it applied.
  bool OnMessage(Message message);
  // Copies the tint (bytes / 255) and the four fields into the effect, when it has an owner, and
  // invalidates the canvas view.
  bool Apply();

  CMetallicPaint* Effect() const { return m_effect; }

private:
  CMetallicPaint* m_effect;
  std::array<double, kFieldCount> m_values{};
  COLORREF m_tint = RGB(255, 255, 255);
};

}  // namespace kesto::gl
