#pragma once
// The advanced settings of a Leitch channel ("Setup Sorrel Mako Config"): the Leitch output options of
// the settings page's options word, the vertical adjustment in even lines, and the reverse board
// assignment. This is the dialog's model; the window over it lives in boards/leitch/ui.

#include <cstdint>

#include "boards/leitch/FrameBufferLeitch.h"

namespace kesto {

class CLeitchConfigDlg {
public:
  struct Controls {
    bool inverted = false;  // "Field Dominance": option 27
    bool quality = false;   // option 34 set
    bool pbo = false;       // option 38 clear
    bool shader = false;    // option 37 set; shown, never changed by the operator
    bool fill = false;      // option 35 clear
    bool key = false;       // option 36 clear
    bool reverse = false;
  };
  static constexpr int kVerticalMin = -128, kVerticalMax = 126, kVerticalStep = 2;

  explicit CLeitchConfigDlg(LeitchSettings* settings) : m_settings(settings) {}

  // Fills the controls; true when a settings page opened the dialog (it then sits over the page and
  // edits its options word).
  bool OnInitDialog();
  // The spin edit's change: truncated toward zero, an odd value losing its lowest bit.
  void OnVerticalAdjustChange(double value);
  void OnOK();

  Controls controls;
  int verticalAdjust = 0;
  uint32_t options = 0;

  static int EvenLines(double value);
  static Controls FromOptions(uint32_t options, bool reverse);
  static uint32_t ToOptions(const Controls& controls, uint32_t options);

private:
  LeitchSettings* m_settings;
};

}  // namespace kesto
