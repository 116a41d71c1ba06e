#include "app/ui/ProgramEdgeColour.h"

#include "gl_resources/effects/GlowDlg.h"
#include "gl_resources/effects/ui/GlowDlgWidget.h"
#include "properties/ColorDlg.h"
#include "properties/PaletteStore.h"
#include "properties/ui/ColorDlgWidget.h"

namespace kesto {

namespace {

// The ramp's corner slots in the order the choice lists them: top left, bottom left, bottom right,
// top right.
constexpr int kCornerSlots[4] = {0, 3, 6, 9};

}  // namespace

bool RunEdgeColourDialog(QWidget* parent, gl::EdgeColourChoice& choice, PaletteStore* palettes) {
  // A private instance over the program's palettes: OK only closes it, the caller reads the result.
  CColorDlg state(palettes, 0, 0, 0, 255);
  state.bModal = true;
  if (palettes) palettes->SetCurrentPage(kEdgePalettePage);
  // The solid colour and its transparency (a byte here, a percent in the dialog).
  state.SetColorOrRamp(choice.colour, 255 - choice.transparency, nullptr);
  state.bSolidMode = choice.solid;
  for (int s = 0; s < 4; ++s) {
    Anchor& corner = state.anchors.m_Anchors[kCornerSlots[s]];
    corner.m_Color = choice.corners[size_t(s)];
    corner.m_Alpha = choice.opacity[size_t(s)];
  }
  ColorDlgWidget dialog(state, parent);
  dialog.setObjectName(kEdgeColourDialogName);
  dialog.setModal(true);
  dialog.Refresh();
  if (dialog.exec() != QDialog::Accepted) return false;
  choice.solid = state.bSolidMode;
  choice.colour = state.Color();
  choice.transparency = 255 - state.Alpha();
  for (int s = 0; s < 4; ++s) {
    const Anchor& corner = state.anchors.m_Anchors[kCornerSlots[s]];
    choice.corners[size_t(s)] = corner.m_Color;
    choice.opacity[size_t(s)] = corner.m_Alpha;
  }
  return true;
}

void InstallEdgeColourDialog(PaletteStore* palettes) {
  if (!palettes) {
    gl::SetEdgeColourDialog(nullptr);
    return;
  }
  gl::SetEdgeColourDialog([palettes](QWidget* parent, gl::EdgeColourChoice& choice) {
    return RunEdgeColourDialog(parent, choice, palettes);
  });
}

}  // namespace kesto
