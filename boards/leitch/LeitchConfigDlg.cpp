/*
 * Translates between the channel's packed options word and the dialog's separate switches.
 * OnInitDialog loads the settings into the public fields, the window edits those, and OnOK packs
 * them and writes them back. Until OnOK runs the settings are untouched, so dropping the dialog
 * cancels the edits.
 */
#include "boards/leitch/LeitchConfigDlg.h"

namespace kesto {
namespace {

// Bit n of the options word is output option 26 + n.
constexpr uint32_t kInverted = 1u << 1, kQuality = 1u << 8, kFillPlain = 1u << 9, kKeyPlain = 1u << 10,
                   kShader = 1u << 11, kNoPbo = 1u << 12;

uint32_t Put(uint32_t word, uint32_t bit, bool on) { return on ? word | bit : word & ~bit; }

}  // namespace

int CLeitchConfigDlg::EvenLines(double value) {
  const int lines = int(value);  // toward zero
  return lines & ~1;             // 5 gives 4, -3 gives -4
}

// Three bits are stored as "off" flags and inverted here, so an options word of 0 shows pbo, fill
// and key switched on.
CLeitchConfigDlg::Controls CLeitchConfigDlg::FromOptions(uint32_t options, bool reverse) {
  Controls c;
  c.inverted = options & kInverted;
  c.quality = options & kQuality;
  c.pbo = !(options & kNoPbo);
  c.shader = options & kShader;
  c.fill = !(options & kFillPlain);
  c.key = !(options & kKeyPlain);
  c.reverse = reverse;
  return c;
}

// Starts from the old word so that bits without a control survive. With all controls off, a word
// of 0 becomes 0x1600, the three inverted bits.
uint32_t CLeitchConfigDlg::ToOptions(const Controls& c, uint32_t options) {
  options = Put(options, kInverted, c.inverted);
  options = Put(options, kQuality, c.quality);
  options = Put(options, kNoPbo, !c.pbo);
  options = Put(options, kShader, c.shader);
  options = Put(options, kFillPlain, !c.fill);
  return Put(options, kKeyPlain, !c.key);
}

bool CLeitchConfigDlg::OnInitDialog() {
  verticalAdjust = m_settings->verticalAdjust;
  const bool page = m_settings->pageOptions != nullptr;
  // Without a settings page the word starts at 0. OnOK then stores only the reverse assignment and
  // the vertical adjustment.
  options = page ? *m_settings->pageOptions : 0;
  controls = FromOptions(options, m_settings->reverseAssignment);
  return page;
}

void CLeitchConfigDlg::OnVerticalAdjustChange(double value) { verticalAdjust = EvenLines(value); }

void CLeitchConfigDlg::OnOK() {
  options = ToOptions(controls, options);
  m_settings->reverseAssignment = controls.reverse;
  m_settings->verticalAdjust = verticalAdjust;
  if (m_settings->pageOptions) *m_settings->pageOptions = options;
}

}  // namespace kesto
